#pragma once
// The millisecond clock and the sleeper that every long wait goes through, so that
// tests can replace seconds of waiting by an instant advance of a fake clock.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace solvikar {

class ManualResetEvent;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual uint64_t NowMs() = 0;
    // Waits ms milliseconds; returns true early when `stop` is (or becomes) set.
    virtual bool SleepFor(uint32_t ms, const ManualResetEvent* stop = nullptr) = 0;
};

class SystemClock final : public Clock {
public:
    uint64_t NowMs() override;
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop = nullptr) override;
};

// Time moves only when someone sleeps or calls Advance; sleeping returns at once.
class FakeClock final : public Clock {
public:
    explicit FakeClock(uint64_t startMs = 1000) : now_(startMs) {}
    uint64_t NowMs() override { return now_.load(); }
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop = nullptr) override;
    void Advance(uint64_t ms) { now_ += ms; }
    // Total of all sleeps so far, to check how long the product would have waited.
    uint64_t SleptMs() const { return slept_.load(); }

private:
    std::atomic<uint64_t> now_;
    std::atomic<uint64_t> slept_{0};
};

// The process clock: the system clock unless a test installed another one.
Clock& GetClock();
// Installs `clock` (nullptr restores the system clock). The caller keeps ownership.
void SetClock(Clock* clock);

// Milliseconds of the process clock as a 32-bit tick, for "t:%dms" durations.
uint32_t TickCount();

// Installs a clock for the lifetime of a scope (tests).
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { SetClock(&clock); }
    ~ScopedClock() { SetClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace solvikar
