#pragma once
// Reads HTTP/1.x requests from a byte stream, one at a time, within fixed limits so that
// a peer cannot make the simulator hold unbounded memory. Pure: fed bytes, no sockets.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace solvikar {

struct HttpRequest {
    std::string method;
    std::string target;   // as sent: path plus "?" and query
    std::string path;     // target up to "?"
    std::string query;    // after "?", raw; empty without one
    bool hasQuery = false;
    int versionMinor = 1;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string peerAddress;   // filled by the server
    std::string localAddress;  // filled by the server

    // First header of that name (case-insensitive), or nullptr.
    const std::string* Header(std::string_view name) const;
    // Whether the peer wants the connection kept after this request.
    bool KeepAlive() const;
};

struct HttpParserLimits {
    size_t maxHeaderBytes = 16 * 1024;  // request line plus header lines
    size_t maxHeaders = 64;
    size_t maxBodyBytes = 1024 * 1024;
    // RTSP/1.0 requests instead: absolute "rtsp://host[:port]/path" targets (the host is
    // not looked at), and zero bytes between requests skipped like blank lines.
    bool rtsp = false;
};

class HttpRequestParser {
public:
    enum class State { kNeedMore, kComplete, kError };

    explicit HttpRequestParser(HttpParserLimits limits = {}) : limits_(limits) {}

    // Adds bytes; returns the state after them. After kComplete call TakeRequest; bytes
    // beyond that request stay buffered for the next one (pipelining).
    State Feed(const char* data, size_t size);
    State Feed(std::string_view data) { return Feed(data.data(), data.size()); }
    // The complete request; the parser moves on to the next one in its buffer.
    HttpRequest TakeRequest();
    // After kError: the status line to answer with ("400 Bad Request", ...).
    const std::string& ErrorStatus() const { return error_; }
    // Bytes held for requests not yet complete.
    size_t Buffered() const { return buffer_.size(); }

private:
    State Parse();
    State Fail(std::string status);

    HttpParserLimits limits_;
    std::string buffer_;
    State state_ = State::kNeedMore;
    bool headDone_ = false;
    size_t bodyLength_ = 0;
    size_t headLength_ = 0;
    HttpRequest current_;
    std::string error_;
};

// Decodes %XX escapes and "+" (as blank) of a query value.
std::string UrlDecode(std::string_view text);
// Splits "a=1&b&c=x" into pairs; a bare key has an empty value.
std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query);

}  // namespace solvikar
