/*
 * Exercises the Wi-Fi command-line entry point RunWifiCommand against a simulated adapter,
 * checking exit statuses, the exact text on the output and error streams, and what the camera
 * profile file holds afterwards. Each test builds a SimulatedWorld, hands it to Use, which wraps
 * it in a CWlanApi, and then calls Run. Run clears both streams first, so each check sees only the
 * last command's text. The fixture gives every test a private TempHome folder and holds a
 * HookClock through a ScopedClock for the test's lifetime. TearDown drops the adapter and resets
 * camera state.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "camera/camera_endpoints.h"
#include "platform/ini_file.h"
#include "wifi/camera_profile.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wifi_cli.h"
#include "wifi/wlan_api.h"
#include "wifi_test_support.h"

namespace solvikar {
namespace {

using test::HookClock;
using test::TempHome;

// Builds three networks: an open and a secured one that both carry a camera host, and an ordinary
// secured "Home" with no camera host. Their qualities of 50, 70 and 90 decide the row order in the
// list test. dhcpMs sets how long the address takes, and connectedTo names the network the adapter
// starts on.
SimulatedWorld CameraWorld(uint32_t dhcpMs = 2000, const std::string& connectedTo = "") {
    SimulatedWorld w;
    w.dhcpDelayMs = dhcpMs;
    w.connectedTo = connectedTo;
    SimulatedNetwork open;
    open.ssid = "QRN-OPEN";
    open.quality = 50;
    open.cameraHost = "127.0.0.3:8080";
    SimulatedNetwork sec;
    sec.ssid = "QRN-SEC";
    sec.secured = true;
    sec.passPhrase = "camera-pass";
    sec.quality = 70;
    sec.cameraHost = "127.0.0.2:8080";
    SimulatedNetwork home;
    home.ssid = "Home";
    home.secured = true;
    home.passPhrase = "home-pass";
    home.quality = 90;
    w.networks = {open, sec, home};
    return w;
}

class WifiCliTest : public ::testing::Test {
protected:
    int Run(const std::vector<std::string>& args) {
        out_.str("");
        err_.str("");
        return RunWifiCommand(*wlan_, args, out_, err_);
    }
    // Replacing wlan_ drops any earlier adapter, so a test can switch to a new world partway
    // through, as the leave test does.
    void Use(SimulatedWorld world) { wlan_ = std::make_unique<CWlanApi>(std::make_shared<SimulatedWlan>(std::move(world))); }
    // The join table also calls this by hand after every case, so each case starts with no adapter
    // and fresh camera state. The automatic call at test end then only resets an empty pointer.
    void TearDown() override {
        wlan_.reset();
        ResetCameraState();
    }

    TempHome home_;
    HookClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<CWlanApi> wlan_;
    std::ostringstream out_;
    std::ostringstream err_;
};

TEST_F(WifiCliTest, ListShowsTheCameraList) {
    Use(CameraWorld(2000, "Home"));
    ASSERT_EQ(Run({"list"}), kWifiExitOk);
    // The world lists the networks as open, secured, Home, but the rows come out highest signal
    // first (90, 70, 50). CAMERA is YES only for the two networks that have a camera host.
    EXPECT_EQ(out_.str(),
              "SSID                              SIGNAL  CONNECTED  CAMERA  SECURED\n"
              "Home                                  90  YES        NO      YES\n"
              "QRN-SEC                               70  NO         YES     YES\n"
              "QRN-OPEN                              50  NO         YES     NO\n");
}

TEST_F(WifiCliTest, JoinExitStatusesAndStoredPassPhrases) {
    struct Case {
        const char* name;
        const char* stored;  // in CameraProfile.ini before; nullptr: no entry
        std::vector<std::string> args;
        uint32_t dhcpMs;
        int status;
        const char* says;          // in the output (or the error output)
        // storedAfter "" and nullptr differ: "" means the key still exists with an empty value
        // (the forgotten pass phrase), while nullptr means there is no key at all.
        const char* storedAfter;   // nullptr: no entry
    } cases[] = {
        {"open network", nullptr, {"join", "QRN-OPEN"}, 2000, kWifiExitOk, "Connected to QRN-OPEN.", nullptr},
        {"pass phrase given, then stored", nullptr, {"join", "QRN-SEC", "--pass", "camera-pass"}, 2000,
         kWifiExitOk, "Connected to QRN-SEC.", "camera-pass"},
        {"stored pass phrase used", "camera-pass", {"join", "QRN-SEC"}, 2000, kWifiExitOk,
         "Connected to QRN-SEC.", "camera-pass"},
        {"given pass phrase wrong; the stored one stays", "camera-pass",
         {"join", "QRN-SEC", "--pass", "wrong-pass"}, 2000, kWifiExitWrongPassPhrase, "Password is incorrect",
         "camera-pass"},
        {"stored pass phrase wrong: forgotten", "old-pass-1", {"join", "QRN-SEC"}, 2000,
         kWifiExitWrongPassPhrase, "Password is incorrect", ""},
        {"no pass phrase known", nullptr, {"join", "QRN-SEC"}, 2000, kWifiExitWrongPassPhrase, "give --pass",
         nullptr},
        {"no address in time", nullptr, {"join", "QRN-OPEN"}, kSimulatedNever, kWifiExitTimeout,
         "no address from QRN-OPEN in time", nullptr},
        {"not in sight", nullptr, {"join", "QRN-GONE"}, 2000, kWifiExitFailure, "QRN-GONE is not in sight.",
         nullptr},
        {"pass phrase too short", nullptr, {"join", "QRN-SEC", "--pass", "short"}, 2000, kWifiExitFailure,
         "The length of password must be 8~32 characters", nullptr},
        {"no SSID", nullptr, {"join"}, 2000, kWifiExitUsage, "usage:", nullptr},
        {"unknown command", nullptr, {"fly"}, 2000, kWifiExitUsage, "usage:", nullptr},
    };
    // The profile file is deleted before each case, so an entry saved by an earlier case cannot
    // change this one's outcome.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(CameraProfilePath().c_str());
        if (c.stored != nullptr) {
            ASSERT_TRUE(SaveCameraPassword("QRN-SEC", c.stored));
        }
        Use(CameraWorld(c.dhcpMs));
        EXPECT_EQ(Run(c.args), c.status);
        // A message may go to either stream, so both are searched together.
        EXPECT_NE((out_.str() + err_.str()).find(c.says), std::string::npos) << out_.str() << err_.str();
        IniFile ini;
        ini.Load(CameraProfilePath());
        std::optional<std::string> after = ini.Get("CameraList", "QRN-SEC");
        EXPECT_EQ(after.has_value(), c.storedAfter != nullptr);
        if (after && c.storedAfter != nullptr) {
            EXPECT_EQ(*after, c.storedAfter);
            struct stat st;
            ASSERT_EQ(::stat(CameraProfilePath().c_str(), &st), 0);
            // The mode is checked only when an entry survives, because only then is the file known
            // to exist.
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds pass phrases";
        }
        TearDown();
    }
}

TEST_F(WifiCliTest, JoinPrintsProgress) {
    Use(CameraWorld());
    ASSERT_EQ(Run({"join", "QRN-SEC", "--pass", "camera-pass"}), kWifiExitOk);
    // Joining waits for the network for at most 12 polls and for an address for at most 17. With
    // the default dhcpMs of 2000, both finish on poll 2.
    EXPECT_EQ(out_.str(),
              "Joining QRN-SEC...\n"
              "  waiting for the network (poll 1 of 12)\n"
              "  waiting for the network (poll 2 of 12)\n"
              "Joined; waiting for an address...\n"
              "  waiting for an address (poll 1 of 17)\n"
              "  waiting for an address (poll 2 of 17)\n"
              "  address ready, DHCP server 127.0.0.2\n"
              "Connected to QRN-SEC.\n");
    // A successful join makes the joined network's camera host the default camera address.
    EXPECT_EQ(DefaultCameraAddress(), "127.0.0.2:8080");
    // A second join to the same network prints one line and none of the progress lines.
    ASSERT_EQ(Run({"join", "QRN-SEC"}), kWifiExitOk);
    EXPECT_EQ(out_.str(), "Already connected to QRN-SEC.\n");
}

TEST_F(WifiCliTest, LeaveRemovesTheCameraNetwork) {
    Use(CameraWorld(2000, "QRN-SEC"));
    ASSERT_EQ(Run({"leave"}), kWifiExitOk);
    EXPECT_EQ(out_.str(), "Left QRN-SEC.\n");
    ASSERT_EQ(Run({"list"}), kWifiExitOk);
    // "YES        YES" appears only in a row that is both connected and a camera network, so its
    // absence shows the camera network was left.
    EXPECT_EQ(out_.str().find("YES        YES"), std::string::npos) << "no longer connected";
    // The profile went with it: the network is listed once, without a profile entry.
    std::vector<WlanAvailableNetwork> visible = wlan_->VList().value();
    for (const WlanAvailableNetwork& n : visible) EXPECT_EQ(n.flags & kNetworkHasProfile, 0u) << n.ssid;

    ASSERT_EQ(Run({"leave"}), kWifiExitOk);
    EXPECT_EQ(out_.str(), "Not on a camera network; nothing to leave.\n");

    // Starting on Home, which has no camera host, leave does nothing and Home stays connected.
    Use(CameraWorld(2000, "Home"));
    ASSERT_EQ(Run({"leave"}), kWifiExitOk);
    EXPECT_EQ(out_.str(), "Not on a camera network; nothing to leave.\n");
    ASSERT_EQ(Run({"list"}), kWifiExitOk);
    EXPECT_NE(out_.str().find("Home                                  90  YES"), std::string::npos)
        << "an ordinary network is left alone";
}

TEST_F(WifiCliTest, NoWirelessInterface) {
    SimulatedWorld none;
    none.adapterPresent = false;
    Use(none);
    // Both commands fail the same way, with this exact single line on the error stream.
    for (const char* command : {"list", "leave"}) {
        EXPECT_EQ(Run({command}), kWifiExitFailure);
        EXPECT_EQ(err_.str(), "No wireless interface.\n");
    }
}

}  // namespace
}  // namespace solvikar
