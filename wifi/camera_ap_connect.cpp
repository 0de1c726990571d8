/*
 * Joins the wlan interface to a camera access point and waits until the connection is usable.
 * Connect serves both the open and the secured entry points. It writes a temporary profile file,
 * disconnects, loads the profile, removes the file and requests the connection. It then polls the
 * association state every 3 s, re-sending the request now and then, and afterwards polls the
 * adapter table every 2 s until the interface has an IP address and a DHCP server. The stop event
 * is checked between steps and during every sleep. For secured networks a notification
 * subscription feeds the global g_bWrongPassword flag, and it is stopped on each exit once
 * started. LeaveCameraAP undoes a camera connection at exit.
 */
#include "wifi/camera_ap_connect.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "wifi/camera_ap_list.h"
#include "wifi/wlan_profile.h"

namespace solvikar {

namespace {

// Byte limits: the SSID is cut to 32 bytes and the pass phrase to 64 bytes before the profile is
// built.
constexpr size_t kSsidMax = 32;
constexpr size_t kPassPhraseMax = 64;
constexpr uint32_t kAssociationPollMs = 3000;
constexpr uint32_t kAddressPollMs = 2000;
// The address text the adapter table shows while no address has been assigned yet.
constexpr const char* kNoAddress = "0.0.0.0";

// Compares case-insensitively, byte by byte. The sizes are compared first, so std::equal never
// reads past the end of `b`.
bool SameTextNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Only the interface text is upper-cased. The adapter names are searched as they are stored.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// kNotOpened does not end the attempt: Connect goes on without a file and still passes its path to
// SetProfile. kFailed ends the attempt.
enum class WriteResult { kWritten, kNotOpened, kFailed };

// Writes the profile privately (it may hold the pass phrase); never follows a link.
WriteResult WriteProfileFile(const std::string& path, const std::string& text) {
    // O_TRUNC replaces an old profile of the same name, and mode 0600 applies only when the file
    // is created. On a failed write or close the partial file is unlinked, so no copy of the pass
    // phrase is left.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        log("The file %s was not opened", path.c_str());
        return WriteResult::kNotOpened;
    }
    if (!WriteAll(fd, text.data(), text.size())) {
        log("#### fwrite(): %s failed!", path.c_str());
        ::close(fd);
        ::unlink(path.c_str());
        return WriteResult::kFailed;
    }
    log("Successfully save profile: %s", path.c_str());
    if (::close(fd) != 0) {
        log("#### The file %s was not closed", path.c_str());
        ::unlink(path.c_str());
        return WriteResult::kFailed;
    }
    return WriteResult::kWritten;
}

// `finish` records the outcome and returns true only for kConnected, so the bool and the outcome
// always agree.
bool Connect(const ManualResetEvent& stopEvent, CWlanApi& wlan, const std::string& ssidIn,
             const std::string* passIn, bool* wrongPassword, CameraApConnectOutcome* outcome) {
    using Outcome = CameraApConnectOutcome;
    const bool secure = passIn != nullptr;
    auto finish = [outcome](Outcome o) {
        if (outcome != nullptr) *outcome = o;
        return o == Outcome::kConnected;
    };
    // The flag is cleared at entry, so a stale true never survives into a new attempt.
    if (wrongPassword != nullptr) *wrongPassword = false;

    log(secure ? "====== ConnectCameraAPSecure Start... ======" : "====== ConnectCameraAP Start... ======");
    if (stopEvent.IsSet()) return finish(Outcome::kStopped);

    const std::string ssid = ssidIn.substr(0, kSsidMax);
    const std::string profile =
        secure ? BuildSecuredProfile(ssid, passIn->substr(0, kPassPhraseMax)) : BuildOpenProfile(ssid);
    const std::string file = RuntimeFolder() + "/" + ProfileFileName(ssid);
    const std::string intf = wlan.InterfaceGuidText();

    WriteResult written = WriteProfileFile(file, profile);
    if (written == WriteResult::kFailed) return finish(Outcome::kFailed);
    const bool haveFile = written == WriteResult::kWritten;

    // A stop right after the write still removes the file, because it may hold the pass phrase.
    if (stopEvent.IsSet()) {
        if (haveFile) ::unlink(file.c_str());
        return finish(Outcome::kStopped);
    }
    wlan.Disconnect({"dc", intf});
    log("===Set Profile to setup APCxxxx Network...");
    wlan.SetProfile({"sp", intf, file});
    // The file is needed only by SetProfile, so it is removed straight away.
    if (haveFile) ::unlink(file.c_str());

    // The request is kept so that the polling loop can send the same connect request again.
    const std::vector<std::string> conn = {"conn", intf, ssid, "i", ssid};
    wlan.Connect(conn);

    // Past the connect request a secured attempt leaves nothing behind when it fails.
    auto cleanUp = [&] {
        // An open network keeps its profile and connection after a failure.
        if (!secure) return;
        wlan.DeleteProfile({"dp", intf, ssid});
        wlan.Disconnect({"dc", intf});
    };

    if (secure) {
        // The global flag is cleared before notifications start, so a mismatch from an earlier
        // attempt is not taken for this one.
        g_bWrongPassword = false;
        if (!wlan.StartNotification()) {
            cleanUp();
            return finish(Outcome::kFailed);
        }
    }
    // A true result from the clock's SleepFor is treated as a stop.
    auto sleep = [&](uint32_t ms) { return GetClock().SleepFor(ms, &stopEvent); };
    auto stopped = [&] {
        if (secure) wlan.StopNotification();
        return finish(Outcome::kStopped);
    };
    auto wrong = [&] {
        if (wrongPassword != nullptr) *wrongPassword = true;
        log("ConnectCameraAPSecure, g_bWrongPassword: %d", 1);
        wlan.StopNotification();
        return finish(Outcome::kWrongPassword);
    };

    log("===Network connecting...");
    // `cnt0` counts rounds toward the timeout; `timepassed` counts rounds since the last connect
    // request.
    int cnt0 = 0;
    int timepassed = 0;
    for (;;) {
        if (secure && g_bWrongPassword) return wrong();
        if (stopEvent.IsSet()) return stopped();
        log("in while loop, timepassed: %d", timepassed);
        wlan.QueryInterface({"qi", intf});
        // When a network is reported but is not yet the wanted one, the round sleeps here and
        // again below, so that round takes 6 s.
        if (std::optional<WlanConnectionAttributes> current = wlan.CurrentNetwork()) {
            log("pCurrentNetwork:%x, isState:%d", 1u, static_cast<int>(current->interfaceState));
            if (current->interfaceState == kStateConnected &&
                current->bssType == kBssInfrastructure && SameTextNoCase(current->ssid, ssid))
                break;
            if (sleep(kAssociationPollMs)) return stopped();
        }
        // `timepassed` reaches 4 after four rounds without success, so the request is re-sent and
        // the count starts again from 0.
        if (timepassed > 3) {
            log("timepasswd>3 call conn again!");
            wlan.Connect(conn);
            timepassed = 0;
        }
        if (sleep(kAssociationPollMs)) return stopped();
        ++timepassed;
        // The post-increment makes this true when `cnt0` was 11, that is, at the end of the
        // twelfth round.
        if (cnt0++ > 10) {
            log("#### cnt0>10 conn timeout!");
            cleanUp();
            if (secure) wlan.StopNotification();
            return finish(Outcome::kAssociationTimeout);
        }
        // Re-checked after the sleep, so a mismatch reported during the wait ends the attempt
        // before another query.
        if (secure && g_bWrongPassword) return wrong();
    }

    // Association is done; the key-mismatch notifications are no longer needed.
    if (secure) wlan.StopNotification();
    log("@@@ go while loop");
    const std::string wanted = Upper(intf);
    for (int cnt = 0;; ++cnt) {
        if (stopEvent.IsSet()) return finish(Outcome::kStopped);
        log("in while loop %d", cnt);
        std::vector<AdapterInfo> adapters;
        // If the adapter table cannot be read, the attempt ends; no retry is made.
        if (uint32_t code = wlan.GetAdaptersInfo(adapters); code != kErrorSuccess) {
            log("#### GetAdaptersInfo failed with error %d\n", static_cast<int>(code));
            cleanUp();
            return finish(Outcome::kFailed);
        }
        bool ready = false;
        int index = 0;
        // Only the first adapter whose name contains the interface text is examined, whether it is
        // ready or not. `index` is 1-based and used only for logging. With an empty interface text
        // nothing matches, and the loop runs until its timeout.
        for (const AdapterInfo& a : adapters) {
            ++index;
            if (wanted.empty() || a.adapterName.find(wanted) == std::string::npos) continue;
            if (a.ipAddress == kNoAddress) {
                log("IP is 0.0.0.0, waiting...");
            } else {
                log("Get IP");
                if (a.dhcpServer == kNoAddress) {
                    log("DHCP Server IP is 0.0.0.0, waiting...");
                } else {
                    log("Get DHCP Server IP, adapter(%d), ip(%s)", index, a.dhcpServer.c_str());
                    ready = true;
                }
            }
            break;
        }
        log("go GlobalFree pAdapterInfo");
        log("end GlobalFree pAdapterInfo");
        if (ready) {
            log("@@@ end while loop");
            return finish(Outcome::kConnected);
        }
        if (sleep(kAddressPollMs)) return finish(Outcome::kStopped);
        // Checked after the sleep: rounds 0 to 16 give 17 polls before the timeout.
        if (cnt > 15) {
            log("#### cnt>15 IP check timeout!");
            cleanUp();
            return finish(Outcome::kAddressTimeout);
        }
    }
}

}  // namespace

