#pragma once
// A small HTTP/1.1 server on a TcpServer (an accept worker and a thread per connection,
// bounded): keep-alive, bodies from memory or streamed from disk.
// The answer carries the knobs that fault injection needs (silence, delay, a body cut
// short or longer than announced, no Content-Length), so the handler decides them and
// the server only carries them out.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/http_request_parser.h"
#include "sim/tcp_server.h"

namespace solvikar {

struct HttpResponse {
    std::string status = "200 OK";  // code and reason exactly as sent
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
    std::string body;
    // A body streamed from disk instead of `body` (empty path: none).
    std::string filePath;
    uint64_t fileOffset = 0;  // where the body starts in the file (ranges)
    uint64_t fileSize = 0;    // bytes of the body from the file

    // Faults.
    bool silent = false;            // read the request, never answer
    uint32_t delayMs = 0;           // wait before answering
    bool omitContentLength = false; // no Content-Length; the end of the body is the close
    int64_t cutBodyTo = -1;         // send only this many body bytes, then close
    uint64_t extraBytes = 0;        // send this many bytes beyond the announced length
    bool close = false;             // close the connection after this answer

    static HttpResponse Text(std::string status, std::string body,
                             std::string contentType = "text/xml");
    uint64_t BodySize() const { return filePath.empty() ? body.size() : fileSize; }
    void SetHeader(std::string name, std::string value);
};

struct HttpServerOptions {
    HttpParserLimits limits;
    size_t maxConnections = 64;
    uint32_t idleTimeoutMs = 15000;  // a connection silent this long is closed
    std::string name = "http";       // for log lines
};

class HttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    HttpServer(Handler handler, HttpServerOptions options = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds address:port (0 = any free port) and starts serving. False, with a log
    // line, when the address cannot be bound.
    bool Start(const std::string& address, uint16_t port);
    // Closes the listener and every connection, and waits for their threads.
    void Stop();
    bool Running() const { return tcp_.Running(); }
    const std::string& Address() const { return tcp_.Address(); }
    uint16_t Port() const { return tcp_.Port(); }
    uint64_t RequestCount() const { return requests_.load(); }

private:
    void Serve(int fd, const std::string& peer);
    bool WriteResponse(int fd, const HttpRequest* request, const HttpResponse& response,
                       const std::string& peer);
    bool SendAll(int fd, const char* data, size_t size, const std::string& peer);
    bool SendFile(int fd, const std::string& path, uint64_t offset, uint64_t count, const std::string& peer);
    void LogLeft(const std::string& peer, int error);

    Handler handler_;
    HttpServerOptions options_;
    TcpServer tcp_;
    std::atomic<uint64_t> requests_{0};
};

}  // namespace solvikar
