/*
 * Runs the open and secured camera connect procedures against a simulated wireless world whose
 * clock only counts waits, and judges each outcome by the lines it logs, the time it waited and
 * the state it leaves behind. Use builds a fresh clock, API and interface guid for a given world;
 * the table tests call TearDown themselves after every case so the next one starts clean. The hook
 * passed to HookClock sees the index of every wait, which lets a test set the stop event at a
 * chosen point. ProfileInstalled and OnCameraNetwork read back the connection left behind.
 */
#include <gtest/gtest.h>

#include "camera/camera_endpoints.h"
#include "wifi/camera_ap_connect.h"
#include "wifi/simulated_wlan.h"
#include "wifi_test_support.h"

namespace solvikar {
namespace {

using test::HookClock;
using test::LogCapture;
using test::TempHome;
using Outcome = CameraApConnectOutcome;

constexpr const char* kSsid = "QRN-AB12";
constexpr const char* kPass = "camera-pass";

// The camera network, if present, is added before an open network called Home; delays are in
// simulated milliseconds, and kSimulatedNever as the DHCP delay means no address ever arrives.
SimulatedWorld World(bool secured, uint32_t associationMs, uint32_t dhcpMs, bool present = true) {
    SimulatedWorld w;
    w.associationDelayMs = associationMs;
    w.dhcpDelayMs = dhcpMs;
    if (present) {
        SimulatedNetwork n;
        n.ssid = kSsid;
        n.secured = secured;
        n.passPhrase = secured ? kPass : "";
        n.quality = 80;
        n.cameraHost = "127.0.0.2:8080";
        w.networks.push_back(n);
    }
    SimulatedNetwork home;
    home.ssid = "Home";
    home.quality = 90;
    w.networks.push_back(home);
    return w;
}

class CameraApConnectTest : public ::testing::Test {
protected:
    // The API is released before the clock it may use, and the scoped clock before the clock it
    // refers to is replaced. The interface is queried once first; intf_ then holds the guid text
    // the helper requests name.
    void Use(SimulatedWorld world, HookClock::Hook hook = {}) {
        wlan_.reset();
        scoped_.reset();
        clock_ = std::make_unique<HookClock>(std::move(hook));
        scoped_ = std::make_unique<ScopedClock>(*clock_);
        wlan_ = std::make_unique<CWlanApi>(std::make_shared<SimulatedWlan>(std::move(world)));
        wlan_->IsConnectedToWirelessAP();
        intf_ = wlan_->InterfaceGuidText();
    }
    // Also called by the table tests after each case; resetting empty pointers does nothing, so
    // the framework's own final call is harmless. ResetCameraState clears the camera address that
    // a join sets.
    void TearDown() override {
        wlan_.reset();
        scoped_.reset();
        ResetCameraState();
    }
    // Whether the camera network's profile is still installed.
    bool ProfileInstalled() {
        // Connecting by the profile's name succeeds only when that profile exists; the disconnect
        // then undoes the probe. Because it changes the connection, it is read after
        // OnCameraNetwork.
        bool installed = wlan_->Connect({"conn", intf_, kSsid, "i", kSsid}) == kErrorSuccess;
        wlan_->Disconnect({"dc", intf_});
        return installed;
    }
    bool OnCameraNetwork() {
        wlan_->QueryInterface({"qi", intf_});
        std::optional<WlanConnectionAttributes> c = wlan_->CurrentNetwork();
        return c && c->ssid == kSsid;
    }

