#include "platform/worker.h"

#include "platform/clock.h"
#include "platform/log.h"

namespace solvikar {

WorkerContext::WorkerContext(std::string name)
    : name_(std::move(name)), stop_("Stop" + name_ + "Event"), wait_("Wait" + name_ + "Event") {}

bool WorkerContext::Sleep(uint32_t ms) const { return GetClock().SleepFor(ms, &stop_); }

bool WorkerContext::Post(const std::function<void()>& fn) {
    std::lock_guard lock(gate_);
    if (abandoned_) return false;
    fn();
    return true;
}

bool WorkerContext::Abandoned() const {
    std::lock_guard lock(gate_);
    return abandoned_;
}

Worker::Worker(std::string name, uint32_t stopTimeoutMs)
    : name_(std::move(name)), stopTimeoutMs_(stopTimeoutMs) {}

Worker::~Worker() { Stop(); }

bool Worker::Start(Routine routine) {
    if (thread_.joinable()) {
        if (!context_->finished_.load()) {
            log("Start%s: still running", name_.c_str());
            return false;
        }
        thread_.join();
    }
    context_.reset(new WorkerContext(name_));
    std::shared_ptr<WorkerContext> ctx = context_;
    thread_ = std::thread([ctx, routine = std::move(routine)] {
        routine(*ctx);
        ctx->stop_.Reset();
        ctx->finished_ = true;
        log("set m_Wait%s event.", ctx->name_.c_str());
        ctx->wait_.Set();
    });
    return true;
}

bool Worker::Stop() {
    if (!thread_.joinable()) return true;
    if (thread_.get_id() == std::this_thread::get_id()) {
        // A routine cannot wait for itself; it ends when it sees the event.
        context_->stop_.Set();
        return false;
    }
    context_->stop_.Set();
    if (context_->wait_.Wait(stopTimeoutMs_)) {
        thread_.join();
        context_->stop_.Reset();
        context_->wait_.Reset();
        context_.reset();
        return true;
    }
    {
        std::lock_guard lock(context_->gate_);
        context_->abandoned_ = true;
    }
    log("Stop%s: no answer within %u ms, worker abandoned", name_.c_str(), stopTimeoutMs_);
    thread_.detach();
    context_.reset();
    return false;
}

bool Worker::Running() const { return thread_.joinable() && !context_->finished_.load(); }

}  // namespace solvikar
