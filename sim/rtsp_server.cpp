/*
 * Serves a small RTSP dialogue for the live stream over a TcpServer that calls Serve for each
 * accepted connection. Serve feeds the bytes it reads to an HttpRequestParser in RTSP mode, passes
 * each complete request to Answer and sends the reply, so requests are answered in arrival order.
 * Answer first lets the FaultTable apply RTSP faults for the path. It then handles OPTIONS,
 * DESCRIBE, SETUP, PLAY, TEARDOWN and the parameter methods, keeping the connection's single
 * session id in Connection and leaving stream state to LiveStream. When the connection ends, a
 * session it still holds is ended in LiveStream.
 */
#include "sim/rtsp_server.h"

#include <sys/socket.h>

#include <charconv>
#include <mutex>
#include <random>

#include "platform/log.h"

namespace solvikar {

namespace {

// Lets transport keywords match in any letter case.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Loops because send may take only part of the text; MSG_NOSIGNAL turns a closed peer into an
// error instead of SIGPIPE.
bool SendText(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// "client_port=1504-1505" out of a Transport header; 0 when absent.
uint16_t ClientPort(const std::string& transport) {
    // from_chars stops at the first non-digit, so "client_port=1504-1505" yields 1504 and the
    // second port is never read; refusing 65535 keeps port + 1 within 16 bits.
    size_t at = transport.find("client_port=");
    if (at == std::string::npos) return 0;
    const char* first = transport.data() + at + 12;
    unsigned port = 0;
    auto [ptr, ec] = std::from_chars(first, transport.data() + transport.size(), port);
    return ec == std::errc() && port > 0 && port < 65535 ? static_cast<uint16_t>(port) : 0;
}

// The generator and mutex are static and shared by every connection, and each id is eight decimal
// digits from 10000000 to 99999999.
std::string NewSessionId() {
    static std::mutex mutex;
    static std::mt19937 random(std::random_device{}());
    std::lock_guard lock(mutex);
    return std::to_string(std::uniform_int_distribution<uint32_t>(10000000, 99999999)(random));
}

}  // namespace

RtspServer::RtspServer(LiveStream& live, FaultTable& faults, std::string name)
    : live_(live), faults_(faults), name_(std::move(name)),
      tcp_([this](int fd, const std::string& peer) { Serve(fd, peer); },
           TcpServerOptions{16, name_ + " rtsp", "RTSP/1.0 503 Service Unavailable\r\n\r\n"}) {}

// Stops the TCP server before members go, since its handler calls Serve on this object.
RtspServer::~RtspServer() { Stop(); }

bool RtspServer::Start(const std::string& address, uint16_t port) { return tcp_.Start(address, port); }

void RtspServer::Stop() { tcp_.Stop(); }

std::string RtspServer::PlayReply(const std::string& cseq, const std::string& session, const std::string& rtpInfo,
                                  bool offset71) {
    std::string reply = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
    const std::string range = "Range: npt=0.000-\r\n";
    const std::string sessionName = "Session: ";
    // The offset layout is used only when the status and CSeq lines leave room for "Session: "
    // plus at least 11 filler bytes before kPlaySessionOffset; otherwise the plain Range layout is
    // sent.
    if (offset71 && reply.size() + sessionName.size() + 11 <= kPlaySessionOffset) {
        // Filler headers so that the identifier starts exactly at the offset.
        size_t need = kPlaySessionOffset - sessionName.size() - reply.size();
        // Range (19 bytes) is kept only if at least 11 bytes remain after it for the Server line.
        if (need >= range.size() + 11) {
            reply += range;
            need -= range.size();
        }
        std::string server = "camsim";
        // "Server: " and CR LF take 10 bytes, so a need - 10 byte value makes the line exactly
        // need bytes; e.g. need 20 gives "Server: camsim----" plus CR LF, and a smaller need cuts
        // "camsim" short.
        server.resize(need - 10, '-');  // "Server: " + value + CR LF
        reply += "Server: " + server + "\r\n";
    } else {
        reply += range;
    }
    reply += sessionName + session + "\r\n";
    if (!rtpInfo.empty()) reply += "RTP-Info: " + rtpInfo + "\r\n";
    return reply + "\r\n";
}

void RtspServer::Serve(int fd, const std::string& peer) {
    HttpParserLimits limits;
    limits.maxHeaderBytes = 8 * 1024;
    limits.maxBodyBytes = 64 * 1024;
    limits.rtsp = true;
    HttpRequestParser parser(limits);
    Connection connection{peer, {}};
    char buffer[4096];
    bool open = true;
    while (open && !tcp_.Stopping()) {
        // A playing client may say nothing for as long as it watches.
        int ready = tcp_.WaitReadable(fd, 1000);
        // A negative result ends the connection; zero means the wait ran out, and the loop
        // rechecks Stopping.
        if (ready < 0) break;
        if (ready == 0) continue;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        HttpRequestParser::State state = parser.Feed(buffer, static_cast<size_t>(n));
        while (state == HttpRequestParser::State::kComplete) {
            HttpRequest request = parser.TakeRequest();
            std::string reply;
            Outcome outcome = Answer(request, connection, reply);
            log("%s rtsp: %s %s %s -> %s", name_.c_str(), peer.c_str(), request.method.c_str(), request.target.c_str(),
                outcome == Outcome::kSilence ? "(silence)"
                : outcome == Outcome::kClose ? "(closed)"
                                             : reply.substr(9, reply.find('\r') - 9).c_str());
            if (outcome == Outcome::kSilence) {
                // A silenced request gets no reply, and the connection then ends.
                tcp_.Drain(fd);
                open = false;
                break;
            }
            if (outcome == Outcome::kClose || !SendText(fd, reply)) {
                open = false;
                break;
            }
            // Feeding no bytes asks the parser for another request already buffered, so several
            // requests that arrive in one read are each answered.
            state = parser.Feed("", 0);
        }
        // Malformed input gets one 400, and the connection ends; when open is already false, the
        // connection has already ended.
        if (open && state == HttpRequestParser::State::kError) {
            log("%s rtsp: bad request from %s: %s", name_.c_str(), peer.c_str(), parser.ErrorStatus().c_str());
            SendText(fd, "RTSP/1.0 400 Bad Request\r\n\r\n");
            break;
        }
    }
    // A session that was not torn down is ended however the loop stopped.
    if (!connection.session.empty()) live_.End(connection.session);
}

RtspServer::Outcome RtspServer::Answer(const HttpRequest& request, Connection& connection, std::string& reply) {
    const std::string* cseqHeader = request.Header("CSeq");
    // Without CSeq there is nothing to echo, so a bare 400 goes out and the connection stays open.
    if (cseqHeader == nullptr) {
        reply = "RTSP/1.0 400 Bad Request\r\n\r\n";
        return Outcome::kAnswer;
    }
    const std::string& cseq = *cseqHeader;
    const std::string& method = request.method;
    std::string path = request.path;
    while (path.size() > 1 && path.back() == '/') path.pop_back();

    Outcome outcome = Outcome::kAnswer;
    std::string forcedSession;
    bool playLayout = true;
    // An empty fault value matches any method. Only the first silence or close fault is taken,
    // since outcome must still be kAnswer. A forced session applies only to a SETUP that starts a
    // session, and the layout fault turns off the offset layout for PLAY.
    faults_.Offer(path, "", FaultScope::kRtsp, [&](const FaultSpec& f) {
        bool methodMatches = f.value.empty() || f.value == method;
        switch (f.kind) {
            case FaultKind::kRtspSilence:
                if (!methodMatches || outcome != Outcome::kAnswer) return false;
                outcome = Outcome::kSilence;
                return true;
            case FaultKind::kRtspClose:
                if (!methodMatches || outcome != Outcome::kAnswer) return false;
                outcome = Outcome::kClose;
                return true;
            case FaultKind::kRtspSession:
                if (method != "SETUP" || !connection.session.empty()) return false;
                forcedSession = f.value.empty() ? "123456789012" : f.value;
                return true;
            case FaultKind::kRtspPlayLayout:
                if (method != "PLAY") return false;
                playLayout = false;
                return true;
            default:
                return false;
        }
    });
    // Silence and close skip all method handling and leave the reply empty.
    if (outcome != Outcome::kAnswer) return outcome;

    const std::string ok = "RTSP/1.0 200 OK\r\nCSeq: " + cseq + "\r\n";
    auto status = [&](const char* line) { return std::string("RTSP/1.0 ") + line + "\r\nCSeq: " + cseq + "\r\n\r\n"; };
    // Our session, whatever the request's Session header says: a client that patches a
    // fixed-length field may send it garbled; that is noted, not refused.
    auto checkSession = [&] {
        const std::string* given = request.Header("Session");
        if (given == nullptr || connection.session.empty()) return;
        // Parameters after ';' are ignored, e.g. "12345678;timeout=60" compares as "12345678"; a
        // missing header or an absent session is not checked.
        std::string id = given->substr(0, given->find(';'));
        if (id != connection.session) {
            log("%s rtsp: %s named session \"%s\", its session is %s", name_.c_str(), method.c_str(), id.c_str(),
                connection.session.c_str());
            live_.NoteSessionMismatch();
        }
    };

    if (method == "OPTIONS") {
        reply = ok + "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n\r\n";
    } else if (method == "DESCRIBE") {
        if (path != "/live") {
            reply = status("404 Not Found");
            return Outcome::kAnswer;
        }
        // An empty SDP from LiveStream is answered with 500.
        std::string sdp = live_.Sdp(tcp_.Address(), tcp_.Port());
        if (sdp.empty()) {
            reply = status("500 Internal Server Error");
            return Outcome::kAnswer;
        }
        reply = ok + "Content-Base: rtsp://" + tcp_.Address() + ":" + std::to_string(tcp_.Port()) +
                "/live/\r\nContent-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" +
                sdp;
    } else if (method == "SETUP") {
        // track1 is video and track2 audio; other paths get 404.
        bool audio = path == "/live/track2";
        if (!audio && path != "/live/track1") {
            reply = status("404 Not Found");
            return Outcome::kAnswer;
        }
        const std::string* transportHeader = request.Header("Transport");
        std::string transport = transportHeader != nullptr ? *transportHeader : std::string();
        uint16_t port = ClientPort(transport);
        std::string lower = Lower(transport);
        // Only UDP unicast with a client port is served; TCP and multicast requests get 461.
        if (port == 0 || lower.find("/tcp") != std::string::npos || lower.find("multicast") != std::string::npos) {
            reply = status("461 Unsupported Transport");
            return Outcome::kAnswer;
        }
        checkSession();
        // A second SETUP on the same connection reuses its session, so a forced id only takes
        // effect on the first.
        if (connection.session.empty()) connection.session = forcedSession.empty() ? NewSessionId() : forcedSession;
        LiveStream::SetupAnswer a = live_.Setup(connection.session, audio, connection.peer, port);
        char ssrc[16];
        // The SSRC is written as eight upper-case hex digits, and the buffer holds them plus the
        // NUL.
        snprintf(ssrc, sizeof ssrc, "%08X", a.ssrc);
        // port + 1 is computed in int, so 65534 gives 65535.
        reply = ok + "Transport: RTP/AVP;unicast;client_port=" + std::to_string(port) + "-" + std::to_string(port + 1) +
                ";server_port=" + std::to_string(a.serverPort) + "-" + std::to_string(a.serverPort + 1) + ";ssrc=" +
                ssrc + "\r\nSession: " + a.id + "\r\n\r\n";
    } else if (method == "PLAY") {
        LiveStream::PlayAnswer a;
        // PLAY needs a session made by SETUP on this connection, and LiveStream may still refuse
        // it.
        if (connection.session.empty() || !live_.Play(connection.session, a)) {
            reply = status("454 Session Not Found");
            return Outcome::kAnswer;
        }
        checkSession();
        std::string base = "rtsp://" + tcp_.Address() + ":" + std::to_string(tcp_.Port()) + "/live/";
        std::string info = "url=" + base + "track1;seq=" + std::to_string(a.videoSequence) +
                           ";rtptime=" + std::to_string(a.videoTimestamp) + ",url=" + base +
                           "track2;seq=" + std::to_string(a.audioSequence) + ";rtptime=" + std::to_string(a.audioTimestamp);
        reply = PlayReply(cseq, connection.session, info, playLayout);
    } else if (method == "TEARDOWN") {
        if (connection.session.empty()) {
            reply = status("454 Session Not Found");
            return Outcome::kAnswer;
        }
        checkSession();
        live_.Teardown(connection.session);
        reply = ok + "Session: " + connection.session + "\r\n\r\n";
        // Cleared so that the end of Serve does not end the session a second time.
        connection.session.clear();
    } else if (method == "GET_PARAMETER" || method == "SET_PARAMETER") {
        // Keep-alive methods only echo the session when there is one.
        reply = connection.session.empty() ? ok + "\r\n" : ok + "Session: " + connection.session + "\r\n\r\n";
    } else {
        reply = status("501 Not Implemented");
    }
    return Outcome::kAnswer;
}

}  // namespace solvikar
