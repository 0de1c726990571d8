#pragma once
// A listening TCP socket with an accept worker and one thread per connection (bounded).
// The protocol lives in the serving function; it waits through WaitReadable/WaitStopped
// so that Stop wakes every connection and ends in a join.

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/worker.h"

namespace solvikar {

// Blocks SIGPIPE in the calling thread: a peer that leaves makes send/sendfile fail with
// EPIPE instead of ending the process. Every thread that writes to clients calls it.
void IgnoreBrokenPipes();

struct TcpServerOptions {
    size_t maxConnections = 64;
    std::string name = "tcp";  // for log lines
    std::string busyReply;     // sent to a connection beyond the limit before closing it
};

class TcpServer {
public:
    // Runs on the connection's own thread; the server closes fd afterwards.
    using Serve = std::function<void(int fd, const std::string& peer)>;

    TcpServer(Serve serve, TcpServerOptions options);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds address:port (0 = any free port) and starts accepting. False, with a log
    // line, when the address cannot be bound.
    bool Start(const std::string& address, uint16_t port);
    // Closes the listener, shuts every connection down and joins their threads.
    void Stop();
    bool Running() const { return listenFd_ >= 0; }
    bool Stopping() const { return stopping_.load(); }
    const std::string& Address() const { return address_; }
    uint16_t Port() const { return port_; }

    // For serving functions: 1 when fd is readable (or closed), 0 after timeoutMs, -1 when
    // the server stops.
    int WaitReadable(int fd, int timeoutMs);
    // Sleeps up to ms; true when the server stops meanwhile.
    bool WaitStopped(uint32_t ms);
    // Reads and drops whatever the peer sends until it leaves or the server stops.
    void Drain(int fd);

private:
    struct Connection {
        int fd = -1;
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void AcceptLoop(WorkerContext& ctx);
    void ReapFinished();

    Serve serve_;
    TcpServerOptions options_;
    std::string address_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    Worker acceptWorker_;
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace solvikar
