/*
 * Parses HTTP/1.x requests, or RTSP/1.0 ones when the limits say so, incrementally from the bytes
 * fed in. Feed appends to a buffer. Parse handles the head once, records its length and the body
 * length from Content-Length, then waits until the whole body is buffered. TakeRequest hands the
 * request out, drops its bytes and parses whatever follows, so pipelined requests come out one at
 * a time. A malformed or oversized request stores a status text and puts the parser into a sticky
 * error state. UrlDecode and SplitQuery decode query strings.
 */
#include "sim/http_request_parser.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace solvikar {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Looks for token in a comma-separated header value, ignoring case and trimming blanks around each
// element: "Keep-Alive, Upgrade" contains "keep-alive".
bool ContainsTokenNoCase(std::string_view value, std::string_view token) {
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t comma = value.find(',', pos);
        if (comma == std::string_view::npos) comma = value.size();
        std::string_view part = value.substr(pos, comma - pos);
        while (!part.empty() && (part.front() == ' ' || part.front() == '\t')) part.remove_prefix(1);
        while (!part.empty() && (part.back() == ' ' || part.back() == '\t')) part.remove_suffix(1);
        if (EqualsNoCase(part, token)) return true;
        pos = comma + 1;
    }
    return false;
}

bool IsTokenChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Returns the first header with that name, in any case; later duplicates show up only when the
// headers are scanned directly.
const std::string* HttpRequest::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) return &value;
    }
    return nullptr;
}

// An explicit close wins over keep-alive in the same header. Without either, HTTP/1.1 keeps the
// connection, while HTTP/1.0 (and RTSP, which is parsed as 1.0) does not.
bool HttpRequest::KeepAlive() const {
    const std::string* connection = Header("Connection");
    if (connection != nullptr) {
        if (ContainsTokenNoCase(*connection, "close")) return false;
        if (ContainsTokenNoCase(*connection, "keep-alive")) return true;
    }
    return versionMinor >= 1;
}

HttpRequestParser::State HttpRequestParser::Feed(const char* data, size_t size) {
    // Errors are sticky, and further data is dropped. Once a request is complete, new data is only
    // buffered until TakeRequest parses it.
    if (state_ == State::kError) return state_;
    buffer_.append(data, size);
    if (state_ == State::kComplete) return state_;
    return Parse();
}

HttpRequestParser::State HttpRequestParser::Fail(std::string status) {
    error_ = std::move(status);
    // The buffer is dropped along with the error, since the position of any next request is no
    // longer known.
    buffer_.clear();
    state_ = State::kError;
    return state_;
}

