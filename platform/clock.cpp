/*
 * Implements the real and fake clocks and keeps the process-wide clock pointer that GetClock reads
 * and SetClock replaces.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

#include "platform/event.h"

namespace solvikar {

uint64_t SystemClock::NowMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// With a stop event, the wait ends early and returns true once the event is set; without one, it
// always sleeps the full time.
bool SystemClock::SleepFor(uint32_t ms, const ManualResetEvent* stop) {
    if (stop != nullptr) return stop->Wait(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return false;
}

// Returns at once, true if stop was already set; otherwise it advances both totals and reports
// whether stop became set meanwhile.
bool FakeClock::SleepFor(uint32_t ms, const ManualResetEvent* stop) {
    if (stop != nullptr && stop->IsSet()) return true;
    now_ += ms;
    slept_ += ms;
    // Let other threads run, as a real sleep would.
    std::this_thread::yield();
    return stop != nullptr && stop->IsSet();
}

namespace {
SystemClock g_systemClock;
// Acquire and release ordering lets a thread that reads the pointer see a clock fully built by the
// thread that installed it.
std::atomic<Clock*> g_clock{&g_systemClock};
}  // namespace

Clock& GetClock() { return *g_clock.load(std::memory_order_acquire); }

void SetClock(Clock* clock) {
    g_clock.store(clock != nullptr ? clock : &g_systemClock, std::memory_order_release);
}

// Truncated to 32 bits, so the tick wraps after about 49.7 days; unsigned differences between
// ticks stay correct across the wrap.
uint32_t TickCount() { return static_cast<uint32_t>(GetClock().NowMs()); }

}  // namespace solvikar
