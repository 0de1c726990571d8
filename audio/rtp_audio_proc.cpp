/*
 * Runs the player worker. Start resets the mailbox and stats, starts Run on the worker thread and
 * only then marks the mailbox ready for the first frame. Run opens the playback device, unless
 * muted, and the AAC decoder. It then loops: take a frame, check it, join its datagrams into one
 * input buffer and release the mailbox. Next it decodes the frame and writes the PCM into a
 * six-packet ring that the device plays. feed_ is passed to CWaveOut; serviceOwed treats each time
 * it is set as room for one more refilled packet. GetStats copies the counters under statsMutex_,
 * because Run updates them from the worker thread.
 */
#include "audio/rtp_audio_proc.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "audio/wave_out.h"

namespace solvikar {

namespace {

// Longest single wait for a frame when no refilled packet is owed.
constexpr uint32_t kTakeWaitMs = 100;
constexpr uint32_t kFeedWaitMs = 100;
// While a refilled packet waits for the device, frames are looked for this often.
constexpr uint32_t kOwedSliceMs = 2;
// The decoder is opened at most ten times, 130 ms apart.
constexpr int kOpenAttempts = 10;
constexpr uint32_t kOpenRetryMs = 130;
// Fewer packets than this queued at the device: it ran dry.
constexpr int kDryBelow = 5;

// Timing of the frame held in one ring packet, for the queue tap.
struct Slot {
    uint64_t receivedUs = 0;
    uint64_t decodedUs = 0;
};

}  // namespace

RtpAudioProc::RtpAudioProc(FrameMailbox& mailbox, RtpAudioProcOptions options)
    : mailbox_(mailbox), options_(std::move(options)), worker_("RtpAudioProcThread", kRtpAudioStopTimeoutMs) {}

RtpAudioProc::~RtpAudioProc() { worker_.Stop(); }

// The mailbox is reset before the worker exists, and Ready is given only after the worker started.
// A failed start therefore never invites the receiver to offer.
bool RtpAudioProc::Start() {
    mailbox_.Reset();
    {
        std::lock_guard<std::mutex> lock(statsMutex_);
        stats_ = Stats{};
    }
    if (!worker_.Start([this](WorkerContext& ctx) { Run(ctx); })) return false;
    mailbox_.Ready();
    return true;
}

bool RtpAudioProc::Stop() { return worker_.Stop(); }

void RtpAudioProc::RequestStop() { worker_.RequestStop(); }

RtpAudioProc::Stats RtpAudioProc::GetStats() const {
    std::lock_guard<std::mutex> lock(statsMutex_);
    return stats_;
}

void RtpAudioProc::Run(WorkerContext& ctx) {
    const LineSink& lines = options_.lines;
    const auto finish = [&] {
        EmitLine(lines, "Audio get m_StopRtpAudioProcThread event and set m_WaitRtpAudioProcThread event.");
    };
    feed_.Reset();
    // kAacInputPadding extra bytes stay zero after each joined frame, so the decoder finds zeros
    // past the frame's end.
    std::vector<uint8_t> input(kAudioInputBufferBytes + kAacInputPadding, 0);
    std::vector<uint8_t> output(kAudioDecodeOutputBytes, 0);
    const WaveFormat format = PcmFormat(2, 48000, 16);
    CWave ring;
    ring.SetFormat(format);
    // Length in sample frames: six 4096-byte packets at 4 bytes a stereo 16-bit sample frame is
    // 24576 / 4 = 6144.
    ring.SetBuffer(nullptr, kWaveOutPackets * kWaveOutPacketBytes / format.blockAlign);
    Slot slots[kWaveOutPackets];

    CWaveOut waveOut(feed_, options_.device, lines);
    bool playing = false;  // a device is open
    if (!options_.mute) {
        waveOut.SetWaveFormat(format);
        const bool supported = waveOut.IsOutputFormatSupported(format);
        // A bad format and a failed open differ only in the log line. In both cases playing stays
        // false and frames are still decoded and counted.
        if (!supported && waveOut.GetLastResult() == kWaveBadFormat) {
            EmitLine(lines, "=============Audio waveOut format not supported! %s ===========", waveOut.GetError().c_str());
            waveOut.IsError();
        } else if (!supported || !waveOut.Open()) {
            EmitLine(lines, "=============Audio waveOut.Open() failed! %s ===========", waveOut.GetError().c_str());
            waveOut.IsError();
        } else {
            playing = true;
        }
    }
    Update([&](Stats& s) { s.deviceOpen = playing; });

    EmitLine(lines, "Audio decoding\n");
    const AacDecoderFactory factory = options_.decoder ? options_.decoder : DefaultAacDecoderFactory();
    std::unique_ptr<AacDecoder> decoder = factory ? factory(lines) : nullptr;
    bool open = false;
    bool found = decoder != nullptr;
    // A decoder that reports kNotFound ends the attempts at once. A true result from ctx.Sleep
    // also ends them early.
    for (int attempt = 0; found && attempt < kOpenAttempts && !open; ++attempt) {
        const AacDecoder::OpenResult r = decoder->Open();
        found = r != AacDecoder::OpenResult::kNotFound;
        open = r == AacDecoder::OpenResult::kOpen;
        if (found && !open) {
            EmitLine(lines, "could not open audio codec\n");
            if (ctx.Sleep(kOpenRetryMs)) break;
        }
    }
    if (!found) EmitLine(lines, "codec not found\n");
    // Without an open decoder the worker ends here and no frame is ever taken.
    if (!open) {
        finish();
        return;
    }
    Update([&](Stats& s) { s.decoderOpen = true; });

    // filled counts ring packets written since priming began, capped at six. writeIndex is the
    // slot written next, and so the oldest slot. lastSN is the last sequence number of the
    // previous frame.
    int filled = 0;
    int writeIndex = 0;
    uint32_t lastSN = 0;
    bool priming = false;
    bool firstStart = true;
    RtpUnit unit;

    // Refilled packets not yet queued: each goes to the device when it has played one.
    int owed = 0;
    uint64_t owedSinceUs = 0;
    const auto restart = [&] {
        priming = true;
        filled = 0;
        writeIndex = 0;
        owed = 0;
    };
    const auto tap = [&](int slot, bool whole, uint64_t now) {
        if (tap_) tap_(QueueSample{slots[slot].receivedUs, slots[slot].decodedUs, now, whole});
    };
    // The device went away: the live view goes on without sound.
    const auto checkLost = [&] {
        if (!waveOut.Lost()) return;
        EmitLine(lines, "Audio device lost: %s; no sound until the live view starts again", waveOut.GetError().c_str());
        waveOut.Close();
        playing = false;
        Update([&](Stats& s) {
            s.deviceLost = true;
            s.deviceOpen = false;
        });
    };

    // Queues the owed packets the device has room for.
    const auto serviceOwed = [&] {
        // Each time feed_ is set, one owed packet is queued. NextPacket is read before PlayPacket
        // so the tap reports the slot that was queued.
        while (owed > 0 && playing && feed_.IsSet()) {
            feed_.Reset();
            --owed;
            owedSinceUs = SteadyMicros();
            const int next = waveOut.NextPacket();
            if (waveOut.PlayPacket()) {
                Update([](Stats& s) { ++s.packetsQueued; });
                tap(next, false, SteadyMicros());
            } else {
                EmitLine(lines, "======Audio waveOut.PlayPacket() failed!=========");
                waveOut.IsError();
                Update([](Stats& s) { ++s.playFailures; });
                checkLost();
            }
        }
        // Owed packets that got no feed_ for over 100 ms lead to a check for a lost device. The
        // timestamp is reset so the check runs at most once every 100 ms.
        if (owed > 0 && playing && SteadyMicros() - owedSinceUs > kFeedWaitMs * 1000ull) {
            checkLost();
            owedSinceUs = SteadyMicros();
        }
    };

    uint32_t waitedMs = 0;
    while (!ctx.StopRequested()) {
        serviceOwed();
        // The next frame is taken while a refilled packet still waits for the device, so a
        // frame never waits behind the device's pace.
        const uint32_t wait = owed > 0 ? kOwedSliceMs : kTakeWaitMs;
        const FrameMailbox::TakeResult taken = mailbox_.Take(unit, wait, &ctx.StopEvent());
        if (taken == FrameMailbox::TakeResult::kStopped) break;
        if (taken == FrameMailbox::TakeResult::kTimedOut) {
            // Counting the waits keeps the timeout line at one per 100 ms, even when waiting in 2
            // ms slices: fifty timed-out slices print it once.
            waitedMs += wait;
            if (waitedMs >= kTakeWaitMs) {
                EmitLine(lines, "........... m_DoRtpAudioProcThread timeout");
                waitedMs = 0;
            }
            continue;
        }
        waitedMs = 0;
        if (taken == FrameMailbox::TakeResult::kEmpty || unit.empty()) {
            EmitLine(lines, "Audio in m_DoRtpAudioProcThread, ptrAudioProcFirstPacket is NULL!");
            unit.clear();
            // Ready after every frame, dropped or kept, lets the receiver offer the next one.
            mailbox_.Ready();
            continue;
        }
        Update([](Stats& s) { ++s.frames; });
        if (!CheckSNandTS(unit, lines)) {
            EmitLine(lines, "Audio Frame is NOT Complete!");
            Update([](Stats& s) { ++s.incomplete; });
            unit.clear();
            mailbox_.Ready();
            continue;
        }
        // Example: the previous frame ended at SN 41, so this frame must start at 42; anything
        // else restarts priming.
        if (unit.front().sn != lastSN + 1) {
            EmitLine(lines, "Audio preSN+1!=SN, nFilledAudioBuffer:%d, nThisBufferIdx:%d", filled, writeIndex);
            Update([](Stats& s) { ++s.gaps; });
            restart();
        }
        lastSN = unit.back().sn;

        size_t size = 0;
        for (const RtpPacketNode& n : unit) size += n.data.size();
        const uint64_t receivedUs = unit.back().receivedUs;
        if (size > kAudioInputBufferBytes) {
            EmitLine(lines, "Audio frame of %d bytes dropped: larger than the input buffer", static_cast<int>(size));
            Update([](Stats& s) { ++s.oversize; });
            unit.clear();
            mailbox_.Ready();
            continue;
        }
        uint8_t* at = input.data();
        for (const RtpPacketNode& n : unit) {
            std::memcpy(at, n.data.data(), n.data.size());
            at += n.data.size();
        }
        std::memset(input.data() + size, 0, kAacInputPadding);
        // The frame is released before decoding, so the receiver can hand over the next frame
        // during the decode.
        unit.clear();
        mailbox_.Ready();

        const int made = decoder->Decode(input.data(), size, output.data(), output.size());
        if (made < 0) {
            // This frame is lost; the next one is decoded as usual after priming again.
            EmitLine(lines, "Error while decoding\n");
            Update([](Stats& s) { ++s.decodeErrors; });
            restart();
            continue;
        }
        if (made != kAudioFramePcmBytes) {
            EmitLine(lines, "out_size(%d) != 4096", made);
            Update([](Stats& s) { ++s.oddSizes; });
        }
        // An empty decode gives nothing to play. Without a device, the frame is decoded for the
        // counters only.
        if (made <= 0) continue;
        const uint64_t decodedUs = SteadyMicros();
        Update([](Stats& s) { ++s.decoded; });
        if (!playing) continue;

        // Only checked once playback has started; queued plus owed packets below five count as
        // running dry.
        if (!priming && !firstStart && waveOut.Queued() + owed < kDryBelow) {
            Update([](Stats& s) { ++s.ranDry; });
            restart();
        }
        // A packet holds one frame; a shorter output is followed by silence, a longer one cut.
        const size_t copy = std::min<size_t>(static_cast<size_t>(made), kWaveOutPacketBytes);
        uint8_t* packet = ring.MutableData() + static_cast<size_t>(writeIndex) * kWaveOutPacketBytes;
        std::memcpy(packet, output.data(), copy);
        std::memset(packet + copy, 0, kWaveOutPacketBytes - copy);
        slots[writeIndex] = Slot{receivedUs, decodedUs};
        // Once the ring is full, filled stays at six, so every later frame reaches the play test
        // below.
        filled = std::min(filled + 1, kWaveOutPackets);
        writeIndex = (writeIndex + 1) % kWaveOutPackets;

        if (filled != kWaveOutPackets) continue;
        // While priming and packets are still queued, nothing is queued here. Each new frame
        // overwrites the oldest slot until the device drains.
        if ((priming && waveOut.Queued() == 0) || firstStart) {
            priming = false;
            firstStart = false;
            owed = 0;
            feed_.Reset();
            // The oldest packet is the one written next.
            if (waveOut.Play(&ring, writeIndex)) {
                Update([](Stats& s) { ++s.plays; });
                const uint64_t now = SteadyMicros();
                // Taps in play order, oldest slot first.
                for (int i = 0; i < kWaveOutPackets; ++i) tap((writeIndex + i) % kWaveOutPackets, true, now);
            } else {
                EmitLine(lines, "=============Audio waveOut.Play() failed!===========");
                waveOut.IsError();
                Update([](Stats& s) { ++s.playFailures; });
                checkLost();
            }
        } else if (!priming) {
            if (owed == 0) owedSinceUs = SteadyMicros();
            // Every packet refilled and none taken: the device stopped taking them.
            if (++owed >= kWaveOutPackets) {
                restart();
            } else {
                serviceOwed();
            }
        }
    }
    // Reached only on a stop, which closes the device before the final log line.
    waveOut.Close();
    finish();
}

}  // namespace solvikar
