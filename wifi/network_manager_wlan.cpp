/*
 * Bridges a WLAN-style session interface onto NetworkManager over D-Bus, using sd-bus.
 * NetworkManagerWlan opens a bus connection and checks that NetworkManager answers its Version
 * property. It then hands out a NetworkManagerSession, which turns each request (enumerate, scan,
 * list networks, manage profiles, connect) into NetworkManager method calls and property reads,
 * and maps NetworkManager's states, flags and errors onto the session's codes. Wi-Fi devices are
 * named by a Guid built from interface name and permanent hardware address, so every request lists
 * the devices again to find the object path. Notifications use a second bus connection, whose
 * SignalListener thread turns device StateChanged signals into notification sequences.
 */
#include "wifi/network_manager_wlan.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/interrupt.h"
#include "wifi/bus_call.h"
#include "platform/log.h"
#include "wifi/wlan_profile.h"

namespace solvikar {

namespace {

// Serves both as the bus service name and as the interface name of the root object at kNmPath,
// where GetDevices, ActivateConnection, DeactivateConnection, Version and the global radio
// switches live.
constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsIface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnectionIface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWirelessIface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kApIface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kIp4Iface = "org.freedesktop.NetworkManager.IP4Config";
constexpr const char* kDhcp4Iface = "org.freedesktop.NetworkManager.DHCP4Config";
constexpr const char* kWifiType = "802-11-wireless";
// NetworkManager uses the root path for "no object". A property holding it means nothing is
// active, and ActivateConnection gets it as the specific object when none is chosen.
constexpr const char* kNoObject = "/";

// Ten seconds, given in microseconds because sd_bus_set_method_call_timeout takes microseconds.
constexpr uint64_t kMethodTimeoutUsec = 10'000'000;
// Scan waits at most kScanPolls × kScanPollMs = 20 × 500 ms = 10 s for LastScan to change.
constexpr uint32_t kScanPollMs = 500;
constexpr int kScanPolls = 20;

// Device states and reasons of NetworkManager.
enum : uint32_t {
    // The values must match NetworkManager's device states. InterfaceStateOf, IsKeyFailure and
    // CurrentSsid compare ranges, so the order matters: activation runs from kNmPrepare through
    // kNmSecondaries.
    kNmDisconnected = 30,
    kNmPrepare = 40,
    kNmConfig = 50,
    kNmNeedAuth = 60,
    kNmIpConfig = 70,
    kNmIpCheck = 80,
    kNmSecondaries = 90,
    kNmActivated = 100,
    kNmDeactivating = 110,
    kNmFailed = 120,
};
enum : uint32_t {
    // State-change reasons that count as a likely key problem, but only when they arrive during
    // activation (see IsKeyFailure).
    kNmReasonNoSecrets = 7,
    kNmReasonSupplicantDisconnect = 8,
    kNmReasonSupplicantConfigFailed = 9,
    kNmReasonSupplicantFailed = 10,
    kNmReasonSupplicantTimeout = 11,
};
constexpr uint32_t kNmDeviceTypeWifi = 2;
constexpr uint32_t kNmModeAdhoc = 1;
// kApFlagPrivacy is tested against an access point's Flags. The pairwise-cipher and key-management
// masks below are tested against its WpaFlags and RsnFlags.
constexpr uint32_t kApFlagPrivacy = 0x1;
constexpr uint32_t kSecPairWep40 = 0x1;
constexpr uint32_t kSecPairWep104 = 0x2;
constexpr uint32_t kSecPairTkip = 0x4;
constexpr uint32_t kSecPairCcmp = 0x8;
constexpr uint32_t kSecKeyMgmtPsk = 0x100;
constexpr uint32_t kSecKeyMgmt8021x = 0x200;

// sd_bus_flush_close_unref sends any queued outgoing messages before closing and dropping the
// connection.
struct BusDeleter {
    void operator()(sd_bus* b) const { sd_bus_flush_close_unref(b); }
};
using BusPtr = std::unique_ptr<sd_bus, BusDeleter>;
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using MessagePtr = std::unique_ptr<sd_bus_message, MessageDeleter>;
struct SlotDeleter {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using SlotPtr = std::unique_ptr<sd_bus_slot, SlotDeleter>;

// Owns an sd_bus_error filled by a failed call and frees it on destruction. Copying is deleted
// because two copies would free the same name and message.
struct BusError {
    sd_bus_error e{};  // the empty error
    BusError() = default;
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    ~BusError() { sd_bus_error_free(&e); }
    // Prefers the human-readable message, then the error name, and falls back to "?" when neither
    // is set.
    const char* Text() const { return e.message != nullptr ? e.message : (e.name != nullptr ? e.name : "?"); }
    bool Is(const char* name) const { return sd_bus_error_has_name(&e, name) != 0; }
};

// An empty address opens the system bus. Any other address gets a client connection started on
// that address. Each step runs only if the previous one succeeded. The result is 0 or more on
// success, or a negative errno.
int OpenBus(const std::string& address, BusPtr& out) {
    sd_bus* bus = nullptr;
    int r;
    if (address.empty()) {
        r = sd_bus_open_system(&bus);
    } else {
        r = sd_bus_new(&bus);
        if (r >= 0) r = sd_bus_set_address(bus, address.c_str());
        if (r >= 0) r = sd_bus_set_bus_client(bus, 1);
        if (r >= 0) r = sd_bus_start(bus);
    }
    // Sets the default timeout for method calls made on this bus connection.
    if (r >= 0) sd_bus_set_method_call_timeout(bus, kMethodTimeoutUsec);
    // The pointer goes into out first, so a bus allocated before a failing step is released by the
    // following reset instead of leaking.
    out.reset(bus);
    if (r < 0) out.reset();
    return r;
}

// Logs the failure and maps the D-Bus error name onto a session code. For example, ServiceUnknown
// becomes kErrorServiceNotActive, and any unlisted name becomes kErrorGenFailure. When err has no
// name, the call failed locally without an error reply, so the log shows strerror(-r).
uint32_t MapError(const char* what, const BusError& err, int r) {
    log("NetworkManager: %s failed: %s", what, err.e.name != nullptr ? err.Text() : std::strerror(-r));
    if (err.Is("org.freedesktop.DBus.Error.ServiceUnknown") ||
        err.Is("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return kErrorServiceNotActive;
    if (err.Is("org.freedesktop.DBus.Error.AccessDenied") ||
        err.Is("org.freedesktop.NetworkManager.PermissionDenied") ||
        err.Is("org.freedesktop.NetworkManager.Settings.PermissionDenied"))
        return kErrorAccessDenied;
    if (err.Is("org.freedesktop.DBus.Error.UnknownObject") ||
        err.Is("org.freedesktop.DBus.Error.UnknownMethod") ||
        err.Is("org.freedesktop.NetworkManager.UnknownConnection") ||
        err.Is("org.freedesktop.NetworkManager.UnknownDevice"))
        return kErrorNotFound;
    return kErrorGenFailure;
}

// --- Property readers ----------------------------------------------------------------

bool GetObjectOrString(sd_bus* bus, const std::string& path, const char* iface, const char* name,
                       char type, std::string& out) {
    // Reads one string-like property, 's' for text or 'o' for an object path, into out. sig turns
    // the one-character type into the signature string the reader expects.
    BusError err;
    sd_bus_message* m = nullptr;
    const char sig[2] = {type, '\0'};
    int r = BusGetProperty(bus, kNm, path.c_str(), iface, name, &err.e, &m, sig);
    // The reply is wrapped before any check, so it is released on every return path.
    MessagePtr reply(m);
    const char* value = nullptr;
    // out changes only on a successful read, so callers keep their prior value when this returns
    // false.
    if (r < 0 || sd_bus_message_read_basic(m, type, &value) < 0 || value == nullptr) return false;
    out = value;
    return true;
}

bool GetString(sd_bus* bus, const std::string& path, const char* iface, const char* name, std::string& out) {
    return GetObjectOrString(bus, path, iface, name, 's', out);
}

bool GetPath(sd_bus* bus, const std::string& path, const char* iface, const char* name, std::string& out) {
    return GetObjectOrString(bus, path, iface, name, 'o', out);
}

// Reads a fixed-size property. T must match the type character: 'u' with uint32_t, 'x' with
// int64_t, 'b' with int, 'y' with uint8_t. The bus error is dropped; only success or failure is
// returned.
template <typename T>
bool GetTrivial(sd_bus* bus, const std::string& path, const char* iface, const char* name, char type, T& out) {
    BusError err;
    return BusGetPropertyTrivial(bus, kNm, path.c_str(), iface, name, &err.e, type, &out) >= 0;
}

// v starts at 0 and the read's result is ignored, so a read that leaves v untouched yields 0.
// Callers use 0 as "unknown".
uint32_t GetU32(sd_bus* bus, const std::string& path, const char* iface, const char* name) {
    uint32_t v = 0;
    GetTrivial(bus, path, iface, name, 'u', v);
    return v;
}

// SSIDs are byte arrays, not text. They are kept as raw bytes in a std::string, so embedded NUL
// bytes survive, and an empty SSID reads as an empty string with success.
bool GetBytes(sd_bus* bus, const std::string& path, const char* iface, const char* name, std::string& out) {
    BusError err;
    sd_bus_message* m = nullptr;
    int r = BusGetProperty(bus, kNm, path.c_str(), iface, name, &err.e, &m, "ay");
    MessagePtr reply(m);
    const void* data = nullptr;
    size_t size = 0;
    if (r < 0 || sd_bus_message_read_array(m, 'y', &data, &size) < 0) return false;
    out.assign(static_cast<const char*>(data), size);
    return true;
}

// sd_bus_message_read_strv returns a malloc'd array of malloc'd strings. Each string is copied and
// freed, then the array itself. A failed read yields an empty vector.
std::vector<std::string> ReadStrv(sd_bus_message* m) {
    char** strv = nullptr;
    std::vector<std::string> out;
    if (sd_bus_message_read_strv(m, &strv) >= 0 && strv != nullptr) {
        for (char** p = strv; *p != nullptr; ++p) {
            out.emplace_back(*p);
            free(*p);
        }
    }
    free(strv);
    return out;
}

// Calls an argument-less method that returns an array of object paths. On failure the mapped code
// goes to *code when given. On success *code is left alone, so callers start it at kErrorSuccess.
bool CallPaths(sd_bus* bus, const std::string& path, const char* iface, const char* member,
               std::vector<std::string>& out, uint32_t* code = nullptr) {
    BusError err;
    sd_bus_message* m = nullptr;
    int r = BusCall(bus, kNm, path.c_str(), iface, member, &err.e, &m, "");
    MessagePtr reply(m);
    if (r < 0) {
        uint32_t c = MapError(member, err, r);
        if (code != nullptr) *code = c;
        return false;
    }
    out = ReadStrv(m);
    return true;
}

// Reads a variant holding `type` ("s" or "ay") as text; skips any other variant.
bool ReadVariantText(sd_bus_message* m, const char* type, std::string& out) {
    char t = 0;
    const char* contents = nullptr;
    if (sd_bus_message_peek_type(m, &t, &contents) <= 0 || t != 'v' || contents == nullptr ||
        std::strcmp(contents, type) != 0) {
        sd_bus_message_skip(m, "v");
        return false;
    }
    if (sd_bus_message_enter_container(m, 'v', type) < 0) return false;
    bool ok = false;
    if (std::strcmp(type, "ay") == 0) {
        const void* data = nullptr;
        size_t size = 0;
        ok = sd_bus_message_read_array(m, 'y', &data, &size) >= 0;
        if (ok) out.assign(static_cast<const char*>(data), size);
    } else {
        const char* s = nullptr;
        ok = sd_bus_message_read_basic(m, type[0], &s) >= 0 && s != nullptr;
        if (ok) out = s;
    }
    sd_bus_message_exit_container(m);
    return ok;
}

// Walks an a{sv}, handing each key to `onKey`, which must consume the variant.
template <typename OnKey>
bool ForEachEntry(sd_bus_message* m, OnKey onKey) {
    if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return false;
    int r;
    while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
        const char* key = nullptr;
        if (sd_bus_message_read_basic(m, 's', &key) < 0) return false;
        onKey(std::string(key != nullptr ? key : ""));
        if (sd_bus_message_exit_container(m) < 0) return false;
    }
    return r >= 0 && sd_bus_message_exit_container(m) >= 0;
}

// --- Saved connections -----------------------------------------------------------------

struct SavedConnection {
    // Filled from GetSettings. ssid comes from the 802-11-wireless section as raw bytes and stays
    // empty when the section lacks it.
    std::string path;
    std::string id;
    std::string type;
    std::string ssid;
};

// GetSettings returns a{sa{sv}}, mapping a section name to its settings. Only connection.id,
// connection.type and 802-11-wireless.ssid are kept, and every other value is skipped. A parse
// failure returns false with c partly filled.
bool ReadConnection(sd_bus* bus, const std::string& path, SavedConnection& c) {
    BusError err;
    sd_bus_message* m = nullptr;
    int r = BusCall(bus, kNm, path.c_str(), kConnectionIface, "GetSettings", &err.e, &m, "");
    MessagePtr reply(m);
    if (r < 0) return false;
    c.path = path;
    if (sd_bus_message_enter_container(m, 'a', "{sa{sv}}") < 0) return false;
    while ((r = sd_bus_message_enter_container(m, 'e', "sa{sv}")) > 0) {
        const char* section = nullptr;
        if (sd_bus_message_read_basic(m, 's', &section) < 0 || section == nullptr) return false;
        std::string name = section;
        bool ok = ForEachEntry(m, [&](const std::string& key) {
            if (name == "connection" && key == "id")
                ReadVariantText(m, "s", c.id);
            else if (name == "connection" && key == "type")
                ReadVariantText(m, "s", c.type);
            else if (name == kWifiType && key == "ssid")
                ReadVariantText(m, "ay", c.ssid);
            else
                sd_bus_message_skip(m, "v");
        });
        if (!ok || sd_bus_message_exit_container(m) < 0) return false;
    }
    return r >= 0;
}

// Costs one GetSettings call per saved connection. Connections that cannot be read, or whose type
// is not 802-11-wireless, are dropped silently. A failed ListConnections yields an empty list.
std::vector<SavedConnection> WifiConnections(sd_bus* bus) {
    std::vector<std::string> paths;
    std::vector<SavedConnection> out;
    if (!CallPaths(bus, kSettingsPath, kSettingsIface, "ListConnections", paths)) return out;
    for (const std::string& p : paths) {
        SavedConnection c;
        if (ReadConnection(bus, p, c) && c.type == kWifiType) out.push_back(c);
    }
    return out;
}

// --- Access points -------------------------------------------------------------------

struct AccessPoint {
    // strength is a percentage in 0..100. The flag words are NetworkManager's raw AP bitfields,
    // and frequency is in MHz.
    std::string ssid;
    uint32_t strength = 0;
    uint32_t flags = 0;
    uint32_t wpaFlags = 0;
    uint32_t rsnFlags = 0;
    uint32_t mode = 0;
    uint32_t frequency = 0;
};

// Only the SSID read is required. The other properties fall back to 0 when unreadable, so an
// access point with an unreadable mode counts as infrastructure.
bool ReadAccessPoint(sd_bus* bus, const std::string& path, AccessPoint& ap) {
    if (!GetBytes(bus, path, kApIface, "Ssid", ap.ssid)) return false;
    uint8_t strength = 0;
    GetTrivial(bus, path, kApIface, "Strength", 'y', strength);
    // Clamped so a byte above 100 cannot exceed a percentage.
    ap.strength = std::min<uint32_t>(strength, 100);
    ap.flags = GetU32(bus, path, kApIface, "Flags");
    ap.wpaFlags = GetU32(bus, path, kApIface, "WpaFlags");
    ap.rsnFlags = GetU32(bus, path, kApIface, "RsnFlags");
    ap.mode = GetU32(bus, path, kApIface, "Mode");
    ap.frequency = GetU32(bus, path, kApIface, "Frequency");
    return true;
}

// Any privacy bit or any WPA or RSN flag marks the network as secured, which also covers WEP-only
// access points.
bool Secured(const AccessPoint& ap) {
    return (ap.flags & kApFlagPrivacy) != 0 || ap.wpaFlags != 0 || ap.rsnFlags != 0;
}

// RSN is checked before WPA, and PSK before 802.1X, so the strongest advertised scheme wins. For
// example, rsnFlags 0x108 (PSK | CCMP) gives kAuthRsnaPsk. A WEP-only access point, with Privacy
// set and no WPA or RSN flags, gives kAuthOpen.
uint32_t AuthOf(const AccessPoint& ap) {
    if (ap.rsnFlags & kSecKeyMgmtPsk) return kAuthRsnaPsk;
    if (ap.rsnFlags & kSecKeyMgmt8021x) return kAuthRsna;
    if (ap.wpaFlags & kSecKeyMgmtPsk) return kAuthWpaPsk;
    if (ap.wpaFlags & kSecKeyMgmt8021x) return kAuthWpa;
    return kAuthOpen;
}

// Takes the strongest pairwise cipher across both flag words. For example, wpaFlags 0x104 (TKIP)
// and rsnFlags 0x108 (CCMP) give f = 0x10C, hence CCMP. Privacy with no flags means WEP of unknown
// length.
uint32_t CipherOf(const AccessPoint& ap) {
    uint32_t f = ap.rsnFlags | ap.wpaFlags;
    if (f & kSecPairCcmp) return kCipherCcmp;
    if (f & kSecPairTkip) return kCipherTkip;
    if (f & kSecPairWep104) return kCipherWep104;
    if (f & kSecPairWep40) return kCipherWep40;
    return (ap.flags & kApFlagPrivacy) ? kCipherWep : kCipherNone;
}

uint32_t BssOf(uint32_t nmMode) { return nmMode == kNmModeAdhoc ? kBssIndependent : kBssInfrastructure; }

// States below kNmDisconnected (for example 20) give kStateNotReady. Failed counts as
// disconnected. Prepare and config count as associating. Every other value above need-auth except
// deactivating, including kNmIpConfig through kNmActivated, counts as connected.
uint32_t InterfaceStateOf(uint32_t nmState) {
    if (nmState < kNmDisconnected) return kStateNotReady;
    if (nmState == kNmDisconnected || nmState == kNmFailed) return kStateDisconnected;
    if (nmState == kNmPrepare || nmState == kNmConfig) return kStateAssociating;
    if (nmState == kNmNeedAuth) return kStateAuthenticating;
    if (nmState == kNmDeactivating) return kStateDisconnecting;
    return kStateConnected;  // IP configuration onwards: associated and authenticated
}

// True only for a listed reason that arrives while the old state was activating (40..90). For
// example, old 60 with reason 7 gives true. Old 100 (activated) with reason 8 gives false, because
// a drop after a completed connection is not blamed on the key.
bool IsKeyFailure(uint32_t oldState, uint32_t reason) {
    bool activating = oldState >= kNmPrepare && oldState <= kNmSecondaries;
    return activating && (reason == kNmReasonNoSecrets || reason == kNmReasonSupplicantDisconnect ||
                          reason == kNmReasonSupplicantConfigFailed ||
                          reason == kNmReasonSupplicantFailed || reason == kNmReasonSupplicantTimeout);
}

// --- Devices -------------------------------------------------------------------------

struct Device {
    // guid comes from DeviceGuid. It is built with an empty hardware address for non-Wi-Fi
    // devices.
    std::string path;
    Guid guid;
    std::string interfaceName;
    uint32_t type = 0;
};

// Reads DeviceType and Interface for every device, one call each. A device whose properties cannot
// be read is still listed, with empty or zero fields. *code becomes kErrorSuccess only after
// GetDevices succeeded; on failure it holds the mapped error and the list is empty.
std::vector<Device> ListDevices(sd_bus* bus, uint32_t* code = nullptr) {
    std::vector<std::string> paths;
    std::vector<Device> out;
    if (!CallPaths(bus, kNmPath, kNm, "GetDevices", paths, code)) return out;
    for (const std::string& p : paths) {
        Device d;
        d.path = p;
        d.type = GetU32(bus, p, kDeviceIface, "DeviceType");
        GetString(bus, p, kDeviceIface, "Interface", d.interfaceName);
        std::string hw;
        // PermHwAddress belongs to the Wireless interface, so it is read only for Wi-Fi devices.
        if (d.type == kNmDeviceTypeWifi) GetString(bus, p, kWirelessIface, "PermHwAddress", hw);
        d.guid = NetworkManagerWlan::DeviceGuid(d.interfaceName, hw);
        out.push_back(d);
    }
    if (code != nullptr) *code = kErrorSuccess;
    return out;
}

// --- Settings of a new connection ------------------------------------------------------

// Appends the a{sa{sv}} of a connection; keeps the first error.
class SettingsWriter {
public:
    // The constructor opens the outer a{sa{sv}}. Each section must be one Begin, then its values,
    // then End, and Finish closes the outer array. Do keeps the first negative result, so later
    // appends still run but Finish reports that first failure.
    explicit SettingsWriter(sd_bus_message* m) : m_(m) { Do(sd_bus_message_open_container(m_, 'a', "{sa{sv}}")); }
    // Opens a dict entry, writes the section name, and opens that section's a{sv}. End closes them
    // in the reverse order.
    void Begin(const char* section) {
        Do(sd_bus_message_open_container(m_, 'e', "sa{sv}"));
        Do(sd_bus_message_append(m_, "s", section));
        Do(sd_bus_message_open_container(m_, 'a', "{sv}"));
    }
    void End() {
        Do(sd_bus_message_close_container(m_));
        Do(sd_bus_message_close_container(m_));
    }
    void Text(const char* key, const std::string& value) {
        Do(sd_bus_message_append(m_, "{sv}", key, "s", value.c_str()));
    }
    void Bool(const char* key, bool value) { Do(sd_bus_message_append(m_, "{sv}", key, "b", value ? 1 : 0)); }
    void U32(const char* key, uint32_t value) { Do(sd_bus_message_append(m_, "{sv}", key, "u", value)); }
    // Writes the entry by hand so the value goes in as a byte array of explicit length. An SSID
    // with any bytes, including NULs, then keeps its exact content.
    void Bytes(const char* key, const std::string& value) {
        Do(sd_bus_message_open_container(m_, 'e', "sv"));
        Do(sd_bus_message_append(m_, "s", key));
        Do(sd_bus_message_open_container(m_, 'v', "ay"));
        Do(sd_bus_message_append_array(m_, 'y', value.data(), value.size()));
        Do(sd_bus_message_close_container(m_));
        Do(sd_bus_message_close_container(m_));
    }
    // Appends a string list with exactly one element: the count 1, followed by the value.
    void OneText(const char* key, const char* value) {
        Do(sd_bus_message_append(m_, "{sv}", key, "as", 1, value));
    }
    int Finish() {
        Do(sd_bus_message_close_container(m_));
        return r_;
    }

private:
    void Do(int r) {
        if (r_ >= 0 && r < 0) r_ = r;
    }
    sd_bus_message* m_;
    int r_ = 0;
};

// Writes a connection section, an 802-11-wireless section, an optional security section, IPv4 by
// DHCP ("auto"), and IPv6 set to "ignore".
void WriteSettings(SettingsWriter& w, const WlanProfile& p) {
    w.Begin("connection");
    w.Text("id", p.name);
    w.Text("type", kWifiType);
    // The uuid comes from the profile name, so the same name always gives the same uuid.
    // SetProfile removes any old connection of that name first.
    w.Text("uuid", Guid::FromName("connection " + p.name).ToText());
    // Joined on request only, as a profile is.
    w.Bool("autoconnect", false);
    w.End();
    w.Begin(kWifiType);
    w.Bytes("ssid", p.ssid);
    // Only "IBSS" maps to adhoc; every other connection type becomes infrastructure.
    w.Text("mode", p.connectionType == "IBSS" ? "adhoc" : "infrastructure");
    w.End();
    // Every non-open profile gets WPA-PSK key management. proto is "wpa" for WPAPSK and otherwise
    // "rsn". The cipher is tkip only when the profile asks for TKIP, otherwise ccmp, and it is
    // used for both pairwise and group.
    if (p.authentication != "open") {
        w.Begin("802-11-wireless-security");
        w.Text("key-mgmt", "wpa-psk");
        w.OneText("proto", p.authentication == "WPAPSK" ? "wpa" : "rsn");
        const char* cipher = p.encryption == "TKIP" ? "tkip" : "ccmp";
        w.OneText("pairwise", cipher);
        w.OneText("group", cipher);
        w.Text("psk", p.keyMaterial);
        w.U32("psk-flags", 0);  // stored by NetworkManager: the profile is for every user
        w.End();
    }
    w.Begin("ipv4");
    w.Text("method", "auto");
    w.End();
    w.Begin("ipv6");
    w.Text("method", "ignore");
    w.End();
}

// --- Notifications -------------------------------------------------------------------

class SignalListener {
public:
    // Owns a bus connection used only by its own thread, and a path-to-Guid map captured at
    // registration, so devices appearing later are not reported. callback_ is invoked on the
    // listener thread.
    SignalListener(BusPtr bus, std::map<std::string, Guid> guids, WlanNotificationCallback callback)
        : bus_(std::move(bus)), guids_(std::move(guids)), callback_(std::move(callback)) {}

    ~SignalListener() { Stop(); }

    // Matches StateChanged of the Device interface from any sender and any object path. The match
    // lasts as long as slot_ holds the slot. The eventfd is made before the thread starts because
    // Run polls it.
    bool Start() {
        sd_bus_slot* slot = nullptr;
        int r = sd_bus_match_signal(bus_.get(), &slot, nullptr, nullptr, kDeviceIface, "StateChanged",
                                    &SignalListener::OnStateChanged, this);
        slot_.reset(slot);
        if (r < 0) {
            log("NetworkManager: cannot listen to the device states: %s", std::strerror(-r));
            return false;
        }
        // Stop sets quit_ before writing to this descriptor, so the poll wakes and the loop sees
        // quit_ and ends. The counter is never read back, which is harmless because the loop
        // exits.
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }

    // Joins before closing the eventfd and dropping the slot, so the thread never polls a closed
    // descriptor or dispatches after the match is gone. A second call finds no joinable thread and
    // wake_ at -1, so it does nothing.
    void Stop() {
        if (thread_.joinable()) {
            quit_ = true;
            uint64_t one = 1;
            ssize_t n = ::write(wake_, &one, sizeof one);
            (void)n;
            thread_.join();
        }
        if (wake_ >= 0) ::close(wake_);
        wake_ = -1;
        slot_.reset();
    }

private:
    // sd_bus_process handles at most one message per call. A positive result means more may be
    // pending, so the loop processes again before polling. Zero means idle, so it waits on the bus
    // descriptor and the wake descriptor. An error ends the thread, and the listener then stays
    // silent.
    void Run() {
        sd_bus* bus = bus_.get();
        while (!quit_) {
            int r = sd_bus_process(bus, nullptr);
            if (r < 0) {
                log("NetworkManager: notifications ended: %s", std::strerror(-r));
                return;
            }
            if (r > 0) continue;
            pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                             {wake_, POLLIN, 0}};
            // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC deadline in microseconds, or
            // UINT64_MAX for none, which means waiting without a limit (-1). The remaining time is
            // rounded up to milliseconds and capped at 60 s. For example, a deadline 1500 µs ahead
            // gives (1500 + 999) / 1000 = 2 ms.
            uint64_t until = 0;
            int timeout = -1;
            if (sd_bus_get_timeout(bus, &until) >= 0 && until != UINT64_MAX) {
                timespec ts{};
                clock_gettime(CLOCK_MONOTONIC, &ts);
                uint64_t now = static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
                timeout = until > now ? static_cast<int>(std::min<uint64_t>((until - now + 999) / 1000, 60'000)) : 0;
            }
            ::poll(fds, 2, timeout);
        }
    }

    // The signal carries new state, old state and reason as "uuu". Devices absent from guids_ are
    // ignored. Returning 0 lets sd-bus go on to any other matching handlers.
    static int OnStateChanged(sd_bus_message* m, void* userdata, sd_bus_error*) {
        auto* self = static_cast<SignalListener*>(userdata);
        uint32_t newState = 0, oldState = 0, reason = 0;
        if (sd_bus_message_read(m, "uuu", &newState, &oldState, &reason) < 0) return 0;
        const char* path = sd_bus_message_get_path(m);
        auto it = self->guids_.find(path != nullptr ? path : "");
        if (it == self->guids_.end()) return 0;
        log("NetworkManager: device %s state %u -> %u, reason %u", it->first.c_str(), oldState,
            newState, reason);
        for (const WlanNotification& n : Translate(it->second, newState, oldState, reason))
            self->callback_(&n);
        return 0;
    }

    // Turns one NetworkManager transition into zero, one or two notifications, in the order the
    // steps would occur. The shared reason code is PSK-mismatch-suspected for a key failure,
    // success for NetworkManager reason 0, and unknown otherwise.
    static std::vector<WlanNotification> Translate(const Guid& guid, uint32_t newState, uint32_t oldState,
                                                   uint32_t nmReason) {
        bool keyFailure = IsKeyFailure(oldState, nmReason);
        uint32_t reason = keyFailure ? kReasonPskMismatchSuspected
                          : nmReason == 0 ? kReasonSuccess
                                          : kReasonUnknown;
        std::vector<WlanNotification> out;
        auto add = [&](uint32_t source, uint32_t code, bool data) {
            WlanNotification n;
            n.source = source;
            n.code = code;
            n.interfaceGuid = guid;
            n.hasData = data;
            // Notifications flagged as carrying no data always hold kReasonSuccess, whatever the
            // transition's reason.
            n.reasonCode = data ? reason : kReasonSuccess;
            out.push_back(n);
        };
        switch (newState) {
            case kNmPrepare: add(kNotificationSourceAcm, kAcmConnectionStart, true); break;
            case kNmConfig: add(kNotificationSourceMsm, kMsmAssociating, true); break;
            // A key failure that drops the device back to need-auth is reported as a disconnect,
            // not as another authentication attempt.
            case kNmNeedAuth:
                if (keyFailure)
                    add(kNotificationSourceMsm, kMsmDisconnected, true);
                else
                    add(kNotificationSourceMsm, kMsmAuthenticating, true);
                break;
            // Reaching IP configuration means the link layer is up, so it counts as both
            // associated and connected. Activation then follows at kNmActivated. kNmIpCheck and
            // kNmSecondaries produce nothing.
            case kNmIpConfig:
                add(kNotificationSourceMsm, kMsmAssociated, true);
                add(kNotificationSourceMsm, kMsmConnected, true);
                break;
            case kNmActivated: add(kNotificationSourceAcm, kAcmConnectionComplete, true); break;
            case kNmDeactivating:
                add(kNotificationSourceAcm, kAcmDisconnecting, false);
                add(kNotificationSourceMsm, kMsmDisassociating, true);
                break;
            case kNmFailed:
                add(kNotificationSourceMsm, kMsmDisconnected, true);
                add(kNotificationSourceAcm, kAcmConnectionFail, true);
                break;
            // Entering disconnected from failed emits nothing, because the failed transition
            // already sent disconnected and fail. Entering it from a state below disconnected (the
            // device becoming ready) also emits nothing. For example, 100 → 30 gives MSM
            // disconnected then ACM disconnected, while 120 → 30 gives none.
            case kNmDisconnected:
                if (oldState > kNmDisconnected && oldState != kNmFailed) {
                    add(kNotificationSourceMsm, kMsmDisconnected, true);
                    add(kNotificationSourceAcm, kAcmDisconnected, true);
                }
                break;
            default: break;
        }
        return out;
    }

    BusPtr bus_;
    std::map<std::string, Guid> guids_;
    WlanNotificationCallback callback_;
    SlotPtr slot_;
    int wake_ = -1;
    std::atomic<bool> quit_{false};
    std::thread thread_;
};

// --- The session -----------------------------------------------------------------------

class NetworkManagerSession final : public WlanSession {
public:
    // bus_ serves the calling thread. address_ is kept so RegisterNotification can open a second
    // connection to the same bus.
    NetworkManagerSession(BusPtr bus, std::string address) : bus_(std::move(bus)), address_(std::move(address)) {}

    // One entry per Wi-Fi device. out is cleared only after the listing succeeds, so on error the
    // caller's vector is untouched. A State read yielding 0 maps to kStateNotReady.
    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& out) override {
        uint32_t code = kErrorSuccess;
        std::vector<Device> devices = ListDevices(bus_.get(), &code);
        if (code != kErrorSuccess) return code;
        out.clear();
        for (const Device& d : devices) {
            if (d.type != kNmDeviceTypeWifi) continue;
            uint32_t state = GetU32(bus_.get(), d.path, kDeviceIface, "State");
            out.push_back({d.guid, d.interfaceName, InterfaceStateOf(state)});
        }
        return kErrorSuccess;
    }

    // LastScan, an int64, is read before the request so the wait below can see it change. If it
    // cannot be read, the method returns as soon as the request is accepted.
    uint32_t Scan(const Guid& intf) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        int64_t before = 0;
        bool canWait = GetTrivial(bus_.get(), dev, kWirelessIface, "LastScan", 'x', before);
        BusError err;
        sd_bus_message* m = nullptr;
        // The trailing 0 is the element count of an empty options dictionary.
        int r = BusCall(bus_.get(), kNm, dev.c_str(), kWirelessIface, "RequestScan", &err.e, &m,
                                   "a{sv}", 0);
        MessagePtr reply(m);
        if (r < 0) {
            // A scan already running, or one just made: its results are as good.
            if (err.Is("org.freedesktop.NetworkManager.Device.NotAllowed")) {
                log("NetworkManager: no new scan now (%s); the last results stand", err.Text());
                return kErrorSuccess;
            }
            return MapError("RequestScan", err, r);
        }
        // Polls at most 20 times, 500 ms apart. It stops early when LastScan changes, when the
        // read fails, or when SleepUnlessStopped returns true. Running out of polls still returns
        // success.
        for (int i = 0; canWait && i < kScanPolls; ++i) {
            int64_t now = 0;
            if (!GetTrivial(bus_.get(), dev, kWirelessIface, "LastScan", 'x', now) || now != before) break;
            if (SleepUnlessStopped(kScanPollMs)) break;
        }
        return kErrorSuccess;
    }

    // Groups access points by exact SSID bytes, keeping first-seen order. For example, three
    // "home" access points at 40, 70 and 55 make one group with count 3 and strength 70. Each
    // group yields one entry per saved connection with that SSID, then one plain entry.
    uint32_t GetAvailableNetworkList(const Guid& intf, std::vector<WlanAvailableNetwork>& out) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        std::vector<std::string> apPaths;
        uint32_t code = kErrorSuccess;
        if (!CallPaths(bus_.get(), dev, kWirelessIface, "GetAllAccessPoints", apPaths, &code)) return code;

        // One entry per SSID: the strongest access point, with the count of them all.
        std::vector<std::pair<AccessPoint, uint32_t>> groups;
        for (const std::string& p : apPaths) {
            AccessPoint ap;
            // An access point whose SSID cannot be read is left out of every group and of the
            // count.
            if (!ReadAccessPoint(bus_.get(), p, ap)) continue;
            auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first.ssid == ap.ssid; });
            if (g == groups.end()) {
                groups.emplace_back(ap, 1);
            } else {
                ++g->second;
                // The stronger access point replaces the group's representative, so signal,
                // security flags and mode all come from it while the count keeps growing.
                if (ap.strength > g->first.strength) g->first = ap;
            }
        }
        std::vector<SavedConnection> saved = WifiConnections(bus_.get());
        std::string currentSsid, currentProfile;
        CurrentSsid(dev, currentSsid, currentProfile);

