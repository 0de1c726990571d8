#pragma once
// A loopback peer that answers every request with `head` (status line, headers and the
// start of a body) and then holds the connection open without sending another byte, as
// a camera does that stalls or trickles. Header-only; shared with the companion's tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/event.h"

namespace solvikar::test {

class StallingPeer {
public:
    explicit StallingPeer(std::string head) : head_(std::move(head)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StallingPeer() {
        quit_.Set();
        thread_.join();
        ::close(listen_);
    }
    StallingPeer(const StallingPeer&) = delete;
    StallingPeer& operator=(const StallingPeer&) = delete;

    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits (real time) until the head went out on a connection.
    bool WaitServed(uint32_t timeoutMs) const { return served_.Wait(timeoutMs); }

private:
    void Serve() {
        while (!quit_.IsSet()) {
            pollfd p[2] = {{listen_, POLLIN, 0}, {quit_.WakeFd(), POLLIN, 0}};
            if (::poll(p, 2, -1) <= 0 || quit_.IsSet()) break;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            (void)!::send(fd, head_.data(), head_.size(), MSG_NOSIGNAL);
            served_.Set();
            // Hold the connection until the client leaves or the peer ends.
            pollfd q[2] = {{fd, POLLIN, 0}, {quit_.WakeFd(), POLLIN, 0}};
            while (::poll(q, 2, -1) > 0 && !quit_.IsSet() && ::recv(fd, buf, sizeof buf, 0) > 0) {
            }
            ::close(fd);
        }
    }

    std::string head_;
    int listen_ = -1;
    uint16_t port_ = 0;
    ManualResetEvent quit_;
    ManualResetEvent served_;
    std::thread thread_;
};

}  // namespace solvikar::test
