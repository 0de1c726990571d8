// The whole live path against the simulated camera: every decoded picture is one the
// camera sent (its frame number read back from the picture), before and after the switch
// to HD; the image inverter as the pictures show it; a recording that loses packets.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <atomic>
#include <mutex>
#include <vector>

#include "live/live_session.h"
#include "live/rtsp_recv.h"
#include "live/tcp_jpg_recv.h"
#include "tests/live/live_sim_fixture.h"

namespace solvikar::test {
namespace {

struct Seen {
    int width = 0;
    int height = 0;
    std::optional<FrameCode::Reading> code;
};

// Every picture the decoder publishes, as its size and frame code.
class PictureLog {
public:
    explicit PictureLog(PictureSlot& slot) : slot_(slot) {
        slot_.SetListener([this] {
            LivePicture p;
            if (!slot_.Take(p)) return;
            std::lock_guard lock(mutex_);
            seen_.push_back({p.width, p.height, FrameCode::ReadPacked24(p.bgr.data(), p.width, p.height, p.width * 3)});
        });
    }
    ~PictureLog() { slot_.SetListener(nullptr); }
    std::vector<Seen> All() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    size_t CountOfHeight(int height) {
        size_t n = 0;
        for (const Seen& s : All()) n += s.height == height;
        return n;
    }

private:
    PictureSlot& slot_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

class LiveSim : public LiveSimTest {
protected:
    RtspRecvConfig Config() {
        RtspRecvConfig c;
        c.ip = Cam().Address();
        c.rtspPort = Cam().RtspPort();
        return c;
    }
    // Each picture of that height carries a readable number of a frame the camera sent at
    // that size, and the numbers only grow.
    void ExpectSentFrames(const std::vector<Seen>& seen, int width, int height) {
        int64_t last = -1;
        size_t checked = 0;
        for (const Seen& s : seen) {
            if (s.height != height) continue;
            ASSERT_TRUE(s.code.has_value()) << "a picture without a readable frame code";
            EXPECT_EQ(s.width, width);
            EXPECT_FALSE(s.code->turned);
            const std::optional<LiveFrameRecord> sent = Sent(s.code->number);
            ASSERT_TRUE(sent.has_value()) << "frame " << s.code->number << " was never sent";
            EXPECT_EQ(sent->width, width);
            EXPECT_EQ(sent->height, height);
            EXPECT_GT(static_cast<int64_t>(s.code->number), last);
            last = s.code->number;
            ++checked;
        }
        EXPECT_GT(checked, 0u);
    }
};

TEST_F(LiveSim, PicturesAreTheCamerasFramesInWqvgaAndAfterTheSwitchToHd) {
    StartCamera(61);
    PictureSlot slot;
    PictureLog pictures(slot);
    RtspRecv recv(slot);
    ASSERT_TRUE(recv.StartRtspRecv(Config()));
    ASSERT_TRUE(WaitUntil([&] { return pictures.CountOfHeight(240) >= 20; }));

    ASSERT_EQ(Remote("STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>"), 1);
    ASSERT_TRUE(WaitUntil([&] { return pictures.CountOfHeight(720) >= 10; }));
    recv.StopRtspRecv();

    const std::vector<Seen> seen = pictures.All();
    // The stream starts with an I frame the moment the camera answers PLAY: the video port
    // is open by then, and that frame is the first picture.
    const std::vector<LiveFrameRecord> sent = Cam().LiveFrames(1024);
    ASSERT_FALSE(sent.empty());
    EXPECT_TRUE(sent.front().idr);
    ASSERT_TRUE(seen.front().code.has_value());
    EXPECT_EQ(seen.front().code->number, sent.front().number);
    ExpectSentFrames(seen, 432, 240);
    ExpectSentFrames(seen, 1280, 720);
    // After the first HD picture no WQVGA one comes back.
    bool hd = false;
    for (const Seen& s : seen) {
        if (s.height == 720) hd = true;
        if (hd) {
            EXPECT_EQ(s.height, 720);
        }
    }
    const RtspRecv::Figures f = recv.GetFigures();
    EXPECT_GE(f.decoder.resolutionSwitches, 1u);
    EXPECT_TRUE(f.teardownSent);
    EXPECT_TRUE(Cam().State().live.teardownSeen);
}

// The camera turns its H.264 pictures itself while its image inverter is on, not its
// stills: the PC turns stills, and only stills, so that both show the same way up.
TEST_F(LiveSim, InverterTurnsStillsOnThePcAndVideoOnTheCamera) {
    StartCamera(62);
    for (const bool inverter : {false, true}) {
        SCOPED_TRACE(inverter ? "inverter on" : "inverter off");
        ASSERT_EQ(Remote(inverter ? "INVERTER_ON" : "INVERTER_OFF"), 1);

        PictureSlot slot;
        PictureLog pictures(slot);
        RtspRecv recv(slot);
        ASSERT_TRUE(recv.StartRtspRecv(Config()));
        ASSERT_TRUE(WaitUntil([&] { return pictures.All().size() >= 5; }));
        recv.StopRtspRecv();
        for (const Seen& s : pictures.All()) {
            ASSERT_TRUE(s.code.has_value());
            EXPECT_EQ(s.code->turned, inverter);
        }

        uint32_t size = 0;
        std::unique_ptr<ByteBlock> jpeg = CameraService::getJpeg(Cam().HttpAddress(), size);
        ASSERT_TRUE(jpeg);
        LivePicture still;
        ASSERT_TRUE(StillToPicture(jpeg->data(), size, inverter, still));
        const std::optional<FrameCode::Reading> code = Read(still);
        ASSERT_TRUE(code.has_value());
        EXPECT_EQ(code->turned, inverter);
    }
    // Anything but a JPEG of at least 432 x 240 leaves the picture alone.
    const uint8_t junk[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0};
    LivePicture untouched;
    EXPECT_FALSE(StillToPicture(junk, sizeof junk, false, untouched));
    EXPECT_TRUE(untouched.Empty());
}

// A camera that serves stills only: the stills worker publishes one picture after another
// and stops when told.
TEST_F(LiveSim, StillsWorkerShowsTheCamerasStills) {
    StartCamera(63);
    PictureSlot slot;
    PictureLog pictures(slot);
    TcpJpgRecv stills(slot);
    stills.SetInverted(true);
    ASSERT_TRUE(stills.Start(Cam().HttpAddress()));
    ASSERT_TRUE(WaitUntil([&] { return pictures.All().size() >= 3; }));
    EXPECT_TRUE(stills.Stop());
    for (const Seen& s : pictures.All()) {
        EXPECT_EQ(s.width, 432);
        ASSERT_TRUE(s.code.has_value());
        EXPECT_TRUE(s.code->turned);
    }
    EXPECT_EQ(stills.GetStats().failures, 0u);
}

// Decodes every packet of the file; the count of packets and of decoder complaints.
std::pair<int, int> DecodeWholeFile(const std::string& path) {
    static std::atomic<int> complaints{0};
    complaints = 0;
    av_log_set_callback([](void*, int level, const char*, va_list) {
        if (level <= AV_LOG_ERROR) ++complaints;
    });
    AVFormatContext* fmt = nullptr;
    int packets = -1;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) == 0 && avformat_find_stream_info(fmt, nullptr) >= 0) {
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[0]->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, fmt->streams[0]->codecpar);
        avcodec_open2(ctx, codec, nullptr);
        AVPacket* pkt = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        packets = 0;
        while (av_read_frame(fmt, pkt) == 0) {
            ++packets;
            if (avcodec_send_packet(ctx, pkt) < 0) ++complaints;
            while (avcodec_receive_frame(ctx, frame) == 0) {
            }
            av_packet_unref(pkt);
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&ctx);
    }
    avformat_close_input(&fmt);
    av_log_set_callback(av_log_default_callback);
    return {packets, complaints.load()};
}

// Packets lost on the way never reach the file as broken pictures: the recording skips to
// the next I frame, and the whole file decodes without a complaint.
TEST_F(LiveSim, RecordingThatLosesPacketsDecodesCleanly) {
    StartCamera(64);
    FaultSpec loss;
    loss.kind = FaultKind::kRtpLoss;
    loss.value = "0.02";
    ASSERT_TRUE(Cam().AddFault(loss));
    // And surely some: the stream's first packets, so the recording must wait for an I frame.
    FaultSpec first;
    first.kind = FaultKind::kRtpLoss;
    first.count = 3;
    ASSERT_TRUE(Cam().AddFault(first));
    TempFolder out;
    LiveOptions options;
    options.rtsp = Config();
    options.seconds = 4;
    options.recordPath = out.path() + "/live.mp4";
    const LiveReport r = LiveSession(options).Run();
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.recorded.written, 0u);
    EXPECT_GT(r.waitingForI, 0u) << "lost packets cost frames";
    const auto [packets, complaints] = DecodeWholeFile(options.recordPath);
    EXPECT_EQ(packets, static_cast<int>(r.recorded.written));
    EXPECT_EQ(complaints, 0);
}

}  // namespace
}  // namespace solvikar::test
