/*
 * Keeps a camera's injected faults and hands them out to the requests they target. Add validates a
 * FaultSpec and appends it under the mutex. Offer walks the list for one path and query, lets a
 * callback consume each matching fault of one scope, and counts down and removes faults whose
 * count runs out; Take is the HTTP form that collects every matching HTTP fault. The kKinds table
 * supplies each kind's name and help text for parsing, listing and Describe.
 */
#include "sim/fault_table.h"

#include <charconv>

namespace solvikar {

namespace {

// One row of the kind table: the name the control interface and command line use, and its one-line
// help.
struct KindInfo {
    FaultKind kind;
    const char* name;
    const char* help;
};

// Names must stay unique, since KindFromName returns the first row with a given name.
constexpr KindInfo kKinds[] = {
    {FaultKind::kSilence, "silence", "read the request and never answer (the connection stays open)"},
    {FaultKind::kSlow, "slow", "answer after VALUE ms (default 2000)"},
    {FaultKind::kTruncate, "truncate", "send only VALUE bytes of the body (default half), then close"},
    {FaultKind::kOverlong, "overlong", "send VALUE bytes (default 16) more than Content-Length, then close"},
    {FaultKind::kNoLength, "nolength", "leave out Content-Length and close after the body"},
    {FaultKind::kNotFound, "notfound", "answer \"404 Not Found\" instead"},
    {FaultKind::kStatus, "status", "send the real answer with status line VALUE, e.g. \"201 OK\", \"204 No Content\""},
    {FaultKind::kErrorCode, "errorcode", "answer <ErrorCode>VALUE</ErrorCode> (default -1) instead"},
    {FaultKind::kStatusError, "statuserror", "status document carrying <ErrorCode>VALUE</ErrorCode> (default 1)"},
    {FaultKind::kBusy, "busy", "logins answer -9, as when another client holds the camera"},
    {FaultKind::kRtspSilence, "rtspsilence", "RTSP: read the request (VALUE: its method, e.g. PLAY; none: any) and never answer"},
    {FaultKind::kRtspClose, "rtspclose", "RTSP: close the connection at that request (VALUE: method, none: any)"},
    {FaultKind::kRtspSession, "rtspsession", "RTSP: SETUP answers session identifier VALUE (default 123456789012)"},
    {FaultKind::kRtspPlayLayout, "rtspplaylayout", "RTSP: PLAY reply without its session identifier at offset 71"},
    {FaultKind::kRtpLoss, "rtploss", "RTP: drop packets (VALUE: none = every, 0.05 = a share, 12,13 = those numbers)"},
    {FaultKind::kRtpDup, "rtpdup", "RTP: send packets twice (VALUE: selector as for rtploss)"},
    {FaultKind::kRtpReorder, "rtpreorder", "RTP: send a packet after the one that follows it (selector)"},
    {FaultKind::kRtpLate, "rtplate", "RTP: send a copy again N packets later (VALUE: SELECTOR@N, N default 10)"},
    {FaultKind::kRtpWrap, "rtpwrap", "RTP: sequence numbers run over 65535 to 0 within VALUE packets (3)"},
    {FaultKind::kRtpRestart, "rtprestart", "RTP: stream restart, sequence VALUE (1000, >= 50) back, an IDR"},
    {FaultKind::kRtpSilence, "rtpsilence", "RTP: send nothing for VALUE seconds (5) of the camera's clock"},
    {FaultKind::kRtpShort, "rtpshort", "RTP: one datagram of VALUE bytes (0-11, default 0: empty)"},
    {FaultKind::kRtpUnknownNal, "rtpunknownnal", "RTP: one packet with NAL header byte VALUE (default 0x3E)"},
    {FaultKind::kRtpBigSps, "rtpbigsps", "RTP: an IDR whose SPS is padded to VALUE bytes (5000)"},
    {FaultKind::kRtpBigFrame, "rtpbigframe", "RTP: a picture padded to VALUE bytes (600000)"},
};

// A selector is empty (every packet), a share from 0 to 1 written with a dot, or a comma list of
// sequence numbers 0-65535.
bool ValidSelector(std::string_view text) {
    if (text.empty()) return true;
    // Any dot makes the text a share, so "0.05" passes and "1.5" fails.
    if (text.find('.') != std::string_view::npos) {
        double share = 0;
        auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), share);
        return ec == std::errc() && ptr == text.data() + text.size() && share >= 0 && share <= 1;
    }
    // For "12,13" the loop reads 12 up to the comma, then 13 up to the end; a trailing comma as in
    // "12," leaves an empty piece that fails.
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string_view::npos) comma = text.size();
        unsigned long n = 0;
        auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + comma, n);
        // from_chars into an unsigned value rejects an empty piece and a sign, and ptr must reach
        // the comma, so "12a" fails.
        if (ec != std::errc() || ptr != text.data() + comma || n > 65535) return false;
        pos = comma + 1;
    }
    return true;
}

