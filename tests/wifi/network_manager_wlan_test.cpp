// The NetworkManager backend against NetworkManager's mock (python3-dbusmock) on a
// private bus; the mock is extended through its generic calls where its template stops
// (addresses, the failure sequence of a wrong key).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <map>
#include <thread>

#include "platform/interrupt.h"
#include "wifi/bus_call.h"
#include "wifi/camera_ap_connect.h"
#include "wifi/network_manager_wlan.h"
#include "wifi/wlan_profile.h"
#include "wifi_test_support.h"

// The current environment, which Spawn appends to what each child process receives.
extern char** environ;

namespace solvikar {
namespace {

using test::HookClock;
using test::LogCapture;
using test::TempHome;

constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kMock = "org.freedesktop.DBus.Mock";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWirelessIface = "org.freedesktop.NetworkManager.Device.Wireless";
// Absolute paths; SetUp skips the tests when either one is not executable.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

// Tests the condition before each 10 ms sleep, so one already true returns at once; returns false
// only when it is still false after ms milliseconds, 10 seconds by default.
bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Extra variables are placed ahead of the inherited ones. The child's standard output is opened in
// append mode on the given file and standard error is duplicated onto it, so one log holds both.
// The char pointers stay valid because argv and env outlive posix_spawn; the cast only fits the
// function's signature. Returns -1 when the spawn fails.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
            const std::string& output) {
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Terminates and reaps the process, then marks it ended, so a second call, or a call for a process
// never started, does nothing.
void End(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// A private bus with NetworkManager's mock on it, and the test's own connection to drive it.
class MockNetworkManager {
public:
    // Writes a bus configuration that listens on a socket in dir with a policy open to all, starts
    // the daemon on it, and connects as a bus client. With withMock false the bus alone counts as
    // ready; otherwise the mock is started with that bus as its system bus. Any early return
    // leaves ok_ false, while the destructor still ends whatever was started.
    explicit MockNetworkManager(const std::string& dir, bool withMock = true) : dir_(dir) {
        address_ = "unix:path=" + dir + "/bus";
        test::WriteFile(dir + "/bus.conf",
                        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>custom</type><listen>" + address_ +
                        "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                        "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                        "<allow own=\"*\"/></policy></busconfig>\n");
        daemon_ = Spawn({kDaemon, "--config-file=" + dir + "/bus.conf", "--nofork", "--nopidfile"}, {},
                        dir + "/daemon.log");
        // The socket file appearing is the sign that the daemon listens.
        if (daemon_ <= 0 || !WaitFor([&] { return test::FileExists(dir + "/bus"); })) return;
        sd_bus* bus = nullptr;
        if (sd_bus_new(&bus) < 0) return;
        sd_bus_set_address(bus, address_.c_str());
        sd_bus_set_bus_client(bus, 1);
        if (sd_bus_start(bus) < 0) {
            sd_bus_unref(bus);
            return;
        }
        // Stored only after a successful start, so the destructor closes only a working
        // connection.
        bus_ = bus;
        if (!withMock) {
            ok_ = true;
            return;
        }
        mock_ = Spawn({kPython, "-m", "dbusmock", "--system", "--template", "networkmanager"},
                      {"DBUS_SYSTEM_BUS_ADDRESS=" + address_}, dir + "/mock.log");
        // The mock counts as ready once the bus reports an owner for NetworkManager's name; a
        // failed query reads as not yet.
        ok_ = mock_ > 0 && WaitFor([&] {
                  sd_bus_message* m = nullptr;
                  int has = 0;
                  int r = sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                             "org.freedesktop.DBus", "NameHasOwner", nullptr, &m, "s", kNm);
                  if (r >= 0) sd_bus_message_read(m, "b", &has);
                  sd_bus_message_unref(m);
                  return has != 0;
              });
    }
    // The connection closes first, then the mock, then the daemon the mock is attached to.
    ~MockNetworkManager() {
        if (bus_ != nullptr) sd_bus_flush_close_unref(bus_);
        End(mock_);
        End(daemon_);
    }
    bool Ok() const { return ok_; }
    const std::string& Address() const { return address_; }
    sd_bus* Bus() const { return bus_; }
    std::string MockLog() const {
        return test::ReadFile(dir_ + "/mock.log");
    }

    // Returns the object path the mock gives the new device, or an empty string after recording a
    // failure.
    std::string AddWiFiDevice(const std::string& name, const std::string& iface, uint32_t state) {
        return CallForString("/org/freedesktop", "AddWiFiDevice", "ssi", name.c_str(), iface.c_str(),
                             static_cast<int32_t>(state));
    }
    // Every access point gets the same hardware address and the same fixed mode, frequency and
    // rate; only name, SSID, strength and security flags vary per call. Returns its object path.
    std::string AddAccessPoint(const std::string& dev, const std::string& name, const std::string& ssid,
                               uint8_t strength, uint32_t security) {
        return CallForString("/org/freedesktop", "AddAccessPoint", "ssssuuuyu", dev.c_str(), name.c_str(),
                             ssid.c_str(), "00:11:22:33:44:55", 2u, 2437u, 54000u, strength, security);
    }
    // The device gets an IPv4 address and a DHCP server (the template has neither).
    void AddAddresses(const std::string& dev, const char* ip, const char* server) {
        // Not under .../Devices: the mock takes every such path for a device.
        std::string ip4 = "/org/freedesktop/NetworkManager/IP4Config/1";
        std::string dhcp4 = "/org/freedesktop/NetworkManager/DHCP4Config/1";
        // The variadic arguments spell out one property, AddressData, as a list holding one
        // dictionary of two entries; the trailing 0 is the empty method list.
        ASSERT_GE(Call("/org/freedesktop", kMock, "AddObject", "ssa{sv}a(ssss)", ip4.c_str(),
                       "org.freedesktop.NetworkManager.IP4Config", 1, "AddressData", "aa{sv}", 1, 2,
                       "address", "s", ip, "prefix", "u", 24u, 0),
                  0);
        // Likewise one property, Options, whose dictionary carries the DHCP server identifier.
        ASSERT_GE(Call("/org/freedesktop", kMock, "AddObject", "ssa{sv}a(ssss)", dhcp4.c_str(),
                       "org.freedesktop.NetworkManager.DHCP4Config", 1, "Options", "a{sv}", 1,
                       "dhcp_server_identifier", "s", server, 0),
                  0);
        // Links both objects to the device through its Ip4Config and Dhcp4Config properties.
        ASSERT_GE(Call(dev, kMock, "AddProperties", "sa{sv}", kDeviceIface, 2, "Ip4Config", "o", ip4.c_str(),
                       "Dhcp4Config", "o", dhcp4.c_str()),
                  0);
    }
    void SetActiveAccessPoint(const std::string& dev, const std::string& ap) {
        // SecureConnectThenLeave points this at the camera access point and then expects that
        // one's SSID and strength 86 as the current network.
        ASSERT_GE(Call(dev, kMock, "AddProperty", "ssv", kWirelessIface, "ActiveAccessPoint", "o", ap.c_str()),
                  0);
    }
    // Activation that never completes by itself: the device stays in CONFIG.
    void StallActivation() {
        // Replaces ActivateConnection with a body that sets the device passed as the second
        // argument to state 50 and returns a fixed active connection path; nothing moves the
        // device on afterwards, so the test drives the later states itself.
        ASSERT_GE(Call("/org/freedesktop/NetworkManager", kMock, "AddMethod", "sssss", kNm, "ActivateConnection",
                       "ooo", "o",
                       "objects[args[1]].Set('org.freedesktop.NetworkManager.Device', 'State', dbus.UInt32(50)); "
                       "ret = '/org/freedesktop/NetworkManager/ActiveConnection/9'"),
                  0);
    }
    // The device reports when it last scanned; RequestScan itself changes nothing.
    void AddLastScan(const std::string& dev, int64_t ms) {
        // Adds LastScan as a signed 64-bit property, the value a scan waits to see grow.
        ASSERT_GE(Call(dev, kMock, "AddProperty", "ssv", kWirelessIface, "LastScan", "x", ms), 0);
    }
    void SetLastScan(const std::string& dev, int64_t ms) {
        // Goes through the standard Properties Set call rather than the mock's own interface.
        ASSERT_GE(Call(dev, "org.freedesktop.DBus.Properties", "Set", "ssv", kWirelessIface, "LastScan", "x", ms), 0);
    }
    void RefuseScans(const std::string& dev) {
        // Replaces RequestScan with a method that always raises NetworkManager's NotAllowed error.
        ASSERT_GE(Call(dev, kMock, "AddMethod", "sssss", kWirelessIface, "RequestScan", "a{sv}", "",
                       "raise dbus.exceptions.DBusException('Scanning not allowed', "
                       "name='org.freedesktop.NetworkManager.Device.NotAllowed')"),
                  0);
    }
    void EmitStateChanged(const std::string& dev, uint32_t newState, uint32_t oldState, uint32_t reason) {
        // Emits StateChanged with its three unsigned arguments in the order new state, old state,
        // reason.
        ASSERT_GE(Call(dev, kMock, "EmitSignal", "sssav", kDeviceIface, "StateChanged", "uuu", 3, "u", newState,
                       "u", oldState, "u", reason),
                  0);
    }
    // Leaves 0 when the read fails.
    uint32_t DeviceState(const std::string& dev) {
        uint32_t state = 0;
        sd_bus_get_property_trivial(bus_, kNm, dev.c_str(), kDeviceIface, "State", nullptr, 'u', &state);
        return state;
    }
    // "section.key" -> text of every string or byte-array setting of every saved connection.
    std::vector<std::map<std::string, std::string>> SavedConnections() {
        std::vector<std::map<std::string, std::string>> out;
        sd_bus_message* m = nullptr;
        // An empty list when the call fails.
        if (sd_bus_call_method(bus_, kNm, "/org/freedesktop/NetworkManager/Settings",
                               "org.freedesktop.NetworkManager.Settings", "ListConnections", nullptr, &m, "") < 0)
            return out;
        char** paths = nullptr;
        // The strings array is allocated for the caller, hence each entry and the array itself are
        // freed below.
        sd_bus_message_read_strv(m, &paths);
        sd_bus_message_unref(m);
        for (char** p = paths; p != nullptr && *p != nullptr; ++p) {
            out.push_back(Settings(*p));
            free(*p);
        }
        free(paths);
        return out;
    }

private:
    // Records a failure without stopping the test and returns the result, so callers wrap it in
    // ASSERT_GE; an ASSERT inside these void helpers returns only from the helper, not from the
    // test.
    int Call(const std::string& path, const char* iface, const char* member, const char* types, ...) {
        va_list ap;
        va_start(ap, types);
        sd_bus_error err{};
        sd_bus_message* reply = nullptr;
        int r = sd_bus_call_methodv(bus_, kNm, path.c_str(), iface, member, &err, &reply, types, ap);
        va_end(ap);
        if (r < 0) ADD_FAILURE() << member << ": " << (err.message ? err.message : "?");
        sd_bus_error_free(&err);
        sd_bus_message_unref(reply);
        return r;
    }
    template <typename... Args>
    std::string CallForString(const char* path, const char* member, const char* types, Args... args) {
        sd_bus_error err{};
        sd_bus_message* reply = nullptr;
        std::string out;
        const char* s = nullptr;
        if (sd_bus_call_method(bus_, kNm, path, kMock, member, &err, &reply, types, args...) >= 0 &&
            sd_bus_message_read(reply, "s", &s) >= 0)
            out = s;
        else
            ADD_FAILURE() << member << ": " << (err.message ? err.message : "?");
        sd_bus_error_free(&err);
        sd_bus_message_unref(reply);
        return out;
    }
    // Walks the a{sa{sv}} reply section by section. String values are stored as they are and byte
    // arrays as raw text, so an SSID stored as bytes reads back as QRN-AB12; any other type is
    // skipped. Each entered container is left with a matching exit so the walk stays in step.
    std::map<std::string, std::string> Settings(const char* path) {
        std::map<std::string, std::string> out;
        sd_bus_message* m = nullptr;
        if (sd_bus_call_method(bus_, kNm, path, "org.freedesktop.NetworkManager.Settings.Connection",
                               "GetSettings", nullptr, &m, "") < 0)
            return out;
        sd_bus_message_enter_container(m, 'a', "{sa{sv}}");
        while (sd_bus_message_enter_container(m, 'e', "sa{sv}") > 0) {
            const char* section = nullptr;
            sd_bus_message_read(m, "s", &section);
            std::string name = section;
            sd_bus_message_enter_container(m, 'a', "{sv}");
            while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
                const char* key = nullptr;
                sd_bus_message_read(m, "s", &key);
                std::string k = name + "." + key;
                char type = 0;
                const char* contents = nullptr;
                sd_bus_message_peek_type(m, &type, &contents);
                if (contents != nullptr && std::string(contents) == "s") {
                    const char* v = nullptr;
                    sd_bus_message_read(m, "v", "s", &v);
                    out[k] = v;
                } else if (contents != nullptr && std::string(contents) == "ay") {
                    sd_bus_message_enter_container(m, 'v', "ay");
                    const void* data = nullptr;
                    size_t size = 0;
                    sd_bus_message_read_array(m, 'y', &data, &size);
                    // Assigning with the size keeps every byte, embedded zeros included.
                    out[k].assign(static_cast<const char*>(data), size);
                    sd_bus_message_exit_container(m);
                } else {
                    sd_bus_message_skip(m, "v");
                }
                sd_bus_message_exit_container(m);
            }
            sd_bus_message_exit_container(m);
            sd_bus_message_exit_container(m);
        }
        sd_bus_message_unref(m);
        return out;
    }

    // Holds the socket, the bus configuration and both processes' logs.
    std::string dir_;
    std::string address_;
    pid_t daemon_ = -1;
    pid_t mock_ = -1;
    sd_bus* bus_ = nullptr;
    // True only when the bus, and the mock if asked for, came up.
    bool ok_ = false;
};

// The state the fixture's device starts in and the one LeaveCameraAP has to bring it back to.
constexpr uint32_t kNmDisconnected = 30;
constexpr uint32_t kWpa2PskCcmp = 0x100 | 0x8 | 0x80;  // key management PSK, pairwise and group CCMP

class NetworkManagerWlanTest : public ::testing::Test {
protected:
    // The device starts disconnected and sees three access points: two sharing the camera SSID at
    // strengths 86 and 30, and an open Home at 40.
    void SetUp() override {
        if (::access(kDaemon, X_OK) != 0 || ::access(kPython, X_OK) != 0)
            GTEST_SKIP() << "needs dbus-daemon and Debian's python3 with python3-dbusmock";
        nm_ = std::make_unique<MockNetworkManager>(home_.Path());
        ASSERT_TRUE(nm_->Ok()) << nm_->MockLog();
        dev_ = nm_->AddWiFiDevice("wlan0dev", "wlan0", kNmDisconnected);
        camera_ = nm_->AddAccessPoint(dev_, "camera", "QRN-AB12", 86, kWpa2PskCcmp);
        nm_->AddAccessPoint(dev_, "camera2", "QRN-AB12", 30, kWpa2PskCcmp);
        nm_->AddAccessPoint(dev_, "home", "Home", 40, 0);
        wlan_ = std::make_unique<CWlanApi>(std::make_shared<NetworkManagerWlan>(nm_->Address()));
    }
    // The API goes before the mock it talks to; the wrong-pass-phrase flag is global and would
    // otherwise carry over into the next test.
    void TearDown() override {
        wlan_.reset();
        nm_.reset();
        g_bWrongPassword = false;
    }
    // Each call overwrites the same file, which SetProfile then reads by path.
    std::string WriteProfile(const std::string& text) {
        std::string file = home_.Path() + "/profile.xml";
        test::WriteFile(file, text);
        return file;
    }

