#pragma once
// RtspRecv: the live view's receiving worker. It opens the RTSP session with the camera,
// starts the decoder (and, through a hook, the audio workers), receives the video RTP
// packets on port 1504, assembles frames and hands them to the decoder. When told to stop,
// when the camera stays silent for four receive time-outs in a row, or when the set-up
// fails, it stops the other workers and tears the session down.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "live/frame_mailbox.h"
#include "live/video_decoder.h"
#include "live/picture_slot.h"
#include "live/rtp_udp_receiver.h"
#include "live/rtp_video_assembler.h"
#include "live/rtsp_proc.h"
#include "platform/worker.h"

namespace solvikar {

inline constexpr uint32_t kRtspRecvStopTimeoutMs = 5000;
inline constexpr uint32_t kRtspSocketTimeoutMs = 5000;
// Consecutive receive time-outs that end the stream.
inline constexpr int kRtpSilenceLimit = 4;

// The audio workers, started after PLAY and stopped before TEARDOWN (in this order).
class RtpAudioControl {
public:
    virtual ~RtpAudioControl() = default;
    virtual void StartRtpAudioRecv() = 0;
    virtual void StartRtpAudioProc() = 0;
    virtual void StopRtpAudioRecv() = 0;
    virtual void StopRtpAudioProc() = 0;
};

struct RtspRecvConfig {
    std::string ip;                      // the camera's IPv4 address
    uint16_t rtspPort = 554;             // CameraRtspPort() for the current camera
    uint16_t videoPort = kRtpVideoPort;
    uint32_t socketTimeoutMs = kRtspSocketTimeoutMs;
};

// The current camera's address and RTSP port from the address override (or the defaults).
RtspRecvConfig CurrentCameraRtspConfig();

class RtspRecv {
public:
    enum class End {
        kNotRun,
        kRunning,
        kSetupFailed,   // connect or an RTSP step failed
        kUdpFailed,     // the video port could not be opened
        kSilence,       // four receive time-outs in a row
        kStopped,       // told to stop
    };

    struct Figures {
        RtpVideoCounters assembler;
        RtpUdpReceiver::Counters udp;
        RtspProc::Stats decoder;
        std::string sessionId;
        End end = End::kNotRun;
        bool played = false;  // PLAY answered: the stream was asked for
        bool teardownSent = false;
    };

    // A complete frame as the camera sent it (receiver's thread), for recording.
    using FrameTap = std::function<void(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame)>;
    // An unclassifiable packet's text (receiver's thread); the receiver does not wait.
    using NoticeHandler = std::function<void(const std::string& text)>;

    explicit RtspRecv(PictureSlot& slot, LineSink lines = {});
    ~RtspRecv();
    RtspRecv(const RtspRecv&) = delete;
    RtspRecv& operator=(const RtspRecv&) = delete;

    // Set before starting.
    void SetAudioControl(RtpAudioControl* audio) { audio_ = audio; }
    void SetFrameTap(FrameTap tap) { tap_ = std::move(tap); }
    void SetNoticeHandler(NoticeHandler handler) { notice_ = std::move(handler); }
    void SetDecoderFactory(DecoderFactory factory) { factory_ = std::move(factory); }

    // StartRtspRecv. False while a run is still going.
    bool StartRtspRecv(const RtspRecvConfig& config);
    // StopRtspRecv: stops and joins (the 5000 ms deadline is for its log line). True when
    // the worker ended within it.
    bool StopRtspRecv();
    // The form for the user-interface thread: asks the worker to stop without waiting.
    void RequestStop();
    bool Running() const { return worker_.Running(); }
    Figures GetFigures() const;

private:
    class Sink;
    void Run(WorkerContext& ctx, RtspRecvConfig config);
    void SetEnd(End end);

    PictureSlot& slot_;
    LineSink lines_;
    RtpAudioControl* audio_ = nullptr;
    FrameTap tap_;
    NoticeHandler notice_;
    DecoderFactory factory_;  // empty: the default one
    FrameMailbox mailbox_;

    mutable std::mutex figuresMutex_;
    Figures figures_;
    std::unique_ptr<RtspProc> proc_;  // replaced only between runs, under figuresMutex_
    Worker worker_;
};

}  // namespace solvikar
