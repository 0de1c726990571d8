#pragma once
// One long-running activity on its own thread, started with Start and ended with Stop.
// The routine checks its stop event between steps, and every blocking wait below it
// (sleeps, HTTP, sockets, D-Bus) also ends on that event (see platform/interrupt.h); when
// the routine ends it resets the stop event, sets the wait event and logs
// "set m_Wait<X> event.".
//
// A thread is never left behind: Stop always ends in a join. The stop time-out is the
// deadline after which Stop logs that the routine is late and drops whatever it posts
// from then on. RequestStop is the form for a thread that must not wait (the window):
// it sets the stop event and retires the run at once; a retired run posts nothing more
// and is joined by the next Start, Stop or the destructor. Start, Stop and RequestStop may
// be called from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"

namespace solvikar {

constexpr uint32_t kDefaultStopTimeoutMs = 2000;

class WorkerContext {
public:
    const std::string& Name() const { return name_; }
    bool StopRequested() const { return stop_.IsSet(); }
    const ManualResetEvent& StopEvent() const { return stop_; }
    // Sleeps through the process clock; true when the stop event ended the sleep.
    bool Sleep(uint32_t ms) const;
    // Runs fn unless this run was retired; true when it ran. A retirement waits for a
    // running fn, so nothing is posted after RequestStop or a missed deadline returns.
    bool Post(const std::function<void()>& fn);
    bool Retired() const;

private:
    friend class Worker;
    explicit WorkerContext(std::string name);
    void Retire();

    std::string name_;
    ManualResetEvent stop_;
    ManualResetEvent wait_;
    mutable std::mutex gate_;
    bool retired_ = false;
    std::atomic<bool> finished_{false};
};

class Worker {
public:
    using Routine = std::function<void(WorkerContext&)>;

    explicit Worker(std::string name, uint32_t stopTimeoutMs = kDefaultStopTimeoutMs);
    // Stops and joins every run.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the routine on a new thread. False when the current run has not ended.
    bool Start(Routine routine);
    // Sets the stop event and joins the run (and any retired one). True when the routine
    // ended within the stop time-out. Called by the routine itself it only sets the event.
    bool Stop();
    // Sets the stop event and retires the run without waiting for it.
    void RequestStop();
    // Started and not yet stopped or ended.
    bool Running() const;
    const std::string& Name() const { return name_; }
    void SetStopTimeout(uint32_t ms) { stopTimeoutMs_ = ms; }

private:
    struct Run {
        std::shared_ptr<WorkerContext> context;
        std::thread thread;
    };
    // Joins the retired runs that have ended; never blocks for long.
    void ReapEndedLocked();

    std::string name_;
    std::atomic<uint32_t> stopTimeoutMs_;
    mutable std::mutex mutex_;
    Run current_;
    std::vector<Run> retired_;
};

}  // namespace solvikar
