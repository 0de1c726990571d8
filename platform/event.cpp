#include "platform/event.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>

namespace solvikar {

namespace {

void Raise(int fd) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
}

void Drain(int fd) {
    uint64_t value = 0;
    [[maybe_unused]] ssize_t n = ::read(fd, &value, sizeof value);
}

}  // namespace

ManualResetEvent::~ManualResetEvent() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void ManualResetEvent::Set() {
    // Notified under the lock: a waiter that returns may destroy the event at once.
    std::lock_guard lock(mutex_);
    if (!set_ && wakeFd_ >= 0) Raise(wakeFd_);
    set_ = true;
    cv_.notify_all();
}

void ManualResetEvent::Reset() {
    std::lock_guard lock(mutex_);
    if (set_ && wakeFd_ >= 0) Drain(wakeFd_);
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

int ManualResetEvent::WakeFd() const {
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0) {
        // Non-blocking: Drain on an event that another path already drained must not hang.
        wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wakeFd_ >= 0 && set_) Raise(wakeFd_);
    }
    return wakeFd_;
}

}  // namespace solvikar
