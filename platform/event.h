#pragma once
// A manual-reset event: stays set until reset, wakes every waiter. It can also be waited
// on next to a socket: WakeFd() is a descriptor that poll() reports readable while the
// event is set, so a blocking receive ends as soon as its worker is told to stop.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace solvikar {

class ManualResetEvent {
public:
    explicit ManualResetEvent(std::string name = {}) : name_(std::move(name)) {}
    ~ManualResetEvent();
    ManualResetEvent(const ManualResetEvent&) = delete;
    ManualResetEvent& operator=(const ManualResetEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits in real time; returns true when the event is set.
    bool Wait(uint32_t timeoutMs) const;
    void WaitForever() const;
    const std::string& Name() const { return name_; }
    // Readable while the event is set; made on first use, owned by the event. -1 when the
    // system refuses a descriptor (callers then wait in short slices instead).
    int WakeFd() const;

private:
    std::string name_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool set_ = false;
    mutable int wakeFd_ = -1;
};

}  // namespace solvikar
