#pragma once
// Rebuilds H.264 frames from the camera's RTP video packets. Pure: datagrams in; frames
// (through the sink), counters and log lines out. Everything that is not a clean run of
// packets starting at an I frame is thrown away, and the stream waits for the next I frame.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "live/rtp_packet.h"

namespace solvikar {

class RtpVideoSink {
public:
    virtual ~RtpVideoSink() = default;
    // A frame completed: the pending unit (one frame, or several when the decoder was busy)
    // is offered. Taking it means moving its nodes out and returning true; a unit left
    // where it is stays pending and the next frames are appended to it.
    virtual bool OfferUnit(RtpUnit& unit) = 0;
    // A packet that fits none of the frame rules; the text is the one the page shows.
    virtual void UnknownPacket(const std::string& text) { (void)text; }
    // Every complete, consistent frame, in order, before it is offered (recording).
    virtual void FrameComplete(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) {
        (void)begin, (void)end, (void)iFrame;
    }
};

struct RtpVideoCounters {
    uint64_t packets = 0;          // datagrams given to the assembler
    uint64_t runts = 0;            // too short to carry a header and two payload bytes
    uint64_t duplicates = 0;
    uint64_t late = 0;             // up to 49 sequence numbers behind
    uint64_t discontinuities = 0;  // forward gaps and backward jumps (restarts, wraps)
    uint64_t restarts = 0;         // backward jumps of 50 or more
    uint64_t lostMarkers = 0;      // a new timestamp while the previous frame had no marker
    uint64_t waitingForI = 0;      // packets dropped while waiting for an I frame
    uint64_t framesComplete = 0;
    uint64_t framesIncomplete = 0;
    uint64_t framesHandedOver = 0;
    uint64_t framesQueued = 0;     // completed while the decoder was busy (merged later)
    uint64_t framesOversize = 0;   // dropped: larger than a decoder input buffer
    uint64_t unitsOverflowed = 0;  // dropped: more frames pending than one hand-over takes
    uint64_t parameterSetsRefused = 0;
    uint64_t unknownPackets = 0;
};

class RtpVideoAssembler {
public:
    // `sink` may be null: no decoder, frames are assembled and dropped.
    explicit RtpVideoAssembler(RtpVideoSink* sink, LineSink lines = {});

    // One datagram as received, RTP header included.
    void OnPacket(const uint8_t* datagram, size_t size, uint64_t receivedUs = 0);

    const RtpVideoCounters& Counters() const { return counters_; }
    bool WaitingForI() const { return waitingForI_; }
    // The last parameter sets seen, each with its 00 00 00 01 start code.
    const std::vector<uint8_t>& Sps() const { return sps_; }
    const std::vector<uint8_t>& Pps() const { return pps_; }
    size_t PendingNodes() const { return pending_.size(); }
    size_t PendingFrames() const { return pendingFrames_; }

private:
    void DiscardPending();
    void TakeOver(uint32_t sn, uint32_t ts, bool marker);
    void Unknown(const char* kind, uint32_t ts, const uint8_t* payload);
    bool StoreParameterSet(std::vector<uint8_t>& store, size_t capacity, const char* name,
                           const uint8_t* payload, size_t size);
    void CompleteFrame();

    RtpVideoSink* sink_;
    LineSink lines_;
    RtpVideoCounters counters_;

    static constexpr uint32_t kNoSN = 0xFFFFFFFFu;
    uint32_t prevSN_ = kNoSN;
    uint32_t prevTS_ = 0xFFFFFFFFu;
    bool prevM_ = true;
    bool waitingForI_ = true;
    bool restartPending_ = false;

    RtpUnit pending_;
    size_t pendingFrames_ = 0;      // complete frames in pending_
    size_t frameStart_ = 0;         // index of the current frame's first node
    size_t frameBytes_ = 0;         // bytes of the current frame so far

    std::vector<uint8_t> sps_;
    std::vector<uint8_t> pps_;
};

}  // namespace solvikar
