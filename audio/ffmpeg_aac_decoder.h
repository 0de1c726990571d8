#pragma once
// The FFmpeg form of the AAC decoder: one ADTS frame in, its PCM out as interleaved 16-bit
// stereo at 48 kHz (libswresample converts from whatever the decoder gives). Library
// messages below the verbose level go to the lines as "ffmpeg audio : %s".

#include <memory>

#include "audio/aac_decoder.h"

namespace solvikar {

std::unique_ptr<AacDecoder> MakeFfmpegAacDecoder(const LineSink& lines);

}  // namespace solvikar
