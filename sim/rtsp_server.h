#pragma once
// A camera's RTSP side on a TcpServer: OPTIONS, DESCRIBE, SETUP (video /live/track1,
// audio /live/track2, UDP unicast only), PLAY, TEARDOWN, GET_PARAMETER. One session per
// connection; it ends with TEARDOWN or when the connection closes. The request URI's host
// is never looked at. Replies are laid out as the PC's fixed-text client reads them: the
// SETUP reply ends with "Session: <id>" and its blank line, and the PLAY reply puts the
// 8-character identifier and its CR LF at byte offset 71.

#include <cstdint>
#include <string>

#include "sim/fault_table.h"
#include "sim/http_request_parser.h"
#include "sim/live_stream.h"
#include "sim/tcp_server.h"

namespace solvikar {

class RtspServer {
public:
    static constexpr size_t kPlaySessionOffset = 71;

    RtspServer(LiveStream& live, FaultTable& faults, std::string name);
    ~RtspServer();
    RtspServer(const RtspServer&) = delete;
    RtspServer& operator=(const RtspServer&) = delete;

    bool Start(const std::string& address, uint16_t port);
    void Stop();
    uint16_t Port() const { return tcp_.Port(); }

    // The PLAY reply's head with the session identifier at kPlaySessionOffset when the
    // CSeq leaves room for it (pure, for tests).
    static std::string PlayReply(const std::string& cseq, const std::string& session, const std::string& rtpInfo,
                                 bool offset71);

private:
    struct Connection {
        std::string peer;
        std::string session;  // empty until SETUP
    };
    enum class Outcome { kAnswer, kSilence, kClose };

    void Serve(int fd, const std::string& peer);
    Outcome Answer(const HttpRequest& request, Connection& connection, std::string& reply);

    LiveStream& live_;
    FaultTable& faults_;
    std::string name_;
    TcpServer tcp_;
};

}  // namespace solvikar
