/*
 * Runs the list, join and leave commands of the wifi companion on a CWlanApi. RunWifiCommand
 * removes "--verbose", can route the adapter's diagnostic lines to the error stream, and picks the
 * command from the first word. Each command first calls FindInterface, which enumerates adapters
 * and chooses the interface whose GUID text Scan and GetVisibleNetworkList use after it. Join
 * checks its arguments and skips the work when already on the network. It then scans and runs the
 * camera connect procedure while a Progress object turns that procedure's log lines into progress
 * lines. Finally it maps the connect outcome to an exit status.
 */
#include "wifi/wifi_cli.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/event.h"
#include "platform/log.h"
#include "wifi/camera_ap_connect.h"
#include "wifi/camera_ap_list.h"
#include "wifi/camera_profile.h"
#include "wifi/wlan_api.h"

namespace solvikar {

namespace {

// Inclusive length bounds for a given pass phrase: 8 and 32 characters pass, 7 or 33 are refused.
constexpr size_t kPassPhraseMin = 8;
constexpr size_t kPassPhraseMax = 32;

const char* YesNo(bool b) { return b ? "YES" : "NO"; }

void Usage(std::ostream& err) {
    err << "usage: wifi list\n"
           "       wifi join SSID [--pass PASSPHRASE]\n"
           "       wifi leave\n"
           "       (add --verbose for the adapter's diagnostic output)\n";
}

// Finds the interface; false (with a message) when the PC has none.
bool FindInterface(CWlanApi& wlan, std::ostream& err) {
    // Called for its side effects only: it enumerates interfaces, sets the no-interface flag,
    // chooses the interface GUID and caches the current connection; whether it found a connection
    // is ignored here.
    wlan.IsConnectedToWirelessAP();
    if (wlan.NoInterface()) {
        err << "No wireless interface.\n";
        return false;
    }
    return true;
}

bool ScanAndRead(CWlanApi& wlan, std::ostream& err) {
    // Relies on the GUID text chosen by FindInterface, so this must run after it.
    const std::string intf = wlan.InterfaceGuidText();
    if (wlan.Scan({"scan", intf}) != kErrorSuccess) {
        err << "The scan request failed.\n";
        return false;
    }
    if (wlan.GetVisibleNetworkList({"gvl", intf}) != kErrorSuccess) {
        err << "The network list could not be read.\n";
        return false;
    }
    return true;
}

int List(CWlanApi& wlan, std::ostream& out, std::ostream& err) {
    if (!FindInterface(wlan, err) || !ScanAndRead(wlan, err)) return kWifiExitFailure;
    // A failed or absent visible list becomes an empty vector, so the table still prints with only
    // its header.
    std::vector<CameraApRecord> rows =
        BuildCameraApList(wlan.CurrentNetwork(), wlan.VList().value_or(std::vector<WlanAvailableNetwork>{}));
    // snprintf truncates a line longer than the buffer instead of writing past it.
    char line[160];
    std::snprintf(line, sizeof line, "%-32s  %6s  %-9s  %-6s  %s\n", "SSID", "SIGNAL", "CONNECTED",
                  "CAMERA", "SECURED");
    out << line;
    for (const CameraApRecord& r : rows) {
        std::snprintf(line, sizeof line, "%-32s  %6d  %-9s  %-6s  %s\n", r.ssid.c_str(), r.rssi,
                      YesNo(r.connected), YesNo(r.cameraAP), YesNo(r.secured));
        out << line;
    }
    // An empty list still counts as success; the note goes to the error stream so the table on the
    // output stays clean.
    if (rows.empty()) err << "No camera network in sight.\n";
    return kWifiExitOk;
}

// Turns the connect procedure's log lines into progress lines.
class Progress {
public:
    // tap_ is declared last, so it starts receiving log lines only after the mutex, stream and
    // counters exist, and it is destroyed first, before they go away.
    Progress(std::ostream& out, std::string ssid)
        : out_(out), ssid_(std::move(ssid)), tap_([this](std::string_view line) { OnLine(line); }) {}

private:
    // substr clamps to the line's length, so a line shorter than the prefix simply compares
    // unequal.
    static bool Starts(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

    void OnLine(std::string_view line) {
        // Log lines can arrive from other threads, such as the notification worker, so output and
        // counters are guarded.
        std::lock_guard lock(mutex_);
        if (line == "===Network connecting...") {
            out_ << "Joining " << ssid_ << "...\n";
        } else if (Starts(line, "in while loop, timepassed: ")) {
            out_ << "  waiting for the network (poll " << ++associationPolls_ << " of 12)\n";
        } else if (line == "timepasswd>3 call conn again!") {
            out_ << "  asking to join again\n";
        } else if (line == "################ PSK MISMATCH ##############") {
            out_ << "  the network rejected the pass phrase\n";
        } else if (line == "@@@ go while loop") {
            out_ << "Joined; waiting for an address...\n";
        } else if (Starts(line, "in while loop ")) {
            out_ << "  waiting for an address (poll " << ++addressPolls_ << " of 17)\n";
        } else if (Starts(line, "Get DHCP Server IP, adapter(")) {
            size_t ip = line.find("ip(");
            std::string_view server = ip == std::string_view::npos ? "" : line.substr(ip + 3);
            if (!server.empty() && server.back() == ')') server.remove_suffix(1);
            out_ << "  address ready, DHCP server " << server << "\n";
        }
    }

    std::mutex mutex_;
    std::ostream& out_;
    std::string ssid_;
    int associationPolls_ = 0;
    int addressPolls_ = 0;
    LogTap tap_;
};

int Join(CWlanApi& wlan, const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
         const ManualResetEvent* stop) {
    std::string ssid;
    std::optional<std::string> pass;
    // args[0] is "join". The first word not starting with "--" is the SSID. A second bare word,
    // any other option, or a "--pass" with no value after it gives usage; with a repeated --pass
    // the last one wins.
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--pass" && i + 1 < args.size())
            pass = args[++i];
        else if (ssid.empty() && args[i].rfind("--", 0) != 0)
            ssid = args[i];
        else {
            Usage(err);
            return kWifiExitUsage;
        }
    }
    if (ssid.empty()) {
        Usage(err);
        return kWifiExitUsage;
    }
    // A 7-character phrase ends here with the failure status, before any adapter work.
    if (pass && (pass->size() < kPassPhraseMin || pass->size() > kPassPhraseMax)) {
        err << "The length of password must be 8~32 characters\n";
        return kWifiExitFailure;  // a refused pass phrase, not wrong usage
    }
    if (!FindInterface(wlan, err)) return kWifiExitFailure;
    // CurrentNetwork holds what FindInterface just queried, so an existing infrastructure
    // connection to this SSID returns without a scan.
    if (std::optional<WlanConnectionAttributes> cur = wlan.CurrentNetwork();
        cur && cur->interfaceState == kStateConnected && cur->bssType == kBssInfrastructure && cur->ssid == ssid) {
        out << "Already connected to " << ssid << ".\n";
        return kWifiExitOk;
    }
    if (!ScanAndRead(wlan, err)) return kWifiExitFailure;
    std::vector<WlanAvailableNetwork> visible = wlan.VList().value_or(std::vector<WlanAvailableNetwork>{});
    // Only entries without the profile flag match; if the SSID appears only with a profile, it is
    // reported as not in sight.
    auto it = std::find_if(visible.begin(), visible.end(), [&](const WlanAvailableNetwork& n) {
        return n.ssid == ssid && (n.flags & kNetworkHasProfile) == 0;
    });
    if (it == visible.end()) {
        err << ssid << " is not in sight.\n";
        return kWifiExitFailure;
    }

