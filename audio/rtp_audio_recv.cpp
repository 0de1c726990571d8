/*
 * Runs the receiving worker. Start clears the figures and starts Run on the worker thread with the
 * camera address and port copied into it. Run opens the UDP receiver and then feeds each datagram
 * to an RtpAudioAssembler whose sink is a Sink bound to this object. After each datagram it copies
 * the assembler's and socket's counters into figures_ under figuresMutex_. GetFigures reads that
 * copy from other threads.
 */
#include "audio/rtp_audio_recv.h"

#include <string_view>

namespace solvikar {

class RtpAudioRecv::Sink final : public RtpAudioSink {
public:
    explicit Sink(RtpAudioRecv& owner) : owner_(owner) {}
    bool OfferFrame(RtpUnit& frame) override {
        // With no player running the frame is refused at once, and the assembler counts it as not
        // taken. Otherwise Offer waits up to 100 ms.
        if (owner_.playerRunning_ && !owner_.playerRunning_()) return false;
        return owner_.mailbox_.Offer(frame, kAudioHandOverWaitMs);
    }

private:
    RtpAudioRecv& owner_;
};

RtpAudioRecv::RtpAudioRecv(FrameMailbox& mailbox, std::function<bool()> playerRunning, LineSink lines)
    : mailbox_(mailbox),
      playerRunning_(std::move(playerRunning)),
      lines_(std::move(lines)),
      worker_("RtpAudioRecvThread", kRtpAudioRecvStopTimeoutMs) {}

RtpAudioRecv::~RtpAudioRecv() { worker_.Stop(); }

bool RtpAudioRecv::Start(const std::string& cameraIp, uint16_t port) {
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_ = Figures{};
    }
    // The lambda copies cameraIp, so the caller's string need not outlive the call.
    return worker_.Start([this, cameraIp, port](WorkerContext& ctx) { Run(ctx, cameraIp, port); });
}

bool RtpAudioRecv::Stop() { return worker_.Stop(); }

void RtpAudioRecv::RequestStop() { worker_.RequestStop(); }

RtpAudioRecv::Figures RtpAudioRecv::GetFigures() const {
    std::lock_guard<std::mutex> lock(figuresMutex_);
    return figures_;
}

void RtpAudioRecv::Run(WorkerContext& ctx, const std::string& cameraIp, uint16_t port) {
    const auto finish = [&] {
        EmitLine(lines_, "Audio get m_StopRtpAudioRecvThread event and set m_WaitRtpAudioRecvThread event.");
    };
    EmitLine(lines_, "Start Audio RTP\n");
    RtpUdpReceiver udp(lines_);
    udp.SetMinimumSize(kRtpAudioPayloadOffset);
    const char* failedStep = "";
    const int error = udp.Open(port, cameraIp, &failedStep);
    if (error != 0) {
        // The failed step only picks the wording of the log line; the error code is stored either
        // way.
        if (std::string_view(failedStep) == "bind") {
            EmitLine(lines_, "!!!! _ThreadRtpAudioRecv bind error: %d", error);
        } else {
            EmitLine(lines_, "!!!! UDP _ThreadRtpAudioRecv bind error: %d", error);
        }
        std::lock_guard<std::mutex> lock(figuresMutex_);
        // A bind failure ends the worker with bound false and the error kept for GetFigures.
        figures_.bindError = error;
        finish();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.bound = true;
    }

    Sink sink(*this);
    RtpAudioAssembler assembler(&sink, lines_);
    uint8_t datagram[kRtpDatagramMax];
    while (!ctx.StopRequested()) {
        size_t size = 0;
        int e = 0;
        const auto r = udp.Receive(datagram, sizeof datagram, &size, kRtpAudioReceiveTimeoutMs, &ctx.StopEvent(), &e);
        if (r == RtpUdpReceiver::Result::kStopped) break;
        if (r != RtpUdpReceiver::Result::kDatagram) {
            EmitLine(lines_, "Audio recvfrom error: %d\n", e);
            // A broken socket must not spin.
            if (r == RtpUdpReceiver::Result::kError) ctx.StopEvent().Wait(kAudioHandOverWaitMs);
            continue;
        }
        assembler.OnPacket(datagram, size, SteadyMicros());
        // Updated after every datagram so a reader on another thread always sees the assembler and
        // socket counters from the same moment.
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.assembler = assembler.Counters();
        figures_.udp = udp.GetCounters();
    }
    {
        // A last copy after the loop also catches socket counters changed by results that were not
        // datagrams.
        std::lock_guard<std::mutex> lock(figuresMutex_);
        figures_.assembler = assembler.Counters();
        figures_.udp = udp.GetCounters();
    }
    udp.Close();
    EmitLine(lines_, "@@@@@ audio recv closesocket(s) finish.");
    finish();
}

}  // namespace solvikar
