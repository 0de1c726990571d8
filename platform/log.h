#pragma once
// The diagnostic log. Every line goes to the external monitor ("ZADeveziv", a Unix
// datagram socket in the user's runtime folder) when one listens, and to the mirror
// named by SOLVIKAR_LOG ("stderr" or a file path) when set. With neither, a line costs
// one existence check and is never formatted.

#include <functional>
#include <string>
#include <string_view>

namespace solvikar {

// Longest line sent; longer lines are cut.
constexpr size_t kLogLineMax = 4095;
// Name of the monitor's socket in the runtime folder.
constexpr const char* kLogMonitorName = "ZADeveziv";

void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Path of the monitor socket for this user.
std::string LogMonitorPath();

// Mirrors every line to stderr ("stderr") or appends it to a file; empty stops mirroring.
void SetLogMirror(const std::string& target);

// Re-reads SOLVIKAR_LOG and the runtime folder (after a change of the environment).
void ReloadLogConfig();

// Receives every line while alive; for tests and embedded monitors.
class LogTap {
public:
    explicit LogTap(std::function<void(std::string_view)> onLine);
    ~LogTap();
    LogTap(const LogTap&) = delete;
    LogTap& operator=(const LogTap&) = delete;

private:
    friend struct LogSinkAccess;
    std::function<void(std::string_view)> onLine_;
};

}  // namespace solvikar