// Accepts only text that is wholly a decimal integer, optionally negative.
bool ParseInt(std::string_view text, long long& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

// Reads a byte in decimal or, after a 0x or 0X prefix, in hex: "0x3E" and "62" both give 62, while
// "256" fails and a bare "0x" is read as decimal and fails.
std::optional<uint8_t> ParseByte(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    unsigned value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value > 255) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// Scope follows the kind's order in FaultKind: kinds from kRtpLoss on are RTP, those from
// kRtspSilence up to it are RTSP, the rest HTTP.
FaultScope FaultTable::ScopeOf(FaultKind kind) {
    if (kind >= FaultKind::kRtpLoss) return FaultScope::kRtp;
    if (kind >= FaultKind::kRtspSilence) return FaultScope::kRtsp;
    return FaultScope::kHttp;
}

// Kinds from kRtpWrap on are one-time events; Add turns their count 0 into 1.
bool FaultTable::IsEvent(FaultKind kind) { return kind >= FaultKind::kRtpWrap; }

// Kinds missing from the table print as "?".
const char* FaultTable::KindName(FaultKind kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

// Exact, case-sensitive match against the table names.
std::optional<FaultKind> FaultTable::KindFromName(std::string_view name) {
    for (const auto& k : kKinds) {
        if (name == k.name) return k.kind;
    }
    return std::nullopt;
}

std::string FaultTable::Describe() {
    std::string out;
    for (const auto& k : kKinds) {
        out += "  ";
        out += k.name;
        // Pads each name to 16 columns so the help texts line up; "slow" gets 12 spaces.
        out.append(16 - std::string_view(k.name).size(), ' ');
        out += k.help;
        out += "\n";
    }
    return out;
}

// Returns an empty string when the fault is acceptable, otherwise the first rule it breaks. An
// empty value passes every per-kind check except the one for status, and stands for the kind's
// default.
std::string FaultTable::Validate(const FaultSpec& fault) {
    if (fault.count < 0) return "count must be 0 (until cleared) or more";
    // The endpoint is an exact path, a path with ?query, a prefix ending in *, or * alone, at most
    // 256 characters.
    if (fault.endpoint.empty() || fault.endpoint.size() > 256) return "endpoint must be a path, a prefix ending in *, or *";
    if (fault.endpoint != "*" && fault.endpoint.front() != '/') return "endpoint must start with / (or be *)";
    // RTSP and RTP faults accept * or any endpoint starting with /live.
    if (ScopeOf(fault.kind) != FaultScope::kHttp && fault.endpoint != "*" && fault.endpoint.rfind("/live", 0) != 0)
        return "RTSP and RTP faults take /live, /live/track1 (video), /live/track2 (audio) or *";
    long long n = 0;
    // number accepts an empty value or an integer in [low, high]; n receives the parsed integer.
    auto number = [&](long long low, long long high) { return fault.value.empty() || (ParseInt(fault.value, n) && n >= low && n <= high); };
    switch (fault.kind) {
        case FaultKind::kRtspSilence:
        case FaultKind::kRtspClose:
            // A method name must be upper-case letters only, such as PLAY; empty means any method.
            for (char c : fault.value) {
                if (c < 'A' || c > 'Z') return "the value is an RTSP method such as PLAY, or none";
            }
            break;
        // At most 64 bytes, with no space, control byte, DEL or semicolon.
        case FaultKind::kRtspSession:
            if (fault.value.size() > 64) return "a session identifier of at most 64 characters";
            for (char c : fault.value) {
                if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f || c == ';') return "a session identifier of visible characters";
            }
            break;
        case FaultKind::kRtpLoss:
        case FaultKind::kRtpDup:
        case FaultKind::kRtpReorder:
            if (!ValidSelector(fault.value)) return "a selector: none, a share such as 0.05, or sequence numbers 12,13";
            break;
        // "0.05@20" splits into selector "0.05" and delay 20; without @ the whole value is the
        // selector.
        case FaultKind::kRtpLate: {
            size_t at = fault.value.find('@');
            if (!ValidSelector(std::string_view(fault.value).substr(0, at)) ||
                (at != std::string::npos && (!ParseInt(fault.value.substr(at + 1), n) || n < 1 || n > 1000)))
                return "SELECTOR@N with N 1-1000 packets";
            break;
        }
        case FaultKind::kRtpWrap:
            if (!number(1, 1000)) return "rtpwrap takes packets 1-1000";
            break;
        case FaultKind::kRtpRestart:
            if (!number(50, 60000)) return "rtprestart takes 50-60000 sequence numbers";
            break;
        case FaultKind::kRtpSilence:
            if (!number(0, 3600)) return "rtpsilence takes seconds 0-3600";
            break;
        case FaultKind::kRtpShort:
            if (!number(0, 11)) return "rtpshort takes 0-11 bytes";
            break;
        case FaultKind::kRtpUnknownNal:
            if (!fault.value.empty() && !ParseByte(fault.value)) return "rtpunknownnal takes a byte, e.g. 0x3E or 62";
            break;
        case FaultKind::kRtpBigSps:
            if (!number(1, 65000)) return "rtpbigsps takes 1-65000 bytes";
            break;
        case FaultKind::kRtpBigFrame:
            if (!number(1, 8000000)) return "rtpbigframe takes 1-8000000 bytes";
            break;
        case FaultKind::kSlow:
            if (!fault.value.empty() && (!ParseInt(fault.value, n) || n < 0 || n > 600000))
                return "slow takes milliseconds 0-600000";
            break;
        case FaultKind::kTruncate:
        case FaultKind::kOverlong:
            if (!fault.value.empty() && (!ParseInt(fault.value, n) || n < 0 || n > (1 << 20)))
                return "a byte count 0-1048576";
            break;
        case FaultKind::kErrorCode:
        case FaultKind::kStatusError:
            if (!fault.value.empty() && (!ParseInt(fault.value, n) || n < -1000000 || n > 1000000))
                return "an error code is a decimal number";
            break;
        // "201 OK" passes: six characters, a space at index 3 and a code of at least 100; "99 OK"
        // fails because index 3 is not a space.
        case FaultKind::kStatus: {
            const std::string& v = fault.value;
            if (v.size() < 5 || v.size() > 100 || v[3] != ' ' || !ParseInt(v.substr(0, 3), n) || n < 100)
                return "status takes a status line such as \"201 OK\"";
            for (char c : v) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "status line with control characters";
            }
            break;
        }
        default:
            break;
    }
    return {};
}

