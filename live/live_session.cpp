/*
 * Runs one timed live session and reports on it. It may first switch the camera to its HD stream.
 * It then starts an RtspRecv that decodes into a PictureSlot, whose listener gathers latency
 * samples, the picture size and periodic PNG dumps, and it can record frames to MP4. It waits
 * until the receiver stops, the time runs out or cancel is set. Afterwards it switches the stream
 * back, closes the recorder and folds the receiver's figures into a LiveReport, which
 * FormatLiveStats turns into key=value lines.
 */
#include "live/live_session.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/camera_service.h"
#include "live/png_writer.h"
#include "platform/clock.h"
#include "platform/event.h"

namespace solvikar {

namespace {

constexpr const char* kHdStream = "<STREAM>RTP_H264_HD</STREAM>";
constexpr const char* kNormalStream = "<STREAM>RTP_H264_WQVGA</STREAM>";
constexpr uint32_t kPollMs = 50;

const char* EndText(RtspRecv::End end) {
    switch (end) {
        case RtspRecv::End::kNotRun: return "not-run";
        case RtspRecv::End::kRunning: return "running";
        case RtspRecv::End::kSetupFailed: return "setup-failed";
        case RtspRecv::End::kUdpFailed: return "udp-failed";
        case RtspRecv::End::kSilence: return "silence";
        case RtspRecv::End::kStopped: return "stopped";
    }
    return "";
}

double Percentile(std::vector<uint64_t>& v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Sorts v in place and takes the rounded nearest rank. For 5 samples, p = 0.95 gives 0.95 * 4
    // + 0.5 = 4.3, so index 4, the largest sample; min keeps the index in range. Dividing by 1000
    // turns the microsecond samples into milliseconds.
    const size_t at = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return static_cast<double>(v[at]) / 1000.0;
}

bool Cancelled(const ManualResetEvent* cancel) { return cancel != nullptr && cancel->IsSet(); }

}  // namespace

std::string FormatLiveStats(const LiveReport& r) {
    char text[1024];
    snprintf(text, sizeof text,
             "pictures=%llu\ndropped=%llu\nwaiting_for_i=%llu\nlatency_ms_median=%.1f\nlatency_ms_p95=%.1f\n"
             "latency_samples=%llu\nsize=%dx%d\nend=%s\nteardown=%s\n",
             static_cast<unsigned long long>(r.pictures), static_cast<unsigned long long>(r.dropped),
             static_cast<unsigned long long>(r.waitingForI), r.latencyMedianMs, r.latencyP95Ms,
             static_cast<unsigned long long>(r.latencySamples), r.width, r.height, EndText(r.end),
             r.teardownSent ? "sent" : "not-sent");
    std::string s = text;
    // The recording lines appear only when frames were written or an error was kept.
    if (r.recorded.written > 0 || !r.recordError.empty()) {
        snprintf(text, sizeof text, "recorded_frames=%llu\nrecord_skipped=%llu\n",
                 static_cast<unsigned long long>(r.recorded.written),
                 static_cast<unsigned long long>(r.recorded.skipped));
        s += text;
    }
    if (r.dumped > 0) s += "dumped=" + std::to_string(r.dumped) + "\n";
    return s;
}

LiveReport LiveSession::Run(const ManualResetEvent* cancel) {
    LiveReport report;
    const LiveOptions& o = options_;
    const uint64_t start = GetClock().NowMs();
    const auto changeStream = [&](const char* stream) {
        // Without an injected changeStream, the request goes to the current camera session as a
        // STREAM_CHANGE remote control.
        return o.changeStream ? o.changeStream(stream) : CameraService::postRemoteControl(CurrentSession(), "STREAM_CHANGE", stream);
    };
    if (o.hd) {
        const int r = changeStream(kHdStream);
        // Only a result of 1 counts as switched; any other result ends the session before the
        // receiver starts.
        if (r != 1) {
            report.error = "the camera did not switch to its HD stream (result " + std::to_string(r) + ")";
            return report;
        }
        // The camera needs a moment to switch; it counts against the session's own time.
        const uint64_t now = GetClock().NowMs();
        // left is the session time still remaining, clamped to 0 so the unsigned subtraction
        // cannot wrap. For example, a 10 s session with 2 s already gone waits at most 8000 ms.
        const uint64_t left = start + static_cast<uint64_t>(o.seconds) * 1000 > now
                                  ? start + static_cast<uint64_t>(o.seconds) * 1000 - now
                                  : 0;
        GetClock().SleepFor(static_cast<uint32_t>(std::min<uint64_t>(o.streamSwitchWaitMs, left)), cancel);
    }

    std::unique_ptr<Mp4Recorder> recorder;
    if (!o.recordPath.empty()) recorder = std::make_unique<Mp4Recorder>(o.recordPath, o.lines);

    PictureSlot slot;
    std::mutex mutex;  // guards what the decoder's thread fills below
    std::vector<uint64_t> latencies;
    LivePicture last;
    LivePicture taken;
    slot.SetListener([&] {
        // Runs on the decoder's thread right after each picture.
        if (!slot.Take(taken)) return;
        std::lock_guard<std::mutex> lock(mutex);
        // Samples without a packet time, or with a ready time before it, are skipped, so the
        // subtraction cannot wrap.
        if (taken.readyUs >= taken.lastPacketUs && taken.lastPacketUs > 0)
            latencies.push_back(taken.readyUs - taken.lastPacketUs);
        report.width = taken.width;
        report.height = taken.height;
        // Every tenth picture is dumped, starting with frame 1: frames 1, 11, 21 and so on.
        if (!o.dumpDir.empty() && (taken.frameNumber - 1) % 10 == 0) {
            char name[64];
            snprintf(name, sizeof name, "/live_%06lld.png", static_cast<long long>(taken.frameNumber));
            std::string error;
            if (WritePng(o.dumpDir + name, taken, &error)) {
                ++report.dumped;
            } else if (report.dumpError.empty()) {
                report.dumpError = error;
            }
        }
    });

    RtspRecv recv(slot, o.lines);
    recv.SetDecoderFactory(o.decoder);
    recv.SetAudioControl(o.audio);
    if (recorder) {
        recv.SetFrameTap([&](const RtpPacketNode* b, const RtpPacketNode* e, bool iFrame) { recorder->OnFrame(b, e, iFrame); });
    }
    recv.StartRtspRecv(o.rtsp);
    const uint64_t deadline = start + static_cast<uint64_t>(o.seconds) * 1000;
    while (recv.Running() && GetClock().NowMs() < deadline && !Cancelled(cancel)) {
        if (cancel != nullptr) {
            cancel->Wait(kPollMs);
        } else {
            // Without a cancel event, waiting on a fresh event that nobody sets paces the loop at
            // 50 ms.
            ManualResetEvent never;
            never.Wait(kPollMs);
        }
    }
    recv.StopRtspRecv();
    // The listener refers to locals of this function by reference, so it is removed once the
    // receiver has stopped.
    slot.SetListener(nullptr);
    // The HD switch is undone whether the session ended by time, cancel or failure; the result is
    // not checked.
    if (o.hd) changeStream(kNormalStream);

    if (recorder) {
        // Close's result is not used; the figures and the error carry the outcome into the report.
        recorder->Close();
        report.recorded = recorder->GetFigures();
        report.recordError = recorder->Error();
    }
    const RtspRecv::Figures f = recv.GetFigures();
    report.figures = f;
    report.end = f.end;
    report.teardownSent = f.teardownSent;
    report.pictures = f.decoder.pictures;
    // Every frame lost by the assembler or the decoder counts as dropped, including pictures
    // decoded while FFmpeg logged about them.
    report.dropped = f.assembler.framesIncomplete + f.assembler.framesOversize + f.assembler.unitsOverflowed +
                     f.decoder.framesIncomplete + f.decoder.framesOverflow + f.decoder.decodeErrors +
                     f.decoder.noPicture + f.decoder.loggedPictures;
    report.waitingForI = f.assembler.waitingForI + f.decoder.framesWaitingForI;
    {
        // Taking the lock orders these reads after the listener's last writes.
        std::lock_guard<std::mutex> lock(mutex);
        report.latencySamples = latencies.size();
        report.latencyMedianMs = Percentile(latencies, 0.5);
        report.latencyP95Ms = Percentile(latencies, 0.95);
    }
    const std::string where = o.rtsp.ip + ":" + std::to_string(o.rtsp.rtspPort);
    switch (f.end) {
        case RtspRecv::End::kSetupFailed:
            report.error = "the RTSP session with " + where + " could not be set up (see the log)";
            break;
        case RtspRecv::End::kUdpFailed:
            report.error = "the RTP video port " + std::to_string(o.rtsp.videoPort) + " could not be opened";
            break;
        // For any other end, success is the receiver's played flag; a run that never played
        // reports no session within the set time.
        default:
            report.ok = f.played;
            if (!f.played) report.error = "no RTSP session with " + where + " within " + std::to_string(o.seconds) + " s";
            break;
    }
    return report;
}

}  // namespace solvikar
