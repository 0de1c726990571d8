/*
 * Records 16-bit mono PCM from the computer and posts it to the camera on a worker thread. Start
 * launches Run with a copy of the session. Run opens the input device, waits for the capture event
 * or the stop event, turns each captured wave into a RIFF document, hands it to the poster and
 * reports each post to the observer. How each run ended is kept under a mutex for LastEnd and
 * LastError. With maxPosts at 0, the loop runs until it is stopped.
 */
#include "audio/pc_audio_uplink.h"

#include <poll.h>

#include "camera/camera_service.h"
#include "platform/clock.h"
#include "platform/interrupt.h"

namespace solvikar {

WaveFormat PcmUplinkFormat() { return PcmFormat(1, kPcmSampleRate, 16); }

PcAudioUplink::PcAudioUplink(WaveInFactory device, Poster poster, LineSink lines)
    : poster_(poster ? std::move(poster) : Poster(&CameraService::postPcAudio)),
      lines_(std::move(lines)),
      waveIn_(capture_, std::move(device), lines_),
      worker_("TcpPCMPost") {}

PcAudioUplink::~PcAudioUplink() { worker_.Stop(); }

bool PcAudioUplink::Start(const CameraSession& session, uint32_t maxPosts) {
    // A second Start while a run is active is refused and leaves that run alone.
    if (worker_.Running()) return false;
    // Set before the worker starts, so LastEnd never shows an earlier run's end while this run
    // begins.
    SetEnd(End::kRunning);
    return worker_.Start([this, session, maxPosts](WorkerContext& ctx) { Run(ctx, session, maxPosts); });
}

bool PcAudioUplink::Stop() { return worker_.Stop(); }

void PcAudioUplink::RequestStop() { worker_.RequestStop(); }

PcAudioUplink::End PcAudioUplink::LastEnd() const {
    std::lock_guard<std::mutex> lock(endMutex_);
    return end_;
}

std::string PcAudioUplink::LastError() const {
    std::lock_guard<std::mutex> lock(endMutex_);
    return error_;
}

void PcAudioUplink::SetEnd(End end, const std::string& error) {
    std::lock_guard<std::mutex> lock(endMutex_);
    end_ = end;
    error_ = error;
}

void PcAudioUplink::Run(WorkerContext& ctx, const CameraSession& session, uint32_t maxPosts) {
    const WaveFormat format = PcmUplinkFormat();
    // Clears a capture event left over from an earlier run.
    capture_.Reset();
    EmitLine(lines_, "_ThreadTcpPCMPost, Frequency:%d, Channel:%d, Bits:%d, Interval:%d", static_cast<int>(format.samplesPerSec),
             format.channels, format.bitsPerSample, static_cast<int>(kPcmIntervalMs));
    // A run that was asked to stop may still be closing the device.
    std::lock_guard<std::mutex> device(deviceMutex_);
    // The device lock is held until Run returns, so a new run cannot open the device while another
    // is still closing it. An input left open is closed first.
    if (waveIn_.IsOpen()) waveIn_.Close();

    waveIn_.SetWaveFormat(format);
    if (!waveIn_.IsInputFormatSupported(format)) {
        EmitLine(lines_, "Format not support?!");
        SetEnd(End::kFormat, waveIn_.GetError());
        return;
    }
    if (!waveIn_.Open()) {
        EmitLine(lines_, "============_ThreadTcpPCMPost, waveIn.Open fail: %s ========", waveIn_.GetError().c_str());
        SetEnd(End::kOpen, waveIn_.GetError());
        return;
    }
    if (!waveIn_.Record(kPcmBufferBytes)) {
        EmitLine(lines_, "=============_ThreadTcpPCMPost, waveOut.Record() failed! %s ===========",
                 waveIn_.GetError().c_str());
        SetEnd(End::kRecord, waveIn_.GetError());
        // A device that opened but could not record is closed here. The format and open failures
        // return without an open device.
        waveIn_.Close();
        return;
    }

    const ManualResetEvent* stop = &ctx.StopEvent();
    const int wake = capture_.WakeFd();
    uint32_t posts = 0;
    // Every call to the poster counts, failed ones included: with maxPosts 3, the run ends after
    // three posts.
    while (!ctx.StopRequested() && (maxPosts == 0 || posts < maxPosts)) {
        // The capture event or the stop event, whichever comes first.
        if (wake >= 0) {
            // A timeout and a stop both loop back, and the loop condition then ends the run on a
            // stop.
            if (WaitFd(wake, POLLIN, kPcmCaptureWaitMs, stop) != FdWait::kReady) continue;
        } else if (!capture_.Wait(50)) {
            continue;
        }
        // A ready descriptor alone does not count; the event itself must be set.
        if (!capture_.IsSet()) continue;
        EmitLine(lines_, "_ThreadTcpPCMPost, get m_CaptureAudio event.");
        if (ctx.StopRequested()) break;
        // Reset before the wave is taken, so a capture signalled during the post is not lost.
        capture_.Reset();
        const CWave wave = waveIn_.GetWave();
        // Two buffers may have been taken at once: the event then finds the list empty.
        if (wave.GetNumSamples() == 0) continue;
        const std::vector<uint8_t> document = wave.ToRiff();
        EmitLine(lines_, "go post pcm");
        const uint32_t t0 = TickCount();
        const int result = poster_(session, document.data(), static_cast<uint32_t>(document.size()));
        // The unsigned subtraction still gives the right duration when the tick counter wraps.
        const uint32_t ms = TickCount() - t0;
        EmitLine(lines_, "postPcAudio(%s), ret:%d, t:%dms", session.address.c_str(), result, static_cast<int>(ms));
        ++posts;
        if (observer_) observer_(Post{static_cast<uint32_t>(document.size()), wave.GetNumSamples(), result, ms});
    }
    // A failed close is only logged; the run still ends as kStopped.
    if (!waveIn_.Close()) {
        EmitLine(lines_, "=============Audio waveOut.Record() failed! %s ===========", waveIn_.GetError().c_str());
    }
    SetEnd(End::kStopped);
}

}  // namespace solvikar
