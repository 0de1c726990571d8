#pragma once
// The one-slot hand-over of frames from the RTP receiver to the decoder. Two flags, as a
// pair of manual-reset events: "DoRtspRecvThreadEvent" (the decoder can take a unit) and
// "DoRtspProcThreadEvent" (a unit is in the slot). The receiver never waits more than a
// few milliseconds; a unit it cannot hand over stays with it and grows.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "live/rtp_packet.h"

namespace solvikar {

class ManualResetEvent;

class FrameMailbox {
public:
    enum class TakeResult { kUnit, kEmpty, kTimedOut, kStopped };

    // Receiver side: waits up to waitMs for the decoder to be ready; then moves `unit` into
    // the slot and returns true. False leaves `unit` untouched.
    bool Offer(RtpUnit& unit, uint32_t waitMs);

    // Decoder side: waits up to waitMs for the slot to be filled (or for `stop`), then moves
    // the unit into `out`. kEmpty: signalled with nothing in the slot.
    TakeResult Take(RtpUnit& out, uint32_t waitMs, const ManualResetEvent* stop);
    // Decoder side: ready for the next unit.
    void Ready();

    // Both flags clear, slot empty.
    void Reset();
    bool DecoderReady() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool recvReady_ = false;  // DoRtspRecvThreadEvent
    bool procReady_ = false;  // DoRtspProcThreadEvent
    bool full_ = false;
    RtpUnit slot_;
};

}  // namespace solvikar
