/*
 * Implements the one-slot hand-over under one mutex and one condition variable. The decoder's
 * Ready sets recvReady_. Offer waits for it, clears it, moves the unit into the slot and sets
 * procReady_. Take waits for procReady_, clears it and moves the unit out. Each flag is cleared by
 * the side that consumes it, so one Ready admits one Offer.
 */
#include "live/frame_mailbox.h"

#include <algorithm>
#include <chrono>

#include "platform/event.h"

namespace solvikar {

namespace {
// A waiting decoder looks at its stop event this often.
constexpr uint32_t kStopSliceMs = 20;
}

bool FrameMailbox::Offer(RtpUnit& unit, uint32_t waitMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With a predicate, wait_for returns false only if recvReady_ is still unset at the timeout;
    // `unit` is then left as it was.
    if (!cv_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return recvReady_; })) return false;
    recvReady_ = false;
    slot_ = std::move(unit);
    // Cleared so the receiver starts from an empty unit, whatever state the move left behind.
    unit.clear();
    full_ = true;
    procReady_ = true;
    lock.unlock();
    cv_.notify_all();
    return true;
}

FrameMailbox::TakeResult FrameMailbox::Take(RtpUnit& out, uint32_t waitMs, const ManualResetEvent* stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!procReady_) {
        if (stop != nullptr && stop->IsSet()) return TakeResult::kStopped;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return TakeResult::kTimedOut;
        // Waits in slices of at most 20 ms, so a stop event set without any notify is seen within
        // one slice.
        const auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                         std::chrono::milliseconds(kStopSliceMs));
        cv_.wait_for(lock, slice);
    }
    procReady_ = false;
    if (!full_) return TakeResult::kEmpty;
    out = std::move(slot_);
    slot_.clear();
    full_ = false;
    return TakeResult::kUnit;
}

void FrameMailbox::Ready() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recvReady_ = true;
    }
    cv_.notify_all();
}

void FrameMailbox::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    recvReady_ = false;
    procReady_ = false;
    full_ = false;
    slot_.clear();
}

bool FrameMailbox::DecoderReady() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return recvReady_;
}

}  // namespace solvikar