    TempHome home_;
    LogCapture logs_;
    ManualResetEvent stop_;
    std::unique_ptr<HookClock> clock_;
    std::unique_ptr<ScopedClock> scoped_;
    std::unique_ptr<CWlanApi> wlan_;
    std::string intf_;
};

// The expected waits follow one rule: each association poll that fails is followed by 3000 ms and
// each address poll that fails by 2000 ms. So a join at the second poll with an address at the
// second poll sleeps 3000 + 2000 = 5000, twelve failed association polls sleep 36000, and a join
// followed by seventeen failed address polls sleeps 3000 + 34000 = 37000.
TEST_F(CameraApConnectTest, PollsRepeatsAndTimeOuts) {
    struct Case {
        const char* name;
        bool secured;
        const char* pass;  // used by the secure form
        uint32_t associationMs;
        uint32_t dhcpMs;
        bool present;
        Outcome outcome;
        int associationPolls;
        int connectRequests;
        int addressPolls;
        uint64_t sleptMs;
        bool onNetworkAfter;
        bool profileAfter;  // a failed secured attempt takes its profile away again
    } cases[] = {
        {"open, joined at the second poll", false, nullptr, 3000, 2000, true, Outcome::kConnected, 2, 1, 2, 5000, true, true},
        {"secured, joined at the second poll", true, kPass, 3000, 2000, true, Outcome::kConnected, 2, 1, 2, 5000, true, true},
        {"address at the first poll", true, kPass, 3000, 0, true, Outcome::kConnected, 2, 1, 1, 3000, true, true},
        {"wrong pass phrase ends at once", true, "not-the-pass", 3000, 2000, true, Outcome::kWrongPassword, 2, 1, 0, 6000, false, true},
        {"open network out of reach", false, nullptr, 3000, 2000, false, Outcome::kAssociationTimeout, 12, 3, 0, 36000, false, true},
        {"secured network out of reach", true, kPass, 3000, 2000, false, Outcome::kAssociationTimeout, 12, 3, 0, 36000, false, false},
        {"no DHCP answer", false, nullptr, 3000, kSimulatedNever, true, Outcome::kAddressTimeout, 2, 1, 17, 37000, true, true},
        {"no DHCP answer, secured", true, kPass, 3000, kSimulatedNever, true, Outcome::kAddressTimeout, 2, 1, 17, 37000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture per case, so every count below covers this case only.
        LogCapture logs;
        Use(World(c.secured, c.associationMs, c.dhcpMs, c.present));
        // Preset to a value no row expects, so a call that never writes the outcome fails the
        // check.
        Outcome outcome = Outcome::kFailed;
        // Only the secure form writes this flag, so for the open rows it stays false.
        bool wrong = false;
        bool ok = c.secured ? ConnectCameraAPSecure(*wlan_, stop_, kSsid, c.pass, wrong, &outcome)
                            : ConnectCameraAP(*wlan_, stop_, kSsid, &outcome);
        EXPECT_EQ(ok, c.outcome == Outcome::kConnected);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(wrong, c.outcome == Outcome::kWrongPassword);
        EXPECT_EQ(logs.Count("in while loop, timepassed: "), c.associationPolls);
        EXPECT_EQ(logs.Count("Connect OK"), c.connectRequests);
        // The connect request is repeated after every four polls without success.
        std::vector<int> repeatedAt, expectedAt;
        int poll = 0;
        for (const std::string& line : logs.Lines()) {
            // A prefix test; the poll counter is raised before the repeat line is checked, so each
            // repeat is tagged with the number of polls logged so far.
            if (line.rfind("in while loop, timepassed: ", 0) == 0) ++poll;
            if (line == "timepasswd>3 call conn again!") repeatedAt.push_back(poll);
        }
        // For three requests, i = 1 and 2 give polls 5 and 9; a single request expects no repeat
        // at all.
        for (int i = 1; i < c.connectRequests; ++i) expectedAt.push_back(1 + 4 * i);
        EXPECT_EQ(repeatedAt, expectedAt);
        // The trailing space keeps this count from matching the association lines, which continue
        // with a comma.
        EXPECT_EQ(logs.Count("in while loop "), c.addressPolls);
        EXPECT_EQ(clock_->SleptMs(), c.sleptMs);
        EXPECT_EQ(logs.Has("#### cnt0>10 conn timeout!"), c.outcome == Outcome::kAssociationTimeout);
        EXPECT_EQ(logs.Has("#### cnt>15 IP check timeout!"), c.outcome == Outcome::kAddressTimeout);
        EXPECT_EQ(logs.Has("ConnectCameraAPSecure, g_bWrongPassword: 1"), c.outcome == Outcome::kWrongPassword);
        // The notification worker has to be stopped whatever the outcome.
        EXPECT_FALSE(wlan_->NotificationRunning());
        // Read before ProfileInstalled, whose connect and disconnect would change the answer.
        EXPECT_EQ(OnCameraNetwork(), c.onNetworkAfter);
        EXPECT_EQ(ProfileInstalled(), c.profileAfter);
        // Fresh clock, API and camera state for the next case.
        TearDown();
    }
}

TEST_F(CameraApConnectTest, JoiningMakesTheSimulatedCameraTheCamera) {
    Use(World(false, 3000, 2000));
    ASSERT_TRUE(ConnectCameraAP(*wlan_, stop_, kSsid));
    EXPECT_EQ(DefaultCameraAddress(), "127.0.0.2:8080");
    // The wireless adapter is the second in the list; the camera host is its DHCP server.
    EXPECT_TRUE(logs_.Has("Get DHCP Server IP, adapter(2), ip(127.0.0.2)"));
    // The log counts adapters from 1 and the vector from 0, so adapter(2) there is at(1) here.
    std::vector<AdapterInfo> adapters;
    ASSERT_EQ(wlan_->GetAdaptersInfo(adapters), kErrorSuccess);
    EXPECT_EQ(adapters.at(1).ipAddress, "127.0.0.200");
}

TEST_F(CameraApConnectTest, ProfileFileIsGoneAfterTheCall) {
    Use(World(true, 3000, 2000));
    bool wrong = false;
    ASSERT_TRUE(ConnectCameraAPSecure(*wlan_, stop_, kSsid, kPass, wrong));
    // The secure form saves its profile as the SSID plus .xml in the runtime folder and has
    // removed the file by the time it returns.
    std::string file = home_.RuntimeFolderPath() + "/" + kSsid + ".xml";
    EXPECT_TRUE(logs_.Has("Successfully save profile: " + file));
    EXPECT_FALSE(test::FileExists(file));
}

// The stop event ends the procedure at the next check: nothing is undone and the
// notification worker is gone.
TEST_F(CameraApConnectTest, StopEventHonouredBetweenSteps) {
    // stopAtSleep is the index of the wait whose hook sets the stop; the procedure sees it at the
    // next check, so exactly that many waits happen. Index 3 falls in the address loop because the
    // join itself takes one 3000 ms wait.
    struct Case {
        const char* name;
        bool secured;
        int stopAtSleep;  // 0: set before the call
        uint32_t dhcpMs;
        int connectRequests;
    } cases[] = {
        {"before the start", true, 0, 2000, 0},
        {"during association, open", false, 1, 2000, 1},
        {"during association, secured", true, 1, 2000, 1},
        {"during the address loop", true, 3, kSimulatedNever, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture logs;
        // The fixture's event outlives each case, so it is cleared first.
        stop_.Reset();
        if (c.stopAtSleep == 0) stop_.Set();
        Use(World(c.secured, 3000, c.dhcpMs), [&](int index, uint32_t) {
            if (index == c.stopAtSleep) stop_.Set();
        });
        Outcome outcome = Outcome::kFailed;
        // Starts true so the two forms can be told apart: the open form never touches it.
        bool wrong = true;
        bool ok = c.secured ? ConnectCameraAPSecure(*wlan_, stop_, kSsid, kPass, wrong, &outcome)
                            : ConnectCameraAP(*wlan_, stop_, kSsid, &outcome);
        EXPECT_FALSE(ok);
        EXPECT_EQ(outcome, Outcome::kStopped);
        EXPECT_EQ(wrong, !c.secured) << "the secure form clears it at entry";
        EXPECT_EQ(clock_->Sleeps(), c.stopAtSleep);
        EXPECT_EQ(logs.Count("Connect OK"), c.connectRequests);
        EXPECT_FALSE(logs.Has("#### cnt0>10 conn timeout!"));
        EXPECT_FALSE(wlan_->NotificationRunning());
        // A request that went out leaves its profile installed; with the stop set before the start
        // no request is made, so there is nothing to check.
        if (c.connectRequests > 0) {
            EXPECT_TRUE(ProfileInstalled());
        }
        TearDown();
    }
}

}  // namespace
}  // namespace solvikar
