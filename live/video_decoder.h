#pragma once
// The H.264 decoder behind a narrow interface, so that the decoder worker can be driven by
// a fake in tests and so that the live view's core needs no FFmpeg: the companion and the
// tests register the FFmpeg form (live/h264_decoder.h), the desktop program the one of its
// media module, which it loads after its window is up.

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

// The decoder the live view uses when it is given none; empty until one is registered.
void SetDefaultDecoderFactory(DecoderFactory factory);
DecoderFactory DefaultDecoderFactory();

}  // namespace solvikar
