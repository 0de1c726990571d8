#pragma once
// Shared pieces of the Wi-Fi tests: a log capture, a private folder per test with the
// environment pointing into it, and a clock that runs a hook at every sleep.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/log.h"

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

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v, had_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A temporary folder that holds the runtime folder and the application data.
class TempHome {
public:
    TempHome()
        : path_(Make()), runtime_("XDG_RUNTIME_DIR", path_ + "/run"), appData_("APPDATA", path_ + "/appdata") {
        std::filesystem::create_directories(path_ + "/run");
        std::filesystem::permissions(path_ + "/run", std::filesystem::perms::owner_all);
    }
    ~TempHome() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string RuntimeFolderPath() const { return path_ + "/run/solvikar-sync"; }
    std::string AppData() const { return path_ + "/appdata"; }

private:
    static std::string Make() {
        char tmpl[] = "/tmp/solvikar-wifi-XXXXXX";
        const char* dir = ::mkdtemp(tmpl);
        return dir != nullptr ? dir : "/tmp";
    }
    std::string path_;
    ScopedEnv runtime_;
    ScopedEnv appData_;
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
