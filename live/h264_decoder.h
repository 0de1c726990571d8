#pragma once
// The FFmpeg form of the video decoder: one frame at a time (no reordering delay), each
// picture converted to BGR24 at its own size with bicubic filtering.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "live/video_decoder.h"

namespace solvikar {

// FFmpeg's H.264 decoder with libswscale's conversion. Library messages below the verbose
// level go to the lines as "ffmpeg video : %s" and mark the picture being decoded.
std::unique_ptr<VideoDecoder> MakeFfmpegH264Decoder(const LineSink& lines);

// Makes the FFmpeg forms the default decoders of this process (the companion, tests).
void UseFfmpegDecoders();

}  // namespace solvikar
