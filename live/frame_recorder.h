#pragma once
// Whatever keeps the camera's H.264 frames as they arrive (an MP4 file). The receiver's
// thread hands every complete frame in; the owner closes it. Implementations need FFmpeg,
// so the desktop program makes them through its media module and the companion links them
// directly (live/mp4_recorder.h).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "live/rtp_packet.h"

namespace solvikar {

class FrameRecorder {
public:
    struct Figures {
        uint64_t written = 0;
        uint64_t skipped = 0;  // waiting for the first or the next I frame
        int width = 0;
        int height = 0;
    };

    virtual ~FrameRecorder() = default;
    // One complete frame (the receiver's nodes of one timestamp).
    virtual void OnFrame(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) = 0;
    // Finishes the file; true when a playable file was written.
    virtual bool Close() = 0;
    virtual Figures GetFigures() const = 0;
    // Why nothing could be written, if so.
    virtual std::string Error() const = 0;
};

using FrameRecorderFactory = std::function<std::unique_ptr<FrameRecorder>(const std::string& path, const LineSink& lines)>;

}  // namespace solvikar