    // Members are destroyed in reverse order: the scoped clock before its clock, and nm_ before
    // home_ removes the directory that holds its socket.
    TempHome home_;
    LogCapture logs_;
    HookClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<MockNetworkManager> nm_;
    std::unique_ptr<CWlanApi> wlan_;
    std::string dev_;
    std::string camera_;
};

TEST(NetworkManagerWlan, NoNetworkManagerMeansNoInterface) {
    TempHome home;
    LogCapture logs;
    MockNetworkManager busOnly(home.Path(), /*withMock=*/false);
    if (!busOnly.Ok()) GTEST_SKIP() << "needs dbus-daemon";
    // Both a bus where no one owns NetworkManager's name and an address with no socket behind it
    // must give no interface; the log line is checked once, after both.
    for (const std::string& address : {busOnly.Address(), "unix:path=" + home.Path() + "/no-bus-here"}) {
        CWlanApi wlan(std::make_shared<NetworkManagerWlan>(address));
        EXPECT_FALSE(wlan.IsConnectedToWirelessAP());
        EXPECT_TRUE(wlan.NoInterface());
    }
    EXPECT_TRUE(logs.Has("pIntfList==NULL"));
}

TEST_F(NetworkManagerWlanTest, InterfacesNetworksAndProfiles) {
    EXPECT_FALSE(wlan_->IsConnectedToWirelessAP());
    // The guid is expected to come from the interface name and the hardware address the mock
    // reports.
    std::vector<WlanInterfaceInfo> interfaces = wlan_->IntfList().value();
    ASSERT_EQ(interfaces.size(), 1u);
    EXPECT_EQ(interfaces[0].description, "wlan0");
    EXPECT_EQ(interfaces[0].state, static_cast<uint32_t>(kStateDisconnected));
    EXPECT_EQ(interfaces[0].guid, NetworkManagerWlan::DeviceGuid("wlan0", "11:22:33:44:55:66"));
    EXPECT_EQ(wlan_->InterfaceGuidText(), interfaces[0].guid.ToText()) << "stable across calls";
    EXPECT_FALSE(wlan_->CurrentNetwork().has_value());

    ASSERT_EQ(wlan_->Scan({"scan", "0"}), kErrorSuccess);
    ASSERT_EQ(wlan_->GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    std::vector<WlanAvailableNetwork> list = wlan_->VList().value();
    // The two camera access points merge into one entry with the stronger strength, 86, and a
    // count of 2.
    ASSERT_EQ(list.size(), 2u) << "one entry per SSID";
    EXPECT_EQ(list[0].ssid, "QRN-AB12");
    EXPECT_EQ(list[0].signalQuality, 86u);
    EXPECT_EQ(list[0].numberOfBssids, 2u);
    EXPECT_TRUE(list[0].securityEnabled);
    EXPECT_EQ(list[0].authAlgorithm, static_cast<uint32_t>(kAuthRsnaPsk));
    EXPECT_EQ(list[0].cipherAlgorithm, static_cast<uint32_t>(kCipherCcmp));
    EXPECT_EQ(list[1].ssid, "Home");
    EXPECT_FALSE(list[1].securityEnabled);

    // Characters that are special in XML check that the pass phrase reaches the saved connection
    // unchanged.
    std::string pass = "a<b&c>d12";
    ASSERT_EQ(wlan_->SetProfile({"sp", "0", WriteProfile(BuildSecuredProfile("QRN-AB12", pass))}), kErrorSuccess);
    // Installing it again replaces it.
    ASSERT_EQ(wlan_->SetProfile({"sp", "0", WriteProfile(BuildSecuredProfile("QRN-AB12", pass))}), kErrorSuccess);
    std::vector<std::map<std::string, std::string>> saved = nm_->SavedConnections();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["connection.id"], "QRN-AB12");
    EXPECT_EQ(saved[0]["connection.type"], "802-11-wireless");
    EXPECT_EQ(saved[0]["802-11-wireless.ssid"], "QRN-AB12");
    EXPECT_EQ(saved[0]["802-11-wireless-security.key-mgmt"], "wpa-psk");
    EXPECT_EQ(saved[0]["802-11-wireless-security.psk"], pass);

    ASSERT_EQ(wlan_->GetVisibleNetworkList({"gvl", "0"}), kErrorSuccess);
    list = wlan_->VList().value();
    // The entry with the profile comes first and carries the flag and the profile name; the plain
    // entry after it has no flags.
    ASSERT_EQ(list.size(), 3u) << "a saved connection lists its network once more";
    EXPECT_EQ(list[0].flags, kNetworkHasProfile);
    EXPECT_EQ(list[0].profileName, "QRN-AB12");
    EXPECT_EQ(list[1].flags, 0u);

    // An empty profile is refused, and deleting a profile that is already gone gives
    // kErrorNotFound.
    EXPECT_EQ(wlan_->SetProfile({"sp", "0", WriteProfile("<WLANProfile/>")}), kErrorBadProfile);
    ASSERT_EQ(wlan_->DeleteProfile({"dp", "0", "QRN-AB12"}), kErrorSuccess);
    EXPECT_TRUE(nm_->SavedConnections().empty());
    EXPECT_EQ(wlan_->DeleteProfile({"dp", "0", "QRN-AB12"}), kErrorNotFound);
}

// A scan returns once the device reports a newer scan; a refused request (one is
// running or has just run) leaves the last results standing.
TEST_F(NetworkManagerWlanTest, ScanWaitsForNewerResults) {
    // The hook moves LastScan to 2000 during the second wait, so the scan returns after exactly
    // two waits. Once scans are refused, the next call returns success at once: no wait is added
    // and no error is set.
    nm_->AddLastScan(dev_, 1000);
    HookClock scanning([&](int index, uint32_t) {
        if (index == 2) nm_->SetLastScan(dev_, 2000);
    });
    ScopedClock scoped(scanning);
    wlan_->IsConnectedToWirelessAP();
    ASSERT_EQ(wlan_->Scan({"scan", "0"}), kErrorSuccess);
    EXPECT_EQ(scanning.Sleeps(), 2);

    nm_->RefuseScans(dev_);
    EXPECT_EQ(wlan_->Scan({"scan", "0"}), kErrorSuccess);
    EXPECT_FALSE(wlan_->WiFiError());
    EXPECT_EQ(scanning.Sleeps(), 2);
}

// A scanner told to stop does not sit out the wait for results that never come.
TEST_F(NetworkManagerWlanTest, StopEndsTheWaitForScanResults) {
    // The stop is set during the second wait and registered for this thread, so the scan leaves
    // its wait loop there.
    nm_->AddLastScan(dev_, 1000);
    ManualResetEvent stop;
    HookClock scanning([&](int index, uint32_t) {
        if (index == 2) stop.Set();
    });
    ScopedClock scoped(scanning);
    wlan_->IsConnectedToWirelessAP();
    ScopedThreadStopEvent worker(&stop);
    wlan_->Scan({"scan", "0"});
    EXPECT_EQ(scanning.Sleeps(), 2) << "not the 20 polls of a scan that never ends";
}

// A D-Bus peer that takes the call and never answers holds a worker only until it is
// told to stop; the call then fails as cancelled.
TEST(BusCall, AStopEndsACallThePeerNeverAnswers) {
    // The test's own connection owns the name but never processes messages, so the call waits
    // until the stopper thread sets the event 50 ms later; BusCall then gives -ECANCELED and no
    // reply.
    TempHome home;
    MockNetworkManager bus(home.Path(), /*withMock=*/false);
    if (!bus.Ok()) GTEST_SKIP() << "needs dbus-daemon";
    ASSERT_GE(sd_bus_request_name(bus.Bus(), "org.solvikar.Silent", 0), 0);  // never processes its calls
    sd_bus* client = nullptr;
    ASSERT_GE(sd_bus_new(&client), 0);
    sd_bus_set_address(client, bus.Address().c_str());
    sd_bus_set_bus_client(client, 1);
    ASSERT_GE(sd_bus_start(client), 0);

    ManualResetEvent stop;
    ScopedThreadStopEvent worker(&stop);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.Set();
    });
    sd_bus_error err{};
    sd_bus_message* reply = nullptr;
    EXPECT_EQ(BusCall(client, "org.solvikar.Silent", "/", "org.solvikar.Silent", "Hang", &err, &reply, ""),
              -ECANCELED);
    stopper.join();
    EXPECT_EQ(reply, nullptr);

    // Calls that are answered work as before on the same connection.
    stop.Reset();
    // The event was cleared first so this call is not cancelled; the bus answers NameHasOwner
    // itself, and the test's connection still holds the name, hence 1.
    ASSERT_GE(BusCall(client, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                      "NameHasOwner", &err, &reply, "s", "org.solvikar.Silent"),
              0);
    int has = 0;
    sd_bus_message_read(reply, "b", &has);
    EXPECT_EQ(has, 1);
    sd_bus_message_unref(reply);
    sd_bus_error_free(&err);
    sd_bus_flush_close_unref(client);
}