    // With no stop event given, a local event that nothing sets lets the join run until the
    // procedure ends by itself.
    ManualResetEvent never;
    const ManualResetEvent& stopEvent = stop != nullptr ? *stop : never;
    CameraApConnectOutcome outcome = CameraApConnectOutcome::kFailed;
    bool ok = false;
    bool wrong = false;
    {
        // The tap lives only for this block, so the final result lines below are not mixed with
        // progress lines.
        Progress progress(out, ssid);
        if (!it->securityEnabled) {
            ok = ConnectCameraAP(wlan, stopEvent, ssid, &outcome);
        } else {
            // "stored" means no --pass was given; a missing stored phrase comes back empty and is
            // caught below.
            bool stored = !pass;
            std::string phrase = stored ? LoadCameraPassword(ssid) : *pass;
            if (phrase.empty()) {
                err << ssid << " is secured and no pass phrase is known for it: give --pass.\n";
                return kWifiExitWrongPassPhrase;
            }
            ok = ConnectCameraAPSecure(wlan, stopEvent, ssid, phrase, wrong, &outcome);
            if (ok)
                SaveCameraPassword(ssid, phrase);
            else if (wrong && stored)
                SaveCameraPassword(ssid, "");  // a stored pass phrase that fails is forgotten
        }
    }
    // The status follows the outcome, not ok; kFailed and any value not listed fall through to the
    // generic failure line.
    switch (outcome) {
        case CameraApConnectOutcome::kConnected:
            out << "Connected to " << ssid << ".\n";
            return kWifiExitOk;
        case CameraApConnectOutcome::kWrongPassword:
            err << "Password is incorrect\n";
            return kWifiExitWrongPassPhrase;
        case CameraApConnectOutcome::kAssociationTimeout:
            err << "Failed to connect to camera: " << ssid << " could not be joined in time.\n";
            return kWifiExitTimeout;
        case CameraApConnectOutcome::kAddressTimeout:
            err << "Failed to connect to camera: no address from " << ssid << " in time.\n";
            return kWifiExitTimeout;
        case CameraApConnectOutcome::kStopped:
            err << "Stopped.\n";
            return kWifiExitFailure;
        case CameraApConnectOutcome::kFailed:
            break;
    }
    err << "Failed to connect to camera.\n";
    return kWifiExitFailure;
}

int Leave(CWlanApi& wlan, std::ostream& out, std::ostream& err) {
    if (!FindInterface(wlan, err)) return kWifiExitFailure;
    if (LeaveCameraAP(wlan)) {
        // Prints whatever connection CWlanApi has cached, with generic wording when none is held.
        std::optional<WlanConnectionAttributes> was = wlan.CurrentNetwork();
        out << "Left " << (was ? was->ssid : std::string("the camera network")) << ".\n";
    } else {
        out << "Not on a camera network; nothing to leave.\n";
    }
    return kWifiExitOk;
}

}  // namespace

// Runs on the process-wide instance with no stop event, so a join there runs until it ends by
// itself.
int RunWifiCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunWifiCommand(CWlanApi::Instance(), args, out, err);
}

