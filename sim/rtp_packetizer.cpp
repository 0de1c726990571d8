/*
 * Turns encoded pictures and audio frames into RTP datagrams held in strings. RtpState carries the
 * payload type, SSRC and next sequence number across calls, so each stream needs one state, passed
 * to every call in sending order. H264Picture filters a picture's NAL units, puts the stored SPS
 * and PPS before an IDR, and hands each unit to AddNal, which sends it whole or as FU-A fragments.
 * AacFrame prefixes every slice of a frame with an AU header section. All headers come from
 * Header, which advances the sequence number.
 */
#include "sim/rtp_packetizer.h"

namespace solvikar {

namespace {

constexpr uint8_t kNalSei = 6;
constexpr uint8_t kNalSps = 7;
constexpr uint8_t kNalPps = 8;
constexpr uint8_t kNalAud = 9;
constexpr uint8_t kNalIdr = 5;
constexpr uint8_t kFuA = 28;

// The type is the low five bits of the first byte; an empty unit gives 0.
uint8_t NalType(const std::string& nal) { return nal.empty() ? 0 : static_cast<uint8_t>(nal[0]) & 0x1F; }

void AddNal(std::vector<std::string>& out, std::string nal, uint32_t timestamp, RtpState& state, bool last) {
    // The unit is a copy, so its reference idc changes here without touching the caller's data.
    RtpPacketizer::SetRefIdcOne(nal);
    if (nal.size() <= RtpPacketizer::kMaxPayload) {
        out.push_back(RtpPacketizer::Header(state, last, timestamp) + nal);
        return;
    }
    const uint8_t header = static_cast<uint8_t>(nal[0]);
    // The indicator keeps the top three bits of the original header with type 28, and the FU byte
    // carries the start and end bits plus the original type. The original header byte itself is
    // therefore never sent, since pos starts at 1.
    const char indicator = static_cast<char>((header & 0xE0) | kFuA);
    // Each fragment carries 1442 bytes; e.g. a 3000-byte unit sends its 2999 bytes after the
    // header as 1442, 1442 and 115.
    const size_t chunk = RtpPacketizer::kMaxPayload - 2;
    for (size_t pos = 1; pos < nal.size(); pos += chunk) {
        bool first = pos == 1;
        bool end = pos + chunk >= nal.size();
        char fu = static_cast<char>((first ? 0x80 : 0) | (end ? 0x40 : 0) | (header & 0x1F));
        // The marker goes only on the end fragment of the picture's last unit.
        std::string datagram = RtpPacketizer::Header(state, last && end, timestamp);
        datagram += indicator;
        datagram += fu;
        datagram.append(nal, pos, chunk);
        out.push_back(std::move(datagram));
    }
}

}  // namespace

std::string RtpPacketizer::Header(RtpState& state, bool marker, uint32_t timestamp) {
    std::string h(kHeaderBytes, '\0');
    h[0] = static_cast<char>(0x80);  // version 2, no padding, extension or CSRC
    h[1] = static_cast<char>((marker ? 0x80 : 0) | (state.payloadType & 0x7F));
    h[2] = static_cast<char>(state.sequence >> 8);
    h[3] = static_cast<char>(state.sequence & 0xFF);
    for (int i = 0; i < 4; ++i) {
        h[4 + i] = static_cast<char>(timestamp >> (24 - 8 * i));
        h[8 + i] = static_cast<char>(state.ssrc >> (24 - 8 * i));
    }
    // The sequence number is a uint16_t, so it wraps from 65535 to 0.
    ++state.sequence;
    return h;
}

std::vector<std::string> RtpPacketizer::SplitAnnexB(std::string_view stream) {
    std::vector<std::string> nals;
    size_t i = 0;
    size_t start = std::string_view::npos;
    auto finish = [&](size_t end) {
        if (start == std::string_view::npos) return;
        // Zero bytes before the next start code belong to no NAL unit.
        while (end > start && stream[end - 1] == '\0') --end;
        if (end > start) nals.emplace_back(stream.substr(start, end - start));
    };
    // A four-byte start code is matched by its last three bytes, and finish trims its leading
    // zero; e.g. 00 00 01 67 AA 00 00 00 01 68 gives 67 AA and 68. Bytes before the first start
    // code are dropped.
    while (i + 3 <= stream.size()) {
        if (stream[i] == '\0' && stream[i + 1] == '\0' && stream[i + 2] == '\1') {
            finish(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    finish(stream.size());
    return nals;
}

void RtpPacketizer::SetRefIdcOne(std::string& nal) {
    if (nal.empty()) return;
    auto b = static_cast<uint8_t>(nal[0]);
    // A non-zero idc becomes 1, e.g. 0x67 becomes 0x27; a zero idc stays zero.
    if ((b & 0x60) != 0) nal[0] = static_cast<char>((b & 0x9F) | 0x20);
}

std::vector<std::string> RtpPacketizer::H264Picture(const std::vector<std::string>& nals, const std::string& sps,
                                                    const std::string& pps, uint32_t timestamp, RtpState& state) {
    std::vector<const std::string*> kept;
    bool idr = false;
    for (const auto& nal : nals) {
        uint8_t type = NalType(nal);
        if (nal.empty() || type == kNalSei || type == kNalAud || type == kNalSps || type == kNalPps) continue;
        if (type == kNalIdr) idr = true;
        kept.push_back(&nal);
    }
    std::vector<std::string> out;
    // Parameter sets go out only before a picture with an IDR unit, and only when both are known.
    if (idr && !sps.empty() && !pps.empty()) {
        AddNal(out, sps, timestamp, state, kept.empty());
        AddNal(out, pps, timestamp, state, kept.empty());
    }
    // The marker goes with the last kept unit; a picture with no kept units gives no datagrams.
    for (size_t i = 0; i < kept.size(); ++i) AddNal(out, *kept[i], timestamp, state, i + 1 == kept.size());
    return out;
}

std::vector<std::string> RtpPacketizer::AacFrame(std::string_view frame, uint32_t timestamp, RtpState& state) {
    std::vector<std::string> out;
    // The AU header holds the size in 13 bits, so 8191 is the largest frame.
    if (frame.empty() || frame.size() > 8191) return out;
    // AU-headers length of 16 bits (00 10), then the size in the top 13 bits and index 0 in the
    // low 3; e.g. 300 bytes gives 09 60.
    const std::string au = {0x00, 0x10, static_cast<char>(frame.size() >> 5), static_cast<char>((frame.size() & 0x1F) << 3)};
    size_t pos = 0;
    for (;;) {
        size_t n = std::min(kMaxAacPerDatagram, frame.size() - pos);
        // Each datagram repeats the whole frame's size. A 2000-byte frame goes as 1440 bytes, then
        // 560 with the marker; a 1440-byte frame goes as 1440 bytes, then an empty datagram with
        // the marker.
        bool last = pos + n == frame.size() && n < kMaxAacPerDatagram;
        out.push_back(Header(state, last, timestamp) + au + std::string(frame.substr(pos, n)));
        pos += n;
        // A frame that fills its datagrams exactly is ended by one with no data.
        if (last) break;
    }
    return out;
}

uint16_t RtpPacketizer::Sequence(std::string_view datagram) {
    if (datagram.size() < 4) return 0;
    return static_cast<uint16_t>((static_cast<uint8_t>(datagram[2]) << 8) | static_cast<uint8_t>(datagram[3]));
}

bool RtpPacketizer::Marker(std::string_view datagram) {
    return datagram.size() >= 2 && (static_cast<uint8_t>(datagram[1]) & 0x80) != 0;
}

}  // namespace solvikar
