#pragma once
// One long-running activity on its own thread, started with Start and ended with Stop.
// The routine checks its stop event between steps; when it ends it resets the stop
// event, sets the wait event and logs "set m_Wait<X> event.". Stop sets the stop event
// and waits up to the stop time-out for the wait event. A routine that misses that
// deadline is abandoned: its thread runs on detached and every Post it makes from then
// on is dropped, so it can no longer reach its owner.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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
    // Runs fn unless the owner has abandoned this worker; true when it ran. Stop cannot
    // complete an abandonment while fn runs, so nothing is posted after Stop returns.
    bool Post(const std::function<void()>& fn);
    bool Abandoned() const;

private:
    friend class Worker;
    explicit WorkerContext(std::string name);

    std::string name_;
    ManualResetEvent stop_;
    ManualResetEvent wait_;
    mutable std::mutex gate_;
    bool abandoned_ = false;
    std::atomic<bool> finished_{false};
};

class Worker {
public:
    using Routine = std::function<void(WorkerContext&)>;

    explicit Worker(std::string name, uint32_t stopTimeoutMs = kDefaultStopTimeoutMs);
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // Starts the routine on a new thread. False when a previous run has not ended.
    bool Start(Routine routine);
    // True when the routine has ended (or never ran); false when it was abandoned.
    bool Stop();
    // Started and not yet stopped or ended.
    bool Running() const;
    const std::string& Name() const { return name_; }
    void SetStopTimeout(uint32_t ms) { stopTimeoutMs_ = ms; }

private:
    std::string name_;
    uint32_t stopTimeoutMs_;
    std::shared_ptr<WorkerContext> context_;
    std::thread thread_;
};

}  // namespace solvikar
