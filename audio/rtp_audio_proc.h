#pragma once
// RtpAudioProc: the sound's player worker. It takes AAC frames from the mailbox, decodes
// each into 16-bit stereo PCM at 48 kHz and plays it through the playback device from a
// ring of six 4096-byte packets.
//
// Priming: the first six decoded frames fill the ring, then the whole ring is queued.
// Playing: each frame refills the packet after the last one written and, once the device
// has played a packet, that packet is queued again. A gap in the sequence numbers, a
// frame that does not decode, or a device that ran dry (fewer than five packets queued)
// starts priming again. A frame that does not decode is dropped; the sound goes on.

#include <cstdint>
#include <functional>
#include <mutex>

#include "audio/aac_decoder.h"
#include "audio/wave_device.h"
#include "live/frame_mailbox.h"
#include "platform/event.h"
#include "platform/worker.h"

namespace solvikar {

inline constexpr uint32_t kRtpAudioStopTimeoutMs = 2000;
// A joined frame must fit this buffer.
inline constexpr size_t kAudioInputBufferBytes = 1000000;
// What one decode may produce.
inline constexpr size_t kAudioDecodeOutputBytes = 192000;
// One frame's PCM: 1024 stereo 16-bit samples.
inline constexpr int kAudioFramePcmBytes = 4096;

struct RtpAudioProcOptions {
    AacDecoderFactory decoder;  // empty: the process's default
    WaveOutFactory device;      // empty: the process's default
    bool mute = false;          // decode, but open no device
    LineSink lines;
};

class RtpAudioProc {
public:
    struct Stats {
        uint64_t frames = 0;          // taken from the mailbox
        uint64_t incomplete = 0;      // failed the consistency check
        uint64_t oversize = 0;        // larger than the input buffer
        uint64_t decoded = 0;
        uint64_t decodeErrors = 0;
        uint64_t oddSizes = 0;        // decoded to another size than 4096 bytes
        uint64_t gaps = 0;            // priming again after a sequence gap
        uint64_t ranDry = 0;          // priming again: fewer than five packets were queued
        uint64_t plays = 0;           // the whole ring queued
        uint64_t packetsQueued = 0;   // single packets queued
        uint64_t playFailures = 0;
        bool decoderOpen = false;
        bool deviceOpen = false;
        bool deviceLost = false;
    };
    // One ring packet going to the device: when its frame's last datagram arrived, when it
    // was decoded, when it was queued (steady-clock microseconds). `priming`: queued with
    // the whole ring.
    struct QueueSample {
        uint64_t receivedUs = 0;
        uint64_t decodedUs = 0;
        uint64_t queuedUs = 0;
        bool priming = false;
    };
    using QueueTap = std::function<void(const QueueSample&)>;

    RtpAudioProc(FrameMailbox& mailbox, RtpAudioProcOptions options = {});
    ~RtpAudioProc();
    RtpAudioProc(const RtpAudioProc&) = delete;
    RtpAudioProc& operator=(const RtpAudioProc&) = delete;

    // StartRtpAudioProc: starts the worker, then tells the receiver the first frame can come.
    bool Start();
    // StopRtpAudioProc: stops and joins (2000 ms deadline for its log line).
    bool Stop();
    void RequestStop();
    bool Running() const { return worker_.Running(); }
    Stats GetStats() const;
    // Called on the player's thread for every packet queued; set before Start.
    void SetQueueTap(QueueTap tap) { tap_ = std::move(tap); }

private:
    void Run(WorkerContext& ctx);
    template <typename F>
    void Update(F&& f) {
        std::lock_guard<std::mutex> lock(statsMutex_);
        f(stats_);
    }

    FrameMailbox& mailbox_;
    RtpAudioProcOptions options_;
    QueueTap tap_;
    ManualResetEvent feed_{"m_FeedAudioPacketEvent"};
    mutable std::mutex statsMutex_;
    Stats stats_;
    Worker worker_;
};

}  // namespace solvikar
