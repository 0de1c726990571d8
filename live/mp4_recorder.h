#pragma once
// Records the camera's H.264 frames into an MP4 file as they arrive, without re-encoding.
// The file starts at the first I frame (its parameter sets describe the track); after any
// gap in the sequence numbers the recorder skips frames up to the next I frame, so a lost
// packet never leaves a broken picture in the file.

#include <cstdint>
#include <memory>
#include <string>

#include "live/frame_recorder.h"

struct AVFormatContext;

namespace solvikar {

class Mp4Recorder final : public FrameRecorder {
public:
    explicit Mp4Recorder(std::string path, LineSink lines = {});
    ~Mp4Recorder() override;
    Mp4Recorder(const Mp4Recorder&) = delete;
    Mp4Recorder& operator=(const Mp4Recorder&) = delete;

    void OnFrame(const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) override;
    // Writes the index; true when a playable file was written. Called by the destructor.
    bool Close() override;
    Figures GetFigures() const override { return figures_; }
    std::string Error() const override { return error_; }

private:
    bool Begin(const std::vector<uint8_t>& frame);

    std::string path_;
    LineSink lines_;
    AVFormatContext* format_ = nullptr;  // owned; freed in Close
    bool opened_ = false;
    bool headerWritten_ = false;
    bool closed_ = false;
    bool waitForI_ = true;
    bool haveLast_ = false;
    uint32_t lastSn_ = 0;
    uint32_t firstTs_ = 0;
    uint32_t lastTs_ = 0;
    int64_t tsHigh_ = 0;  // wraps of the 32-bit timestamp
    int64_t lastPts_ = -1;
    Figures figures_;
    std::string error_;
};

// The factory for the FrameRecorder interface (the media module's table holds it).
std::unique_ptr<FrameRecorder> MakeMp4Recorder(const std::string& path, const LineSink& lines);

}  // namespace solvikar