// A null pass phrase selects the open-network path.
bool ConnectCameraAP(CWlanApi& wlan, const ManualResetEvent& stopEvent, const std::string& ssid,
                     CameraApConnectOutcome* outcome) {
    return Connect(stopEvent, wlan, ssid, nullptr, nullptr, outcome);
}

bool ConnectCameraAPSecure(CWlanApi& wlan, const ManualResetEvent& stopEvent,
                           const std::string& ssid, const std::string& passPhrase,
                           bool& wrongPassword, CameraApConnectOutcome* outcome) {
    return Connect(stopEvent, wlan, ssid, &passPhrase, &wrongPassword, outcome);
}

// The result of IsConnectedToWirelessAP is only logged. The decision rests on the current network
// being a connected infrastructure network with a camera SSID. The profile deleted is the one
// named by that connection, not one derived from its SSID.
bool LeaveCameraAP(CWlanApi& wlan) {
    bool connected = wlan.IsConnectedToWirelessAP();
    log(connected ? "IsConnectedToWirelessAP -> YES." : "IsConnectedToWirelessAP -> NO.");
    std::optional<WlanConnectionAttributes> current = wlan.CurrentNetwork();
    bool onCamera = current && current->interfaceState == kStateConnected &&
                    current->bssType == kBssInfrastructure && IsCameraSsid(current->ssid);
    log("_ThreadExiting, bConnected2CameraAP:%d", onCamera ? 1 : 0);
    if (onCamera) {
        const std::string intf = wlan.InterfaceGuidText();
        wlan.DeleteProfile({"dp", intf, current->profileName});
        wlan.Disconnect({"dc", intf});
    }
    return onCamera;
}

}  // namespace solvikar
