#pragma once
// A manual-reset event: stays set until reset, wakes every waiter.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace solvikar {

class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name = {}) : name_(std::move(name)) {}
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits in real time; returns true when the event is set.
    bool Wait(uint32_t timeoutMs) const;
    void WaitForever() const;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
};

}  // namespace solvikar
