#pragma once
// Faults injected into one camera's answers: which endpoint (exact path, a prefix ending
// in "*", or "*" for all), what goes wrong, and for how many of the next requests.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvikar {

enum class FaultKind {
    kSilence,      // read the request, never answer
    kSlow,         // answer after value ms
    kTruncate,     // body cut after value bytes (default: half), then close
    kOverlong,     // value bytes (default 16) beyond Content-Length
    kNoLength,     // no Content-Length; the close ends the body
    kNotFound,     // "404 Not Found" instead of the answer
    kStatus,       // this status line (value, e.g. "201 OK") on the real answer
    kErrorCode,    // <ErrorCode>value</ErrorCode> instead of the answer (default -1)
    kStatusError,  // status document that also carries <ErrorCode>value</ErrorCode> (default 1)
    kBusy,         // logins answer -9 as if another client held the camera
};

struct FaultSpec {
    FaultKind kind = FaultKind::kSilence;
    std::string endpoint = "*";
    std::string value;   // meaning by kind, see above; empty for the default
    int count = 0;       // requests still to hit; 0 = until cleared
};

class FaultTable {
public:
    static constexpr size_t kMaxFaults = 64;

    static const char* KindName(FaultKind kind);
    static std::optional<FaultKind> KindFromName(std::string_view name);
    // Checks a fault's value for its kind; the text of the problem, or empty when fine.
    static std::string Validate(const FaultSpec& fault);
    // One line per fault kind, for --help and the control interface.
    static std::string Describe();

    // False (with the reason in `error`) when the fault is invalid or the table is full.
    bool Add(const FaultSpec& fault, std::string* error = nullptr);
    void Clear();
    std::vector<FaultSpec> List() const;
    // The faults that hit a request for `path`, using up one request of each counted one.
    std::vector<FaultSpec> Take(std::string_view path);

    static bool Matches(std::string_view endpoint, std::string_view path);

private:
    mutable std::mutex mutex_;
    std::vector<FaultSpec> faults_;
};

}  // namespace solvikar
