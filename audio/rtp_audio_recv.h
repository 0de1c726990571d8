#pragma once
// RtpAudioRecv: the sound's receiving worker. It takes the camera's RTP audio datagrams on
// port 1506, rebuilds the AAC frames (audio/rtp_audio_assembler.h) and hands each one to
// the player through the one-slot mailbox, waiting at most 100 ms for the player to take
// it; a frame the player does not take in time is dropped.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "audio/rtp_audio_assembler.h"
#include "live/frame_mailbox.h"
#include "live/rtp_udp_receiver.h"
#include "platform/worker.h"

namespace solvikar {

inline constexpr uint32_t kRtpAudioRecvStopTimeoutMs = 2000;
inline constexpr uint32_t kRtpAudioReceiveTimeoutMs = 5000;
inline constexpr uint32_t kAudioHandOverWaitMs = 100;

class RtpAudioRecv {
public:
    struct Figures {
        RtpAudioCounters assembler;
        RtpUdpReceiver::Counters udp;
        bool bound = false;  // the port was opened
        int bindError = 0;   // errno of a failed socket or bind
    };

    // `playerRunning` says whether a player takes frames at all (none: nothing is offered).
    RtpAudioRecv(FrameMailbox& mailbox, std::function<bool()> playerRunning, LineSink lines = {});
    ~RtpAudioRecv();
    RtpAudioRecv(const RtpAudioRecv&) = delete;
    RtpAudioRecv& operator=(const RtpAudioRecv&) = delete;

    // StartRtpAudioRecv: datagrams from `cameraIp` only.
    bool Start(const std::string& cameraIp, uint16_t port = kRtpAudioPort);
    // StopRtpAudioRecv: stops and joins (2000 ms deadline for its log line).
    bool Stop();
    void RequestStop();
    bool Running() const { return worker_.Running(); }
    Figures GetFigures() const;

private:
    class Sink;
    void Run(WorkerContext& ctx, const std::string& cameraIp, uint16_t port);

    FrameMailbox& mailbox_;
    std::function<bool()> playerRunning_;
    LineSink lines_;
    mutable std::mutex figuresMutex_;
    Figures figures_;
    Worker worker_;
};

}  // namespace solvikar