TEST_F(NetworkManagerWlanTest, SecureConnectThenLeave) {
    nm_->AddAddresses(dev_, "127.0.0.200", "127.0.0.2");
    nm_->SetActiveAccessPoint(dev_, camera_);
    ASSERT_FALSE(wlan_->IsConnectedToWirelessAP());
    ManualResetEvent stop;
    bool wrong = true;
    ASSERT_TRUE(ConnectCameraAPSecure(*wlan_, stop, "QRN-AB12", "camera-pass", wrong)) << nm_->MockLog();
    EXPECT_FALSE(wrong);
    EXPECT_TRUE(logs_.Has("Get DHCP Server IP, adapter(1), ip(127.0.0.2)"));
    std::optional<WlanConnectionAttributes> current = wlan_->CurrentNetwork();
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->ssid, "QRN-AB12");
    EXPECT_EQ(current->profileName, "QRN-AB12");
    EXPECT_EQ(current->signalQuality, 86u);

    // Leaving removes the saved connection and brings the device back to the disconnected state.
    EXPECT_TRUE(LeaveCameraAP(*wlan_));
    EXPECT_TRUE(nm_->SavedConnections().empty());
    EXPECT_EQ(nm_->DeviceState(dev_), kNmDisconnected);
}

// The supplicant drops the connection (NEED_AUTH, reason 8), then secrets run out
// (FAILED, reason 7): the secure connect ends as a wrong pass phrase at the next check.
TEST_F(NetworkManagerWlanTest, WrongPassPhraseFromTheDeviceStates) {
    // Activation stays in state 50. During the first wait the hook emits the two failure states
    // and waits up to 5 seconds for the notification worker to set g_bWrongPassword, so the check
    // after that wait sees it and only one association poll is logged.
    nm_->StallActivation();
    HookClock failing([&](int index, uint32_t) {
        if (index != 1) return;
        nm_->EmitStateChanged(dev_, 60, 50, 8);
        nm_->EmitStateChanged(dev_, 120, 60, 7);
        WaitFor([] { return g_bWrongPassword.load(); }, 5000);
    });
    ScopedClock scoped(failing);
    ASSERT_FALSE(wlan_->IsConnectedToWirelessAP());
    ManualResetEvent stop;
    bool wrong = false;
    CameraApConnectOutcome outcome = CameraApConnectOutcome::kConnected;
    EXPECT_FALSE(ConnectCameraAPSecure(*wlan_, stop, "QRN-AB12", "not-the-pass", wrong, &outcome));
    EXPECT_TRUE(wrong);
    EXPECT_EQ(outcome, CameraApConnectOutcome::kWrongPassword);
    EXPECT_EQ(logs_.Count("in while loop, timepassed: "), 1);
    EXPECT_TRUE(logs_.Has("####disconnected with reason code: 294932"));
    EXPECT_TRUE(logs_.Has("################ PSK MISMATCH ##############"));
    EXPECT_FALSE(wlan_->NotificationRunning());
}

