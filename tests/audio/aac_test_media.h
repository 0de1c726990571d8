#pragma once
// AAC frames made in the test with libavcodec's own encoder: a stereo tone at 48 kHz.

#include <cstdint>
#include <vector>

namespace solvikar::test {

// Raw AAC-LC frames (no ADTS header) of a tone at `hz`, `frames` of 1024 samples.
std::vector<std::vector<uint8_t>> EncodeAacTone(double hz, int frames);

}  // namespace solvikar::test
