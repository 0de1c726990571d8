/*
 * Hands pictures from the decoding thread to the painter through one slot guarded by a mutex.
 * Publish and Take both swap rather than copy, so each side gets a spare buffer back and no
 * picture buffer is reallocated per hand-over.
 */
#include "live/picture_slot.h"

#include <utility>

namespace solvikar {

void PictureSlot::Publish(LivePicture& picture) {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (full_) ++stats_.dropped;
        std::swap(newest_, picture);
        full_ = true;
        ++stats_.published;
        // The listener is copied under the lock and called after it is released, so it may call
        // Take without deadlocking.
        listener = listener_;
    }
    if (listener) listener();
}

bool PictureSlot::Take(LivePicture& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!full_) return false;
    std::swap(newest_, out);
    full_ = false;
    ++stats_.taken;
    return true;
}

bool PictureSlot::HasPicture() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return full_;
}

PictureSlot::Stats PictureSlot::GetStats() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stats_;
}

void PictureSlot::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    full_ = false;
    // The old picture's buffer stays in newest_ for reuse; only the flag and counters reset.
    stats_ = {};
}

void PictureSlot::SetListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = std::move(listener);
}

}  // namespace solvikar
