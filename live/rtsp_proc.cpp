#include "live/rtsp_proc.h"

#include <cstring>
#include <functional>
#include <thread>

namespace solvikar {

namespace {

const char* TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }

// Reads a missing first or second payload byte as 0; the marker bit picks which of the two formats
// is logged.
void LogUnknownHead(const LineSink& lines, const char* one, const char* two, const RtpPacketNode& head) {
    const uint8_t b0 = head.data.size() > 0 ? head.data[0] : 0;
    const uint8_t b1 = head.data.size() > 1 ? head.data[1] : 0;
    EmitLine(lines, head.marker ? one : two, b0, b1);
}

// One record per slot: size is the frame's byte count inside its stride, and lastPacketUs is the
// receive time of the frame's last packet, which is carried into the picture.
struct InputBuffer {
    size_t size = 0;
    uint64_t lastPacketUs = 0;
};

}  // namespace

RtspProc::RtspProc(FrameMailbox& mailbox, PictureSlot& slot, DecoderFactory factory, LineSink lines)
    : mailbox_(mailbox),
      slot_(slot),
      factory_(std::move(factory)),
      lines_(std::move(lines)),
      worker_("RtspProcThread", kRtspProcStopTimeoutMs) {}

RtspProc::~RtspProc() { worker_.Stop(); }

// The mailbox is reset before the worker starts and marked ready only after Start succeeded; a
// failed start leaves it not ready.
bool RtspProc::Start() {
    mailbox_.Reset();
    if (!worker_.Start([this](WorkerContext& ctx) { Run(ctx); })) return false;
    mailbox_.Ready();
    return true;
}

bool RtspProc::Stop() { return worker_.Stop(); }

RtspProc::Stats RtspProc::GetStats() const {
    std::lock_guard<std::mutex> lock(statsMutex_);
    return stats_;
}

// Takes a pointer to a Stats member, so one locked helper can add to any counter;
// Count(&Stats::units) adds 1 to stats_.units.
void RtspProc::Count(uint64_t Stats::*field, uint64_t n) {
    std::lock_guard<std::mutex> lock(statsMutex_);
    stats_.*field += n;
}

