/*
 * Runs a loopback HTTP server for tests. The constructor binds a listener on a free port and
 * starts an accept thread, which starts one Serve thread per connection. Serve reads one request
 * and takes a reply from the queue or the handler under mutex_. It then records the request and
 * wakes WaitForRequests. The destructor writes one byte to a pipe that is never drained, so every
 * later poll on it returns, which ends the accept loop and every connection thread. Small file and
 * folder helpers follow.
 */
#include "tests/support/http_fixture.h"

#include "platform/file_io.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace solvikar::test {

namespace {

// Loops because send may write fewer bytes than asked. MSG_NOSIGNAL keeps a peer that closed early
// from raising SIGPIPE, and an error or zero write ends the send with the rest unsent.
void SendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
        if (w <= 0) return;
        data += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

// The first matching header wins, and a missing header gives the same empty string as an empty
// value.
std::string FixtureRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (EqualsNoCase(k, name)) return v;
    return {};
}

bool FixtureRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// extraHeaders is spliced in as given, so each header in it must end with \r\n; Http("200 OK",
// "hi") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi".
FixtureReply FixtureReply::Http(const std::string& status, const std::string& body,
                                const std::string& extraHeaders, bool withLength) {
    FixtureReply r;
    r.bytes = "HTTP/1.1 " + status + "\r\n" + extraHeaders;
    if (withLength) r.bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    r.bytes += "Connection: close\r\n\r\n" + body;
    return r;
}

FixtureReply FixtureReply::Silent() {
    FixtureReply r;
    r.silent = true;
    return r;
}

HttpFixture::HttpFixture(const std::string& ip) : ip_(ip) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip.c_str(), &addr.sin_addr);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 64) != 0)
        throw std::runtime_error("HttpFixture: cannot listen on " + ip);
    // The zero-initialised port asked the kernel for a free one, which getsockname reads back
    // here.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    if (::pipe(wakePipe_) != 0) throw std::runtime_error("HttpFixture: pipe");
    // Set before the accept thread starts, so Serve always has a handler; it answers 404 with an
    // empty body until replaced.
    handler_ = [](const FixtureRequest&) { return FixtureReply::Http("404 Not Found", ""); };
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The accept thread is joined before connections_ is walked, because only that thread appends to
// the vector.
HttpFixture::~HttpFixture() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    char c = 1;
    (void)!::write(wakePipe_[1], &c, 1);
    acceptThread_.join();
    for (auto& t : connections_) t.join();
    ::close(listenFd_);
    ::close(wakePipe_[0]);
    ::close(wakePipe_[1]);
}

std::string HttpFixture::Address() const { return ip_ + ":" + std::to_string(port_); }

void HttpFixture::SetHandler(std::function<FixtureReply(const FixtureRequest&)> handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void HttpFixture::Respond(const FixtureReply& reply) {
    // Every later request without a queued reply gets a copy of these same bytes.
    SetHandler([reply](const FixtureRequest&) { return reply; });
}

void HttpFixture::Queue(const FixtureReply& reply) {
    std::lock_guard lock(mutex_);
    queue_.push_back(reply);
}

std::vector<FixtureRequest> HttpFixture::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

size_t HttpFixture::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

// Serve notifies cv_ after each recorded request; the result is false if fewer than n arrived
// within timeoutMs.
bool HttpFixture::WaitForRequests(size_t n, uint32_t timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return requests_.size() >= n; });
}

bool HttpFixture::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

void HttpFixture::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        // Checked before accept, so a connection pending at shutdown is not taken.
        if (fds[1].revents != 0) return;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { Serve(fd); });
    }
}

void HttpFixture::Serve(int fd) {
    std::string data;
    char buf[65536];
    size_t headerEnd = std::string::npos;
    size_t need = 0;
    for (;;) {
        // Ends once the body is complete: with the blank line at headerEnd 40 and Content-Length
        // 5, data needs 40 + 4 + 5 = 49 bytes. Without Content-Length, need stays 0 and the
        // headers alone suffice.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + need) break;
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents != 0) {
            ::close(fd);
            return;
        }
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) {
            ::close(fd);
            return;
        }
        data.append(buf, static_cast<size_t>(n));
        // Searched only until found. Matching on a lowercased copy ignores header case, and 17 is
        // the length of "\r\ncontent-length:", so strtoul starts at the value.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            std::string lower = data.substr(0, headerEnd);
            std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
            if (size_t cl = lower.find("\r\ncontent-length:"); cl != std::string::npos)
                need = std::strtoul(lower.c_str() + cl + 17, nullptr, 10);
        }
    }
    FixtureRequest req;
    req.raw = data.substr(0, headerEnd + 4);
    // Bytes past the declared length are dropped, so each connection serves a single request.
    req.body = data.substr(headerEnd + 4, need);
    std::istringstream lines(data.substr(0, headerEnd));
    std::string line;
    std::getline(lines, line);
    std::istringstream first(line);
    first >> req.method >> req.target;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        // Strips leading spaces only; a value of only spaces becomes empty, because erase from
        // npos clears everything.
        value.erase(0, value.find_first_not_of(' '));
        req.headers.emplace_back(line.substr(0, colon), value);
    }
    FixtureReply reply;
    {
        std::lock_guard lock(mutex_);
        // Queued replies win over the handler and each is used once. The handler runs under
        // mutex_, so it must not call the fixture's locking methods.
        if (!queue_.empty()) {
            reply = queue_.front();
            queue_.pop_front();
        } else {
            reply = handler_(req);
        }
        // Recorded before the delay, so WaitForRequests can return while the reply is still held
        // back.
        requests_.push_back(req);
    }
    cv_.notify_all();
    if (reply.delayMs > 0) {
        // Waiting on the wake pipe instead of sleeping lets the destructor cut the delay short.
        pollfd p{wakePipe_[0], POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(reply.delayMs));
    }
    if (reply.silent) {
        // Hold the connection until the client gives up or the fixture ends.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        while (::poll(fds, 2, -1) > 0) {
            if (fds[1].revents != 0) break;
            if (::recv(fd, buf, sizeof buf, 0) <= 0) break;
        }
    } else {
        // cutAfter defaults to npos, so the whole reply goes out unless a cut was set.
        size_t n = std::min(reply.cutAfter, reply.bytes.size());
        SendAll(fd, reply.bytes.data(), n);
        ::shutdown(fd, SHUT_WR);
        // Drain until the client closes, so it sees every byte before the reset.
        pollfd p{fd, POLLIN, 0};
        // Ends when the client closes, on error, or after 2 s of silence.
        while (::poll(&p, 1, 2000) > 0 && ::recv(fd, buf, sizeof buf, 0) > 0) {
        }
    }
    ::close(fd);
}

// The fixture's destructor closes the listener, so the returned port has nothing listening.
uint16_t ClosedPort() {
    HttpFixture gone;
    return gone.Port();
}

TempFolder::TempFolder() {
    char tmpl[] = "/tmp/solvikar-test-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (made == nullptr) throw std::runtime_error("mkdtemp");
    path_ = made;
}

TempFolder::~TempFolder() { std::system(("rm -rf '" + path_ + "'").c_str()); }

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

// Skips . and .. and sorts the names so listings compare stably; a folder that cannot be opened
// gives an empty list.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace solvikar::test