HttpRequestParser::State HttpRequestParser::Parse() {
    if (!headDone_) {
        // Blank lines before a request are tolerated, as in most servers.
        size_t skip = 0;
        for (;;) {
            if (skip + 1 < buffer_.size() && buffer_[skip] == '\r' && buffer_[skip + 1] == '\n') {
                skip += 2;
            } else if (limits_.rtsp && skip < buffer_.size() && buffer_[skip] == '\0') {
                ++skip;  // some clients end a request with its C string's terminating zero
            } else {
                break;
            }
        }
        if (skip > 0) buffer_.erase(0, skip);

        size_t end = buffer_.find("\r\n\r\n");
        if (end == std::string::npos) {
            // While the head is still incomplete, a buffer over the header limit fails at once
            // instead of growing.
            if (buffer_.size() > limits_.maxHeaderBytes) return Fail("431 Request Header Fields Too Large");
            return State::kNeedMore;
        }
        if (end + 4 > limits_.maxHeaderBytes) return Fail("431 Request Header Fields Too Large");
        headLength_ = end + 4;

        HttpRequest request;
        std::string_view head(buffer_.data(), end);
        size_t lineEnd = head.find("\r\n");
        std::string_view requestLine = head.substr(0, lineEnd);
        size_t sp1 = requestLine.find(' ');
        size_t sp2 = sp1 == std::string_view::npos ? sp1 : requestLine.find(' ', sp1 + 1);
        // The request line must have exactly three parts separated by single spaces; a double
        // space or a fourth part is rejected.
        if (sp1 == std::string_view::npos || sp2 == std::string_view::npos ||
            requestLine.find(' ', sp2 + 1) != std::string_view::npos)
            return Fail("400 Bad Request");
        std::string_view method = requestLine.substr(0, sp1);
        std::string_view target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
        std::string_view version = requestLine.substr(sp2 + 1);
        if (limits_.rtsp) {
            if (version != "RTSP/1.0") return Fail("505 RTSP Version Not Supported");
            // From here on RTSP is treated as HTTP/1.0, so the version check below passes and
            // KeepAlive defaults to closing.
            version = "HTTP/1.0";
            // rtsp://host[:port]/path: only the path matters; the host is never used.
            if (target.substr(0, 7) == "rtsp://") {
                size_t slash = target.find('/', 7);
                target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
            } else if (target == "*") {
                target = "/";
            }
        }
        if (method.empty() || !std::all_of(method.begin(), method.end(), IsTokenChar))
            return Fail("400 Bad Request");
        if (target.empty() || target.front() != '/') return Fail("400 Bad Request");
        for (char c : target) {
            // Targets with spaces, control characters or DEL are refused.
            if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return Fail("400 Bad Request");
        }
        if (version == "HTTP/1.1") {
            request.versionMinor = 1;
        } else if (version == "HTTP/1.0") {
            request.versionMinor = 0;
        } else {
            return Fail("505 HTTP Version Not Supported");
        }
        request.method = std::string(method);
        request.target = std::string(target);
        // The target is split at the first '?': /a?b?c gives path /a and query b?c. hasQuery tells
        // /a? apart from /a.
        size_t q = target.find('?');
        request.path = std::string(target.substr(0, q));
        if (q != std::string_view::npos) {
            request.hasQuery = true;
            request.query = std::string(target.substr(q + 1));
        }

        size_t pos = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
        while (pos < head.size()) {
            size_t next = head.find("\r\n", pos);
            if (next == std::string_view::npos) next = head.size();
            std::string_view line = head.substr(pos, next - pos);
            pos = next + 2;
            // A line starting with a blank would continue the previous header (obsolete folding),
            // which is refused.
            if (line.front() == ' ' || line.front() == '\t') return Fail("400 Bad Request");  // folding
            size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0) return Fail("400 Bad Request");
            std::string_view name = line.substr(0, colon);
            if (!std::all_of(name.begin(), name.end(), IsTokenChar)) return Fail("400 Bad Request");
            if (request.headers.size() >= limits_.maxHeaders) return Fail("431 Request Header Fields Too Large");
            // The value is trimmed of spaces and tabs; headers with duplicate names are all kept,
            // in order.
            request.headers.emplace_back(std::string(name), std::string(Trim(line.substr(colon + 1))));
        }

        // Chunked and other transfer codings are not supported, so any Transfer-Encoding header is
        // refused outright.
        if (request.Header("Transfer-Encoding") != nullptr) return Fail("501 Not Implemented");
        bodyLength_ = 0;
        const std::string* length = request.Header("Content-Length");
        if (length != nullptr) {
            uint64_t value = 0;
            const char* first = length->data();
            const char* last = first + length->size();
            auto [ptr, ec] = std::from_chars(first, last, value);
            // The value must be plain digits filling the whole field; an empty, signed or mixed
            // value fails, as does a number beyond 64 bits.
            if (length->empty() || ec != std::errc() || ptr != last) return Fail("400 Bad Request");
            // Two different lengths would let a peer smuggle a second request.
            for (const auto& [key, other] : request.headers) {
                // Repeats with equal text are accepted; "5" and "05" count as different.
                if (EqualsNoCase(key, "Content-Length") && other != *length) return Fail("400 Bad Request");
            }
            if (value > limits_.maxBodyBytes) return Fail("413 Payload Too Large");
            bodyLength_ = static_cast<size_t>(value);
        }
        current_ = std::move(request);
        headDone_ = true;
    }
    // headLength_ and bodyLength_ persist between calls, so once the head is in, this check alone
    // decides completion.
    if (buffer_.size() < headLength_ + bodyLength_) return State::kNeedMore;
    current_.body = buffer_.substr(headLength_, bodyLength_);
    state_ = State::kComplete;
    return state_;
}

HttpRequest HttpRequestParser::TakeRequest() {
    HttpRequest request = std::move(current_);
    current_ = HttpRequest();
    if (state_ == State::kComplete) {
        // Only this request's bytes are removed; anything after them starts the next request,
        // which is parsed at once so that state_ reflects it.
        buffer_.erase(0, headLength_ + bodyLength_);
        headDone_ = false;
        headLength_ = 0;
        bodyLength_ = 0;
        state_ = State::kNeedMore;
        if (!buffer_.empty()) Parse();
    }
    return request;
}

std::string UrlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> SplitQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t pos = 0;
    while (pos < query.size()) {
        size_t amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        std::string_view part = query.substr(pos, amp - pos);
        // Empty parts from "&&" or a trailing '&' are skipped. A part without '=' gets an empty
        // value, and only the first '=' splits, so a=b=c gives a and b=c. Decoding happens after
        // splitting, so an encoded %26 or %3D stays inside its part.
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(UrlDecode(part), std::string());
            } else {
                pairs.emplace_back(UrlDecode(part.substr(0, eq)), UrlDecode(part.substr(eq + 1)));
            }
        }
        pos = amp + 1;
    }
    return pairs;
}

}  // namespace solvikar
