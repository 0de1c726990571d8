// RTSP replies as a camera might send them: the session identifier read from one is a
// clean token that the next requests carry whole, and the DESCRIBE check never reads past
// the reply.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "live/rtsp_requests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The receiver reads at most this much into its reply buffer.
    if (size > solvikar::kRtspReplyMax) size = solvikar::kRtspReplyMax;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string id = solvikar::ParseSessionId(reply);
    if (!id.empty()) {
        if (id.size() > solvikar::kSessionIdMax) std::abort();
        for (const char c : id) {
            const auto u = static_cast<unsigned char>(c);
            if (u <= 0x20 || u >= 0x7F || c == ';') std::abort();
        }
        const std::string play = solvikar::RtspRequest(solvikar::RtspRequestKind::kPlay, id);
        if (play.size() != 115 + id.size()) std::abort();
        if (play.find("\r\nSession: " + id + "\r\n") == std::string::npos) std::abort();
    }
    (void)solvikar::NeedsMoreBody(reply);
    const std::string_view status = solvikar::StatusLine(reply);
    if (status.size() > reply.size() || status.find("\r\n") != std::string_view::npos) std::abort();
    return 0;
}
