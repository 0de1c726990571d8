/*
 * Formats diagnostic lines and hands each to up to three outlets: a Unix datagram socket for an
 * external monitor, a mirror stream and registered LogTap callbacks. One process-wide LogSink
 * holds the socket, the monitor address, the mirror and the tap list under one mutex. Atomic flags
 * record whether a mirror or any tap exists, so Write can skip formatting without taking the lock
 * for them. Reload recomputes the address and the mirror from the environment.
 */
#include "platform/log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/paths.h"

namespace solvikar {

struct LogSinkAccess {
    // Lets LogSink call a tap's private callback through the friend declaration in LogTap.
    static void Deliver(LogTap* tap, std::string_view line) { tap->onLine_(line); }
};

namespace {

class LogSink {
public:
    static LogSink& Instance() {
        static LogSink sink;
        return sink;
    }

    void Reload() {
        std::lock_guard lock(mutex_);
        std::string path = UserRuntimeDir() + "/" + kLogMonitorName;
        // A path too long for sun_path is cleared, which makes MonitorPresent false and turns the
        // monitor off rather than sending to a cut-off address.
        if (path.size() >= sizeof(sockaddr_un::sun_path)) path.clear();
        socketPath_ = path;
        std::memset(&addr_, 0, sizeof addr_);
        addr_.sun_family = AF_UNIX;
        std::memcpy(addr_.sun_path, path.c_str(), path.size());
        // The length counts the terminating null, which the zeroed address already holds.
        addrLen_ = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
        const char* env = std::getenv("SOLVIKAR_LOG");
        SetMirrorLocked(env != nullptr ? env : "");
    }

    void SetMirror(const std::string& target) {
        std::lock_guard lock(mutex_);
        SetMirrorLocked(target);
    }

    void AddTap(LogTap* tap) {
        std::lock_guard lock(mutex_);
        taps_.push_back(tap);
        tapCount_ = static_cast<int>(taps_.size());
    }

    void RemoveTap(LogTap* tap) {
        std::lock_guard lock(mutex_);
        taps_.erase(std::remove(taps_.begin(), taps_.end(), tap), taps_.end());
        tapCount_ = static_cast<int>(taps_.size());
    }

    std::string MonitorPath() {
        std::lock_guard lock(mutex_);
        return socketPath_;
    }

    void Write(const char* format, va_list args) {
        // The cheap path: nobody listens, nothing is formatted.
        const bool monitor = MonitorPresent();
        // The existence check on the socket path runs on every call, so a monitor that appears
        // later starts receiving lines without a Reload.
        if (!monitor && !mirrored_.load(std::memory_order_relaxed) &&
            tapCount_.load(std::memory_order_relaxed) == 0) {
            return;
        }
        char line[kLogLineMax + 1];
        int n = std::vsnprintf(line, sizeof line, format, args);
        // vsnprintf returns the untruncated length, so it is clamped: a 5000-character message
        // gives len 4095 with the null at line[4095]; a formatting error gives an empty line.
        size_t len = n < 0 ? 0 : std::min(static_cast<size_t>(n), kLogLineMax);
        line[len] = '\0';
        // The datagram carries the terminating null, one line per datagram.
        if (monitor) Send(line, len + 1);
        if (mirrored_.load(std::memory_order_relaxed) ||
            tapCount_.load(std::memory_order_relaxed) != 0) {
            // Mirror writes and tap callbacks run while the mutex is held, so lines from different
            // threads do not interleave and a tap cannot be removed mid-call.
            std::lock_guard lock(mutex_);
            if (mirror_ != nullptr) {
                std::fwrite(line, 1, len, mirror_);
                std::fputc('\n', mirror_);
                std::fflush(mirror_);
            }
            for (LogTap* tap : taps_) LogSinkAccess::Deliver(tap, std::string_view(line, len));
        }
    }

private:
    LogSink() {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        Reload();
    }

    bool MonitorPresent() {
        std::lock_guard lock(mutex_);
        if (socketPath_.empty()) return false;
        struct stat st;
        return ::stat(socketPath_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }

    void Send(const char* data, size_t size) {
        if (fd_ < 0) return;
        sockaddr_un addr;
        socklen_t addrLen;
        {
            std::lock_guard lock(mutex_);
            // The address is copied under the lock so a concurrent Reload cannot change it during
            // sendto, which runs unlocked.
            addr = addr_;
            addrLen = addrLen_;
        }
        // Never wait for a stalled monitor: a full queue drops the line.
        (void)::sendto(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&addr), addrLen);
    }

    void SetMirrorLocked(const std::string& target) {
        // stderr is never closed; a file mirror is closed before the new target opens.
        if (mirror_ != nullptr && mirror_ != stderr) std::fclose(mirror_);
        mirror_ = nullptr;
        if (target == "stderr") {
            mirror_ = stderr;
        } else if (!target.empty()) {
            // Mode "ae" appends and, with glibc, opens the file close-on-exec.
            mirror_ = std::fopen(target.c_str(), "ae");
            if (mirror_ == nullptr) {
                std::fprintf(stderr, "log: cannot open %s: %s\n", target.c_str(),
                             std::strerror(errno));
            }
        }
        mirrored_ = mirror_ != nullptr;
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::string socketPath_;
    sockaddr_un addr_{};
    socklen_t addrLen_ = 0;
    FILE* mirror_ = nullptr;
    std::atomic<bool> mirrored_{false};
    std::vector<LogTap*> taps_;
    std::atomic<int> tapCount_{0};
};

}  // namespace

void log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogSink::Instance().Write(format, args);
    va_end(args);
}

std::string LogMonitorPath() { return LogSink::Instance().MonitorPath(); }

void SetLogMirror(const std::string& target) { LogSink::Instance().SetMirror(target); }

void ReloadLogConfig() { LogSink::Instance().Reload(); }

LogTap::LogTap(std::function<void(std::string_view)> onLine) : onLine_(std::move(onLine)) {
    // The sink keeps this pointer until the destructor removes it, which is why LogTap cannot be
    // copied.
    LogSink::Instance().AddTap(this);
}

LogTap::~LogTap() { LogSink::Instance().RemoveTap(this); }

}  // namespace solvikar
