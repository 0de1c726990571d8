#pragma once
// One camera's live stream: the RTSP sessions' RTP destinations, and a streaming thread
// that, while at least one session is in PLAY and the camera streams H.264, renders the
// test pattern, encodes it (30 pictures a second) and the camera's tone (AAC), packetises
// both and sends them from the camera's address to every playing session. Faults of the
// camera's FaultTable act on the packets. Every picture sent is recorded (number, time of
// its last packet) in a bounded ring, so latency can be measured against any client.
//
// Pacing uses the steady clock (the stream is real time); waits the camera counts in
// seconds (rtpsilence) read the process clock, so tests move them with a FakeClock.

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sim/fault_table.h"
#include "sim/live_encoders.h"
#include "sim/rtp_packetizer.h"

namespace solvikar {

// What the camera shows, read once a picture.
struct LiveLook {
    std::string name;
    bool inverted = false;
    std::string stream;  // RTP_H264_WQVGA, RTP_H264_HD or HTTP_JPEG_WQVGA
};

struct LiveSessionState {
    std::string id;
    std::string client;  // the RTSP peer's address, where RTP goes
    uint16_t videoPort = 0;  // client_port of SETUP video (0: none)
    uint16_t audioPort = 0;
    bool playing = false;
};

struct LiveFrameRecord {
    uint32_t number = 0;        // the number drawn into the picture
    uint32_t rtpTimestamp = 0;
    uint16_t firstSequence = 0;
    uint16_t lastSequence = 0;
    uint32_t bytes = 0;         // NAL bytes of the picture
    uint32_t packets = 0;       // datagrams actually sent (faults may drop some)
    bool idr = false;
    int width = 0;
    int height = 0;
    int64_t sentUs = 0;         // CLOCK_MONOTONIC microseconds after its last packet
};

struct LiveStreamState {
    std::string address;
    uint16_t videoServerPort = 0;
    uint16_t audioServerPort = 0;
    std::vector<LiveSessionState> sessions;
    bool teardownSeen = false;
    uint64_t teardowns = 0;
    uint64_t sessionMismatches = 0;  // requests whose Session header named another session
    bool encoding = false;
    int width = 0;
    int height = 0;
    uint64_t videoPackets = 0;
    uint64_t audioPackets = 0;
    uint64_t frames = 0;       // pictures sent
    uint64_t audioFrames = 0;  // AAC frames sent
    uint32_t nextFrameNumber = 0;
    uint16_t nextVideoSequence = 0;
    uint16_t nextAudioSequence = 0;
};

class LiveStream {
public:
    static constexpr int kFps = 30;
    static constexpr size_t kFrameRing = 1024;
    static constexpr const char* kVideoPath = "/live/track1";
    static constexpr const char* kAudioPath = "/live/track2";

    using Look = std::function<LiveLook()>;

    // `look` is called without any lock of the stream held.
    LiveStream(std::string name, Look look, FaultTable& faults, double toneHz);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // Sends from `address` from now on; every session ends (the camera moved).
    bool Bind(const std::string& address);
    void Stop();

    // The session description for DESCRIBE.
    std::string Sdp(const std::string& address, uint16_t rtspPort);
    struct SetupAnswer {
        std::string id;
        uint16_t serverPort = 0;
        uint32_t ssrc = 0;
    };
    // Adds a track's destination to session `id`, made when it does not exist yet.
    SetupAnswer Setup(const std::string& id, bool audio, const std::string& client, uint16_t clientPort);
    struct PlayAnswer {
        uint16_t videoSequence = 0;
        uint32_t videoTimestamp = 0;
        uint16_t audioSequence = 0;
        uint32_t audioTimestamp = 0;
    };
    // Starts sending to the session; false when there is no such session.
    bool Play(const std::string& id, PlayAnswer& answer);
    void Teardown(const std::string& id);
    // The session's connection closed.
    void End(const std::string& id);
    bool HasSession(const std::string& id);
    void NoteSessionMismatch();

    LiveStreamState State();
    // The last `count` pictures sent, oldest first.
    std::vector<LiveFrameRecord> Frames(size_t count);
    uint32_t CurrentFrame() const { return frameNumber_.load(); }

    // Sequence number of a restart at least 50 below `last` (0 when there is no room).
    static uint16_t RestartedSequence(uint16_t last, uint16_t by);

private:
    enum Track { kVideo = 0, kAudio = 1 };
    struct Events {
        std::optional<uint16_t> wrapWithin;
        std::optional<uint16_t> restartBy;
        std::optional<uint32_t> silenceSeconds;
        std::optional<size_t> shortBytes;
        std::optional<uint8_t> unknownNal;
        std::optional<size_t> bigSps;
        std::optional<size_t> bigFrame;
    };
    struct Late {
        int remaining = 0;
        std::string datagram;
    };

    void Run();
    void StartThread();
    void StopThread();
    bool AnyPlayingLocked() const;
    std::vector<sockaddr_in> DestinationsLocked(Track track) const;
    Events TakeEvents(Track track);
    void VideoFrame(const LiveLook& look, const std::vector<sockaddr_in>& to, bool forceIdr);
    void AudioFrame(const LiveLook& look, const std::vector<sockaddr_in>& to);
    // Sends with the packet faults; returns the datagrams sent.
    uint32_t Send(Track track, const std::vector<std::string>& datagrams, const std::vector<sockaddr_in>& to);
    void Emit(Track track, const std::string& datagram, const std::vector<sockaddr_in>& to, uint32_t& sent);
    bool Selected(const std::string& selector, uint16_t sequence);
    void CloseSocketsLocked();

    const std::string name_;
    const Look look_;
    FaultTable& faults_;
    const double toneHz_;

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
    std::string address_;
    int sockets_[2] = {-1, -1};
    uint16_t serverPorts_[2] = {0, 0};
    std::vector<LiveSessionState> sessions_;
    bool forceIdr_ = false;
    bool teardownSeen_ = false;
    uint64_t teardowns_ = 0;
    uint64_t mismatches_ = 0;
    uint64_t packets_[2] = {0, 0};
    uint64_t frames_[2] = {0, 0};
    std::deque<LiveFrameRecord> ring_;
    bool encoding_ = false;
    int width_ = 0;
    int height_ = 0;
    std::atomic<uint32_t> frameNumber_{0};
    std::atomic<uint16_t> nextSequence_[2] = {0, 0};
    std::atomic<uint32_t> nextTimestamp_[2] = {0, 0};

    // Streaming thread only.
    H264LiveEncoder video_;
    AacLiveEncoder audio_;
    RtpState rtp_[2];
    uint32_t timestamp_[2] = {0, 0};
    bool streamWasRtp_ = true;
    bool sentAny_ = false;
    uint64_t silentUntilMs_[2] = {0, 0};
    std::optional<std::string> held_[2];
    std::vector<Late> late_[2];
    std::mt19937 random_;
};

}  // namespace solvikar
