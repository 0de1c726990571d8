/*
 * Turns RTP audio datagrams into whole AAC frames. OnPacket reads each datagram's sequence number
 * and timestamp and compares them with the previous datagram's. A repeat, a gap or a lost frame
 * end throws away the unfinished frame. Otherwise the AAC bytes go onto pending_. A datagram
 * shorter than kRtpDatagramMax ends the frame. CompleteFrame then checks the nodes, puts an ADTS
 * header in front of the first node and offers the frame to the sink. Pending state is cleared
 * whether the sink takes the frame or not.
 */
#include "audio/rtp_audio_assembler.h"

#include "audio/adts.h"

namespace solvikar {

namespace {
// Narrows a field for the %d fields of the log lines.
int I(uint32_t v) { return static_cast<int>(v); }
}

RtpAudioAssembler::RtpAudioAssembler(RtpAudioSink* sink, LineSink lines) : sink_(sink), lines_(std::move(lines)) {}

void RtpAudioAssembler::DiscardPending() {
    pending_.clear();
    pendingBytes_ = 0;
}

void RtpAudioAssembler::TakeOver(uint32_t sn, uint32_t ts, bool marker) {
    prevSN_ = sn;
    prevTS_ = ts;
    prevM_ = marker;
}

void RtpAudioAssembler::OnPacket(const uint8_t* d, size_t size, uint64_t receivedUs) {
    ++counters_.packets;
    if (size < kRtpAudioPayloadOffset) {
        ++counters_.runts;
        EmitLine(lines_, "Audio datagram of %d bytes dropped: too short", static_cast<int>(size));
        return;
    }
    // Big-endian RTP header fields: the sequence number is in bytes 2-3 and the timestamp in bytes
    // 4-7.
    const uint32_t SN = static_cast<uint32_t>(d[2]) << 8 | d[3];
    const uint32_t TS = static_cast<uint32_t>(d[4]) << 24 | static_cast<uint32_t>(d[5]) << 16 |
                        static_cast<uint32_t>(d[6]) << 8 | d[7];
    // Not the RTP marker: a datagram shorter than the largest one ends the frame.
    const bool M = size < kRtpDatagramMax;
    const int bytes = static_cast<int>(size);
    const bool first = firstPacket_;
    if (first) {
        DiscardPending();
        firstPacket_ = false;
    }
    // On the first datagram prevSN_ comes from no real packet, so no duplicate test is made.
    if (!first && SN == prevSN_) {
        ++counters_.duplicates;
        TakeOver(SN, TS, M);
        return;
    }
    if (SN != prevSN_ + 1) {
        EmitLine(lines_, "Audio bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, SN NOT continuous. But first pkt of I.",
                 bytes, I(prevSN_), I(SN), I(prevTS_), I(TS), prevM_, M);
        ++counters_.discontinuities;
        DiscardPending();
        // The rest of a frame that lost a datagram is no frame.
        skipping_ = !first && TS == prevTS_ && !prevM_;
    }
    // prevM_ starts true, so the first datagram never counts as a lost frame end.
    if (TS != prevTS_ && !prevM_) {
        EmitLine(lines_,
                 "Audio bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, TS change and preM lost. But this is first pkt of I.",
                 bytes, I(prevSN_), I(SN), I(prevTS_), I(TS), prevM_, M);
        ++counters_.lostMarkers;
        DiscardPending();
        skipping_ = false;
    }
    TakeOver(SN, TS, M);
    if (skipping_) {
        // The datagram that ends the skipped frame is dropped as well; the next one starts a fresh
        // frame.
        if (M) skipping_ = false;
        return;
    }

    const size_t n = size - kRtpAudioPayloadOffset;
    if (pendingBytes_ + n > kAdtsMaxPayload) {
        EmitLine(lines_, "Audio frame of more than %d bytes dropped: too long for an ADTS header",
                 static_cast<int>(kAdtsMaxPayload));
        ++counters_.framesOversize;
        DiscardPending();
        // When this datagram did not end the frame, the frame's remaining datagrams are skipped
        // too.
        skipping_ = !M;
        return;
    }
    RtpPacketNode node;
    node.data.assign(d + kRtpAudioPayloadOffset, d + size);
    node.headerByte = d[1];
    node.sn = SN;
    node.ts = TS;
    node.marker = M;
    node.receivedUs = receivedUs;
    pending_.push_back(std::move(node));
    pendingBytes_ += n;
    if (M) CompleteFrame();
}

void RtpAudioAssembler::CompleteFrame() {
    if (!CheckSNandTS(pending_, lines_)) {
        ++counters_.framesIncomplete;
        DiscardPending();
        return;
    }
    // Possible when every datagram of the frame carried exactly the header bytes and nothing more.
    if (pendingBytes_ == 0) {
        EmitLine(lines_, "Audio frame without AAC bytes dropped");
        ++counters_.framesIncomplete;
        DiscardPending();
        return;
    }
    // Sized from pendingBytes_, which counts only AAC bytes, so the header carries the payload
    // length without itself.
    const auto header = AdtsHeader(pendingBytes_);
    std::vector<uint8_t>& head = pending_.front().data;
    head.insert(head.begin(), header.begin(), header.end());
    ++counters_.framesComplete;
    if (sink_ != nullptr && sink_->OfferFrame(pending_)) {
        ++counters_.framesHandedOver;
    } else {
        ++counters_.framesNotTaken;
    }
    // Clears whatever the sink left behind, whether it moved the nodes out or refused them.
    DiscardPending();
}

}  // namespace solvikar