int RunWifiCommand(CWlanApi& wlan, const std::vector<std::string>& argsIn, std::ostream& out,
                   std::ostream& err, const ManualResetEvent* stop) {
    std::vector<std::string> args;
    bool verbose = false;
    // "--verbose" is removed wherever it appears, so "wifi join --verbose X" parses as "wifi join
    // X".
    for (const std::string& a : argsIn) {
        if (a == "--verbose")
            verbose = true;
        else
            args.push_back(a);
    }
    if (args.empty()) {
        Usage(err);
        return kWifiExitUsage;
    }
    // The sink captures errMutex and err by reference, so it must be cleared (below) before this
    // function returns; every path reaches that line.
    std::mutex errMutex;
    if (verbose)
        wlan.SetPrintSink([&](std::string_view line) {
            std::lock_guard lock(errMutex);
            err << line << "\n";
        });
    int status;
    // list and leave take no further words; join checks its own arguments.
    if (args[0] == "list" && args.size() == 1) {
        status = List(wlan, out, err);
    } else if (args[0] == "join") {
        status = Join(wlan, args, out, err, stop);
    } else if (args[0] == "leave" && args.size() == 1) {
        status = Leave(wlan, out, err);
    } else {
        Usage(err);
        status = kWifiExitUsage;
    }
    if (verbose) wlan.SetPrintSink(nullptr);
    return status;
}

}  // namespace solvikar
