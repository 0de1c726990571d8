/*
 * Tests CWlanApi, which runs command words such as "qi", "scan" and "gvl" against a WlanBackend,
 * here a SimulatedWlan built from a SimulatedWorld or from an INI world file. The tests cover
 * interface selection by index or GUID text, error codes and their log lines, the current
 * connection, and profiles and the visible list. They also cover the scan error flag, the
 * notification worker's reaction to a pass phrase mismatch, and how the default backend is chosen
 * from an environment variable. In the tests below, IsConnectedToWirelessAP is called before any
 * command that takes an interface argument.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"
#include "wifi/wlan_profile.h"
#include "wifi_test_support.h"

namespace solvikar {
namespace {

using test::LogCapture;
using test::TempHome;
using test::WriteFile;

// Secured networks get "12345678", the same pass phrase the profile test writes, and open ones get
// none.
SimulatedNetwork Network(const std::string& ssid, uint32_t quality, bool secured = false) {
    SimulatedNetwork n;
    n.ssid = ssid;
    n.quality = quality;
    n.secured = secured;
    n.passPhrase = secured ? "12345678" : "";
    return n;
}

SimulatedWorld TwoNetworks() {
    SimulatedWorld w;
    w.networks = {Network("QRN-AB12", 80, true), Network("Home", 60)};
    return w;
}

// "0" and the GUID text in either letter case pick the single interface. "1" is past the end of
// the list, and "zz" is neither an index nor a GUID, so both give invalid parameter. A well-formed
// GUID that matches no interface gives not found instead.
TEST(CWlanApi, InterfaceArgumentAndCommandWords) {
    LogCapture logs;
    CWlanApi wlan(std::make_shared<SimulatedWlan>(TwoNetworks()));
    wlan.IsConnectedToWirelessAP();
    std::string guid = SimulatedWlan::InterfaceGuid().ToText();
    std::string upper = guid;
    // An upper-case copy of the GUID shows that the GUID match ignores letter case.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::vector<std::string> argv;
        uint32_t code;
    } cases[] = {
        {{"qi", "0"}, kErrorSuccess},
        {{"qi", guid}, kErrorSuccess},
        {{"qi", upper}, kErrorSuccess},
        {{"qi", "1"}, kErrorInvalidParameter},  // past the end of the interface list
        {{"qi", "zz"}, kErrorInvalidParameter},
        {{"qi", "00000000-0000-0000-0000-000000000000"}, kErrorNotFound},
        {{"scan"}, kErrorInvalidParameter},
        {{"conn", "0", "QRN-AB12", "x", "QRN-AB12"}, kErrorInvalidParameter},
        {{"fly", "0"}, kErrorNotSupported},
    };
    // Wrong argument counts ("scan" with no interface, "conn" with extra words) give invalid
    // parameter, and an unknown word gives not supported.
    for (const Case& c : cases) EXPECT_EQ(wlan.wlanCommand(c.argv), c.code) << c.argv[0] << " " << c.argv.back();
    EXPECT_TRUE(logs.Has("####CWlanApi::PrintErrorMsg, The parameter for \"qi\" is not correct."));
    EXPECT_TRUE(logs.Has("####CWlanApi::PrintErrorMsg, Command \"fly\" is not supported."));
    // The failed GUID lookup is logged with its numeric error code and the command word.
    EXPECT_TRUE(logs.Has("####CWlanApi::PrintErrorMsg, Got error 1168 for command \"qi\""));
}

TEST(CWlanApi, NoInterfaceAndItsReturn) {
    LogCapture logs;
    SimulatedWorld none;
    none.adapterPresent = false;
    CWlanApi wlan(std::make_shared<SimulatedWlan>(none));
    EXPECT_FALSE(wlan.IsConnectedToWirelessAP());
    EXPECT_TRUE(wlan.NoInterface());
    EXPECT_TRUE(logs.Has("pIntfList->dwNumberOfItems==0"));

    // With no backend at all, the check fails with a different log line than when an adapter
    // reports zero interfaces.
    wlan.SetBackend(nullptr);  // no adapter service at all
    EXPECT_FALSE(wlan.IsConnectedToWirelessAP());
    EXPECT_TRUE(logs.Has("pIntfList==NULL"));

    wlan.SetBackend(std::make_shared<SimulatedWlan>(TwoNetworks()));
    EXPECT_FALSE(wlan.IsConnectedToWirelessAP());
    // Reattaching a backend clears NoInterface even though TwoNetworks is not connected, so the
    // interface list is looked up again rather than kept from before.
    EXPECT_FALSE(wlan.NoInterface()) << "an adapter that appears is found again";
}

TEST(CWlanApi, CurrentConnection) {
    LogCapture logs;
    SimulatedWorld w = TwoNetworks();
    w.connectedTo = "Home";
    CWlanApi wlan(std::make_shared<SimulatedWlan>(w));
    ASSERT_TRUE(wlan.IsConnectedToWirelessAP());
    EXPECT_EQ(wlan.InterfaceGuidText(), SimulatedWlan::InterfaceGuid().ToText());
    std::optional<WlanConnectionAttributes> c = wlan.CurrentNetwork();
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->ssid, "Home");
    // The simulator reports the profile name as equal to the SSID.
    EXPECT_EQ(c->profileName, "Home");
    EXPECT_EQ(c->signalQuality, 60u);

    // Disconnected: no current connection is kept.
    ASSERT_EQ(wlan.Disconnect({"dc", "0"}), kErrorSuccess);
    // Only the query after the disconnect updates what CurrentNetwork returns; the disconnect
    // alone is not checked for that.
    ASSERT_EQ(wlan.QueryInterface({"qi", "0"}), kErrorSuccess);
    EXPECT_FALSE(wlan.CurrentNetwork().has_value());
    EXPECT_TRUE(logs.Has("NG isSate: 4"));
}

TEST(CWlanApi, ProfilesAndTheVisibleList) {
    TempHome home;
    CWlanApi wlan(std::make_shared<SimulatedWlan>(TwoNetworks()));
    wlan.IsConnectedToWirelessAP();
    std::string file = home.Path() + "/p.xml";

    WriteFile(file, BuildSecuredProfile("QRN-AB12", "12345678"));
    ASSERT_EQ(wlan.SetProfile({"sp", "0", file}), kErrorSuccess);
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    std::vector<WlanAvailableNetwork> list = wlan.VList().value();
    // A network with a saved profile appears as a profile row with kNetworkHasProfile and
    // profileName set, followed by a plain row with flags 0. That gives 3 rows for 2 networks.
    ASSERT_EQ(list.size(), 3u) << "the network with a profile is listed twice";
    EXPECT_EQ(list[0].ssid, "QRN-AB12");
    EXPECT_EQ(list[0].flags, kNetworkHasProfile);
    EXPECT_EQ(list[0].profileName, "QRN-AB12");
    EXPECT_EQ(list[1].ssid, "QRN-AB12");
    EXPECT_EQ(list[1].flags, 0u);
    EXPECT_TRUE(list[1].securityEnabled);
    EXPECT_EQ(list[1].signalQuality, 80u);

    ASSERT_EQ(wlan.DeleteProfile({"dp", "0", "QRN-AB12"}), kErrorSuccess);
    // Deleting a profile twice reports not found the second time, and the list drops back to one
    // row per network.
    EXPECT_EQ(wlan.DeleteProfile({"dp", "0", "QRN-AB12"}), kErrorNotFound);
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    EXPECT_EQ(wlan.VList()->size(), 2u);

    WriteFile(file, "<WLANProfile><name>x</name>");
    // A truncated XML file is a bad profile, while a file that does not exist is an invalid
    // parameter.
    EXPECT_EQ(wlan.SetProfile({"sp", "0", file}), kErrorBadProfile);
    EXPECT_EQ(wlan.SetProfile({"sp", "0", home.Path() + "/missing.xml"}), kErrorInvalidParameter);
}

TEST(CWlanApi, FailedScanIsReportedForThatScanOnly) {
    CWlanApi wlan(std::make_shared<SimulatedWlan>(TwoNetworks()));
    wlan.IsConnectedToWirelessAP();
    // WiFiError reflects only the most recent scan: a failed scan sets it and the next successful
    // scan clears it.
    EXPECT_NE(wlan.Scan({"scan", "00000000-0000-0000-0000-000000000000"}), kErrorSuccess);
    EXPECT_TRUE(wlan.WiFiError());
    EXPECT_EQ(wlan.Scan({"scan", "0"}), kErrorSuccess);
    EXPECT_FALSE(wlan.WiFiError());
}

TEST(CWlanApi, KeyMismatchSetsTheFlagAndEndsTheNotificationWorker) {
    LogCapture logs;
    auto sim = std::make_shared<SimulatedWlan>(TwoNetworks());
    CWlanApi wlan(sim);
    // g_bWrongPassword is global, so it is reset before and after the test to keep other tests
    // unaffected.
    g_bWrongPassword = false;
    ASSERT_TRUE(wlan.StartNotification());
    EXPECT_TRUE(logs.Has("####ACM and MSM notifications are successfully registered."));

    WlanNotification other;
    other.source = kNotificationSourceAcm;
    other.code = kAcmConnectionComplete;
    sim->Notify(other);
    wlan.OnNotification(nullptr);
    EXPECT_TRUE(logs.Has("####Got notification connection complete from ACM."));
    // A connection-complete notification is logged but leaves the wrong-password flag down and the
    // worker running.
    EXPECT_FALSE(g_bWrongPassword);
    EXPECT_TRUE(wlan.NotificationRunning());

    WlanNotification mismatch;
    mismatch.source = kNotificationSourceMsm;
    mismatch.code = kMsmDisconnected;
    mismatch.hasData = true;
    mismatch.reasonCode = kReasonPskMismatchSuspected;
    sim->Notify(mismatch);
    // The flag is already set when Notify returns, so it can be checked without waiting.
    EXPECT_TRUE(g_bWrongPassword);
    // The worker ends by itself on the mismatch, without being told to stop.
    for (int i = 0; i < 10000 && !logs.Has("set m_WaitNotification event."); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(logs.Has("set m_WaitNotification event."));
    EXPECT_FALSE(wlan.NotificationRunning());
    EXPECT_TRUE(logs.Has("################ PSK MISMATCH ##############"));
    EXPECT_TRUE(logs.Has("####disconnected with reason code: 294932"));
    EXPECT_TRUE(logs.Has("####Got notification disconnected from MSM."));
    // StopNotification is called after the worker has already ended, and the global flag is
    // cleared afterwards.
    wlan.StopNotification();
    g_bWrongPassword = false;
}

TEST(SimulatedWlan, WorldFileIsReadAgainAtEveryScan) {
    TempHome home;
    std::string path = home.Path() + "/world.ini";
    WriteFile(path,
              "[World]\nNetworks=1\n"
              "[Network1]\nSSID=QRN-AB12\nSecurity=WPA2PSK\nPassPhrase=12345678\nQuality=86\n"
              "BssType=Infrastructure\nCameraHost=127.0.0.2:8080\n");
    // EnvGuard restores the scenario variable when the test ends.
    EnvGuard scenario(kWifiScenarioVariable);
    ::setenv(kWifiScenarioVariable, path.c_str(), 1);
    std::shared_ptr<WlanBackend> backend = CreateDefaultWlanBackend();
    EXPECT_EQ(backend->Name(), "simulated");
    CWlanApi wlan(backend);
    wlan.IsConnectedToWirelessAP();
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    ASSERT_EQ(wlan.VList()->size(), 1u);
    EXPECT_EQ(wlan.VList()->at(0).signalQuality, 86u);
    EXPECT_TRUE(wlan.VList()->at(0).securityEnabled);

    WriteFile(path,
              "[World]\nNetworks=2\n"
              "[Network1]\nSSID=QRN-AB12\nSecurity=WPA2PSK\nPassPhrase=12345678\nQuality=40\n"
              "[Network2]\nSSID=QRN-CD34\nSecurity=Open\nPassPhrase=\nQuality=70\nBssType=Adhoc\n");
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    // Rewriting the file changes nothing until a scan: "gvl" alone still shows the old single
    // network.
    EXPECT_EQ(wlan.VList()->size(), 1u) << "the list changes with a scan, not before";
    ASSERT_EQ(wlan.Scan({"scan", "0"}), kErrorSuccess);
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    std::vector<WlanAvailableNetwork> list = wlan.VList().value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].signalQuality, 40u);
    EXPECT_EQ(list[1].ssid, "QRN-CD34");
    // BssType=Adhoc in the world file shows up as kBssIndependent.
    EXPECT_EQ(list[1].bssType, static_cast<uint32_t>(kBssIndependent));
    EXPECT_FALSE(list[1].securityEnabled);

    ::unlink(path.c_str());  // the simulator went away: nothing in sight
    ASSERT_EQ(wlan.Scan({"scan", "0"}), kErrorSuccess);
    ASSERT_EQ(wlan.GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    // A missing world file gives a successful scan with an empty list rather than an error.
    EXPECT_TRUE(wlan.VList()->empty());
}

TEST(SimulatedWlan, NetworkManagerUnlessAScenarioIsNamed) {
    EnvGuard scenario(kWifiScenarioVariable);
    ::unsetenv(kWifiScenarioVariable);
    // With the scenario variable unset, the real NetworkManager backend is chosen instead of the
    // simulator.
    EXPECT_EQ(CreateDefaultWlanBackend()->Name(), "NetworkManager");
}

}  // namespace
}  // namespace solvikar
