#pragma once
// A loopback HTTP peer for tests that answers exactly the bytes it is told to: any status
// line, header set and body, silence, a body cut short, a delay. It records every
// request as it arrived on the wire.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace solvikar::test {

struct FixtureRequest {
    std::string raw;      // request line and headers, as received
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Value of the first header of that name (any case), or "".
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct FixtureReply {
    std::string bytes;            // everything sent back
    bool silent = false;          // read the request, answer nothing, keep the connection
    size_t cutAfter = std::string::npos;  // close after this many bytes
    uint32_t delayMs = 0;         // wait before answering

    // "HTTP/1.1 <status>\r\n" + headers + Content-Length (unless withLength is false) + body.
    static FixtureReply Http(const std::string& status, const std::string& body,
                             const std::string& extraHeaders = "", bool withLength = true);
    static FixtureReply Silent();
};

class HttpFixture {
public:
    explicit HttpFixture(const std::string& ip = "127.0.0.1");
    ~HttpFixture();
    HttpFixture(const HttpFixture&) = delete;
    HttpFixture& operator=(const HttpFixture&) = delete;

    // "127.0.0.1:<port>"
    std::string Address() const;
    uint16_t Port() const { return port_; }

    // Every request gets handler(request); queued replies go first, in order.
    void SetHandler(std::function<FixtureReply(const FixtureRequest&)> handler);
    void Respond(const FixtureReply& reply);
    void Queue(const FixtureReply& reply);

    std::vector<FixtureRequest> Requests() const;
    size_t RequestCount() const;
    bool WaitForRequests(size_t n, uint32_t timeoutMs) const;

private:
    void AcceptLoop();
    void Serve(int fd);
    bool Stopping() const;

    std::string ip_;
    uint16_t port_ = 0;
    int listenFd_ = -1;
    int wakePipe_[2] = {-1, -1};
    std::thread acceptThread_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    bool stopping_ = false;
    std::function<FixtureReply(const FixtureRequest&)> handler_;
    std::deque<FixtureReply> queue_;
    std::vector<FixtureRequest> requests_;
};

// A loopback port where nothing listens any more: connections to it are refused.
uint16_t ClosedPort();

// A fresh temporary folder removed with everything in it at the end of the scope.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::vector<std::string> ListFolder(const std::string& path);

}  // namespace solvikar::test
