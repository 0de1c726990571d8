#include "sim/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log.h"

namespace solvikar {

HttpResponse HttpResponse::Text(std::string status, std::string body, std::string contentType) {
    HttpResponse response;
    response.status = std::move(status);
    response.body = std::move(body);
    if (!contentType.empty()) response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

void HttpResponse::SetHeader(std::string name, std::string value) {
    for (auto& [key, old] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            old = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

HttpServer::HttpServer(Handler handler, HttpServerOptions options)
    : handler_(std::move(handler)), options_(std::move(options)),
      acceptWorker_("HttpAccept", 3000) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const std::string& address, uint16_t port) {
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
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        close(fd);
        return false;
    }
    address_ = address;
    port_ = ntohs(addr.sin_port);
    listenFd_ = fd;
    stopping_ = false;
    acceptWorker_.Start([this](WorkerContext& ctx) { AcceptLoop(ctx); });
    log("%s: listening on %s:%u", options_.name.c_str(), address_.c_str(), static_cast<unsigned>(port_));
    return true;
}

void HttpServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    acceptWorker_.Stop();
    close(listenFd_);
    listenFd_ = -1;
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(connectionsMutex_);
        for (auto& c : connections_) shutdown(c->fd, SHUT_RDWR);
        connections.swap(connections_);
    }
    for (auto& c : connections) {
        if (c->thread.joinable()) c->thread.join();
        close(c->fd);
    }
    close(wakeFd_);
    wakeFd_ = -1;
    log("%s: stopped %s:%u", options_.name.c_str(), address_.c_str(), static_cast<unsigned>(port_));
}

void HttpServer::ReapFinished() {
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

void HttpServer::AcceptLoop(WorkerContext& ctx) {
    while (!ctx.StopRequested() && !stopping_.load()) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(fds, 2, 200);
        ReapFinished();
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
        if (connections_.size() >= options_.maxConnections) {
            log("%s: %zu connections open, refusing %s", options_.name.c_str(), connections_.size(), text);
            static const char kBusy[] =
                "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            [[maybe_unused]] ssize_t n = send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        raw->thread = std::thread([this, raw, peerText = std::string(text)] {
            Serve(*raw, peerText);
            raw->done = true;
        });
    }
}

bool HttpServer::WaitStopped(uint32_t ms) {
    pollfd fd{wakeFd_, POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(ms)) > 0 || stopping_.load();
}

void IgnoreBrokenPipes() {
    // A client that leaves in the middle of a body is normal; without this, sendfile
    // would raise SIGPIPE and end the whole process (every camera at once).
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void HttpServer::Serve(Connection& connection, std::string peer) {
    IgnoreBrokenPipes();
    int fd = connection.fd;
    HttpRequestParser parser(options_.limits);
    std::vector<char> buffer(16 * 1024);
    HttpRequestParser::State state = HttpRequestParser::State::kNeedMore;
    while (!stopping_.load()) {
        if (state != HttpRequestParser::State::kComplete) {
            pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            int ready = poll(fds, 2, static_cast<int>(options_.idleTimeoutMs));
            if (ready <= 0 || (fds[1].revents & POLLIN) != 0) break;  // idle or stopping
            ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            state = parser.Feed(buffer.data(), static_cast<size_t>(n));
        }
        if (state == HttpRequestParser::State::kError) {
            log("%s: bad request from %s: %s", options_.name.c_str(), peer.c_str(),
                parser.ErrorStatus().c_str());
            HttpResponse answer = HttpResponse::Text(parser.ErrorStatus(), "", "");
            answer.close = true;
            WriteResponse(fd, nullptr, answer, peer);
            break;
        }
        if (state != HttpRequestParser::State::kComplete) continue;

        HttpRequest request = parser.TakeRequest();
        request.peerAddress = peer;
        request.localAddress = address_;
        requests_++;
        HttpResponse response = handler_(request);
        log("%s: %s %s %s -> %s%s", options_.name.c_str(), peer.c_str(), request.method.c_str(),
            request.target.c_str(), response.silent ? "(silence)" : response.status.c_str(),
            response.delayMs > 0 ? " (delayed)" : "");
        if (response.silent) {
            HoldSilent(fd);
            break;
        }
        if (response.delayMs > 0 && WaitStopped(response.delayMs)) break;
        bool keep = request.KeepAlive() && !response.close && !response.omitContentLength &&
                    response.cutBodyTo < 0 && response.extraBytes == 0;
        if (!keep) response.close = true;
        if (!WriteResponse(fd, &request, response, peer) || !keep) break;
        state = parser.Feed("", 0);
    }
    shutdown(fd, SHUT_RDWR);
}

void HttpServer::HoldSilent(int fd) {
    // Keep the connection open and unanswered until the peer gives up or we stop.
    char sink[4096];
    while (!stopping_.load()) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0) return;
        if ((fds[1].revents & POLLIN) != 0) return;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            if (recv(fd, sink, sizeof sink, 0) <= 0) return;
        }
    }
}

bool HttpServer::SendAll(int fd, const char* data, size_t size, const std::string& peer) {
    while (size > 0) {
        ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            LogLeft(peer, n < 0 ? errno : 0);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void HttpServer::LogLeft(const std::string& peer, int error) {
    log("%s: %s left before the answer was sent (%s); serving on", options_.name.c_str(), peer.c_str(),
        error == 0 ? "nothing written" : strerror(error));
}

bool HttpServer::SendFile(int fd, const std::string& path, uint64_t offset, uint64_t count,
                          const std::string& peer) {
    int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        log("%s: cannot open %s: %s", options_.name.c_str(), path.c_str(), strerror(errno));
        return false;
    }
    off_t at = static_cast<off_t>(offset);
    bool ok = true;
    while (count > 0) {
        size_t chunk = count > (1u << 30) ? (1u << 30) : static_cast<size_t>(count);
        ssize_t n = sendfile(fd, file, &at, chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // EPIPE / ECONNRESET: the client left (timed out, cancelled, read only a part).
            LogLeft(peer, errno);
            ok = false;
            break;
        }
        if (n == 0) {
            log("%s: %s ended %llu bytes early", options_.name.c_str(), path.c_str(),
                static_cast<unsigned long long>(count));
            ok = false;
            break;
        }
        count -= static_cast<uint64_t>(n);
    }
    close(file);
    return ok;
}

bool HttpServer::WriteResponse(int fd, const HttpRequest* request, const HttpResponse& response,
                               const std::string& peer) {
    uint64_t size = response.BodySize();
    std::string head = "HTTP/1.1 " + response.status + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!response.omitContentLength) head += "Content-Length: " + std::to_string(size) + "\r\n";
    if (response.close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!SendAll(fd, head.data(), head.size(), peer)) return false;
    if (request != nullptr && request->method == "HEAD") return true;

    uint64_t toSend = size;
    if (response.cutBodyTo >= 0 && static_cast<uint64_t>(response.cutBodyTo) < size)
        toSend = static_cast<uint64_t>(response.cutBodyTo);
    bool ok = response.filePath.empty()
                  ? SendAll(fd, response.body.data(), static_cast<size_t>(toSend), peer)
                  : SendFile(fd, response.filePath, response.fileOffset, toSend, peer);
    if (ok && response.extraBytes > 0) {
        std::string extra(static_cast<size_t>(std::min<uint64_t>(response.extraBytes, 1u << 20)), 'X');
        ok = SendAll(fd, extra.data(), extra.size(), peer);
    }
    return ok;
}

}  // namespace solvikar