        out.clear();
        for (const auto& [ap, count] : groups) {
            WlanAvailableNetwork e;
            e.ssid = ap.ssid;
            e.bssType = BssOf(ap.mode);
            e.numberOfBssids = count;
            e.signalQuality = ap.strength;
            e.securityEnabled = Secured(ap);
            e.authAlgorithm = AuthOf(ap);
            e.cipherAlgorithm = CipherOf(ap);
            // Matches on SSID only, so the plain entry is marked connected whenever the device is
            // on that SSID. A profile entry also needs its id to equal the active connection's Id.
            // For example, with saved "home" and "home-5g" and active "home", only "home" and the
            // plain entry are flagged.
            bool connected = !currentSsid.empty() && currentSsid == ap.ssid;
            // As the platform does: one more entry for each saved connection.
            for (const SavedConnection& c : saved) {
                if (c.ssid != ap.ssid) continue;
                WlanAvailableNetwork p = e;
                p.profileName = c.id;
                p.flags = kNetworkHasProfile | (connected && c.id == currentProfile ? kNetworkConnected : 0);
                out.push_back(p);
            }
            e.flags = connected ? kNetworkConnected : 0;
            out.push_back(e);
        }
        return kErrorSuccess;
    }

    // The switches are NetworkManager's global ones, not per device. FindDevice only checks that
    // the Guid names a Wi-Fi device. Booleans read as int. A failed read leaves 0, which reports
    // off, and the single entry uses PHY index 0.
    uint32_t QueryRadioState(const Guid& intf, std::vector<WlanPhyRadioState>& out) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        int software = 0, hardware = 0;
        GetTrivial(bus_.get(), kNmPath, kNm, "WirelessEnabled", 'b', software);
        GetTrivial(bus_.get(), kNmPath, kNm, "WirelessHardwareEnabled", 'b', hardware);
        out = {{0, software ? kRadioOn : kRadioOff, hardware ? kRadioOn : kRadioOff}};
        return kErrorSuccess;
    }

    // A connected state is refined to ad hoc when the active access point's mode is adhoc. If the
    // access point cannot be found, the state stays connected.
    uint32_t QueryInterfaceState(const Guid& intf, uint32_t& state) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        uint32_t nmState = 0;
        if (!GetTrivial(bus_.get(), dev, kDeviceIface, "State", 'u', nmState)) return kErrorGenFailure;
        state = InterfaceStateOf(nmState);
        if (state == kStateConnected) {
            AccessPoint ap;
            std::string apPath;
            if (ActiveAccessPoint(dev, apPath) && ReadAccessPoint(bus_.get(), apPath, ap) &&
                ap.mode == kNmModeAdhoc)
                state = kStateAdHocNetworkFormed;
        }
        return kErrorSuccess;
    }

    uint32_t QueryCurrentConnection(const Guid& intf, WlanConnectionAttributes& out) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        uint32_t state = kStateNotReady;
        if (uint32_t code = QueryInterfaceState(intf, state); code != kErrorSuccess) return code;
        // Attributes exist only while connected or in an ad hoc network; every other state gives
        // kErrorInvalidState.
        if (state != kStateConnected && state != kStateAdHocNetworkFormed) return kErrorInvalidState;
        out = WlanConnectionAttributes{};
        out.interfaceState = state;
        out.connectionMode = kModeProfile;
        std::string ssid;
        CurrentSsid(dev, ssid, out.profileName);
        out.ssid = ssid;
        AccessPoint ap;
        std::string apPath;
        if (ActiveAccessPoint(dev, apPath) && ReadAccessPoint(bus_.get(), apPath, ap)) {
            out.bssType = BssOf(ap.mode);
            out.signalQuality = ap.strength;
            out.securityEnabled = Secured(ap);
            out.authAlgorithm = AuthOf(ap);
            out.cipherAlgorithm = CipherOf(ap);
            // Frequency is in MHz, so anything above 4900 is the 5 GHz band and counts as OFDM,
            // and the rest as ERP. For example, 5180 gives kPhyOfdm and 2437 gives kPhyErp.
            out.phyType = ap.frequency > 4900 ? kPhyOfdm : kPhyErp;
        } else {
            // Without a readable access point, the BSS type follows from the refined interface
            // state.
            out.bssType = state == kStateAdHocNetworkFormed ? kBssIndependent : kBssInfrastructure;
        }
        return kErrorSuccess;
    }

    // reason is set by the parser when the XML is rejected. Only open, WPA2PSK and WPAPSK pass;
    // any other authentication gets kReasonInvalidProfileSchema. The message is built by hand
    // because the settings are nested containers that SettingsWriter fills.
    uint32_t SetProfile(const Guid& intf, const std::string& xml, uint32_t& reason) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        std::optional<WlanProfile> p = ParseWlanProfile(xml, &reason);
        if (!p) return kErrorBadProfile;
        if (p->authentication != "open" && p->authentication != "WPA2PSK" && p->authentication != "WPAPSK") {
            reason = kReasonInvalidProfileSchema;
            return kErrorBadProfile;
        }
        // A profile of the same name is replaced.
        RemoveConnections(p->name);
        sd_bus_message* m = nullptr;
        int r = sd_bus_message_new_method_call(bus_.get(), &m, kNm, kSettingsPath, kSettingsIface, "AddConnection");
        MessagePtr call(m);
        if (r < 0) return kErrorNotEnoughMemory;
        SettingsWriter w(m);
        WriteSettings(w, *p);
        // Any append failure stops the method before the message is sent.
        if (w.Finish() < 0) return kErrorGenFailure;
        BusError err;
        sd_bus_message* reply = nullptr;
        r = BusCallMessage(bus_.get(), m, &err.e, &reply);
        MessagePtr answer(reply);
        if (r < 0) return MapError("AddConnection", err, r);
        return kErrorSuccess;
    }

    // Succeeds when at least one connection was deleted. It returns NotFound when none matched or
    // when every Delete failed; those failures are only logged.
    uint32_t DeleteProfile(const Guid& intf, const std::string& name) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        return RemoveConnections(name) > 0 ? kErrorSuccess : kErrorNotFound;
    }

    // Activates the first saved Wi-Fi connection whose id equals the profile name, on this device,
    // with no specific access point. Success means NetworkManager accepted the request. Progress
    // arrives later through notifications.
    uint32_t Connect(const Guid& intf, const WlanConnectionParameters& params) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        for (const SavedConnection& c : WifiConnections(bus_.get())) {
            if (c.id != params.profileName) continue;
            BusError err;
            sd_bus_message* m = nullptr;
            int r = BusCall(bus_.get(), kNm, kNmPath, kNm, "ActivateConnection", &err.e, &m, "ooo",
                                       c.path.c_str(), dev.c_str(), kNoObject);
            MessagePtr reply(m);
            return r < 0 ? MapError("ActivateConnection", err, r) : kErrorSuccess;
        }
        log("NetworkManager: no saved connection %s", params.profileName.c_str());
        return kErrorNotFound;
    }

    // A device with no active connection counts as already disconnected. ConnectionNotActive,
    // raised when the connection ends between the read and the call, is also treated as success.
    uint32_t Disconnect(const Guid& intf) override {
        std::string dev;
        if (uint32_t code = FindDevice(intf, dev); code != kErrorSuccess) return code;
        std::string active;
        if (!GetPath(bus_.get(), dev, kDeviceIface, "ActiveConnection", active) || active == kNoObject)
            return kErrorSuccess;
        BusError err;
        sd_bus_message* m = nullptr;
        int r = BusCall(bus_.get(), kNm, kNmPath, kNm, "DeactivateConnection", &err.e, &m, "o",
                                   active.c_str());
        MessagePtr reply(m);
        if (r < 0 && err.Is("org.freedesktop.NetworkManager.ConnectionNotActive")) return kErrorSuccess;
        return r < 0 ? MapError("DeactivateConnection", err, r) : kErrorSuccess;
    }

    // Resetting first stops any earlier listener's thread before anything else. An empty callback
    // only unregisters. The device map is a snapshot of the Wi-Fi devices present now. If Start
    // fails, the new listener is destroyed and none remains registered.
    uint32_t RegisterNotification(WlanNotificationCallback callback) override {
        listener_.reset();
        if (!callback) return kErrorSuccess;
        std::map<std::string, Guid> guids;
        uint32_t code = kErrorSuccess;
        for (const Device& d : ListDevices(bus_.get(), &code))
            if (d.type == kNmDeviceTypeWifi) guids[d.path] = d.guid;
        if (code != kErrorSuccess) return code;
        // The signals get a connection of their own: a bus is used by one thread at a time.
        BusPtr bus;
        if (int r = OpenBus(address_, bus); r < 0) {
            log("NetworkManager: cannot open the bus for notifications: %s", std::strerror(-r));
            return kErrorServiceNotActive;
        }
        auto listener = std::make_unique<SignalListener>(std::move(bus), std::move(guids), std::move(callback));
        if (!listener->Start()) return kErrorGenFailure;
        listener_ = std::move(listener);
        return kErrorSuccess;
    }

