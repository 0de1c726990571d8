/*
 * Serves HTTP/1.1 on the connections that TcpServer accepts, with one Serve call running on each
 * connection's thread. Serve feeds received bytes to an HttpRequestParser, passes each complete
 * request to the handler, and writes the returned HttpResponse through WriteResponse.
 * WriteResponse builds the head, then sends the body from memory with SendAll or from a file with
 * SendFile. The fault fields of the response decide whether the connection is kept, delayed, left
 * unanswered or cut short. Any failed send ends the connection, and requests_ counts handled
 * requests across all connection threads.
 */
#include "sim/http_server.h"

#include <fcntl.h>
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
    // An empty content type adds no Content-Type header; Serve relies on this for parser errors,
    // which are answered with an empty body and no type.
    if (!contentType.empty()) response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

void HttpResponse::SetHeader(std::string name, std::string value) {
    // Replaces the value of the first header whose name matches case-insensitively and keeps its
    // position; if none matches, the header is appended. Later headers with the same name are left
    // as they are.
    for (auto& [key, old] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) {
            old = std::move(value);
            return;
        }
    }
    headers.emplace_back(std::move(name), std::move(value));
}

// TcpServer calls Serve for each accepted connection; the 503 text goes to it as its third option.
// options_ is used here while building tcp_, which works because options_ is declared before tcp_
// in the class.
HttpServer::HttpServer(Handler handler, HttpServerOptions options)
    : handler_(std::move(handler)), options_(std::move(options)),
      tcp_([this](int fd, const std::string& peer) { Serve(fd, peer); },
           TcpServerOptions{options_.maxConnections, options_.name,
                            "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"}) {}

HttpServer::~HttpServer() { Stop(); }

bool HttpServer::Start(const std::string& address, uint16_t port) { return tcp_.Start(address, port); }

void HttpServer::Stop() { tcp_.Stop(); }

// state carries over between passes. A request that is already complete in the parser's buffer
// (pipelined) is therefore served without another read from the socket.
void HttpServer::Serve(int fd, const std::string& peer) {
    HttpRequestParser parser(options_.limits);
    std::vector<char> buffer(16 * 1024);
    HttpRequestParser::State state = HttpRequestParser::State::kNeedMore;
    while (!tcp_.Stopping()) {
        // The socket is read only while the parser has nothing complete. An idle timeout, a stop,
        // a read error or the peer closing ends the connection.
        if (state != HttpRequestParser::State::kComplete) {
            if (tcp_.WaitReadable(fd, static_cast<int>(options_.idleTimeoutMs)) <= 0) break;  // idle or stopping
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
        request.localAddress = tcp_.Address();
        // requests_ is atomic because every connection thread increments it.
        requests_++;
        HttpResponse response = handler_(request);
        log("%s: %s %s %s -> %s%s", options_.name.c_str(), peer.c_str(), request.method.c_str(),
            request.target.c_str(), response.silent ? "(silence)" : response.status.c_str(),
            response.delayMs > 0 ? " (delayed)" : "");
        if (response.silent) {
            tcp_.Drain(fd);  // open and unanswered until the peer gives up or we stop
            break;
        }
        // The delay is a wait that ends early when the server stops; in that case the connection
        // closes without an answer.
        if (response.delayMs > 0 && tcp_.WaitStopped(response.delayMs)) break;
        // The connection is kept only if the client asked for it and no fault makes the body
        // length unreliable. With no Content-Length, a cut body or extra bytes, closing is the
        // only way to mark the end of the answer, so close is forced and announced in the head.
        bool keep = request.KeepAlive() && !response.close && !response.omitContentLength &&
                    response.cutBodyTo < 0 && response.extraBytes == 0;
        if (!keep) response.close = true;
        if (!WriteResponse(fd, &request, response, peer) || !keep) break;
        // Feeding zero bytes makes the parser look at what is still buffered. A pipelined request
        // that is already complete then comes back as kComplete without waiting for the socket.
        state = parser.Feed("", 0);
    }
}

// Loops because send may write only part of the data, and EINTR is retried. MSG_NOSIGNAL turns a
// closed peer into an error instead of a SIGPIPE. A send that fails or returns zero logs the peer
// as gone and returns false.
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

// Streams count bytes of the file, starting at offset, with sendfile; sendfile advances `at`
// itself, and each call asks for at most 1 GiB. A file that ends too soon (a return of 0 before
// count is reached) is logged with the bytes still missing. That case and a send error both return
// false.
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

// Sends the head, then the body unless the request was HEAD. Content-Length always announces the
// full BodySize, even when cutBodyTo sends fewer bytes or extraBytes adds more, and that mismatch
// is the fault. Example: a 1000-byte body with cutBodyTo 100 announces 1000 and sends 100.
bool HttpServer::WriteResponse(int fd, const HttpRequest* request, const HttpResponse& response,
                               const std::string& peer) {
    uint64_t size = response.BodySize();
    std::string head = "HTTP/1.1 " + response.status + "\r\n";
    for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
    if (!response.omitContentLength) head += "Content-Length: " + std::to_string(size) + "\r\n";
    if (response.close) head += "Connection: close\r\n";
    head += "\r\n";
    if (!SendAll(fd, head.data(), head.size(), peer)) return false;
    // request is null for parser-error answers, so those are always treated as having a body.
    if (request != nullptr && request->method == "HEAD") return true;

    uint64_t toSend = size;
    if (response.cutBodyTo >= 0 && static_cast<uint64_t>(response.cutBodyTo) < size)
        toSend = static_cast<uint64_t>(response.cutBodyTo);
    bool ok = response.filePath.empty()
                  ? SendAll(fd, response.body.data(), static_cast<size_t>(toSend), peer)
                  : SendFile(fd, response.filePath, response.fileOffset, toSend, peer);
    if (ok && response.extraBytes > 0) {
        // The surplus is capped at 1 MiB of 'X' bytes, however large extraBytes is.
        std::string extra(static_cast<size_t>(std::min<uint64_t>(response.extraBytes, 1u << 20)), 'X');
        ok = SendAll(fd, extra.data(), extra.size(), peer);
    }
    return ok;
}

}  // namespace solvikar