// Validation runs outside the lock; the size limit is checked inside it so concurrent adds cannot
// together pass kMaxFaults.
bool FaultTable::Add(const FaultSpec& fault, std::string* error) {
    std::string problem = Validate(fault);
    std::lock_guard lock(mutex_);
    if (problem.empty() && faults_.size() >= kMaxFaults) problem = "too many faults on this camera";
    if (!problem.empty()) {
        if (error != nullptr) *error = problem;
        return false;
    }
    faults_.push_back(fault);
    // A one-time event added with count 0 fires once instead of staying until cleared.
    if (IsEvent(fault.kind) && fault.count == 0) faults_.back().count = 1;
    return true;
}

void FaultTable::Clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

// Returns a copy, so callers read it without holding the lock.
std::vector<FaultSpec> FaultTable::List() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

bool FaultTable::Matches(std::string_view endpoint, std::string_view path, std::string_view query) {
    if (endpoint == "*") return true;
    if (!endpoint.empty() && endpoint.back() == '*')
        return path.substr(0, endpoint.size() - 1) == endpoint.substr(0, endpoint.size() - 1);
    size_t q = endpoint.find('?');
    if (q != std::string_view::npos) return endpoint.substr(0, q) == path && endpoint.substr(q + 1) == query;
    return endpoint == path;
}

// The lock is held while use runs, so use must not call back into this table.
void FaultTable::Offer(std::string_view path, std::string_view query, FaultScope scope,
                       const std::function<bool(const FaultSpec&)>& use) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end();) {
        // A fault is skipped, keeping its count, when its scope differs, its endpoint does not
        // match or use declines it.
        if (ScopeOf(it->kind) != scope || !Matches(it->endpoint, path, query) || !use(*it)) {
            ++it;
            continue;
        }
        // count 0 means until cleared and is never decremented; a count of 3 serves three uses and
        // is erased at the third.
        if (it->count > 0 && --it->count == 0) {
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
}

// Every matching HTTP fault is taken, each using up one of its count, and returned in list order.
std::vector<FaultSpec> FaultTable::Take(std::string_view path, std::string_view query) {
    std::vector<FaultSpec> hits;
    Offer(path, query, FaultScope::kHttp, [&](const FaultSpec& fault) {
        hits.push_back(fault);
        return true;
    });
    return hits;
}

}  // namespace solvikar
