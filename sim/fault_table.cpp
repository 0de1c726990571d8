#include "sim/fault_table.h"

#include <charconv>

namespace solvikar {

namespace {

struct KindInfo {
    FaultKind kind;
    const char* name;
    const char* help;
};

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
};

bool ParseInt(std::string_view text, long long& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

const char* FaultTable::KindName(FaultKind kind) {
    for (const auto& k : kKinds) {
        if (k.kind == kind) return k.name;
    }
    return "?";
}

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
        out.append(14 - std::string_view(k.name).size(), ' ');
        out += k.help;
        out += "\n";
    }
    return out;
}

std::string FaultTable::Validate(const FaultSpec& fault) {
    if (fault.count < 0) return "count must be 0 (until cleared) or more";
    if (fault.endpoint.empty() || fault.endpoint.size() > 256) return "endpoint must be a path, a prefix ending in *, or *";
    if (fault.endpoint != "*" && fault.endpoint.front() != '/') return "endpoint must start with / (or be *)";
    long long n = 0;
    switch (fault.kind) {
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

bool FaultTable::Add(const FaultSpec& fault, std::string* error) {
    std::string problem = Validate(fault);
    std::lock_guard lock(mutex_);
    if (problem.empty() && faults_.size() >= kMaxFaults) problem = "too many faults on this camera";
    if (!problem.empty()) {
        if (error != nullptr) *error = problem;
        return false;
    }
    faults_.push_back(fault);
    return true;
}

void FaultTable::Clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::vector<FaultSpec> FaultTable::List() const {
    std::lock_guard lock(mutex_);
    return faults_;
}

bool FaultTable::Matches(std::string_view endpoint, std::string_view path) {
    if (endpoint == "*") return true;
    if (!endpoint.empty() && endpoint.back() == '*')
        return path.substr(0, endpoint.size() - 1) == endpoint.substr(0, endpoint.size() - 1);
    return endpoint == path;
}

std::vector<FaultSpec> FaultTable::Take(std::string_view path) {
    std::lock_guard lock(mutex_);
    std::vector<FaultSpec> hits;
    for (auto it = faults_.begin(); it != faults_.end();) {
        if (!Matches(it->endpoint, path)) {
            ++it;
            continue;
        }
        hits.push_back(*it);
        if (it->count > 0 && --it->count == 0) {
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
    return hits;
}

}  // namespace solvikar
