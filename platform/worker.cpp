/*
 * Runs a routine on its own thread and coordinates stopping it. Each run pairs a thread with a
 * WorkerContext held through a shared_ptr, so the thread keeps its context alive after the Worker
 * moves or drops the Run. current_ is the live run, and retired_ holds runs that were told to stop
 * but are not yet joined. The context's gate_ mutex ties Post to Retire.
 */
#include "platform/worker.h"

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "platform/log.h"

namespace solvikar {

WorkerContext::WorkerContext(std::string name)
    : name_(std::move(name)), stop_("Stop" + name_ + "Event"), wait_("Wait" + name_ + "Event") {}

bool WorkerContext::Sleep(uint32_t ms) const { return GetClock().SleepFor(ms, &stop_); }

bool WorkerContext::Post(const std::function<void()>& fn) {
    std::lock_guard lock(gate_);
    if (retired_) return false;
    // fn runs under gate_, so Retire blocks until a running fn has returned.
    fn();
    return true;
}

bool WorkerContext::Retired() const {
    std::lock_guard lock(gate_);
    return retired_;
}

void WorkerContext::Retire() {
    std::lock_guard lock(gate_);
    retired_ = true;
}

Worker::Worker(std::string name, uint32_t stopTimeoutMs)
    : name_(std::move(name)), stopTimeoutMs_(stopTimeoutMs) {}

Worker::~Worker() { Stop(); }

void Worker::ReapEndedLocked() {
    for (auto it = retired_.begin(); it != retired_.end();) {
        if (it->context->finished_.load()) {
            it->thread.join();
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
}

bool Worker::Start(Routine routine) {
    std::lock_guard lock(mutex_);
    ReapEndedLocked();
    if (current_.thread.joinable()) {
        if (!current_.context->finished_.load()) {
            log("Start%s: still running", name_.c_str());
            return false;
        }
        // The finished thread is joined first, because assigning to a joinable std::thread would
        // call std::terminate.
        current_.thread.join();
    }
    auto ctx = std::shared_ptr<WorkerContext>(new WorkerContext(name_));
    current_.context = ctx;
    current_.thread = std::thread([ctx, routine = std::move(routine)] {
        {
            ScopedThreadStopEvent scoped(&ctx->stop_);
            routine(*ctx);
        }
        // finished_ is set before wait_, so once Stop's wait returns, Running and Start already
        // treat the run as ended; resetting stop_ leaves the event clear after the run.
        ctx->stop_.Reset();
        ctx->finished_ = true;
        log("set m_Wait%s event.", ctx->name_.c_str());
        ctx->wait_.Set();
    });
    return true;
}

void Worker::RequestStop() {
    std::lock_guard lock(mutex_);
    ReapEndedLocked();
    if (!current_.thread.joinable()) return;
    current_.context->stop_.Set();
    // A routine calling RequestStop on its own worker stays current, since it cannot be joined by
    // itself.
    if (current_.thread.get_id() == std::this_thread::get_id()) return;  // ends when it sees the event
    current_.context->Retire();
    retired_.push_back(std::move(current_));
    current_ = Run{};
}

bool Worker::Stop() {
    Run run;
    std::vector<Run> retired;
    {
        std::lock_guard lock(mutex_);
        if (current_.thread.joinable() && current_.thread.get_id() == std::this_thread::get_id()) {
            // A routine cannot wait for itself; it ends when it sees the event.
            current_.context->stop_.Set();
            return false;
        }
        // The runs are taken out under the lock and waited on outside it, so Start and Running are
        // not blocked by a slow routine.
        run = std::move(current_);
        current_ = Run{};
        retired.swap(retired_);
    }
    bool inTime = true;
    if (run.thread.joinable()) {
        run.context->stop_.Set();
        const uint32_t timeout = stopTimeoutMs_.load();
        // A late routine is retired so that its later Posts are dropped, but the join below still
        // waits for it without limit.
        if (!run.context->wait_.Wait(timeout)) {
            inTime = false;
            run.context->Retire();
            log("Stop%s: no answer within %u ms, waiting for it to end", name_.c_str(), timeout);
        }
        run.thread.join();
    }
    for (Run& r : retired) {
        if (r.thread.get_id() == std::this_thread::get_id()) {
            // A retired routine stopping its own worker: it cannot join itself.
            std::lock_guard lock(mutex_);
            retired_.push_back(std::move(r));
            continue;
        }
        r.thread.join();
    }
    return inTime;
}

bool Worker::Running() const {
    std::lock_guard lock(mutex_);
    return current_.thread.joinable() && !current_.context->finished_.load();
}

}  // namespace solvikar
