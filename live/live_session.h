#pragma once
// A live view without a window: the same RTSP session, receiver and decoder as the View
// page, run for a number of seconds, collecting the figures a command line prints. It can
// save every tenth picture as PNG and record the received H.264 into an MP4 file.
//
// Intended command: solvikar [--camera HOST[:PORT]] [--rtsp-port PORT] [--session KEY] [-v]
//                   live [--seconds N] [--hd] [--stats] [--dump DIR] [--record FILE.mp4]

#include <cstdint>
#include <functional>
#include <string>

#include "live/h264_decoder.h"
#include "live/mp4_recorder.h"
#include "live/rtsp_recv.h"

namespace solvikar {

class ManualResetEvent;

struct LiveOptions {
    RtspRecvConfig rtsp = CurrentCameraRtspConfig();
    uint32_t seconds = 10;
    // Ask the camera for its HD stream first, and for the normal one afterwards.
    bool hd = false;
    std::string dumpDir;     // every tenth picture as PNG; empty: none
    std::string recordPath;  // MP4 of the received H.264; empty: none
    // Sends a stream choice ("<STREAM>RTP_H264_HD</STREAM>") and returns the result code
    // (1: done). Default: the camera's STREAM_CHANGE remote action.
    std::function<int(const std::string& stream)> changeStream;
    uint32_t streamSwitchWaitMs = 5000;
    DecoderFactory decoder = MakeFfmpegH264Decoder;
    // The camera's sound (started after PLAY, stopped before TEARDOWN); null: none.
    RtpAudioControl* audio = nullptr;
    LineSink lines;
};

struct LiveReport {
    bool ok = false;          // the session was set up and ran
    std::string error;        // why not, in a line for the user
    RtspRecv::End end = RtspRecv::End::kNotRun;
    uint64_t pictures = 0;    // decoded pictures
    uint64_t dropped = 0;     // complete or broken frames that never became a picture
    uint64_t waitingForI = 0; // packets and frames thrown away while waiting for an I frame
    uint64_t latencySamples = 0;
    double latencyMedianMs = 0;  // a frame's last packet received -> its picture ready
    double latencyP95Ms = 0;
    int width = 0;
    int height = 0;
    uint64_t dumped = 0;
    std::string dumpError;
    Mp4Recorder::Figures recorded;
    std::string recordError;
    bool teardownSent = false;
    RtspRecv::Figures figures;
};

// The figures as "name=value" lines.
std::string FormatLiveStats(const LiveReport& report);

class LiveSession {
public:
    explicit LiveSession(LiveOptions options) : options_(std::move(options)) {}
    // Blocks for the session: at most `seconds` of streaming, then tear-down. `cancel`
    // (Ctrl-C) ends it early; the session is torn down all the same.
    LiveReport Run(const ManualResetEvent* cancel = nullptr);

private:
    LiveOptions options_;
};

}  // namespace solvikar
