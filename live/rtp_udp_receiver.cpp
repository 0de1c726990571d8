/*
 * Owns one non-blocking UDP socket and turns it into a blocking Receive with a timeout and a stop
 * event. Open parses the camera address, creates the socket, enlarges its receive buffer and binds
 * it. Receive reads with recvfrom and passes each datagram through Accept, which admits only
 * non-empty datagrams of an allowed size from the camera. When nothing usable is waiting, Receive
 * polls the socket in slices of at most 100 ms, checking the stop event and the deadline between
 * slices.
 */
#include "live/rtp_udp_receiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/interrupt.h"

namespace solvikar {

namespace {
// Real-time slice of one wait: silence is judged on the process clock between slices.
constexpr uint32_t kSliceMs = 100;
}

RtpUdpReceiver::RtpUdpReceiver(LineSink lines) : lines_(std::move(lines)) {}

RtpUdpReceiver::~RtpUdpReceiver() { Close(); }

void RtpUdpReceiver::Close() {
    // Close may run any number of times; fd_ of -1 marks the socket closed, which Receive reports
    // as EBADF.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int RtpUdpReceiver::Open(uint16_t port, const std::string& cameraIp, const char** failedStep) {
    // Reopening closes any earlier socket first.
    Close();
    in_addr camera{};
    if (inet_pton(AF_INET, cameraIp.c_str(), &camera) != 1) {
        if (failedStep != nullptr) *failedStep = "address";
        return EINVAL;
    }
    cameraAddr_ = camera.s_addr;
    // Non-blocking, so recvfrom returns EAGAIN instead of waiting; the waiting happens in WaitFd.
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        if (failedStep != nullptr) *failedStep = "socket";
        return errno;
    }
    // The buffer size is read before and after setting it and both are logged, since the kernel
    // may adjust the requested size; a failed setsockopt is not treated as an error.
    int old = 0;
    socklen_t len = sizeof old;
    ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &old, &len);
    const int wanted = kRtpReceiveBufferBytes;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    int now = 0;
    len = sizeof now;
    ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &now, &len);
    EmitLine(lines_, "rbuf(%d) %s rbufnew(%d)", old, old == now ? "==" : "!=", now);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Bound on every local address; the camera filter is applied per datagram in Accept.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int e = errno;
        // errno is saved before Close, because close may change it.
        Close();
        if (failedStep != nullptr) *failedStep = "bind";
        return e;
    }
    return 0;
}

bool RtpUdpReceiver::Accept(const sockaddr_in& from, size_t got, size_t capacity) {
    // The address is compared in network order, as Open stored it.
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != cameraAddr_) {
        // Counted, logged once: a stranger must not flood the log.
        if (counters_.foreign++ == 0) {
            char text[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            EmitLine(lines_, ".............RTP datagram from %s ignored: not the camera", text);
        }
        return false;
    }
    if (got == 0) {
        ++counters_.empty;
        EmitLine(lines_, ".............empty RTP datagram ignored");
        return false;
    }
    // With MSG_TRUNC, recvfrom reports the datagram's full length, so a value above capacity means
    // its tail was cut off.
    if (got > capacity) {
        ++counters_.truncated;
        EmitLine(lines_, ".............RTP datagram of %d bytes dropped: longer than %d", static_cast<int>(got),
                 static_cast<int>(capacity));
        return false;
    }
    // Checked after the size cap; with the default minimum a datagram needs the 12-byte header
    // plus 2 payload bytes.
    if (got < minimumSize_) {
        ++counters_.short_;
        EmitLine(lines_, ".............RTP datagram of %d bytes dropped: too short", static_cast<int>(got));
        return false;
    }
    return true;
}

RtpUdpReceiver::Result RtpUdpReceiver::Receive(uint8_t* buffer, size_t capacity, size_t* size, uint32_t timeoutMs,
                                               const ManualResetEvent* stop, int* error) {
    if (fd_ < 0) {
        if (error != nullptr) *error = EBADF;
        return Result::kError;
    }
    // The deadline is kept on the process clock, so slices that end early or late do not change
    // the total wait.
    const uint64_t deadline = GetClock().NowMs() + timeoutMs;
    for (;;) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n >= 0) {
            if (Accept(from, static_cast<size_t>(n), capacity)) {
                ++counters_.datagrams;
                *size = static_cast<size_t>(n);
                return Result::kDatagram;
            }
            // Dropped: the deadline and the stop event still count below.
        } else if (errno == EINTR) {
            // An interrupted call is retried at once, before the stop and deadline tests.
            continue;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            // Any error other than an empty socket ends the wait with its errno.
            if (error != nullptr) *error = errno;
            return Result::kError;
        }
        // A dropped datagram also comes here, so a stream of rejected datagrams cannot hold
        // Receive past the deadline or a stop.
        if (stop != nullptr && stop->IsSet()) return Result::kStopped;
        const uint64_t now = GetClock().NowMs();
        if (now >= deadline) {
            if (error != nullptr) *error = ETIMEDOUT;
            return Result::kTimedOut;
        }
        // Example: 250 ms left gives a 100 ms slice; 30 ms left gives 30.
        const uint32_t slice = static_cast<uint32_t>(std::min<uint64_t>(kSliceMs, deadline - now));
        // A slice that ends without a stop or failure loops back to recvfrom and then to the
        // deadline test.
        const FdWait w = WaitFd(fd_, POLLIN, slice, stop);
        if (w == FdWait::kStopped) return Result::kStopped;
        if (w == FdWait::kFailed) {
            if (error != nullptr) *error = EIO;
            return Result::kError;
        }
    }
}

}  // namespace solvikar
