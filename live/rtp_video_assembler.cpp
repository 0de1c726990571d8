#include "live/rtp_video_assembler.h"

#include <cstdio>

namespace solvikar {

namespace {

constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Backward sequence jumps of this size or more are a restart of the camera's stream.
constexpr uint32_t kRestartJump = 50;

void Append(std::vector<uint8_t>& out, const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& v) { out.insert(out.end(), v.begin(), v.end()); }

// Narrows values to int only for the %d log formats.
int I(uint32_t v) { return static_cast<int>(v); }

}  // namespace

RtpVideoAssembler::RtpVideoAssembler(RtpVideoSink* sink, LineSink lines)
    : sink_(sink), lines_(std::move(lines)) {
    // Reserved up front so ordinary frames do not reallocate the node list.
    pending_.reserve(64);
}

void RtpVideoAssembler::DiscardPending() {
    // A restart mark must reach the decoder with the next frame that gets through.
    if (!pending_.empty() && pending_.front().sequenceRestart) restartPending_ = true;
    pending_.clear();
    // The frame count, the current frame's start and its byte count return to zero with the list,
    // so the next node starts a new unit.
    pendingFrames_ = 0;
    frameStart_ = 0;
    frameBytes_ = 0;
}

void RtpVideoAssembler::TakeOver(uint32_t sn, uint32_t ts, bool marker) {
    prevSN_ = sn;
    prevTS_ = ts;
    prevM_ = marker;
}

void RtpVideoAssembler::Unknown(const char* kind, uint32_t ts, const uint8_t* payload) {
    char text[96];
    // Prints the first two payload bytes; OnPacket only calls this after checking that at least
    // two exist.
    snprintf(text, sizeof text, "Unknown packt! %s: thisTS: %d, 0x%X %X", kind, I(ts), payload[0], payload[1]);
    ++counters_.unknownPackets;
    EmitLine(lines_, "%s", text);
    if (sink_ != nullptr) sink_->UnknownPacket(text);
}

bool RtpVideoAssembler::StoreParameterSet(std::vector<uint8_t>& store, size_t capacity, const char* name,
                                          const uint8_t* payload, size_t size) {
    // The store holds a four-byte start code plus the payload; a set too big is refused rather
    // than cut, and the stored set stays as it was.
    if (sizeof kStartCode + size > capacity) {
        EmitLine(lines_, "%s of %d bytes does not fit its store (%d). Wait for I", name, static_cast<int>(size),
                 static_cast<int>(capacity));
        ++counters_.parameterSetsRefused;
        return false;
    }
    store.assign(kStartCode, kStartCode + sizeof kStartCode);
    Append(store, payload, size);
    return true;
}

void RtpVideoAssembler::OnPacket(const uint8_t* d, size_t n, uint64_t receivedUs) {
    ++counters_.packets;
    // payload[0] and payload[1] are read unconditionally below, so anything shorter than the
    // header plus two bytes is dropped here.
    if (d == nullptr || n < kRtpHeaderSize + 2) {
        ++counters_.runts;
        EmitLine(lines_, ".............RTP datagram of %d bytes dropped: too short", static_cast<int>(n));
        return;
    }
    // Marker bit from byte 1, the 16-bit sequence number from bytes 2 and 3, and the 32-bit
    // timestamp from bytes 4 to 7, all big-endian.
    const bool M = (d[1] & 0x80) != 0;
    const uint32_t SN = (static_cast<uint32_t>(d[2]) << 8) | d[3];
    const uint32_t TS = (static_cast<uint32_t>(d[4]) << 24) | (static_cast<uint32_t>(d[5]) << 16) |
                        (static_cast<uint32_t>(d[6]) << 8) | d[7];
    const uint8_t* payload = d + kRtpHeaderSize;
    const size_t plen = n - kRtpHeaderSize;
    // t12 and t13 are the low four bits of the first and second payload bytes.
    const unsigned t12 = payload[0] & 0x0F;
    const unsigned t13 = payload[1] & 0x0F;
    const bool newTs = TS != prevTS_;
    const FrameStart start = ClassifyPacket(payload, plen, M, newTs);
    const bool isI = start == FrameStart::kI;
    const bool isP = start == FrameStart::kP;
    const int bytes = static_cast<int>(n);

    // A new timestamp that follows its predecessor directly but matches no frame start is only
    // logged; the packet still goes through the checks below.
    if (newTs && start == FrameStart::kNone && SN == prevSN_ + 1) Unknown(M ? "1-1" : "1-2", TS, payload);

    if (waitingForI_) {
        if (!isI) {
            DiscardPending();
            TakeOver(SN, TS, M);
            ++counters_.waitingForI;
            return;
        }
        EmitLine(lines_, "bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, got first pkt of I", bytes, I(prevSN_),
                 I(SN), I(prevTS_), I(TS), prevM_, M);
        DiscardPending();
        waitingForI_ = false;
    }

    // Sequence check.
    const bool inOrder = SN == prevSN_ + 1;
    // A repeated sequence number is dropped without touching any state.
    if (SN == prevSN_) {
        ++counters_.duplicates;
        return;
    }
    if (!inOrder) {
        // A backward step smaller than kRestartJump is a late packet and is dropped. Example:
        // prevSN_ 1000 then SN 990 is late; SN 900 is a restart.
        if (SN < prevSN_ && prevSN_ - SN < kRestartJump) {
            EmitLine(lines_, "@@@@ preSN(%d) - thisSN(%d) = %d", I(prevSN_), I(SN), I(prevSN_ - SN));
            ++counters_.late;
            return;
        }
        // Nothing is counted while prevSN_ still holds kNoSN.
        if (prevSN_ != kNoSN) {
            ++counters_.discontinuities;
            if (SN < prevSN_) {
                ++counters_.restarts;
                // The restart travels on restartPending_ to the first node of the next frame that
                // gets through.
                restartPending_ = true;
            }
        }
        if (isI) {
            EmitLine(lines_, "bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, SN NOT continuous. But first pkt of I.",
                     bytes, I(prevSN_), I(SN), I(prevTS_), I(TS), prevM_, M);
            DiscardPending();
        } else {
            EmitLine(lines_, "bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, %sSN NOT continuous. Wait for I", bytes,
                     I(prevSN_), I(SN), I(prevTS_), I(TS), prevM_, M, isP ? "P, " : "");
            DiscardPending();
            TakeOver(SN, TS, M);
            waitingForI_ = true;
            return;
        }
    }

    // The previous frame never saw its marker.
    if (newTs && !prevM_) {
        ++counters_.lostMarkers;
        if (isI) {
            EmitLine(lines_,
                     "bytes:%04d, SN:%06d-%06d, TS:%08d-%08d, M:%d-%d, TS change and preM lost. But this is first pkt of I.",
                     bytes, I(prevSN_), I(SN), I(prevTS_), I(TS), prevM_, M);
            DiscardPending();
        } else {
            EmitLine(lines_, "bytes:%04d, SN:%06d, TS:%08d-%08d, M:%d-%d, %sTS change and preM lost. Wait for I.", bytes,
                     I(SN), I(prevTS_), I(TS), prevM_, M, isP ? "P, " : "");
            DiscardPending();
            TakeOver(SN, TS, M);
            waitingForI_ = true;
            return;
        }
    }

    // From here the packet is accepted, so its header becomes the reference for the next one.
    TakeOver(SN, TS, M);

    // The kind decides the rewrite: a whole packet gets a start code, a parameter set is also
    // stored, a first fragment gets a start code and a byte built from t13, and a later fragment
    // adds only its data.
    enum class Kind { kWhole, kParameterSet, kFirstFragment, kFragment } kind;
    const bool paramType = t12 == 7 || t12 == 8;
    // A new timestamp with the marker set is a packet of its own, sorted by t12 alone.
    if (newTs && M) {
        if (t12 <= 5) {
            kind = Kind::kWhole;
        } else if (paramType) {
            kind = Kind::kParameterSet;
        } else {
            if (inOrder) Unknown("2-1", TS, payload);
            kind = Kind::kWhole;
        }
    } else if (newTs) {
        if (t12 == 6) {
            kind = Kind::kWhole;
        } else if (t13 <= 5) {
            kind = Kind::kFirstFragment;
        } else if (paramType) {
            kind = Kind::kParameterSet;
        } else {
            if (inOrder) Unknown("2-2", TS, payload);
            kind = Kind::kWhole;
        }
    } else {
        if ((t12 <= 5 && M) || (t12 == 6 && !M)) {
            kind = Kind::kWhole;
        } else if (t13 <= 5) {
            // Within a frame, a packet whose second byte has 0x8 as its high four bits is treated
            // as a first fragment, others as continuing fragments.
            kind = (payload[1] & 0xF0) == 0x80 ? Kind::kFirstFragment : Kind::kFragment;
        } else if (paramType) {
            kind = Kind::kParameterSet;
        } else {
            if (M) Unknown("2-3", TS, payload);
            kind = Kind::kWhole;
        }
    }

    RtpPacketNode node;
    node.headerByte = d[1];
    node.sn = SN;
    node.ts = TS;
    node.marker = M;
    node.receivedUs = receivedUs;
    std::vector<uint8_t>& data = node.data;
    switch (kind) {
        case Kind::kParameterSet: {
            const bool stored = t12 == 7 ? StoreParameterSet(sps_, kSpsStoreCapacity, "SPS", payload, plen)
                                         : StoreParameterSet(pps_, kPpsStoreCapacity, "PPS", payload, plen);
            // A set that did not fit its store discards everything pending and starts a wait for
            // I.
            if (!stored) {
                DiscardPending();
                waitingForI_ = true;
                return;
            }
            data.reserve(sizeof kStartCode + plen);
            Append(data, kStartCode, sizeof kStartCode);
            Append(data, payload, plen);
            break;
        }
        case Kind::kWhole:
            data.reserve(sps_.size() + pps_.size() + sizeof kStartCode + plen);
            if (isI && t12 != 6 && !paramType) {
                Append(data, sps_);
                Append(data, pps_);
            }
            Append(data, kStartCode, sizeof kStartCode);
            Append(data, payload, plen);
            break;
        case Kind::kFirstFragment: {
            const uint8_t header = static_cast<uint8_t>(t13 + 0x20);
            // If the pending list's first node is a short one holding a sequence parameter set
            // after its start code, the sets arrived in their own packets and are not added again.
            const bool spsAtHead = !pending_.empty() && pending_.front().data.size() < 60 &&
                                   pending_.front().data.size() > 4 && (pending_.front().data[4] & 0x0F) == 7;
            data.reserve(sps_.size() + pps_.size() + sizeof kStartCode + plen - 1);
            if (spsAtHead) {
                Append(data, kStartCode, sizeof kStartCode);
                data.push_back(header);
            } else if (isI) {
                Append(data, sps_);
                Append(data, pps_);
                Append(data, kStartCode, sizeof kStartCode);
                data.push_back(header);
            } else {
                // A non-I first fragment gets a fixed byte instead of one built from t13.
                Append(data, kStartCode, sizeof kStartCode);
                data.push_back(0x21);
            }
            // The first two payload bytes are left out in both fragment kinds; a first fragment's
            // replacement byte was written above.
            Append(data, payload + 2, plen - 2);
            break;
        }
        case Kind::kFragment:
            Append(data, payload + 2, plen - 2);
            break;
    }

    // The limit is per frame, since frameBytes_ restarts at each completed frame, and matches the
    // decoder's input buffer; an oversized frame also drops every frame still pending.
    if (frameBytes_ + data.size() > kFrameBufferSize) {
        EmitLine(lines_, ".............Frame is larger than %d bytes, dropped. Wait for I",
                 static_cast<int>(kFrameBufferSize));
        ++counters_.framesOversize;
        DiscardPending();
        waitingForI_ = true;
        return;
    }
    // Only the first node of a unit carries the restart mark.
    if (pending_.empty()) {
        node.sequenceRestart = restartPending_;
        restartPending_ = false;
    }
    frameBytes_ += data.size();
    pending_.push_back(std::move(node));

    // A marker ends the frame; without one the node waits for the rest of it.
    if (M) CompleteFrame();
}

void RtpVideoAssembler::CompleteFrame() {
    // frameStart_ indexes the first node of the frame just finished; nodes before it are frames
    // already reported but not yet handed over.
    const RtpPacketNode& head = pending_[frameStart_];
    const FrameStart kind = ClassifyHead(head);
    if (kind == FrameStart::kNone) {
        const uint8_t b0 = head.data.size() > 0 ? head.data[0] : 0;
        const uint8_t b1 = head.data.size() > 1 ? head.data[1] : 0;
        EmitLine(lines_, "Unknown packt! %s: thisTS: %d, 0x%X %X", head.marker ? "3-1" : "3-2", I(head.ts), b0, b1);
        EmitLine(lines_, ".............Not I, nor P");
    }
    if (kind == FrameStart::kI) waitingForI_ = false;
    // CheckSNandTS runs over the whole pending list, including frames already reported, and a
    // failure drops them all.
    if (kind == FrameStart::kNone || !CheckSNandTS(pending_, lines_)) {
        EmitLine(lines_, ".............Frame is NOT Complete!");
        ++counters_.framesIncomplete;
        DiscardPending();
        waitingForI_ = true;
        return;
    }
    if (waitingForI_) {
        EmitLine(lines_, ".............Wait for I Frame");
        DiscardPending();
        return;
    }
    ++counters_.framesComplete;
    ++pendingFrames_;
    if (sink_ != nullptr) {
        sink_->FrameComplete(pending_.data() + frameStart_, pending_.data() + pending_.size(), kind == FrameStart::kI);
    }
    frameStart_ = pending_.size();
    frameBytes_ = 0;

    // A unit whose first node has no data is not offered.
    if (pending_.front().data.empty()) {
        DiscardPending();
        return;
    }
    const size_t frames = pendingFrames_;
    // When the sink takes the unit, all its frames count as handed over and a new empty list
    // starts; otherwise the frames stay and the next frame joins the same unit.
    if (sink_ != nullptr && sink_->OfferUnit(pending_)) {
        counters_.framesHandedOver += frames;
        pending_.clear();
        pending_.reserve(64);
        pendingFrames_ = 0;
        frameStart_ = 0;
        return;
    }
    ++counters_.framesQueued;
    // Example: with kMaxFramesPerUnit at 10, the eleventh frame left waiting drops the whole unit
    // and starts a wait for I.
    if (pendingFrames_ > kMaxFramesPerUnit) {
        EmitLine(lines_, ".............%d frames wait for the decoder, dropped. Wait for I",
                 static_cast<int>(pendingFrames_));
        ++counters_.unitsOverflowed;
        DiscardPending();
        waitingForI_ = true;
    }
}

}  // namespace solvikar
