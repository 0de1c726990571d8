/*
 * Builds the fixed RTSP requests the live view sends to the camera and reads the few facts the
 * receiver needs from the camera's text replies. RtspRequest assembles each request from one
 * shared stream URI, a per-kind CSeq and its headers, and adds a Session line carrying the
 * caller's identifier to the requests that need one. ParseSessionId pulls the camera's own
 * identifier out of a reply so that later requests can carry it. NeedsMoreBody tells the reader
 * whether a DESCRIBE reply still lacks body bytes, and StatusLine cuts out the first line. All of
 * it is pure string work with no shared state.
 */
#include "live/rtsp_requests.h"

#include <cctype>
#include <charconv>

namespace solvikar {

namespace {

constexpr std::string_view kAgent = "User-Agent: Vexo RTSP Tester\r\n\r\n";
constexpr std::string_view kLive = "rtsp://192.168.42.1:554/live";

// Printable ASCII other than the space and ';': a ';' ends the identifier because the header's
// parameters follow it.
bool IsIdChar(unsigned char c) { return c > 0x20 && c < 0x7F && c != ';'; }

}  // namespace

const char* RtspRequestName(RtspRequestKind kind) {
    switch (kind) {
        case RtspRequestKind::kOptions: return "OPTIONS";
        case RtspRequestKind::kDescribe: return "DESCRIBE";
        case RtspRequestKind::kSetupVideo: return "SETUP";
        case RtspRequestKind::kSetupAudio: return "SETUP audio";
        case RtspRequestKind::kPlay: return "PLAY";
        case RtspRequestKind::kTeardown: return "TEARDOWN";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return "";
}

// The CSeq values 1 to 6 follow the order of the enumerators. Only SETUP audio, PLAY and TEARDOWN
// carry the Session line; OPTIONS, DESCRIBE and SETUP video ignore `sessionId`.
std::string RtspRequest(RtspRequestKind kind, std::string_view sessionId) {
    std::string s;
    // Appended where it is called, so in PLAY the Session line comes after CSeq and before Range.
    const auto session = [&] {
        s += "Session: ";
        s += sessionId;
        s += "\r\n";
    };
    switch (kind) {
        case RtspRequestKind::kOptions:
            s += "OPTIONS ";
            s += kLive;
            s += " RTSP/1.0\r\nCSeq: 1\r\n";
            break;
        case RtspRequestKind::kDescribe:
            s += "DESCRIBE ";
            s += kLive;
            s += " RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\n";
            break;
        case RtspRequestKind::kSetupVideo:
            s += "SETUP ";
            s += kLive;
            s += "/track1 RTSP/1.0\r\nCSeq: 3\r\nTransport: RTP/AVP;unicast;client_port=1504-1505\r\n";
            break;
        case RtspRequestKind::kSetupAudio:
            // The audio track's URI names another host; the camera ignores it.
            s += "SETUP rtsp://16.1.1.1:554/live/track2 RTSP/1.0\r\nCSeq: 4\r\n"
                 "Transport: RTP/AVP;unicast;client_port=1506-1507\r\n";
            session();
            break;
        case RtspRequestKind::kPlay:
            s += "PLAY ";
            s += kLive;
            s += " RTSP/1.0\r\nCSeq: 5\r\n";
            session();
            s += "Range: npt=0.000-\r\n";
            break;
        case RtspRequestKind::kTeardown:
            s += "TEARDOWN ";
            s += kLive;
            s += " RTSP/1.0\r\nCSeq: 6\r\n";
            session();
            break;
    }
    // kAgent ends with the empty line that closes the headers, so it has to come last in every
    // request.
    s += kAgent;
    // The zero byte is a real character of the returned string, so size() counts it.
    if (kind == RtspRequestKind::kTeardown) s.push_back('\0');
    return s;
}

// Walks the reply line by line until the first empty line. For example, "RTSP/1.0 200
// OK\r\nSession: 1234;timeout=60\r\n\r\n" gives "1234". Only the first Session line is looked at,
// whatever follows it.
std::string ParseSessionId(std::string_view reply) {
    size_t line = 0;
    while (line < reply.size()) {
        size_t end = reply.find("\r\n", line);
        if (end == std::string_view::npos) end = reply.size();
        std::string_view text = reply.substr(line, end - line);
        constexpr std::string_view kName = "session:";
        if (text.size() >= kName.size()) {
            bool match = true;
            for (size_t i = 0; i < kName.size() && match; ++i) {
                // kName is already lower case, so "Session:", "SESSION:" and "session:" all match.
                match = std::tolower(static_cast<unsigned char>(text[i])) == kName[i];
            }
            if (match) {
                size_t b = kName.size();
                while (b < text.size() && (text[b] == ' ' || text[b] == '\t')) ++b;
                size_t e = b;
                while (e < text.size() && IsIdChar(static_cast<unsigned char>(text[e]))) ++e;
                size_t rest = e;
                while (rest < text.size() && (text[rest] == ' ' || text[rest] == '\t')) ++rest;
                // After the identifier only blanks may come, then the line end or ';'. "Session:
                // ab cd" is rejected because 'c' follows the blank.
                const bool cleanEnd = rest == text.size() || text[rest] == ';';
                // An empty value, a value longer than kSessionIdMax (128 characters), or trailing
                // text all give the same empty result as a missing header.
                if (e == b || e - b > kSessionIdMax || !cleanEnd) return {};
                return std::string(text.substr(b, e - b));
            }
        }
        // The last line had no line end, so there is nothing further to read.
        if (end == reply.size()) break;
        if (end == line) break;  // blank line: end of the headers
        line = end + 2;
    }
    return {};
}

// For example, "Content-Length: 100" with 60 bytes after the "\r\n\r\n" gives true, and with 100
// or more it gives false. The header name is matched case-sensitively with exactly one space and
// is searched for in the whole reply.
bool NeedsMoreBody(std::string_view reply) {
    const size_t headerEnd = reply.find("\r\n\r\n");
    constexpr std::string_view kLength = "Content-Length: ";
    const size_t at = reply.find(kLength);
    // With no header end yet, or no Content-Length, the reply is treated as complete.
    if (headerEnd == std::string_view::npos || at == std::string_view::npos) return false;
    const size_t valueStart = at + kLength.size();
    const size_t valueEnd = reply.find("\r\n", valueStart);
    if (valueEnd == std::string_view::npos) return false;
    size_t length = 0;
    const auto [ptr, ec] = std::from_chars(reply.data() + valueStart, reply.data() + valueEnd, length);
    // A value that is missing or not a number also counts as complete.
    if (ec != std::errc() || ptr == reply.data() + valueStart) return false;
    // headerEnd was found, so headerEnd + 4 never exceeds size() and the subtraction cannot wrap.
    const size_t body = reply.size() - (headerEnd + 4);
    return body < length;
}

std::string_view StatusLine(std::string_view reply) {
    const size_t end = reply.find("\r\n");
    // A reply with no line end is returned whole.
    return reply.substr(0, end == std::string_view::npos ? reply.size() : end);
}

}  // namespace solvikar
