// The camera's sound end to end: the simulator streams its tone over RTP while a headless
// live view runs with CameraAudio, and SDL's disk driver writes what was played. These
// bind the client's RTP ports 1504 and 1506 (ctest RESOURCE_LOCK rtp_ports).

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "audio/live_audio.h"
#include "sim/camera_simulator.h"
#include "tests/audio/audio_test_util.h"
#include "tests/audio/one_camera_sim.h"
#include "tests/audio/sdl_disk_driver.h"
#include "tests/live/captured_lines.h"
#include "tests/support/http_fixture.h"

namespace solvikar {
namespace {

using test::ReadFile;
using test::TempFolder;

class SoundFromTheSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ = std::make_unique<CameraSimulator>(test::OneCamera("127.0.63.11", dir_ / "cards"));
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    void TearDown() override { sim_->Stop(); }

    // A live view of `seconds` with the sound; what was played is left in out.raw.
    CameraAudio::Figures Run(uint32_t seconds) {
        test::SdlDiskDriver disk(dir_ / "out.raw", dir_ / "in.raw", "");
        LiveOptions options;
        options.rtsp.ip = sim_->Camera(0).Address();
        options.rtsp.rtspPort = sim_->Camera(0).RtspPort();
        options.seconds = seconds;
        options.lines = lines_.Sink();
        auto audio = AttachLiveAudio(options, false);
        const LiveReport report = LiveSession(options).Run();
        EXPECT_TRUE(report.ok) << report.error;
        EXPECT_GT(report.pictures, 0u);
        return audio->GetFigures();
    }
    // The played PCM (16-bit stereo) from the first sound on.
    std::vector<int16_t> Played() {
        const std::string raw = ReadFile(dir_ / "out.raw");
        std::vector<int16_t> pcm(raw.size() / 2);
        std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
        size_t first = 0;
        while (first < pcm.size() && pcm[first] == 0) ++first;
        return std::vector<int16_t>(pcm.begin() + static_cast<ptrdiff_t>(first & ~size_t{1}), pcm.end());
    }

    TempFolder dir_;
    test::CapturedLines lines_;
    std::unique_ptr<CameraSimulator> sim_;
};

TEST_F(SoundFromTheSimulator, FiveSecondsOfTheCamerasToneArePlayed) {
    const CameraAudio::Figures f = Run(5);
    EXPECT_EQ(lines_.Count("Error while decoding"), 0u);
    EXPECT_EQ(lines_.Count("ffmpeg audio"), 0u);
    EXPECT_EQ(f.player.decodeErrors, 0u);
    EXPECT_GT(f.player.decoded, 120u);  // about 47 frames a second
    EXPECT_GE(f.player.plays, 1u);
    EXPECT_TRUE(f.player.deviceOpen);

    // 50 ms windows (50 periods of 1 kHz): those with sound hold the tone. A device that
    // plays a little faster than the camera sends runs dry now and then and is primed
    // again, which costs silence, not the tone.
    const std::vector<int16_t> pcm = Played();
    const size_t frames = pcm.size() / 2;
    for (int channel = 0; channel < 2; ++channel) {
        size_t sounding = 0;
        EXPECT_GT(test::ToneWindows(pcm.data(), frames, 2, channel, 48000, 1000, 2400, &sounding), 0.85);
        EXPECT_GT(sounding, 60u);  // more than three seconds of sound
        size_t other = 0;
        EXPECT_LT(test::ToneWindows(pcm.data(), frames, 2, channel, 48000, 1200, 2400, &other), 0.02);
    }
}

TEST_F(SoundFromTheSimulator, LostAndRepeatedPacketsCostSilenceNeverTheSound) {
    SimCamera& camera = sim_->Camera(0);
    ASSERT_TRUE(camera.AddFault({FaultKind::kRtpLoss, "/live/track2", "0.03", 0}));
    ASSERT_TRUE(camera.AddFault({FaultKind::kRtpDup, "/live/track2", "0.05", 0}));
    const CameraAudio::Figures f = Run(4);
    EXPECT_GT(f.recv.assembler.duplicates, 0u);
    EXPECT_GT(f.player.gaps, 0u);
    EXPECT_GT(lines_.Count("Audio preSN+1!=SN"), 0u);
    EXPECT_EQ(lines_.Count("Error while decoding"), 0u);
    EXPECT_GT(f.player.plays, 1u);  // primed again after gaps, and played again
    // Pieces of the tone between silences: 50 ms windows (50 periods of 1 kHz) that have
    // sound hold the tone, but for those across a jump.
    const std::vector<int16_t> pcm = Played();
    size_t sounding = 0;
    EXPECT_GT(test::ToneWindows(pcm.data(), pcm.size() / 2, 2, 0, 48000, 1000, 2400, &sounding), 0.7);
    EXPECT_GT(sounding, 10u);
}

}  // namespace
}  // namespace solvikar
