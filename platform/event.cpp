#include "platform/event.h"

#include <chrono>

namespace solvikar {

void ManualResetEvent::Set() {
    // Notified under the lock: a waiter that returns may destroy the event at once.
    std::lock_guard lock(mutex_);
    set_ = true;
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    set_ = false;
}

bool ManualResetEvent::IsSet() const {
    std::lock_guard lock(mutex_);
    return set_;
}

bool ManualResetEvent::Wait(uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return set_; });
}

void ManualResetEvent::WaitForever() const {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return set_; });
}

}  // namespace solvikar
