/*
 * Stands in for a camera on loopback. The constructor listens on a TCP port the kernel picks and
 * starts Serve, which takes one connection, records each request under mutex_ and sends a canned
 * RTSP reply. The first PLAY reply starts Play on a second thread, which sends the configured RTP
 * datagrams by UDP. Tests read the record through Requests(), Events() and WaitForRequests(). The
 * destructor sets stop_ and joins both threads, whose 20 ms polls notice it.
 */
#include "tests/live/rtsp_camera_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace solvikar::test {

namespace {

std::string Method(const std::string& request) {
    const size_t space = request.find(' ');
    return request.substr(0, space == std::string::npos ? request.size() : space);
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a write to a peer that
// has gone into an error instead of SIGPIPE, and on any error the rest is dropped without a
// report.
void SendAll(int fd, const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

}  // namespace

RtspCameraFixture::RtspCameraFixture(Options options) : options_(std::move(options)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The address is zeroed, so its port is 0 and bind lets the kernel choose one; getsockname
    // reads the choice back for Port().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listenFd_, 4);
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    server_ = std::thread([this] { Serve(); });
}

RtspCameraFixture::~RtspCameraFixture() {
    // server_ is joined before sender_ because Serve is the thread that may still start sender_.
    // listenFd_ is closed only after Serve has stopped polling it.
    stop_ = true;
    if (server_.joinable()) server_.join();
    if (sender_.joinable()) sender_.join();
    ::close(listenFd_);
}

std::vector<std::string> RtspCameraFixture::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Returns at once if n requests are already in, rides out spurious wake-ups, and gives false if
// fewer than n have arrived when the time runs out.
bool RtspCameraFixture::WaitForRequests(size_t n, uint32_t timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

void RtspCameraFixture::Note(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
}

std::vector<std::string> RtspCameraFixture::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

// Serves a single connection: once that client is done or stop_ is set, Serve returns without
// accepting another.
void RtspCameraFixture::Serve() {
    int fd = -1;
    while (!stop_ && fd < 0) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (fd < 0) return;
    sockaddr_in peer{};
    socklen_t peerLen = sizeof peer;
    ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen);
    clientPort_ = ntohs(peer.sin_port);
    std::string buffer;
    int index = 0;
    const std::string& id = options_.sessionId;
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<size_t>(n));
        // Splits at each blank line, so several requests in one recv are all answered and a
        // request split across recvs waits in buffer. Request bodies are never read.
        for (;;) {
            size_t end = buffer.find("\r\n\r\n");
            if (end == std::string::npos) break;
            end += 4;
            // A NUL right after the blank line belongs to that request, as TEARDOWN ends with one;
            // left in the buffer, it would open the next request.
            if (end < buffer.size() && buffer[end] == '\0') ++end;
            const std::string request = buffer.substr(0, end);
            buffer.erase(0, end);
            {
                // Recorded before the closeAt and silentAt checks, so a request answered by
                // closing or by silence still appears in Requests() and Events().
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                events_.push_back(Method(request));
            }
            cv_.notify_all();
            // Counts from 0. In the usual order 0 is OPTIONS, 1 DESCRIBE, 2 and 3 the two SETUPs,
            // 4 PLAY and 5 TEARDOWN; closeAt and silentAt use this numbering.
            const int at = index++;
            if (at == options_.closeAt) {
                ::close(fd);
                return;
            }
            if (at == options_.silentAt) continue;
            const std::string method = Method(request);
            const std::string cseq = "CSeq: " + std::to_string(at < 6 ? at + 1 : at) + "\r\n";
            if (method == "OPTIONS") {
                const std::string padding =
                    options_.optionsPadding > 0 ? "X-Padding: " + std::string(options_.optionsPadding, 'p') + "\r\n" : "";
                SendAll(fd, "RTSP/1.0 200 OK\r\n" + cseq + "Public: OPTIONS, DESCRIBE, SETUP, TEARDOWN, PLAY\r\n" +
                                padding + "\r\n");
            } else if (method == "DESCRIBE") {
                const std::string sdp =
                    "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=live\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                    "a=control:track1\r\nm=audio 0 RTP/AVP 97\r\na=control:track2\r\n";
                const std::string head = "RTSP/1.0 200 OK\r\n" + cseq +
                                         "Content-Type: application/sdp\r\nContent-Length: " +
                                         std::to_string(sdp.size()) + "\r\n\r\n";
                // The body comes in two pieces, as from a camera that writes as it goes.
                SendAll(fd, head + sdp.substr(0, 10));
                // The pause lets the client receive the first piece alone, so it must see that the
                // body is short and read on.
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                SendAll(fd, sdp.substr(10));
            } else if (method == "SETUP") {
                std::string reply = "RTSP/1.0 200 OK\r\n" + cseq;
                // With sessionHeader off, only the reply to request 2, the first SETUP, drops
                // Session; any other SETUP reply keeps it.
                if (options_.sessionHeader || at != 2) reply += "Session: " + id + ";timeout=60\r\n";
                reply += "Transport: RTP/AVP;unicast;client_port=1504-1505;server_port=50000-50001\r\n\r\n";
                SendAll(fd, reply);
            } else if (method == "PLAY") {
                SendAll(fd, "RTSP/1.0 200 OK\r\n" + cseq + "Session: " + id + "\r\nRange: npt=0.000-\r\n\r\n");
                // Started on the first PLAY only, and never when there are no packets.
                if (!options_.packets.empty() && !sender_.joinable()) sender_ = std::thread([this] { Play(); });
            } else {
                SendAll(fd, "RTSP/1.0 200 OK\r\n" + cseq + "\r\n");
            }
        }
    }
    ::close(fd);
}

// Each packet needs at least 8 bytes, because bytes 2 to 7 are read as the RTP sequence number and
// timestamp. Binding to rtpSource sets the source address the receiver sees.
void RtspCameraFixture::Play() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, options_.rtpSource.c_str(), &from.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(options_.rtpPort);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    uint32_t snOffset = 0;
    uint32_t tsOffset = 0;
    const auto& packets = options_.packets;
    for (int played = 0; !stop_ && (options_.plays == 0 || played < options_.plays); ++played) {
        uint32_t lastTs = 0;
        for (size_t i = 0; i < packets.size() && !stop_; ++i) {
            std::vector<uint8_t> d = packets[i];
            // Sequence numbers run on across passes and wrap at 16 bits: with 100 packets, number
            // 99 goes out as 199 in the second pass.
            const uint32_t sn = ((static_cast<uint32_t>(d[2]) << 8 | d[3]) + snOffset) & 0xFFFF;
            const uint32_t ts = (static_cast<uint32_t>(d[4]) << 24 | static_cast<uint32_t>(d[5]) << 16 |
                                 static_cast<uint32_t>(d[6]) << 8 | d[7]) + tsOffset;
            lastTs = ts - tsOffset;
            d[2] = static_cast<uint8_t>(sn >> 8);
            d[3] = static_cast<uint8_t>(sn);
            for (int k = 0; k < 4; ++k) d[4 + k] = static_cast<uint8_t>(ts >> (24 - 8 * k));
            ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            ++sent_;
            // A set marker bit ends a frame, so frames leave about 2 ms apart.
            if (d[1] & 0x80) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        snOffset += static_cast<uint32_t>(packets.size());
        // The next pass starts 3600 ticks after this pass's last timestamp. On the 90000 Hz clock
        // the SDP names, that is one frame at 25 per second.
        tsOffset += lastTs + 3600;
    }
    ::close(fd);
}

}  // namespace solvikar::test
