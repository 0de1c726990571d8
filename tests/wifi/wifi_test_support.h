#pragma once
// Shared pieces of the Wi-Fi tests: a log capture, a private folder per test with the
// runtime folder and the application data in it, and a clock that runs a hook at every
// sleep.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "tests/support/env_guard.h"
#include "tests/support/http_fixture.h"

namespace solvikar::test {

class LogCapture {
public:
    LogCapture() : tap_([this](std::string_view line) {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(line);
    }) {}

    std::vector<std::string> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool Has(std::string_view line) const {
        std::lock_guard lock(mutex_);
        return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
    }
    int Count(std::string_view prefix) const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(lines_.begin(), lines_.end(), [&](const std::string& l) {
            return l.compare(0, prefix.size(), prefix) == 0;
        }));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    LogTap tap_;
};

// A temporary folder that holds the runtime folder and the application data.
class TempHome {
public:
    TempHome() : runtime_("XDG_RUNTIME_DIR"), appData_("APPDATA") {
        MakeDirs(folder_ / "run");
        ::setenv("XDG_RUNTIME_DIR", (folder_ / "run").c_str(), 1);
        ::setenv("APPDATA", (folder_ / "appdata").c_str(), 1);
        ReloadLogConfig();
    }
    const std::string& Path() const { return folder_.path(); }
    std::string RuntimeFolderPath() const { return folder_ / "run/solvikar-sync"; }

private:
    struct ReloadOnExit {
        ~ReloadOnExit() { ReloadLogConfig(); }
    } reload_;  // first member: runs after the variables are restored
    TempFolder folder_;
    EnvGuard runtime_;
    EnvGuard appData_;
};

// Fake time that moves only by sleeping; `onSleep(index, ms)` runs at every sleep
// (index from 1), before the sleep reports whether its stop event is set.
class HookClock final : public Clock {
public:
    using Hook = std::function<void(int index, uint32_t ms)>;
    explicit HookClock(Hook onSleep = {}) : onSleep_(std::move(onSleep)) {}

    uint64_t NowMs() override { return now_.load(); }
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop = nullptr) override {
        if (stop != nullptr && stop->IsSet()) return true;
        now_ += ms;
        slept_ += ms;
        int index = ++sleeps_;
        if (onSleep_) onSleep_(index, ms);
        return stop != nullptr && stop->IsSet();
    }
    uint64_t SleptMs() const { return slept_.load(); }
    int Sleeps() const { return sleeps_.load(); }

private:
    Hook onSleep_;
    std::atomic<uint64_t> now_{1000};
    std::atomic<uint64_t> slept_{0};
    std::atomic<int> sleeps_{0};
};

}  // namespace solvikar::test