// Each case emits one transition and lists the notifications it should produce, in order: reason 7
// into 120 adds a connection failure to the disconnect, while the reason-39 disconnect gives
// reason unknown on both notifications.
TEST_F(NetworkManagerWlanTest, DeviceStatesBecomeNotifications) {
    struct Expected {
        uint32_t source;
        uint32_t code;
        uint32_t reason;
    };
    struct Case {
        uint32_t newState, oldState, reason;
        std::vector<Expected> expected;
    } cases[] = {
        {60, 50, 8, {{kNotificationSourceMsm, kMsmDisconnected, kReasonPskMismatchSuspected}}},
        {120, 60, 7,
         {{kNotificationSourceMsm, kMsmDisconnected, kReasonPskMismatchSuspected},
          {kNotificationSourceAcm, kAcmConnectionFail, kReasonPskMismatchSuspected}}},
        {60, 50, 0, {{kNotificationSourceMsm, kMsmAuthenticating, kReasonSuccess}}},
        {100, 90, 0, {{kNotificationSourceAcm, kAcmConnectionComplete, kReasonSuccess}}},
        {30, 100, 39,  // the user's own disconnect is no key failure
         {{kNotificationSourceMsm, kMsmDisconnected, kReasonUnknown},
          {kNotificationSourceAcm, kAcmDisconnected, kReasonUnknown}}},
    };
    // A backend and session of its own, apart from the fixture's API.
    NetworkManagerWlan backend(nm_->Address());
    std::unique_ptr<WlanSession> session;
    uint32_t version = 0;
    ASSERT_EQ(backend.OpenSession(2, version, session), kErrorSuccess);
    std::mutex mutex;
    std::vector<WlanNotification> got;
    // The callback runs on another thread, hence the mutex around got.
    ASSERT_EQ(session->RegisterNotification([&](const WlanNotification* n) {
                  std::lock_guard lock(mutex);
                  got.push_back(*n);
              }),
              kErrorSuccess);
    Guid guid = NetworkManagerWlan::DeviceGuid("wlan0", "11:22:33:44:55:66");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldState << " -> " << c.newState << " reason " << c.reason);
        {
            std::lock_guard lock(mutex);
            got.clear();
        }
        nm_->EmitStateChanged(dev_, c.newState, c.oldState, c.reason);
        // Waits for at least as many notifications as expected, then checks the exact count, so an
        // extra one fails the case.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard lock(mutex);
            return got.size() >= c.expected.size();
        }));
        std::lock_guard lock(mutex);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].source, c.expected[i].source);
            EXPECT_EQ(got[i].code, c.expected[i].code);
            EXPECT_EQ(got[i].reasonCode, c.expected[i].reason);
            EXPECT_EQ(got[i].interfaceGuid, guid);
        }
    }
    // Registering a null callback at the end must also succeed.
    EXPECT_EQ(session->RegisterNotification(nullptr), kErrorSuccess);
}

}  // namespace
}  // namespace solvikar
