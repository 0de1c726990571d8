/*
 * Wraps one non-blocking IPv4 TCP socket held in fd_. Connect, Send and Receive first try the
 * system call and, when it would block, wait on the descriptor through WaitFd with the caller's
 * time-out and stop event, then retry. Failures come back as errno values, negated in Receive.
 * Connect closes any earlier socket first, and a failed Connect leaves fd_ at -1.
 */
#include "live/rtsp_connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/interrupt.h"

namespace solvikar {

namespace {

// Turns a wait outcome into the errno value the public methods return; ECANCELED lets callers tell
// a requested stop from a time-out.
int WaitError(FdWait w) {
    switch (w) {
        case FdWait::kReady: return 0;
        case FdWait::kStopped: return ECANCELED;
        case FdWait::kTimedOut: return ETIMEDOUT;
        case FdWait::kFailed: return EIO;
    }
    return EIO;
}

}  // namespace

RtspConnection::~RtspConnection() { Close(); }

void RtspConnection::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int RtspConnection::Connect(const std::string& ip, uint16_t port, uint32_t timeoutMs, const ManualResetEvent* stop) {
    Close();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // inet_pton takes only numeric IPv4 text, so a host name fails here with EINVAL before any
    // socket exists.
    if (inet_pton(AF_INET, ip.c_str(), &addr.sin_addr) != 1) return EINVAL;
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return errno;
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
    if (errno != EINPROGRESS) {
        const int e = errno;
        Close();
        return e;
    }
    // POLLOUT means the handshake has ended, whether it worked or not; its result is read from
    // SO_ERROR below.
    const FdWait w = WaitFd(fd_, POLLOUT, timeoutMs, stop);
    if (w != FdWait::kReady) {
        Close();
        return WaitError(w);
    }
    int error = 0;
    socklen_t len = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    if (error != 0) Close();
    return error;
}

int RtspConnection::Send(std::string_view bytes, uint32_t timeoutMs, const ManualResetEvent* stop) {
    if (fd_ < 0) return EBADF;
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        // A zero count or EAGAIN falls through to a wait; each wait gets the full time-out, so a
        // send that drains in steps can take longer than timeoutMs in total.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return errno;
        const FdWait w = WaitFd(fd_, POLLOUT, timeoutMs, stop);
        if (w != FdWait::kReady) return WaitError(w);
    }
    return 0;
}

long RtspConnection::Receive(char* buffer, size_t capacity, uint32_t timeoutMs, const ManualResetEvent* stop) {
    if (fd_ < 0) return -EBADF;
    if (capacity == 0) return -EINVAL;
    for (;;) {
        const ssize_t n = ::recv(fd_, buffer, capacity, 0);
        // 0 means the camera shut the connection down in order.
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -errno;
        const FdWait w = WaitFd(fd_, POLLIN, timeoutMs, stop);
        if (w != FdWait::kReady) return -WaitError(w);
    }
}

uint16_t RtspConnection::LocalPort() const {
    if (fd_ < 0) return 0;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

}  // namespace solvikar
