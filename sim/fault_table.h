#pragma once
// Faults injected into one camera: which endpoint (exact path, a path with "?query" for
// one exact query, a prefix ending in "*", or "*" for all), what goes wrong, and for how
// many of the next requests (HTTP), RTSP requests or RTP packets and events.
//
// RTSP and RTP faults name the live session's paths: "/live" (DESCRIBE, PLAY...),
// "/live/track1" (video), "/live/track2" (audio), or "*".

#include <cstdint>
#include <functional>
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

    // RTSP (value: the method it hits, empty for any).
    kRtspSilence,     // read the request, never answer
    kRtspClose,       // close the connection instead of answering
    kRtspSession,     // SETUP answers this session identifier (default "123456789012")
    kRtspPlayLayout,  // PLAY reply with the session identifier elsewhere than at offset 71

    // RTP, per packet (value: "" every packet, "0.05" a share of them, "12,13" those
    // sequence numbers; count: packets, 0 = until cleared).
    kRtpLoss,     // not sent
    kRtpDup,      // sent twice
    kRtpReorder,  // sent after the packet that follows it
    kRtpLate,     // sent, and a copy again N packets later (value "SELECTOR@N", N default 10)

    // RTP, events (count: how many times; 0 = once).
    kRtpWrap,        // sequence numbers run over 65535 to 0 within VALUE packets (default 3)
    kRtpRestart,     // the camera restarts its stream: sequence back by VALUE (default 1000, at least 50), an IDR
    kRtpSilence,     // nothing sent for VALUE seconds (default 5) of the camera's clock
    kRtpShort,       // one datagram of VALUE bytes (0-11, default 0: empty)
    kRtpUnknownNal,  // one packet of its own, new timestamp, NAL header byte VALUE (default 0x3E, type 30)
    kRtpBigSps,      // an IDR whose SPS is padded to VALUE bytes (default 5000)
    kRtpBigFrame,    // a picture padded to VALUE bytes (default 600000)
};

enum class FaultScope { kHttp, kRtsp, kRtp };

struct FaultSpec {
    FaultKind kind = FaultKind::kSilence;
    std::string endpoint = "*";
    std::string value;   // meaning by kind, see above; empty for the default
    int count = 0;       // requests still to hit; 0 = until cleared
};

// "62" or "0x3E"; nullopt for anything else or above 255.
std::optional<uint8_t> ParseByte(std::string_view text);

class FaultTable {
public:
    static constexpr size_t kMaxFaults = 64;

    static const char* KindName(FaultKind kind);
    static FaultScope ScopeOf(FaultKind kind);
    // Event kinds hit once per count, never "until cleared".
    static bool IsEvent(FaultKind kind);
    static std::optional<FaultKind> KindFromName(std::string_view name);
    // Checks a fault's value for its kind; the text of the problem, or empty when fine.
    static std::string Validate(const FaultSpec& fault);
    // One line per fault kind, for --help and the control interface.
    static std::string Describe();

    // False (with the reason in `error`) when the fault is invalid or the table is full.
    bool Add(const FaultSpec& fault, std::string* error = nullptr);
    void Clear();
    std::vector<FaultSpec> List() const;
    // The HTTP faults that hit a request for `path` (and `query`), using up one request of
    // each counted one.
    std::vector<FaultSpec> Take(std::string_view path, std::string_view query = {});
    // Offers each fault of `scope` that matches `path` to `use`; one that `use` reports as
    // used loses one of its count (and goes when none is left). `use` runs under the
    // table's lock: it must not call back into the table.
    void Offer(std::string_view path, std::string_view query, FaultScope scope,
               const std::function<bool(const FaultSpec&)>& use);

    static bool Matches(std::string_view endpoint, std::string_view path, std::string_view query = {});

private:
    mutable std::mutex mutex_;
    std::vector<FaultSpec> faults_;
};

}  // namespace solvikar
