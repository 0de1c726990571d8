#pragma once
// PcAudioUplink: the PC's microphone sent to the camera ("TcpPCMPost"). It records mono
// 16-bit PCM at 12 kHz in 3-second buffers and posts each one as a RIFF/WAVE document to
// the camera's PC-audio endpoint with the session's cookie.
//
// For the View page: Start(session) on the AUDIO_ON result, RequestStop() on AUDIO_OFF,
// when the page is hidden and when the quad view opens (it never waits), Stop() where
// waiting is fine (the page's destruction). One capture device serves every run: a new
// run waits until the previous one has let go of it.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/wave_in.h"
#include "camera/camera_endpoints.h"
#include "platform/event.h"
#include "platform/worker.h"

namespace solvikar {

inline constexpr uint32_t kPcmSampleRate = 12000;
inline constexpr uint32_t kPcmIntervalMs = 3000;
inline constexpr uint32_t kPcmBufferBytes = 72000;  // 3000 ms of the format above
inline constexpr uint32_t kPcmCaptureWaitMs = 5000;

// The capture format: PCM, mono, 12000 samples a second, 16 bits.
WaveFormat PcmUplinkFormat();

class PcAudioUplink {
public:
    // Sends one document; returns the result code (1: done).
    using Poster = std::function<int(const CameraSession& session, const uint8_t* data, uint32_t length)>;
    struct Post {
        uint32_t bytes = 0;   // the document's size
        uint32_t samples = 0;
        int result = 0;
        uint32_t ms = 0;
    };
    // Each post as it ends (the worker's thread).
    using PostObserver = std::function<void(const Post&)>;
    enum class End { kNotRun, kRunning, kFormat, kOpen, kRecord, kStopped };

    // `device` empty: the process's default capture device. `poster` empty: the camera's
    // PC-audio endpoint (CameraService::postPcAudio).
    explicit PcAudioUplink(WaveInFactory device = {}, Poster poster = {}, LineSink lines = {});
    ~PcAudioUplink();
    PcAudioUplink(const PcAudioUplink&) = delete;
    PcAudioUplink& operator=(const PcAudioUplink&) = delete;

    // StartTcpPCMPost. False while a run is still going. With `maxPosts` the run ends by
    // itself after that many posts (the companion's `mic`).
    bool Start(const CameraSession& session, uint32_t maxPosts = 0);
    // StopTcpPCMPost: stops and joins (2000 ms deadline for its log line).
    bool Stop();
    // For the user-interface thread: asks the run to stop without waiting.
    void RequestStop();
    bool Running() const { return worker_.Running(); }
    // Set before Start.
    void SetPostObserver(PostObserver observer) { observer_ = std::move(observer); }
    // How the last run ended, and the device's words when it failed.
    End LastEnd() const;
    std::string LastError() const;

private:
    void Run(WorkerContext& ctx, const CameraSession& session, uint32_t maxPosts);
    void SetEnd(End end, const std::string& error = {});

    Poster poster_;
    LineSink lines_;
    PostObserver observer_;
    ManualResetEvent capture_{"m_CaptureAudioEvent"};
    std::mutex deviceMutex_;  // held by the run that uses the device
    CWaveIn waveIn_;
    mutable std::mutex endMutex_;
    End end_ = End::kNotRun;
    std::string error_;
    Worker worker_;
};

}  // namespace solvikar
