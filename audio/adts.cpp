#include "audio/adts.h"

namespace solvikar {

std::array<uint8_t, kAdtsHeaderBytes> AdtsHeader(size_t payloadBytes) {
    const size_t length = payloadBytes + kAdtsHeaderBytes;
    return {
        0xFF,
        0xF9,  // sync word, MPEG-2, layer 0, no CRC
        0x0C,  // profile field 0, sampling-frequency index 3 (48 kHz), channel configuration bit 2 clear
        static_cast<uint8_t>(0x80 | ((length >> 11) & 0x03)),  // channel configuration 2, length bits 12-11
        static_cast<uint8_t>((length >> 3) & 0xFF),
        static_cast<uint8_t>(((length & 0x07) << 5) | 0x1F),  // length bits 2-0, fullness high bits
        0xFC,  // fullness low bits, one raw data block (the field holds blocks - 1)
    };
}

}  // namespace solvikar
