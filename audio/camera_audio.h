#pragma once
// CameraAudio: the camera's sound during a live view. It is the RtpAudioControl the live
// view's receiver (RtspRecv) starts after PLAY and stops before TEARDOWN: the receiver on
// port 1506 and the player, joined by a one-slot mailbox.
//
//   CameraAudio audio;                 // the View page owns one, beside its RtspRecv
//   recv.SetAudioControl(&audio);      // before StartRtspRecv
//
// The start and stop calls come from RtspRecv's worker, never from the user-interface
// thread. The camera's address is the one given in the options, or else the current
// camera's when the receiver starts.

#include <cstdint>
#include <string>

#include "audio/rtp_audio_proc.h"
#include "audio/rtp_audio_recv.h"
#include "live/rtsp_recv.h"

namespace solvikar {

struct CameraAudioOptions {
    std::string cameraIp;  // empty: the current camera's address at each start
    uint16_t port = kRtpAudioPort;
    bool mute = false;     // decode, but open no playback device
    AacDecoderFactory decoder;
    WaveOutFactory device;
    LineSink lines;
};

class CameraAudio final : public RtpAudioControl {
public:
    struct Figures {
        RtpAudioRecv::Figures recv;
        RtpAudioProc::Stats player;
    };

    explicit CameraAudio(CameraAudioOptions options = {});
    ~CameraAudio() override;
    CameraAudio(const CameraAudio&) = delete;
    CameraAudio& operator=(const CameraAudio&) = delete;

    void StartRtpAudioRecv() override;
    void StartRtpAudioProc() override;
    void StopRtpAudioRecv() override;
    void StopRtpAudioProc() override;

    Figures GetFigures() const;
    // Every packet queued to the device (the player's thread); set before the live view.
    void SetQueueTap(RtpAudioProc::QueueTap tap) { proc_.SetQueueTap(std::move(tap)); }

private:
    CameraAudioOptions options_;
    FrameMailbox mailbox_;
    RtpAudioProc proc_;
    RtpAudioRecv recv_;
};

// The figures as "name=value" lines (audio_frames=..., audio_decoded=...).
std::string FormatAudioStats(const CameraAudio::Figures& figures);

}  // namespace solvikar
