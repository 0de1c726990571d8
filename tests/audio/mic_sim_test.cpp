// `solvikar mic` against the simulated camera: what SDL's disk driver captures arrives as
// 3-second RIFF/WAVE posts whose samples are the captured ones.

#include <gtest/gtest.h>

#include <sstream>

#include "audio/wave.h"
#include "sim/camera_simulator.h"
#include "tests/audio/audio_test_util.h"
#include "tests/audio/one_camera_sim.h"
#include "tests/audio/sdl_disk_driver.h"
#include "tests/camera/test_env.h"
#include "tools/cli/cli.h"

namespace solvikar::test {
namespace {

// Runs a one-camera simulator and the command-line tool against it. APPDATA points at a temporary
// folder for the test's duration and is removed in TearDown.
class MicSim : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        sim_ = std::make_unique<CameraSimulator>(OneCamera("127.0.64.11", card_.path()));
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    void TearDown() override {
        sim_->Stop();
        ::unsetenv("APPDATA");
        CameraTest::TearDown();
    }
    int Run(std::vector<std::string> args) {
        // Prepends the simulator's address, so every command goes to the simulated camera.
        args.insert(args.begin(), {"--camera", sim_->Camera(0).HttpAddress()});
        // Clears both streams, so each Run's output is checked on its own.
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }

    TempFolder appData_, card_, sound_;
    std::unique_ptr<CameraSimulator> sim_;
    std::ostringstream out_, err_;
};

TEST_F(MicSim, CapturedSoundArrivesAsThreeSecondWaveDocuments) {
    // Seven seconds of "microphone"; the recording ends after two pieces.
    std::string input(7 * 24000, '\0');
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 11 + (i >> 10));
    WriteFile(sound_ / "in.raw", input);
    // 15 ms per device buffer of 85 ms: each piece is posted before the next one is full.
    SdlDiskDriver disk(sound_ / "out.raw", sound_ / "in.raw", "15");

    // Six seconds makes two 3-second pieces. The seventh second of input is never posted.
    ASSERT_EQ(Run({"mic", "--seconds", "6"}), 0) << err_.str();
    std::istringstream lines(out_.str());
    std::string line;
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        // 72044 = a 44-byte header + 72000 (3 s × 24000 bytes). The rfind(..., 0) == 0 form is a
        // prefix test, because the ms value varies.
        EXPECT_EQ(line.rfind("piece=" + std::to_string(i) + " bytes=72044 result=1 ms=", 0), 0u) << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "pieces=2");

    const std::vector<SimAudioClip> clips = sim_->Camera(0).ReceivedAudio();
    ASSERT_EQ(clips.size(), 2u);
    for (size_t i = 0; i < clips.size(); ++i) {
        CWave wave;
        std::string error;
        ASSERT_TRUE(wave.FromRiff(reinterpret_cast<const uint8_t*>(clips[i].document.data()), clips[i].document.size(),
                                  &error))
            << error;
        EXPECT_EQ(wave.GetFormat(), PcmFormat(1, 12000, 16));
        ASSERT_EQ(wave.GetBufferLength(), 72000u);
        // Piece i must equal the input at offset i × 72000, which shows no captured bytes were
        // dropped or reordered between pieces.
        EXPECT_TRUE(input.compare(i * 72000, 72000, reinterpret_cast<const char*>(wave.GetData()), 72000) == 0)
            << "piece " << i + 1;
    }
}

TEST_F(MicSim, NoMicrophoneAndBadOptionsFailWithTheirReason) {
    SdlDiskDriver none(sound_ / "out.raw", sound_ / "in.raw", "1", "no-such-driver");
    // A failed recording exits with 1. The bad options below exit with 2.
    EXPECT_EQ(Run({"mic", "--seconds", "3"}), 1);
    EXPECT_EQ(err_.str().rfind("solvikar: mic failed: cannot record from the microphone: no sound device (", 0), 0u)
        << err_.str();
    EXPECT_TRUE(sim_->Camera(0).ReceivedAudio().empty());
    // Zero, a negative, a non-number, and 3601, just above the limit.
    for (const char* bad : {"0", "-3", "x", "3601"}) {
        EXPECT_EQ(Run({"mic", "--seconds", bad}), 2) << bad;
        EXPECT_NE(err_.str().find("--seconds wants a number from 1 to 3600"), std::string::npos) << err_.str();
    }
}

}  // namespace
}  // namespace solvikar::test
