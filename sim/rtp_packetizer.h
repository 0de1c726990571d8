#pragma once
// Pure RTP packetisers of the camera's live stream: H.264 pictures and AAC frames in,
// datagrams out. No sockets, no clock.
//
// Video: one picture's NAL units, sent with nal_ref_idc 1 (SPS 0x27, PPS 0x28, IDR 0x25,
// P 0x21); SEI and access-unit delimiters are left out; before an IDR the stored SPS and
// PPS go as their own packets on the picture's timestamp; a NAL unit that fits the payload
// budget is one packet, a larger one goes as FU-A fragments; the marker is on the picture's
// last packet. Datagrams are at most 1456 bytes.
//
// Audio: each AAC frame after a 4-byte AU header section (16-bit AU-headers length, one
// 16-bit AU header: 13 bits of frame size, 3 bits of index); a frame too large for one
// datagram is spread over datagrams of exactly 1456 bytes and a shorter last one, since the
// receiver takes a datagram shorter than 1456 bytes as the end of a frame.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

struct RtpState {
    uint8_t payloadType = 96;
    uint16_t sequence = 0;  // of the next datagram
    uint32_t ssrc = 0;
};

class RtpPacketizer {
public:
    static constexpr size_t kMaxDatagram = 1456;
    static constexpr size_t kHeaderBytes = 12;
    static constexpr size_t kMaxPayload = kMaxDatagram - kHeaderBytes;
    static constexpr size_t kAuHeaderBytes = 4;
    static constexpr size_t kMaxAacPerDatagram = kMaxPayload - kAuHeaderBytes;

    // The 12-byte RTP header with the state's next sequence number (which moves on).
    static std::string Header(RtpState& state, bool marker, uint32_t timestamp);
    // NAL units of an Annex B byte stream (start codes 00 00 01 or 00 00 00 01), without them.
    static std::vector<std::string> SplitAnnexB(std::string_view stream);
    // nal_ref_idc 1 on a NAL unit that is a reference (non-zero); others stay.
    static void SetRefIdcOne(std::string& nal);

    // The datagrams of one picture (see above). In-band SPS and PPS are replaced by
    // `sps` and `pps`, which go before an IDR.
    static std::vector<std::string> H264Picture(const std::vector<std::string>& nals, const std::string& sps,
                                                const std::string& pps, uint32_t timestamp, RtpState& state);
    // The datagrams of one AAC frame (at most 8191 bytes; a larger one gives none).
    static std::vector<std::string> AacFrame(std::string_view frame, uint32_t timestamp, RtpState& state);

    // Sequence number and marker of a datagram (for faults and tests).
    static uint16_t Sequence(std::string_view datagram);
    static bool Marker(std::string_view datagram);
};

}  // namespace solvikar
