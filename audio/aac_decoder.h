#pragma once
// The AAC decoder behind a narrow interface, so that the sound's core needs no FFmpeg and
// the player can be driven by a fake in tests. The FFmpeg form is audio/ffmpeg_aac_decoder.h
// (library solvikar_audio_media); the desktop program gets it from its media module.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "live/rtp_packet.h"

namespace solvikar {

// Zero bytes the decoder may read past the end of its input.
inline constexpr size_t kAacInputPadding = 64;

class AacDecoder {
public:
    enum class OpenResult { kOpen, kNotFound, kFailed };
    virtual ~AacDecoder() = default;
    // Finds and opens the decoder (one attempt; the player retries).
    virtual OpenResult Open() = 0;
    // Decodes one ADTS frame (followed by kAacInputPadding zero bytes) into interleaved
    // 16-bit stereo PCM at 48 kHz. Writes at most `capacity` bytes to `out` and returns the
    // number of bytes the frame decoded to (which may exceed `capacity`: the rest is cut),
    // or a negative number when the frame cannot be decoded.
    virtual int Decode(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) = 0;
};

using AacDecoderFactory = std::function<std::unique_ptr<AacDecoder>(const LineSink&)>;

// The decoder the player uses when it is given none; empty until one is registered.
void SetDefaultAacDecoderFactory(AacDecoderFactory factory);
AacDecoderFactory DefaultAacDecoderFactory();

}  // namespace solvikar
