#pragma once
// Rebuilds the camera's AAC frames from its RTP audio packets. Pure: datagrams in; frames
// (through the sink), counters and log lines out.
//
// Each datagram is an RTP header, a 4-byte AU header section and AAC bytes. A datagram
// shorter than 1456 bytes ends a frame; one of exactly 1456 bytes is continued by the next.
// A repeated packet is dropped; a gap in the sequence numbers, or a new timestamp while the
// previous frame never ended, throws the unfinished frame away (with the rest of its
// datagrams, those of the same timestamp). Every complete frame gets
// its own ADTS header carrying its whole length, so that each frame can be decoded alone.

#include <cstddef>
#include <cstdint>

#include "live/rtp_packet.h"

namespace solvikar {

// RTP header and AU header section in front of the AAC bytes of every datagram.
inline constexpr size_t kRtpAudioPayloadOffset = kRtpHeaderSize + 4;

class RtpAudioSink {
public:
    virtual ~RtpAudioSink() = default;
    // A complete frame (its head node starts with the ADTS header). Taking it means moving
    // its nodes out and returning true; a frame not taken is dropped.
    virtual bool OfferFrame(RtpUnit& frame) = 0;
};

struct RtpAudioCounters {
    uint64_t packets = 0;          // datagrams given to the assembler
    uint64_t runts = 0;            // too short for the RTP and AU headers
    uint64_t duplicates = 0;
    uint64_t discontinuities = 0;  // sequence numbers not following on
    uint64_t lostMarkers = 0;      // a new timestamp while the previous frame had not ended
    uint64_t framesComplete = 0;
    uint64_t framesIncomplete = 0; // failed the consistency check, or held no AAC bytes
    uint64_t framesOversize = 0;   // more AAC bytes than an ADTS frame can carry
    uint64_t framesHandedOver = 0;
    uint64_t framesNotTaken = 0;   // the player was not ready
};

class RtpAudioAssembler {
public:
    // `sink` may be null: frames are assembled and dropped.
    explicit RtpAudioAssembler(RtpAudioSink* sink, LineSink lines = {});

    // One datagram as received, RTP header included.
    void OnPacket(const uint8_t* datagram, size_t size, uint64_t receivedUs = 0);

    const RtpAudioCounters& Counters() const { return counters_; }
    size_t PendingNodes() const { return pending_.size(); }
    size_t PendingBytes() const { return pendingBytes_; }

private:
    void DiscardPending();
    void TakeOver(uint32_t sn, uint32_t ts, bool marker);
    void CompleteFrame();

    RtpAudioSink* sink_;
    LineSink lines_;
    RtpAudioCounters counters_;

    uint32_t prevSN_ = 0;
    uint32_t prevTS_ = 0;
    bool prevM_ = true;
    bool firstPacket_ = true;
    bool skipping_ = false;  // the rest of a frame that was thrown away
    RtpUnit pending_;
    size_t pendingBytes_ = 0;
};

}  // namespace solvikar
