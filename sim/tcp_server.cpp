/*
 * Runs a TCP listener: Start binds the socket, and an accept worker polls the listener together
 * with an eventfd. Each accepted socket gets its own thread, which runs the serving function.
 * Connections live in a list under connectionsMutex_, and finished ones are joined and closed on
 * each pass of the accept loop. Stop sets stopping_ and writes the eventfd once; it is never read,
 * so it stays readable and wakes the accept loop and every WaitReadable or WaitStopped at once.
 * Stop then joins the worker, shuts down and joins every connection, and closes the descriptors.
 */
#include "sim/tcp_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace solvikar {

void IgnoreBrokenPipes() {
    // A client that leaves in the middle of a body is normal; without this, sendfile
    // would raise SIGPIPE and end the whole process (every camera at once).
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // Only the calling thread's mask changes, so each connection thread calls it itself.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TcpServer::TcpServer(Serve serve, TcpServerOptions options)
    : serve_(std::move(serve)), options_(std::move(options)), acceptWorker_("TcpAccept", 3000) {}

TcpServer::~TcpServer() { Stop(); }

bool TcpServer::Start(const std::string& address, uint16_t port) {
    // Stopping first lets Start be called again on a running server, for example when the camera
    // moves to a new address.
    Stop();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        log("%s: not an IPv4 address: %s", options_.name.c_str(), address.c_str());
        return false;
    }
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 64) != 0) {
        log("%s: cannot listen on %s:%u: %s", options_.name.c_str(), address.c_str(),
            static_cast<unsigned>(port), strerror(errno));
        close(fd);
        return false;
    }
    socklen_t len = sizeof addr;
    // With port 0 the kernel picks the port, and getsockname reads it back into addr for port_.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        close(fd);
        return false;
    }
    address_ = address;
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    // This is reset before the worker starts; otherwise, after an earlier Stop, the loop would end
    // at once.
    stopping_ = false;
    acceptWorker_.Start([this](WorkerContext& ctx) { AcceptLoop(ctx); });
    log("%s: listening on %s:%u", options_.name.c_str(), address_.c_str(), static_cast<unsigned>(port_));
    return true;
}

void TcpServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    // The worker is joined before listenFd_ is closed, so the loop never polls or accepts on a
    // closed descriptor.
    acceptWorker_.Stop();
    close(listenFd_);
    listenFd_ = -1;
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        // shutdown under the lock makes blocked recv or send in serving threads return. The
        // threads are then joined outside the lock.
        for (auto& c : connections_) shutdown(c->fd, SHUT_RDWR);
        connections.swap(connections_);
    }
    for (auto& c : connections) {
        if (c->thread.joinable()) c->thread.join();
        // Only the server closes the fd, after the join, so its number cannot be reused while a
        // serving thread still holds it.
        close(c->fd);
    }
    // The eventfd is closed last because the serving threads poll it until they have been joined.
    close(wakeFd_);
    wakeFd_ = -1;
    log("%s: stopped %s:%u", options_.name.c_str(), address_.c_str(), static_cast<unsigned>(port_));
}

void TcpServer::ReapFinished() {
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done.load()) {
                finished.push_back(std::move(*it));
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished) {
        c->thread.join();
        close(c->fd);
    }
}

void TcpServer::AcceptLoop(WorkerContext& ctx) {
    while (!ctx.StopRequested() && !stopping_.load()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(fds, 2, 200);
        ReapFinished();
        // The 200 ms timeout bounds how long a finished connection waits to be reaped. A wake-up
        // skips accept so the loop condition can see stopping_.
        if (ready <= 0 || (fds[1].revents & POLLIN) != 0) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);

        std::lock_guard lock(connectionsMutex_);
        // Finished connections that have not yet been reaped still count toward the limit.
        if (connections_.size() >= options_.maxConnections) {
            log("%s: %zu connections open, refusing %s", options_.name.c_str(), connections_.size(), text);
            const std::string& busy = options_.busyReply;
            // The busy reply is sent best effort without blocking; MSG_NOSIGNAL covers the accept
            // thread, whose SIGPIPE is not blocked here.
            [[maybe_unused]] ssize_t n = send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        // raw stays valid because the list owns the Connection until it has been joined. The peer
        // text is copied because `text` is a stack buffer.
        raw->thread = std::thread([this, raw, peerText = std::string(text)] {
            IgnoreBrokenPipes();
            serve_(raw->fd, peerText);
            shutdown(raw->fd, SHUT_RDWR);
            // done is set last, so ReapFinished's join returns almost at once.
            raw->done = true;
        });
    }
}

int TcpServer::WaitReadable(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int ready = poll(fds, 2, timeoutMs);
    // Returns -1 once the server stops, even when fd also has data.
    if (ready < 0 || (fds[1].revents & POLLIN) != 0 || stopping_.load()) return -1;
    return ready == 0 ? 0 : 1;
}

bool TcpServer::WaitStopped(uint32_t ms) {
    pollfd fd{wakeFd_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(ms)) > 0 || stopping_.load();
}

void TcpServer::Drain(int fd) {
    char sink[4096];
    for (;;) {
        int ready = WaitReadable(fd, 1000);
        if (ready < 0) return;
        // recv returning 0 (the peer closed) or an error ends the drain, while a timeout simply
        // waits again.
        if (ready > 0 && recv(fd, sink, sizeof sink, 0) <= 0) return;
    }
}

}  // namespace solvikar
