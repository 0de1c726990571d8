#pragma once
// The camera's RTSP exchange is six fixed requests; only the session identifier changes.
// Pure text work: building the requests and reading what the replies say.

#include <cstddef>
#include <string>
#include <string_view>

namespace solvikar {

enum class RtspRequestKind { kOptions, kDescribe, kSetupVideo, kSetupAudio, kPlay, kTeardown };

// The identifier the requests carry until the camera gives its own.
inline constexpr const char* kTemplateSessionId = "40917263";
// A reply is read into 2048 bytes, one kept for the terminating zero.
inline constexpr size_t kRtspReplyMax = 2047;
inline constexpr size_t kSessionIdMax = 128;

// The bytes to send. TEARDOWN carries its terminating zero byte.
std::string RtspRequest(RtspRequestKind kind, std::string_view sessionId = kTemplateSessionId);
const char* RtspRequestName(RtspRequestKind kind);

// The value of the reply's "Session:" header up to ";" or the line end, without blanks;
// empty when there is none, it is too long, or it holds characters no identifier has.
std::string ParseSessionId(std::string_view reply);

// DESCRIBE: true when the headers are complete, announce a Content-Length, and fewer body
// bytes than that arrived.
bool NeedsMoreBody(std::string_view reply);

// The first line of a reply (the status line), without its line end.
std::string_view StatusLine(std::string_view reply);

}  // namespace solvikar
