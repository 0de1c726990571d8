/*
 * Helpers shared by the receiver side and the decoder side: a steady microsecond clock,
 * printf-style lines to a sink or the log, a check that a run of packet nodes is consistent, and
 * the frame-start classification that calls a packet or a frame I, P or neither. ClassifyPacket
 * works on raw payloads as they arrive; ClassifyHead applies the same rules to a frame's first
 * node after assembly, when its data may already begin with a start code.
 */
#include "live/rtp_packet.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "platform/log.h"

namespace solvikar {

uint64_t SteadyMicros() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void EmitLine(const LineSink& sink, const char* format, ...) {
    // Longer lines are cut at kLogLineMax characters by vsnprintf, which still terminates the
    // buffer.
    char line[kLogLineMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (sink) {
        sink(line);
    } else {
        log("%s", line);
    }
}

bool CheckSNandTS(const RtpPacketNode* begin, const RtpPacketNode* end, const LineSink& sink) {
    // Each node is compared with the next one, so an empty or one-node range passes.
    for (const RtpPacketNode* cur = begin; cur != end && cur + 1 != end; ++cur) {
        const RtpPacketNode& next = cur[1];
        if (next.sn <= cur->sn) {
            EmitLine(sink, "CheckSNandTS failed: curSN:%d, nextSN:%d", static_cast<int>(cur->sn),
                     static_cast<int>(next.sn));
            return false;
        }
        // The timestamp may change only after a marker node, that is only between frames.
        if (next.ts != cur->ts && !cur->marker) {
            EmitLine(sink, "CheckSNandTS failed: curTS:%d, nextTS:%d", static_cast<int>(cur->ts),
                     static_cast<int>(next.ts));
            return false;
        }
    }
    return true;
}

bool CheckSNandTS(const RtpUnit& unit, const LineSink& sink) {
    return CheckSNandTS(unit.data(), unit.data() + unit.size(), sink);
}

namespace {

bool HasStartCode(const uint8_t* p, size_t size) {
    return size >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
}

// A sequence parameter set opens every I frame; the NAL reference bits do not matter.
bool IsSpsHeader(uint8_t nalHeader) { return (nalHeader & 0x1F) == 7; }

FrameStart ClassifyByType(const uint8_t* p, size_t size, bool marker) {
    // An empty payload gives 0xFF, which matches no test below; a missing second byte reads as -1,
    // which equals neither compared value.
    const unsigned t12 = size > 0 ? (p[0] & 0x0F) : 0xFF;
    const int second = size > 1 ? p[1] : -1;
    // With the marker set only the first byte decides: values up to 4 are P, and 5, 7 and 8 are I.
    if (marker) {
        if (t12 <= 4) return FrameStart::kP;
        if (t12 == 5 || t12 == 7 || t12 == 8) return FrameStart::kI;
        return FrameStart::kNone;
    }
    if (t12 == 6 || second == 0x81) return FrameStart::kP;
    if (second == 0x85 || t12 == 7 || t12 == 8) return FrameStart::kI;
    return FrameStart::kNone;
}

}  // namespace

FrameStart ClassifyPacket(const uint8_t* payload, size_t size, bool marker, bool newTimestamp) {
    if (HasStartCode(payload, size)) {
        // A packet that keeps the previous timestamp continues a frame, so it never starts one.
        if (!newTimestamp) return FrameStart::kNone;
        return size > 4 && IsSpsHeader(payload[4]) ? FrameStart::kI : FrameStart::kP;
    }
    if (!newTimestamp) return FrameStart::kNone;
    return ClassifyByType(payload, size, marker);
}

FrameStart ClassifyHead(const RtpPacketNode& head) {
    const uint8_t* p = head.data.data();
    const size_t size = head.data.size();
    // Unlike ClassifyPacket there is no timestamp test, since the head node starts its frame.
    if (HasStartCode(p, size)) return size > 4 && IsSpsHeader(p[4]) ? FrameStart::kI : FrameStart::kP;
    if (size == 0) return FrameStart::kNone;
    return ClassifyByType(p, size, head.marker);
}

size_t FrameBytes(const RtpUnit& unit, size_t first, size_t* next) {
    size_t bytes = 0;
    size_t i = first;
    // Example: nodes of 1000, 1000 and 200 bytes with the marker on the third give 2200 and next =
    // first + 3; without any marker every node from first to the end counts and next =
    // unit.size().
    for (; i < unit.size(); ++i) {
        bytes += unit[i].data.size();
        if (unit[i].marker) {
            ++i;
            break;
        }
    }
    if (next != nullptr) *next = i;
    return bytes;
}

}  // namespace solvikar
