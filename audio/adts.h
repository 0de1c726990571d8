#pragma once
// The 7-byte ADTS header put in front of each AAC frame of the camera's sound: MPEG-2,
// no CRC, the camera's profile field 0, 48 kHz (index 3), two channels, buffer fullness
// all ones, one raw data block.

#include <array>
#include <cstddef>
#include <cstdint>

namespace solvikar {

inline constexpr size_t kAdtsHeaderBytes = 7;
// The frame-length field has 13 bits and counts the header too.
inline constexpr size_t kAdtsMaxFrameBytes = 8191;
inline constexpr size_t kAdtsMaxPayload = kAdtsMaxFrameBytes - kAdtsHeaderBytes;

// The header of a frame of `payloadBytes` AAC bytes (at most kAdtsMaxPayload).
std::array<uint8_t, kAdtsHeaderBytes> AdtsHeader(size_t payloadBytes);

}  // namespace solvikar