private:
    // Lists all devices on every call and matches Wi-Fi devices by Guid. A listing error is passed
    // on; otherwise an unmatched Guid gives kErrorNotFound.
    uint32_t FindDevice(const Guid& intf, std::string& path) {
        uint32_t code = kErrorSuccess;
        for (const Device& d : ListDevices(bus_.get(), &code)) {
            if (d.type == kNmDeviceTypeWifi && d.guid == intf) {
                path = d.path;
                return kErrorSuccess;
            }
        }
        return code != kErrorSuccess ? code : kErrorNotFound;
    }

    // Prefers the Wireless ActiveAccessPoint property and falls back to the active connection's
    // SpecificObject. The root path counts as none in both places.
    bool ActiveAccessPoint(const std::string& dev, std::string& apPath) {
        if (GetPath(bus_.get(), dev, kWirelessIface, "ActiveAccessPoint", apPath) && apPath != kNoObject)
            return true;
        std::string active;
        return GetPath(bus_.get(), dev, kDeviceIface, "ActiveConnection", active) && active != kNoObject &&
               GetPath(bus_.get(), active, kActiveIface, "SpecificObject", apPath) && apPath != kNoObject;
    }

    // The SSID and connection name of the device's active connection.
    void CurrentSsid(const std::string& dev, std::string& ssid, std::string& profile) {
        // Both outputs are cleared first, so callers see empty strings on every early return.
        ssid.clear();
        profile.clear();
        uint32_t nmState = GetU32(bus_.get(), dev, kDeviceIface, "State");
        // Only states from IP configuration through activated have a current network. For example,
        // need-auth (60) or deactivating (110) yields empty results.
        if (nmState < kNmIpConfig || nmState > kNmActivated) return;
        std::string active, connection, apPath;
        if (!GetPath(bus_.get(), dev, kDeviceIface, "ActiveConnection", active) || active == kNoObject) return;
        // The profile name comes from the active connection's Id, even when no SSID can be found
        // below.
        GetString(bus_.get(), active, kActiveIface, "Id", profile);
        AccessPoint ap;
        if (ActiveAccessPoint(dev, apPath) && ReadAccessPoint(bus_.get(), apPath, ap)) {
            ssid = ap.ssid;
            return;
        }
        // Without an access point, the SSID is taken from the saved settings behind the active
        // connection.
        SavedConnection c;
        if (GetPath(bus_.get(), active, kActiveIface, "Connection", connection) &&
            ReadConnection(bus_.get(), connection, c))
            ssid = c.ssid;
    }

    // Returns how many matching connections were deleted. Each failed Delete is logged through
    // MapError and its code dropped.
    int RemoveConnections(const std::string& name) {
        int removed = 0;
        for (const SavedConnection& c : WifiConnections(bus_.get())) {
            if (c.id != name) continue;
            BusError err;
            sd_bus_message* m = nullptr;
            int r = BusCall(bus_.get(), kNm, c.path.c_str(), kConnectionIface, "Delete", &err.e, &m, "");
            MessagePtr reply(m);
            if (r < 0)
                MapError("Delete", err, r);
            else
                ++removed;
        }
        return removed;
    }

    BusPtr bus_;
    std::string address_;
    std::unique_ptr<SignalListener> listener_;
};

}  // namespace

