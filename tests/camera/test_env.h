#pragma once
// Shared set-up of the camera tests: a private runtime folder for answer files, the
// camera state back to its start, and the log lines of the test collected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "camera/camera_endpoints.h"
#include "platform/log.h"
#include "tests/support/http_fixture.h"

namespace solvikar::test {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1);
        ReloadLogConfig();
        ResetCameraState();
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ReloadLogConfig();
        ResetCameraState();
    }
    std::vector<std::string> Lines() {
        std::lock_guard lock(linesMutex_);
        return lines_;
    }
    bool Logged(const std::string& line) {
        auto l = Lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    size_t CountLogged(const std::string& line) {
        auto l = Lines();
        return static_cast<size_t>(std::count(l.begin(), l.end(), line));
    }
    std::string AnswerFolder() const { return runtime_.path() + "/solvikar-sync"; }

    TempFolder runtime_;
    std::mutex linesMutex_;
    std::vector<std::string> lines_;
    LogTap tap_{[this](std::string_view l) {
        std::lock_guard lock(linesMutex_);
        lines_.emplace_back(l);
    }};
};

}  // namespace solvikar::test
