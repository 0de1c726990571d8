#pragma once
// RtspProc: the decoder worker. It takes units of frames from the mailbox, drops what does
// not start at an I frame, copies up to ten frames into its input buffers, releases the
// mailbox so the receiver can collect the next unit while this one decodes, decodes, and
// publishes every picture to the picture slot.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "live/frame_mailbox.h"
#include "live/video_decoder.h"
#include "live/picture_slot.h"
#include "platform/worker.h"

namespace solvikar {

inline constexpr uint32_t kRtspProcStopTimeoutMs = 3000;

class RtspProc {
public:
    struct Stats {
        uint64_t units = 0;
        uint64_t framesDecoded = 0;   // frames given to the decoder
        uint64_t pictures = 0;        // pictures published
        uint64_t noPicture = 0;
        uint64_t loggedPictures = 0;  // not shown: the library complained
        uint64_t decodeErrors = 0;
        uint64_t framesWaitingForI = 0;  // dropped because they did not start at an I frame
        uint64_t framesIncomplete = 0;
        uint64_t framesOverflow = 0;     // beyond ten frames in one unit, or too large
        uint64_t resolutionSwitches = 0;
    };

    // Without a factory the default one (DefaultDecoderFactory) decodes.
    RtspProc(FrameMailbox& mailbox, PictureSlot& slot, DecoderFactory factory = {}, LineSink lines = {});
    ~RtspProc();
    RtspProc(const RtspProc&) = delete;
    RtspProc& operator=(const RtspProc&) = delete;

    // StartRtspProc: starts the worker, then tells the receiver the first unit can come.
    bool Start();
    // StopRtspProc: stops and joins (3000 ms deadline for its log line).
    bool Stop();
    bool Running() const { return worker_.Running(); }
    Stats GetStats() const;

private:
    void Run(WorkerContext& ctx);
    void Count(uint64_t Stats::*field, uint64_t n = 1);

    FrameMailbox& mailbox_;
    PictureSlot& slot_;
    DecoderFactory factory_;
    LineSink lines_;
    mutable std::mutex statsMutex_;
    Stats stats_;
    Worker worker_;
};

}  // namespace solvikar
