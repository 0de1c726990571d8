// `solvikar live` against the simulated camera: what it prints, saves and records, and how
// it ends when the camera sends nothing. It binds the client's fixed RTP ports.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "platform/clock.h"
#include "tests/live/live_sim_fixture.h"
#include "tools/cli/cli.h"

namespace solvikar::test {
namespace {

class CliLive : public LiveSimTest {
protected:
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--camera", Cam().HttpAddress(), "--rtsp-port", std::to_string(Cam().RtspPort())});
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }
    std::string Field(const std::string& name) {
        std::istringstream lines(out_.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
        return {};
    }
    std::string LastLine() {
        std::string text = out_.str();
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    std::ostringstream out_, err_;
};

TEST_F(CliLive, DecodesSavesAndRecordsWithTheGivenSession) {
    StartCamera(81);
    TempFolder out;
    const std::string dump = out.path() + "/pictures";
    const std::string mp4 = out.path() + "/live.mp4";
    ASSERT_EQ(Run({"--session", session_.key, "live", "--seconds", "2", "--stats", "--dump", dump, "--record", mp4}), 0)
        << err_.str();
    const long decoded = std::stol(Field("decoded"));
    EXPECT_GT(decoded, 20);
    EXPECT_EQ(LastLine(), "decoded=" + std::to_string(decoded));
    for (const char* field : {"dropped", "waiting_for_i", "latency_ms_median", "latency_ms_p95"})
        EXPECT_FALSE(Field(field).empty()) << field;
    EXPECT_EQ(Field("size"), "432x240");
    EXPECT_EQ(Field("teardown"), "sent");
    size_t pngs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dump)) pngs += entry.path().extension() == ".png";
    EXPECT_EQ(pngs, static_cast<size_t>((decoded + 9) / 10));
    EXPECT_GT(std::filesystem::file_size(mp4), 1000u);
    EXPECT_EQ(Cam().State().sessionKey, session_.key) << "no login with --session";
    EXPECT_TRUE(Cam().State().live.teardownSeen);
}

// Real time, except that every sleep on the process clock passes at once: the five
// seconds the camera is given to switch its stream.
class SkippingClock final : public Clock {
public:
    uint64_t NowMs() override {
        const auto real = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count()) + skipped_;
    }
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop) override {
        if (stop != nullptr && stop->IsSet()) return true;
        skipped_ += ms;
        return false;
    }

private:
    std::atomic<uint64_t> skipped_{0};
};

TEST_F(CliLive, HdStreamIsAskedForAndGivenBack) {
    StartCamera(82);
    SkippingClock clock;
    ScopedClock scoped(clock);
    ASSERT_EQ(Run({"--session", session_.key, "live", "--seconds", "7", "--hd", "--stats"}), 0) << err_.str();
    EXPECT_EQ(Field("size"), "1280x720");
    EXPECT_EQ(Cam().State().stream, "RTP_H264_WQVGA");
}

// A camera that answers RTSP but sends no video: TEARDOWN all the same, no picture, a
// failure line that says so, and the end within the seconds asked for (plus the
// tear-down).
TEST_F(CliLive, ACameraThatSendsNothingFailsAtTheDeadline) {
    StartCamera(83);
    FaultSpec silence;
    silence.kind = FaultKind::kRtpSilence;
    silence.value = "600";
    ASSERT_TRUE(Cam().AddFault(silence));
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"--session", session_.key, "live", "--seconds", "2"}), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(22));
    EXPECT_EQ(out_.str(), "decoded=0\n");
    EXPECT_EQ(err_.str(), "solvikar: live view from " + Cam().Address() + ":" + std::to_string(Cam().RtspPort()) +
                              " failed: no picture in 2 s: the camera sent no video to UDP port 1504\n");
    EXPECT_TRUE(Cam().State().live.teardownSeen);
}

}  // namespace
}  // namespace solvikar::test
