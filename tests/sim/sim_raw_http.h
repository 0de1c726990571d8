#pragma once
// Plain-socket HTTP for the simulator's tests: send exact bytes, read exactly what comes
// back, including answers a normal client would refuse.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace solvikar::simtest {

struct RawAnswer {
    bool received = false;     // a status line came
    std::string statusLine;    // "HTTP/1.1 200 OK"
    std::string status;        // "200 OK"
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;          // as much as arrived (by Content-Length, or until close)
    bool closed = false;       // the server closed the connection
    bool timedOut = false;

    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

class RawConnection {
public:
    // Connects to host:port, optionally from a chosen local address.
    RawConnection(const std::string& host, uint16_t port, const std::string& from = "");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool Connected() const { return fd_ >= 0; }
    bool Send(const std::string& bytes);
    // Reads one answer; waits at most timeoutMs for each piece.
    RawAnswer Read(int timeoutMs = 3000, bool headOnly = false);
    // Whatever else arrives until close or timeout.
    std::string ReadRest(int timeoutMs);
    // Up to `count` raw bytes (whatever arrives first, within timeoutMs).
    std::string ReadBytes(size_t count, int timeoutMs);
    // Leaves at once: a plain close, or with `reset` a close that sends RST.
    void Leave(bool reset);

private:
    int fd_ = -1;
    std::string pending_;
};

// "METHOD target HTTP/1.1" with Host and the given extra header lines and body.
std::string BuildRequest(const std::string& method, const std::string& target,
                         const std::vector<std::string>& headerLines = {},
                         const std::string& body = "", bool close = true);

// One exchange on a new connection.
RawAnswer Exchange(const std::string& host, uint16_t port, const std::string& request,
                   int timeoutMs = 3000);

// Splits "host:port".
std::pair<std::string, uint16_t> HostPort(const std::string& address);

}  // namespace solvikar::simtest
