// The headless live view against a loopback camera: figures, pictures saved, the H.264
// recorded, and the deadline when the camera never answers.

#include "live/live_session.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "tests/live/h264_test_media.h"
#include "tests/live/rtsp_camera_fixture.h"

namespace solvikar {
namespace {

using test::RtspCameraFixture;

// Runs the session on its own thread while the process clock moves a second per 50 ms.
LiveReport RunWithFastClock(LiveOptions options) {
    FakeClock clock;
    ScopedClock scoped(clock);
    std::atomic<bool> done{false};
    LiveReport report;
    std::thread runner([&] {
        report = LiveSession(std::move(options)).Run();
        done = true;
    });
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        clock.Advance(1000);
    }
    runner.join();
    return report;
}

// Packets of the video track in an MP4 file, and whether the first one is a key frame.
std::pair<int, bool> Mp4Packets(const std::string& path) {
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) != 0) return {-1, false};
    avformat_find_stream_info(fmt, nullptr);
    AVPacket* pkt = av_packet_alloc();
    int count = 0;
    bool firstKey = false;
    while (av_read_frame(fmt, pkt) == 0) {
        if (count == 0) firstKey = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
        ++count;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return {count, firstKey};
}

TEST(LiveSession, FiguresPicturesAndRecording) {
    const uint8_t colour[3] = {200, 60, 120};
    RtspCameraFixture::Options o;
    o.packets = test::Packetise(test::EncodeH264(432, 240, 30, 10, colour), 100, 3000);
    RtspCameraFixture camera(o);
    const auto dir = std::filesystem::temp_directory_path() / ("live_session_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);

    LiveOptions options;
    options.rtsp.ip = "127.0.0.1";
    options.rtsp.rtspPort = camera.Port();
    options.seconds = 4;
    options.dumpDir = dir.string();
    options.recordPath = (dir / "live.mp4").string();
    const LiveReport r = RunWithFastClock(options);

    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_GT(r.pictures, 0u);
    EXPECT_EQ(r.latencySamples, r.pictures);
    EXPECT_GT(r.latencyMedianMs, 0.0);
    EXPECT_GE(r.latencyP95Ms, r.latencyMedianMs);
    EXPECT_EQ(r.width, 432);
    EXPECT_EQ(r.height, 240);
    EXPECT_EQ(r.end, RtspRecv::End::kStopped);
    EXPECT_TRUE(r.teardownSent);
    EXPECT_EQ(r.dumped, (r.pictures + 9) / 10);
    EXPECT_TRUE(std::filesystem::exists(dir / "live_000001.png"));
    EXPECT_GT(r.recorded.written, 0u);
    const auto [packets, firstKey] = Mp4Packets(options.recordPath);
    EXPECT_EQ(packets, static_cast<int>(r.recorded.written));
    EXPECT_TRUE(firstKey);
    const std::string stats = FormatLiveStats(r);
    EXPECT_NE(stats.find("pictures=" + std::to_string(r.pictures) + "\n"), std::string::npos);
    EXPECT_NE(stats.find("teardown=sent\n"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(LiveSession, ACameraThatNeverAnswersEndsAtTheDeadline) {
    RtspCameraFixture::Options o;
    o.silentAt = 0;
    RtspCameraFixture camera(o);
    LiveOptions options;
    options.rtsp.ip = "127.0.0.1";
    options.rtsp.rtspPort = camera.Port();
    options.seconds = 3;
    const LiveReport r = RunWithFastClock(options);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("no RTSP session with 127.0.0.1:"), std::string::npos) << r.error;
    EXPECT_EQ(r.pictures, 0u);
}

TEST(LiveSession, HdStreamIsAskedForAndGivenBack) {
    RtspCameraFixture camera(RtspCameraFixture::Options{});
    std::vector<std::string> streams;
    LiveOptions options;
    options.rtsp.ip = "127.0.0.1";
    options.rtsp.rtspPort = camera.Port();
    options.seconds = 2;
    options.hd = true;
    options.changeStream = [&](const std::string& s) {
        streams.push_back(s);
        return 1;
    };
    RunWithFastClock(options);
    EXPECT_EQ(streams, (std::vector<std::string>{"<STREAM>RTP_H264_HD</STREAM>", "<STREAM>RTP_H264_WQVGA</STREAM>"}));

    options.changeStream = [](const std::string&) { return -4; };
    const LiveReport refused = RunWithFastClock(options);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "the camera did not switch to its HD stream (result -4)");
}

}  // namespace
}  // namespace solvikar
