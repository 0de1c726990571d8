/*
 * Implements a bare TCP HTTP/1.1 client for tests that sends exact bytes and parses whatever comes
 * back without rejecting odd answers. RawConnection owns one socket and a `pending_` buffer that
 * holds bytes received but not yet consumed. Read, ReadBytes and ReadRest all take from `pending_`
 * first, so calls in sequence see the stream in order, even when several answers arrive in one
 * receive. BuildRequest and Exchange wrap this for the common case of one request on a fresh
 * connection, and HostPort splits the simulator's "host:port" addresses for them.
 */
#include "tests/sim/sim_raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace solvikar::simtest {

// Matches names case-insensitively and returns the first match. A missing header and an empty
// value both give "", so HasHeader is the way to tell them apart.
std::string RawAnswer::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    }
    return {};
}

bool RawAnswer::HasHeader(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
    }
    return false;
}

// On any failure `fd_` stays -1, so Connected() reports false and Read returns an empty answer.
RawConnection::RawConnection(const std::string& host, uint16_t port, const std::string& from) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // Binding before connect picks the source IP; the local port stays 0, so the kernel chooses
    // one.
    if (!from.empty()) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from.c_str(), &local.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return;
    }
    fd_ = fd;
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) close(fd_);
}

// Loops because send may write only part of the buffer. MSG_NOSIGNAL turns a peer that has gone
// away into an error return instead of SIGPIPE.
bool RawConnection::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

namespace {

// Reads more into `buffer`; false on close, error or timeout (timedOut tells which).
bool ReadMore(int fd, std::string& buffer, int timeoutMs, bool& timedOut) {
    // Each call does one poll and one recv, so the timeout limits the wait for each piece, not for
    // the whole answer. A recv of 0 (peer closed) returns false without touching `timedOut`.
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    if (ready <= 0) {
        timedOut = ready == 0;
        return false;
    }
    char chunk[65536];
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    return true;
}

}  // namespace

RawAnswer RawConnection::Read(int timeoutMs, bool headOnly) {
    RawAnswer answer;
    if (fd_ < 0) return answer;
    size_t headEnd;
    // Reads until the blank line that ends the head. Bytes after it stay in `pending_` as the
    // start of the body.
    while ((headEnd = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!ReadMore(fd_, pending_, timeoutMs, answer.timedOut)) {
            answer.closed = !answer.timedOut;
            return answer;
        }
    }
    std::string head = pending_.substr(0, headEnd);
    // The +4 also drops the "\r\n\r\n" separator.
    pending_.erase(0, headEnd + 4);
    size_t lineEnd = head.find("\r\n");
    answer.statusLine = head.substr(0, lineEnd);
    answer.received = true;
    size_t sp = answer.statusLine.find(' ');
    // Everything after the first space, e.g. "HTTP/1.1 200 OK" gives "200 OK".
    if (sp != std::string::npos) answer.status = answer.statusLine.substr(sp + 1);
    // A head with no CRLF is only a status line, so header parsing starts at its end and finds
    // nothing.
    size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        size_t next = head.find("\r\n", pos);
        if (next == std::string::npos) next = head.size();
        std::string line = head.substr(pos, next - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) {
            // Only leading spaces are trimmed from the value. Lines without a colon are skipped.
            size_t v = line.find_first_not_of(' ', colon + 1);
            answer.headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
        }
        pos = next + 2;
    }
    // The body stays in `pending_`, where ReadBytes or ReadRest can collect it later.
    if (headOnly) return answer;
    if (answer.HasHeader("Content-Length")) {
        size_t length = std::strtoull(answer.Header("Content-Length").c_str(), nullptr, 10);
        // If a timeout or close cuts the body short, the answer keeps what arrived. Bytes past the
        // length stay in `pending_` for the next Read.
        while (pending_.size() < length) {
            if (!ReadMore(fd_, pending_, timeoutMs, answer.timedOut)) {
                answer.closed = !answer.timedOut;
                break;
            }
        }
        size_t take = std::min(length, pending_.size());
        answer.body = pending_.substr(0, take);
        pending_.erase(0, take);
    } else {
        // With no length, the body runs until close or timeout. `closed` is set only if the wait
        // did not time out.
        while (ReadMore(fd_, pending_, timeoutMs, answer.timedOut)) {
        }
        answer.closed = !answer.timedOut;
        answer.body = pending_;
        pending_.clear();
    }
    return answer;
}

std::string RawConnection::ReadRest(int timeoutMs) {
    bool timedOut = false;
    while (ReadMore(fd_, pending_, timeoutMs, timedOut)) {
    }
    std::string rest = pending_;
    pending_.clear();
    return rest;
}

std::string BuildRequest(const std::string& method, const std::string& target,
                         const std::vector<std::string>& headerLines, const std::string& body, bool close) {
    // Host is always the fixed "camera".
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: camera\r\n";
    for (const auto& line : headerLines) r += line + "\r\n";
    // A POST always carries a length, "Content-Length: 0" when the body is empty. Other methods
    // carry one only with a body.
    if (!body.empty() || method == "POST") r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (close) r += "Connection: close\r\n";
    return r + "\r\n" + body;
}

RawAnswer Exchange(const std::string& host, uint16_t port, const std::string& request, int timeoutMs) {
    RawConnection c(host, port);
    // Any failure to connect or send gives a default answer, with `received` false.
    if (!c.Connected() || !c.Send(request)) return RawAnswer{};
    return c.Read(timeoutMs);
}

std::pair<std::string, uint16_t> HostPort(const std::string& address) {
    size_t colon = address.rfind(':');
    return {address.substr(0, colon), static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1))};
}

std::string RawConnection::ReadBytes(size_t count, int timeoutMs) {
    // Starts from buffered bytes. Anything past `count` goes back into `pending_` for later reads.
    std::string out = std::move(pending_);
    pending_.clear();
    bool timedOut = false;
    while (out.size() < count && ReadMore(fd_, out, timeoutMs, timedOut)) {
    }
    if (out.size() > count) {
        pending_ = out.substr(count);
        out.resize(count);
    }
    return out;
}

void RawConnection::Leave(bool reset) {
    if (fd_ < 0) return;
    if (reset) {
        // With linger on and a zero timeout, close aborts the connection with RST instead of a
        // normal FIN.
        linger l{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(fd_);
    // Marking the socket gone keeps the destructor from closing it a second time.
    fd_ = -1;
}

}  // namespace solvikar::simtest
