// The companion against the simulated camera: sessions that end each other.

#include <gtest/gtest.h>

#include <sstream>

#include "sim/camera_simulator.h"
#include "tests/camera/test_env.h"
#include "tools/cli/cli.h"

namespace solvikar::test {
namespace {

class CliSim : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        SimulatorConfig config;
        SimCameraConfig camera;
        // Port 0 in the config; Run reads the real address back through HttpAddress rather than
        // using this value.
        camera.address = "127.0.41.11";
        camera.port = 0;
        // One video and no photos, so "ls videos" yields exactly one row, which the test uses for
        // its URI.
        camera.videos = 1;
        camera.photos = 0;
        config.cameras = {camera};
        config.cardFolder = card_.path();
        config.ticker = false;
        sim_ = std::make_unique<CameraSimulator>(config);
        std::string error;
        // An ASSERT in SetUp ends the test here if the simulator cannot start, so later steps
        // never touch a camera that is not running.
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }
    void TearDown() override {
        // Stops the simulator before APPDATA is unset and the base fixture tears down.
        sim_->Stop();
        ::unsetenv("APPDATA");
        CameraTest::TearDown();
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--camera", sim_->Camera(0).HttpAddress()});
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }
    // Returns the text after "name=" on the first output line that starts with it, or an empty
    // string if no line does.
    std::string Field(const std::string& name) {
        std::istringstream lines(out_.str());
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
        return {};
    }

    TempFolder appData_, card_;
    std::unique_ptr<CameraSimulator> sim_;
    std::ostringstream out_, err_;
};

// Each login ends the session before it: a pull on an ended session fails and saves
// nothing (it used to save the camera's refusal as the video); pulls that share the
// newest session with --session all succeed.
TEST_F(CliSim, PullsOnAnEndedSessionFailAndSharedSessionsWork) {
    ASSERT_EQ(Run({"login"}), 0) << err_.str();
    const std::string first = Field("session");
    ASSERT_EQ(Run({"--session", first, "ls", "videos", "--no-header"}), 0) << err_.str();
    const std::string row = out_.str();
    std::vector<std::string> columns;
    std::istringstream cells(row.substr(0, row.find('\n')));
    for (std::string cell; std::getline(cells, cell, '\t');) columns.push_back(cell);
    // A listing row has seven tab-separated columns. Index 5 is the file's URI on the camera.
    ASSERT_EQ(columns.size(), 7u) << row;
    const std::string uri = columns[5];
    // The second login ends the first session, which the rest of the test relies on.
    ASSERT_EQ(Run({"login"}), 0) << err_.str();
    const std::string second = Field("session");
    ASSERT_NE(first, second);

    TempFolder to;
    // A pull on the ended session must exit with 1 and leave the folder empty.
    EXPECT_EQ(Run({"--session", first, "pull", "--to", to.path(), uri}), 1);
    EXPECT_EQ(err_.str(), "solvikar: pull " + uri +
                              " failed: result 24 (WWW_FAIL_BAD_RESPONSE): the camera answered 403 Forbidden (another "
                              "login may have ended this session: commands that share one camera share one session "
                              "with --session KEY, see 'solvikar login --help')\n");
    EXPECT_TRUE(ListFolder(to.path()).empty());
    // Both pulls share the newest session. The second copy is saved under another name, so the
    // folder ends up with two files.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Run({"--session", second, "pull", "--to", to.path(), uri}), 0) << err_.str();
    EXPECT_EQ(ListFolder(to.path()).size(), 2u);
}

}  // namespace
}  // namespace solvikar::test
