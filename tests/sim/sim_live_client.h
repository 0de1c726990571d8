#pragma once
// Test peers of a camera's live stream: the PC client's fixed RTSP texts sent byte for byte
// over a raw connection, UDP sinks on the client ports, and FFmpeg decoding of what came.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/frame_code.h"
#include "tests/sim/sim_raw_http.h"

namespace solvikar::simtest {

// The client's six requests, as it sends them (TEARDOWN with its terminating zero byte).
extern const char* const kClientOptions;
extern const char* const kClientDescribe;
extern const char* const kClientSetupVideo;
extern const char* const kClientSetupAudio;
extern const char* const kClientPlay;
extern const char* const kClientTeardown;  // 108 characters; 109 bytes are sent

// Reads one RTSP reply: the head up to its blank line and Content-Length bytes after it.
std::string ReadRtspReply(RawConnection& connection, int timeoutMs = 3000);

// The client's session handling: the identifier from the end of the SETUP reply (space
// included), patched over " 40917263" of a request text; the 10 bytes at offset 71 of the
// PLAY reply patched over the TEARDOWN text's identifier and line end.
std::string PatchFromSetup(std::string request, const std::string& setupReply);
std::string PatchFromPlay(std::string request, const std::string& playReply);

// A UDP socket on 0.0.0.0:port.
class UdpSink {
public:
    explicit UdpSink(uint16_t port);
    ~UdpSink();
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;
    bool Bound() const { return fd_ >= 0; }
    // Datagrams until `done` says enough (given all so far) or timeoutMs passes.
    std::vector<std::string> Collect(int timeoutMs,
                                     const std::function<bool(const std::vector<std::string>&)>& done = {});
    void Flush();

private:
    int fd_ = -1;
};

// The client's whole set-up on one connection, with sinks on 1504 and 1506.
class ClientSession {
public:
    ClientSession(const std::string& host, uint16_t rtspPort);
    // OPTIONS to PLAY; the replies in order.
    std::vector<std::string> Start();
    std::string Teardown();
    UdpSink& Video() { return video_; }
    UdpSink& Audio() { return audio_; }
    RawConnection& Connection() { return connection_; }

private:
    RawConnection connection_;
    UdpSink video_;
    UdpSink audio_;
    std::string setup_;
    std::string play_;
};

uint16_t Sequence(const std::string& datagram);
uint32_t Timestamp(const std::string& datagram);
bool Marker(const std::string& datagram);

struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::optional<FrameCode::Reading> code;
};

// Rebuilds access units from video datagrams (in order, whole frames only) and decodes them.
std::vector<DecodedPicture> DecodeVideo(const std::vector<std::string>& datagrams);
// Decodes AAC frames from audio datagrams; the tone's frequency in Hz (0 when none).
double ToneOf(const std::vector<std::string>& datagrams);

}  // namespace solvikar::simtest
