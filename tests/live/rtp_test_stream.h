#pragma once
// Byte tables of a small camera-style H.264 RTP stream for the receiver's tests: RTP
// datagrams made from a sequence number, a timestamp, the marker and the payload bytes.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace solvikar::test {

using Bytes = std::vector<uint8_t>;

inline Bytes Rtp(uint32_t sn, uint32_t ts, bool marker, std::initializer_list<uint8_t> payload) {
    Bytes d = {0x80, static_cast<uint8_t>((marker ? 0x80 : 0x00) | 96), static_cast<uint8_t>(sn >> 8),
               static_cast<uint8_t>(sn), static_cast<uint8_t>(ts >> 24), static_cast<uint8_t>(ts >> 16),
               static_cast<uint8_t>(ts >> 8), static_cast<uint8_t>(ts), 0x12, 0x34, 0x56, 0x78};
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// The camera's parameter sets and slices (reference bits 01, as it sends them).
inline constexpr std::initializer_list<uint8_t> kSps = {0x27, 0x4D, 0x00, 0x1E, 0xAB};
inline constexpr std::initializer_list<uint8_t> kPps = {0x28, 0xEE, 0x3C, 0x80};
inline constexpr std::initializer_list<uint8_t> kIdrStart = {0x3C, 0x85, 0xA1, 0xA2};
inline constexpr std::initializer_list<uint8_t> kIdrMid = {0x3C, 0x05, 0xA3};
inline constexpr std::initializer_list<uint8_t> kIdrEnd = {0x3C, 0x45, 0xA4};
inline constexpr std::initializer_list<uint8_t> kPWhole = {0x21, 0x9A, 0x01};
inline constexpr std::initializer_list<uint8_t> kPStart = {0x3C, 0x81, 0xB1};
inline constexpr std::initializer_list<uint8_t> kPMid = {0x3C, 0x01, 0xB2};
inline constexpr std::initializer_list<uint8_t> kPEnd = {0x3C, 0x41, 0xB3};

// An I frame of five packets from `sn` on.
inline std::vector<Bytes> IFrame(uint32_t sn, uint32_t ts) {
    return {Rtp(sn, ts, false, kSps), Rtp(sn + 1, ts, false, kPps), Rtp(sn + 2, ts, false, kIdrStart),
            Rtp(sn + 3, ts, false, kIdrMid), Rtp(sn + 4, ts, true, kIdrEnd)};
}
// What the decoder gets for it.
inline const std::string kIFrameBytes =
    "00000001274d001eab" "0000000128ee3c80" "0000000125a1a2" "a3" "a4";
// A P frame of one packet, and one of three fragments.
inline std::vector<Bytes> PWhole(uint32_t sn, uint32_t ts) { return {Rtp(sn, ts, true, kPWhole)}; }
inline const std::string kPWholeBytes = "00000001219a01";
inline std::vector<Bytes> PFragments(uint32_t sn, uint32_t ts) {
    return {Rtp(sn, ts, false, kPStart), Rtp(sn + 1, ts, false, kPMid), Rtp(sn + 2, ts, true, kPEnd)};
}
inline const std::string kPFragmentsBytes = "0000000121b1" "b2" "b3";

inline std::string Hex(const uint8_t* p, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

}  // namespace solvikar::test
