#pragma once
// The stop event of the calling thread. A Worker installs its stop event for its routine's
// thread; a command-line program may install one for its main thread (Ctrl-C). Blocking
// waits deep in the core (HTTP exchanges, socket receives, D-Bus calls) consult it, so a
// stop request reaches them without every call passing the event along.

#include <cstdint>

#include "platform/event.h"

namespace solvikar {

// nullptr when the thread has none.
const ManualResetEvent* ThreadStopEvent();
bool ThreadStopRequested();

class ScopedThreadStopEvent {
public:
    explicit ScopedThreadStopEvent(const ManualResetEvent* stop);
    ~ScopedThreadStopEvent();
    ScopedThreadStopEvent(const ScopedThreadStopEvent&) = delete;
    ScopedThreadStopEvent& operator=(const ScopedThreadStopEvent&) = delete;

private:
    const ManualResetEvent* previous_;
};

enum class FdWait { kReady, kStopped, kTimedOut, kFailed };

// Waits in real time until `fd` reports `events` (POLLIN, POLLOUT), `stop` is set, or
// timeoutMs passed. Without a stop event only the descriptor and the time count.
FdWait WaitFd(int fd, short events, uint32_t timeoutMs, const ManualResetEvent* stop);

// Sleeps through the process clock, ended early by the thread's stop event; true when
// the stop event ended it.
bool SleepUnlessStopped(uint32_t ms);

}  // namespace solvikar
