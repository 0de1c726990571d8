/*
 * Tracks a per-thread stop event and lets that event cut short waits on descriptors.
 * ScopedThreadStopEvent installs an event in a thread-local pointer and restores the previous one
 * on destruction, so scopes nest. WaitFd polls the descriptor together with the event's wake
 * descriptor, or in short slices when the event has none.
 */
#include "platform/interrupt.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/clock.h"

namespace solvikar {

namespace {
thread_local const ManualResetEvent* t_stop = nullptr;

// Without a wake descriptor the stop event is looked at this often.
constexpr uint32_t kFallbackSliceMs = 50;
}  // namespace

const ManualResetEvent* ThreadStopEvent() { return t_stop; }

bool ThreadStopRequested() { return t_stop != nullptr && t_stop->IsSet(); }

ScopedThreadStopEvent::ScopedThreadStopEvent(const ManualResetEvent* stop) : previous_(t_stop) {
    t_stop = stop;
}

ScopedThreadStopEvent::~ScopedThreadStopEvent() { t_stop = previous_; }

FdWait WaitFd(int fd, short events, uint32_t timeoutMs, const ManualResetEvent* stop) {
    using Steady = std::chrono::steady_clock;
    const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs);
    const int wake = stop != nullptr ? stop->WakeFd() : -1;
    for (;;) {
        if (stop != nullptr && stop->IsSet()) return FdWait::kStopped;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
        if (left.count() < 0) return FdWait::kTimedOut;
        int slice = static_cast<int>(left.count());
        // With 120 ms left and no wake descriptor, poll runs for 50, 50 and 20 ms, checking the
        // stop event between slices.
        if (stop != nullptr && wake < 0) slice = std::min<int>(slice, kFallbackSliceMs);
        pollfd fds[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int n = ::poll(fds, wake >= 0 ? 2 : 1, slice);
        if (n < 0) {
            if (errno == EINTR) continue;
            return FdWait::kFailed;
        }
        if (n == 0) {
            // A zero time-out thus polls once without blocking; otherwise an expired slice only
            // loops to recheck the stop event and the remaining time.
            if (left.count() == 0 || Steady::now() >= deadline) return FdWait::kTimedOut;
            continue;
        }
        if (wake >= 0 && (fds[1].revents & POLLIN) != 0 && stop->IsSet()) return FdWait::kStopped;
        // Any revents, including POLLERR or POLLHUP, counts as ready, so the caller's next read or
        // write reports the error.
        if (fds[0].revents != 0) return FdWait::kReady;
    }
}

bool SleepUnlessStopped(uint32_t ms) { return GetClock().SleepFor(ms, t_stop); }

}  // namespace solvikar
