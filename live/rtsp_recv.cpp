/*
 * Runs the receive worker, which drives one RTSP session: connect, OPTIONS, DESCRIBE, video SETUP,
 * opening the UDP video port, audio SETUP and PLAY. It then starts the decoder worker (RtspProc)
 * and any audio workers, and feeds every datagram to an RtpVideoAssembler. Finished units reach
 * the decoder through the nested Sink, which offers them to mailbox_; a unit that is not taken
 * stays with the assembler. figures_ holds counters shared with other threads under figuresMutex_,
 * and SetEnd records why the run ended. Once the video SETUP has succeeded, every way out of Run
 * tries to send a TEARDOWN.
 */
#include "live/rtsp_recv.h"

#include <cerrno>

#include "camera/camera_endpoints.h"
#include "live/rtsp_connection.h"
#include "live/rtsp_requests.h"
#include "platform/event.h"

namespace solvikar {

// Reads the session at call time, so the config follows whichever camera is current then; every
// other field keeps RtspRecvConfig's defaults.
RtspRecvConfig CurrentCameraRtspConfig() {
    // The current camera, which the quad view moves off the default address.
    const CameraSession session = CurrentSession();
    RtspRecvConfig config;
    config.ip = session.Ip();
    config.rtspPort = session.rtspPort;
    return config;
}

// Between the assembler and the decoder: a finished frame waits at most 10 ms for the
// decoder, then stays with the receiver.
class RtspRecv::Sink final : public RtpVideoSink {
public:
    Sink(RtspRecv& owner, RtspProc& proc) : owner_(owner), proc_(proc) {}

    // Units are offered only while the decoder worker runs; a false return leaves the unit with
    // the assembler, which appends the next frames to it.
    bool OfferUnit(RtpUnit& unit) override {
        if (!proc_.Running()) return false;
        return owner_.mailbox_.Offer(unit, kHandOverWaitMs);
    }
    // Without a notice callback the text is dropped.
    void UnknownPacket(const std::string& text) override {
        if (owner_.notice_) owner_.notice_(text);
    }
    void FrameComplete(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) override {
        if (owner_.tap_) owner_.tap_(begin, end, iFrame);
    }

private:
    static constexpr uint32_t kHandOverWaitMs = 10;
    RtspRecv& owner_;
    RtspProc& proc_;
};

RtspRecv::RtspRecv(PictureSlot& slot, LineSink lines)
    : slot_(slot), lines_(std::move(lines)), worker_("RtspRecv", kRtspRecvStopTimeoutMs) {}

RtspRecv::~RtspRecv() { worker_.Stop(); }

bool RtspRecv::StartRtspRecv(const RtspRecvConfig& config) {
    // A second start is refused while a run is active, and the current session is left as it is.
    if (worker_.Running()) return false;
    // A previous run has ended: its decoder is stopped and can be replaced.
    worker_.Stop();
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_ = Figures{};
        figures_.end = End::kRunning;
        // Built under the lock because GetFigures reads proc_ from other threads; replacing it
        // destroys the previous RtspProc, whose destructor stops its worker.
        proc_ = std::make_unique<RtspProc>(mailbox_, slot_, factory_, lines_);
    }
    return worker_.Start([this, config](WorkerContext& ctx) { Run(ctx, config); });
}

bool RtspRecv::StopRtspRecv() {
    const bool inTime = worker_.Stop();
    // The mailbox is reset only after the worker has been stopped.
    mailbox_.Reset();
    return inTime;
}

void RtspRecv::RequestStop() { worker_.RequestStop(); }

RtspRecv::Figures RtspRecv::GetFigures() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    Figures f = figures_;
    // Decoder stats are read live from the current RtspProc, under its own lock, while
    // figuresMutex_ is held.
    if (proc_) f.decoder = proc_->GetStats();
    return f;
}

void RtspRecv::SetEnd(End end) {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    figures_.end = end;
}

