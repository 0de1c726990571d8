#pragma once
// The H.264 decoder behind a narrow interface, so that the decoder worker can be driven by
// a fake in tests. The FFmpeg form decodes one frame at a time (no reordering delay) and
// converts each picture to BGR24 at its own size with bicubic filtering.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "live/picture_slot.h"
#include "live/rtp_packet.h"

namespace solvikar {

enum class DecodeStatus {
    kPicture,        // `picture` holds the new picture
    kNoPicture,      // accepted, nothing came out
    kLoggedPicture,  // a picture came out, but the library complained while decoding it
    kError,          // refused: wait for the next I frame
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    // Creates and opens the decoder (several attempts); false when there is no H.264
    // decoder at all.
    virtual bool Open() = 0;
    // Closes and opens again: the stream restarted, maybe at another size.
    virtual bool Reopen() = 0;
    // `data` is followed by at least kDecoderPadding zero bytes.
    virtual DecodeStatus Decode(const uint8_t* data, size_t size, LivePicture& picture) = 0;
};

// Zero bytes the decoder may read past the end of its input.
inline constexpr size_t kDecoderPadding = 64;

using DecoderFactory = std::function<std::unique_ptr<VideoDecoder>(const LineSink&)>;

// FFmpeg's H.264 decoder with libswscale's conversion. Library messages below the verbose
// level go to the lines as "ffmpeg video : %s" and mark the picture being decoded.
std::unique_ptr<VideoDecoder> MakeFfmpegH264Decoder(const LineSink& lines);

}  // namespace solvikar