void RtspProc::Run(WorkerContext& ctx) {
    // Each slot holds up to kFrameBufferSize frame bytes followed by kDecoderPadding bytes, which
    // are zeroed just before decoding.
    constexpr size_t kStride = kFrameBufferSize + kDecoderPadding;
    // Allocated once per run: every frame is copied once, into one of these.
    std::vector<uint8_t> memory(kMaxFramesPerUnit * kStride, 0);
    InputBuffer buffers[kMaxFramesPerUnit];
    // Falls back to the default factory when none was given; if that is empty too, decoder stays
    // null and the first init check ends the run.
    const DecoderFactory factory = factory_ ? factory_ : DefaultDecoderFactory();
    std::unique_ptr<VideoDecoder> decoder = factory ? factory(lines_) : nullptr;
    LivePicture picture;
    int64_t pictureCount = 0;
    bool waitForI = true;
    bool needInit = true;
    RtpUnit unit;

    while (!ctx.StopRequested()) {
        if (needInit) {
            EmitLine(lines_, "..............video_dec_init");
            // Open runs once per run, because needInit is never set again; a resolution change
            // calls Reopen instead.
            if (!decoder || !decoder->Open()) {
                EmitLine(lines_, "..............h264 decore init problem\n");
                return;
            }
            needInit = false;
        }

        // Each attempt waits at most 500 ms; a time-out only logs and loops, so StopRequested is
        // checked again at least that often.
        const FrameMailbox::TakeResult taken = mailbox_.Take(unit, 500, &ctx.StopEvent());
        if (taken == FrameMailbox::TakeResult::kStopped) break;
        if (taken == FrameMailbox::TakeResult::kTimedOut) {
            EmitLine(lines_, ".............. timeout, cannot get m_DoRtspProcThread");
            continue;
        }
        // An empty unit is thrown away, and the mailbox is made ready again so the receiver can
        // hand over the next one.
        if (taken == FrameMailbox::TakeResult::kEmpty || unit.empty()) {
            EmitLine(lines_, "..............in m_DoRtpAudioProcThread, ptrProcFirstPacket is NULL!");
            unit.clear();
            mailbox_.Ready();
            continue;
        }
        Count(&Stats::units);

        // The head and the completeness check cover the whole unit before any frame is skipped;
        // the first node's sequenceRestart flag seeds the resolution switch.
        FrameStart head = ClassifyHead(unit.front());
        const bool complete = CheckSNandTS(unit, lines_);
        bool switchResolution = unit.front().sequenceRestart;
        if (head == FrameStart::kNone) {
            LogUnknownHead(lines_, "Unknown packt! 4-1: 0x%X %X", "Unknown packt! 4-2: , 0x%X %X", unit.front());
            EmitLine(lines_, "Not I, nor P");
        }
        if (head == FrameStart::kI) waitForI = false;
        if (!complete || head == FrameStart::kNone) {
            EmitLine(lines_, "Frame is NOT Complete!");
            Count(&Stats::framesIncomplete);
            unit.clear();
            waitForI = true;
            // The receiver must be able to hand over the next unit.
            mailbox_.Ready();
            continue;
        }

        size_t pos = 0;
        bool exhausted = false;
        while (waitForI) {
            EmitLine(lines_, "Wait for I Frame");
            FrameBytes(unit, pos, &pos);
            Count(&Stats::framesWaitingForI);
            if (pos >= unit.size()) {
                EmitLine(lines_, "Reset! ptrProcFirstPacket is NULL");
                exhausted = true;
                break;
            }
            const RtpPacketNode& h = unit[pos];
            head = ClassifyHead(h);
            EmitLine(lines_, "new first pkt->data[4] is 0x%X", h.data.size() > 4 ? h.data[4] : 0);
            EmitLine(lines_, "bIFrameStartPacket is %s", TrueFalse(head == FrameStart::kI));
            EmitLine(lines_, "bPFrameStartPacket is %s", TrueFalse(head == FrameStart::kP));
            EmitLine(lines_, "bFrameComplete is %s", TrueFalse(complete));
            if (head == FrameStart::kNone) {
                LogUnknownHead(lines_, "Unknown packt! 5-1: 0x%X %X", "Unknown packt! 5-2: 0x%X %X", h);
            }
            if (head == FrameStart::kI) {
                EmitLine(lines_, "%s I Frame", complete ? "Complete" : "Imcomplete");
                waitForI = false;
                switchResolution = switchResolution || h.sequenceRestart;
            }
        }
        if (exhausted) {
            unit.clear();
            mailbox_.Ready();
            continue;
        }

        size_t filled = 0;
        // A frame's packets are copied back to back into one slot, so each slot holds one
        // contiguous frame.
        while (pos < unit.size()) {
            if (filled == kMaxFramesPerUnit) {
                EmitLine(lines_, "more than %d frames in one unit: the rest is dropped, wait for I",
                         static_cast<int>(kMaxFramesPerUnit));
                Count(&Stats::framesOverflow);
                waitForI = true;
                break;
            }
            if (filled > 0 && ClassifyHead(unit[pos]) == FrameStart::kNone) {
                const RtpPacketNode& h = unit[pos];
                EmitLine(lines_, "Unknown packt! 6-1: 0x%X %X", h.data.size() > 0 ? h.data[0] : 0,
                         h.data.size() > 1 ? h.data[1] : 0);
            }
            size_t next = pos;
            const size_t bytes = FrameBytes(unit, pos, &next);
            // The size is checked before any copy, so an oversize frame never writes past its
            // slot; frames already copied from this unit are still decoded.
            if (bytes > kFrameBufferSize) {
                EmitLine(lines_, "frame of %d bytes does not fit an input buffer: dropped, wait for I",
                         static_cast<int>(bytes));
                Count(&Stats::framesOverflow);
                waitForI = true;
                break;
            }
            uint8_t* dst = memory.data() + filled * kStride;
            for (size_t i = pos; i < next; ++i) {
                std::memcpy(dst, unit[i].data.data(), unit[i].data.size());
                dst += unit[i].data.size();
            }
            buffers[filled].size = bytes;
            buffers[filled].lastPacketUs = unit[next - 1].receivedUs;
            ++filled;
            pos = next;
        }
        // The mailbox is released before decoding, so the receiver can fill the next unit while
        // the copies in memory are being decoded.
        unit.clear();
        mailbox_.Ready();

        if (ctx.StopRequested()) break;
        for (size_t b = 0; b < filled; ++b) {
            uint8_t* data = memory.data() + b * kStride;
            std::memset(data + buffers[b].size, 0, kDecoderPadding);
            // The reopen happens at most once per unit, before its first frame, and only after the
            // mailbox was released.
            if (switchResolution) {
                EmitLine(lines_, "!!!!!!!!!!! video_dec_init for switching resolution");
                decoder->Reopen();
                EmitLine(lines_, "        _ThreadRtspProc, bSwitchResolution is true");
                Count(&Stats::resolutionSwitches);
                switchResolution = false;
            }
            Count(&Stats::framesDecoded);
            const DecodeStatus status = decoder->Decode(data, buffers[b].size, picture);
            if (status == DecodeStatus::kError) {
                EmitLine(lines_, "!!!!!!!! Error while decoding frame: len<=0 !!!!!!!!");
                Count(&Stats::decodeErrors);
                waitForI = true;
                break;
            }
            if (status == DecodeStatus::kNoPicture) {
                EmitLine(lines_, "!!!!!!!! H264 decode error, got_picture false !!!!!!!!");
                Count(&Stats::noPicture);
            } else if (status == DecodeStatus::kLoggedPicture) {
                EmitLine(lines_, "!!!!!!!! got_picture, but FFmpegLogging while decoding frame !!!!!!!!");
                Count(&Stats::loggedPictures);
            } else {
                // Numbers only the published pictures, starting at 1 in each run.
                picture.frameNumber = ++pictureCount;
                picture.lastPacketUs = buffers[b].lastPacketUs;
                picture.readyUs = SteadyMicros();
                slot_.Publish(picture);
                Count(&Stats::pictures);
            }
            // Stop is checked between frames, so a full batch delays shutdown by at most one
            // decode.
            if (ctx.StopRequested()) {
                EmitLine(lines_, "..............get m_StopRtspProcThread event. 4");
                break;
            }
        }
    }
    EmitLine(lines_, "...........get m_StopRtspProcThread event and set m_WaitRtspProcThread event.");
    // The thread id's hash is cut down to unsigned for the log line.
    EmitLine(lines_, "-------- _ThreadRtspProc() terminated: 0x%x -----------",
             static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
}

}  // namespace solvikar