void RtspRecv::Run(WorkerContext& ctx, RtspRecvConfig config) {
    const ManualResetEvent* stop = &ctx.StopEvent();
    // proc_ was set by StartRtspRecv before this thread began, and it stays unchanged while the
    // thread runs because a second start is refused.
    RtspProc& proc = *proc_;
    EmitLine(lines_, "====== _ThreadRtspRecv Start ========");

    std::string sessionId = kTemplateSessionId;
    std::string teardownId = kTemplateSessionId;
    // One byte more than kRtspReplyMax, so a NUL fits after a reply that fills the buffer.
    char reply[kRtspReplyMax + 1];
    long replyLen = 0;
    RtspConnection tcp;
    const uint32_t timeout = config.socketTimeoutMs;

    // One request and its reply; the reply's status line is logged, never judged.
    const auto exchange = [&](RtspRequestKind kind, const std::string& id, const char* sendError,
                              const char* recvError) {
        const int e = tcp.Send(RtspRequest(kind, id), timeout, stop);
        if (e != 0) {
            EmitLine(lines_, sendError, e);
            return false;
        }
        reply[0] = '\0';
        // A single receive; only the DESCRIBE reply gets a second read, further below.
        replyLen = tcp.Receive(reply, kRtspReplyMax, timeout, stop);
        if (replyLen <= 0) {
            // A closed connection is logged as 0, and a negative errno is logged as a positive
            // value.
            EmitLine(lines_, recvError, replyLen == 0 ? 0 : static_cast<int>(-replyLen));
            replyLen = 0;
            return false;
        }
        reply[replyLen] = '\0';
        const std::string status(StatusLine(std::string_view(reply, static_cast<size_t>(replyLen))));
        EmitLine(lines_, "++++++ RTSP %s status: %s", RtspRequestName(kind), status.c_str());
        return true;
    };
    const auto sendTeardown = [&](const char* sendError, const char* recvError) {
        EmitLine(lines_, "go RTSP TEARDOWN...");
        // Sent even while stopping: the camera must end the session.
        const int e = tcp.Send(RtspRequest(RtspRequestKind::kTeardown, teardownId), timeout, nullptr);
        {
            std::lock_guard<std::mutex> lock(figuresMutex_);
            figures_.teardownSent = e == 0;
        }
        if (e != 0) {
            EmitLine(lines_, sendError, e);
            return;
        }
        const long n = tcp.Receive(reply, kRtspReplyMax, timeout, nullptr);
        if (n <= 0) EmitLine(lines_, recvError, n == 0 ? 0 : static_cast<int>(-n));
    };

    bool sessionOpen = false;
    // sessionOpen tells whether the video SETUP succeeded, which is when the camera holds a
    // session that needs a TEARDOWN. The end is recorded as kStopped when a requested stop caused
    // the failure.
    const auto setupFailed = [&] {
        if (sessionOpen) sendTeardown("send rtsp method TEARDOWN error: %d", "recv rtsp method TEARDOWN ACK error: %d");
        tcp.Close();
        SetEnd(ctx.StopRequested() ? End::kStopped : End::kSetupFailed);
    };

    const int connectError = tcp.Connect(config.ip, config.rtspPort, timeout, stop);
    if (connectError != 0) {
        EmitLine(lines_, "------ connect rtsp socket error: %d\n", connectError);
        setupFailed();
        return;
    }
    EmitLine(lines_, "++++++ connect rtsp socket... OK");

    if (!exchange(RtspRequestKind::kOptions, sessionId, "------ send rtsp method OPTION error: %d",
                  "------ recv rtsp method OPTION ACK error: %d")) {
        setupFailed();
        return;
    }
    EmitLine(lines_, "++++++ recv rtsp OPTION reply... OK: %s", reply);

    if (!exchange(RtspRequestKind::kDescribe, sessionId, "------ send rtsp method DESCRIBE error: %d",
                  "------ recv rtsp method DESCRIBE ACK error: %d")) {
        setupFailed();
        return;
    }
    // When NeedsMoreBody reports the reply unfinished and room is left, one more receive appends
    // to it. With 300 bytes already held, the read takes at most kRtspReplyMax - 300 bytes, and
    // the NUL goes right after them.
    if (NeedsMoreBody(std::string_view(reply, static_cast<size_t>(replyLen))) &&
        static_cast<size_t>(replyLen) < kRtspReplyMax) {
        const long more = tcp.Receive(reply + replyLen, kRtspReplyMax - static_cast<size_t>(replyLen), timeout, stop);
        if (more <= 0) {
            EmitLine(lines_, "------ recv rtsp method DESCRIBE ACK 2 error: %d", more == 0 ? 0 : static_cast<int>(-more));
            setupFailed();
            return;
        }
        replyLen += more;
        reply[replyLen] = '\0';
        EmitLine(lines_, "++++++ recv rtsp DESCRIBE reply 2 (%d)... OK: %s", static_cast<int>(more), reply);
    }

    if (!exchange(RtspRequestKind::kSetupVideo, sessionId, "------ send rtsp method SETUP error: %d",
                  "------ recv rtsp method SETUP ACK error: %d")) {
        setupFailed();
        return;
    }
    sessionOpen = true;
    const std::string given = ParseSessionId(std::string_view(reply, static_cast<size_t>(replyLen)));
    // Without an identifier in the reply, the template identifier stays in use for the later
    // requests.
    if (given.empty()) {
        EmitLine(lines_, "++++++ no session identifier in the SETUP reply, keeping %s", sessionId.c_str());
    } else {
        sessionId = given;
    }
    // The TEARDOWN uses this identifier unless the PLAY reply names another one.
    teardownId = sessionId;
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.sessionId = sessionId;
    }

    // The video port is open before PLAY: the camera starts its stream with an I frame the
    // moment it answers PLAY, and a port opened after that would lose it (and the picture
    // would wait a whole group of pictures for the next one).
    RtpUdpReceiver udp(lines_);
    const char* failedStep = "";
    // failedStep names the step that failed; only "bind" gets its own log text.
    const int udpError = udp.Open(config.videoPort, config.ip, &failedStep);
    if (udpError != 0) {
        if (std::string_view(failedStep) == "bind") {
            EmitLine(lines_, "!!!! _ThreadRtspRecv bind error: %d", udpError);
        } else {
            EmitLine(lines_, "UDP socket error: %d", udpError);
        }
        // sessionOpen is already true here, so the TEARDOWN is sent directly, and the end is
        // kUdpFailed even if a stop was requested.
        sendTeardown("send rtsp method TEARDOWN error: %d", "recv rtsp method TEARDOWN ACK error: %d");
        tcp.Close();
        EmitLine(lines_, "@@@@@ closesocket(s) finish.");
        SetEnd(End::kUdpFailed);
        return;
    }

    if (!exchange(RtspRequestKind::kSetupAudio, sessionId, "------ send rtsp method audio SETUP error: %d",
                  "------ recv rtsp method audio SETUP ACK error: %d")) {
        setupFailed();
        return;
    }
    EmitLine(lines_, "++++++ recv rtsp SETUP audio reply... OK: %s", reply);

    if (!exchange(RtspRequestKind::kPlay, sessionId, "------ send rtsp method PLAY error: %d",
                  "------ recv rtsp method PLAY ACK error: %d")) {
        setupFailed();
        return;
    }
    // The camera may confirm (or change) the identifier in its PLAY reply.
    const std::string played = ParseSessionId(std::string_view(reply, static_cast<size_t>(replyLen)));
    if (!played.empty()) teardownId = played;
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.played = true;
    }

    // The decoder starts only after PLAY succeeded; until then the Sink refuses every unit.
    proc.Start();
    if (audio_ != nullptr) {
        audio_->StartRtpAudioRecv();
        audio_->StartRtpAudioProc();
    }
    EmitLine(lines_, "Start RTP/AVP");

    // Audio and decoder workers are stopped before the TEARDOWN is sent.
    const auto stopOthers = [&] {
        if (audio_ != nullptr) {
            audio_->StopRtpAudioRecv();
            audio_->StopRtpAudioProc();
        }
        EmitLine(lines_, "--- in _ThreadRtspRecv, before TEARDOWN, m_hThreadRtspProc:0x%x", proc.Running() ? 1u : 0u);
        proc.Stop();
    };

    Sink sink(*this, proc);
    RtpVideoAssembler assembler(&sink, lines_);
    uint8_t datagram[kRtpDatagramMax];
    int errorCount = 0;
    End end = End::kStopped;
    EmitLine(lines_, ".............start RtspRecv while loop");
    while (!ctx.StopRequested()) {
        size_t size = 0;
        int error = 0;
        // Each wait lasts at most kRtpSilenceMs; any result other than a datagram or a stop counts
        // as an error.
        const auto r = udp.Receive(datagram, sizeof datagram, &size, kRtpSilenceMs, stop, &error);
        if (r == RtpUdpReceiver::Result::kStopped) break;
        if (r != RtpUdpReceiver::Result::kDatagram) {
            EmitLine(lines_, ".............recvfrom error: %d\n", error);
            // kRtpSilenceLimit failures in a row end the run as kSilence; every datagram resets
            // the count to 0.
            if (++errorCount >= kRtpSilenceLimit) {
                end = End::kSilence;
                break;
            }
            continue;
        }
        errorCount = 0;
        // Stamped with SteadyMicros, the same clock RtspProc uses for a picture's readyUs, so the
        // two times can be compared.
        assembler.OnPacket(datagram, size, SteadyMicros());
        // The lock lasts until the end of the iteration, so the counters are copied after every
        // datagram.
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.assembler = assembler.Counters();
        figures_.udp = udp.GetCounters();
    }

    if (ctx.StopRequested()) EmitLine(lines_, ".............get m_StopRtspRecvThread event. 1");
    EmitLine(lines_, ".............END RtspRecv while loop");
    {
        // Copied again after the loop, because a break skips the copy made after each datagram.
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.assembler = assembler.Counters();
        figures_.udp = udp.GetCounters();
    }
    // Workers are stopped first, then the TEARDOWN is sent, then the sockets are closed; SetEnd
    // comes last, so the end stays kRunning until this cleanup is done.
    stopOthers();
    sendTeardown("send RTSP TEARDOWN failed: %d", "recv RTSP TEARDOWN failed: %d");
    udp.Close();
    tcp.Close();
    SetEnd(end);
    if (ctx.StopRequested()) {
        EmitLine(lines_, "..........get/reset m_StopRtspRecvThread event and set m_WaitRtspRecvThread event.");
    }
}

}  // namespace solvikar