// An empty bus address selects the system bus in OpenBus.
NetworkManagerWlan::NetworkManagerWlan(std::string busAddress) : busAddress_(std::move(busAddress)) {}

// The hardware address is lowercased before it joins the name given to Guid::FromName, so the same
// interface gives the same Guid whatever case its address text uses. For example, "wlan0" with
// "00:1A:2B:3C:4D:5E" gives "nm-device wlan0 00:1a:2b:3c:4d:5e".
Guid NetworkManagerWlan::DeviceGuid(const std::string& interfaceName, const std::string& permHwAddress) {
    std::string hw = permHwAddress;
    std::transform(hw.begin(), hw.end(), hw.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Guid::FromName("nm-device " + interfaceName + " " + hw);
}

// Client version 0 is rejected. Reading the Version property proves NetworkManager owns its name
// on the bus. The negotiated version is the smaller of the client's and 2, so client 1 gives 1 and
// client 5 gives 2. The session takes the bus.
uint32_t NetworkManagerWlan::OpenSession(uint32_t clientVersion, uint32_t& negotiatedVersion,
                                         std::unique_ptr<WlanSession>& session) {
    if (clientVersion < 1) return kErrorInvalidParameter;
    BusPtr bus;
    if (int r = OpenBus(busAddress_, bus); r < 0) {
        log("NetworkManager: no system bus: %s", std::strerror(-r));
        return kErrorServiceNotActive;
    }
    std::string version;
    if (!GetString(bus.get(), kNmPath, kNm, "Version", version)) {
        log("NetworkManager: not running on the bus");
        return kErrorServiceNotActive;
    }
    negotiatedVersion = std::min<uint32_t>(clientVersion, 2);
    session = std::make_unique<NetworkManagerSession>(std::move(bus), busAddress_);
    return kErrorSuccess;
}

// Uses its own bus connection, released on return, and reports every device, not only Wi-Fi. The
// adapter name is the Guid text in upper case inside braces.
uint32_t NetworkManagerWlan::GetAdaptersInfo(std::vector<AdapterInfo>& out) {
    BusPtr bus;
    if (OpenBus(busAddress_, bus) < 0) return kErrorServiceNotActive;
    uint32_t code = kErrorSuccess;
    std::vector<Device> devices = ListDevices(bus.get(), &code);
    if (code != kErrorSuccess) return code;
    out.clear();
    for (const Device& d : devices) {
        AdapterInfo a;
        std::string guid = d.guid.ToText();
        std::transform(guid.begin(), guid.end(), guid.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        a.adapterName = "{" + guid + "}";
        a.description = d.interfaceName;
        std::string ip4, dhcp4;
        if (GetPath(bus.get(), d.path, kDeviceIface, "Ip4Config", ip4) && ip4 != kNoObject) {
            BusError err;
            sd_bus_message* m = nullptr;
            int r = BusGetProperty(bus.get(), kNm, ip4.c_str(), kIp4Iface, "AddressData", &err.e, &m, "aa{sv}");
            MessagePtr reply(m);
            if (r >= 0 && sd_bus_message_enter_container(m, 'a', "a{sv}") >= 0) {
                // sd_bus_message_at_end returns 0 while dictionaries remain in the array. A
                // malformed dictionary ends the loop.
                while (sd_bus_message_at_end(m, false) == 0) {
                    std::string address;
                    if (!ForEachEntry(m, [&](const std::string& key) {
                            if (key == "address" && a.ipAddress == "0.0.0.0")
                                ReadVariantText(m, "s", address);
                            else
                                sd_bus_message_skip(m, "v");
                        }))
                        break;
                    if (!address.empty() && a.ipAddress == "0.0.0.0") a.ipAddress = address;
                }
            }
        }
        // The DHCP server comes from the dhcp_server_identifier option; dhcpServer is set only
        // when that option is present and non-empty.
        if (GetPath(bus.get(), d.path, kDeviceIface, "Dhcp4Config", dhcp4) && dhcp4 != kNoObject) {
            BusError err;
            sd_bus_message* m = nullptr;
            int r = BusGetProperty(bus.get(), kNm, dhcp4.c_str(), kDhcp4Iface, "Options", &err.e, &m, "a{sv}");
            MessagePtr reply(m);
            if (r >= 0) {
                std::string server;
                ForEachEntry(m, [&](const std::string& key) {
                    if (key == "dhcp_server_identifier")
                        ReadVariantText(m, "s", server);
                    else
                        sd_bus_message_skip(m, "v");
                });
                if (!server.empty()) a.dhcpServer = server;
            }
        }
        out.push_back(a);
    }
    return kErrorSuccess;
}

}  // namespace solvikar
