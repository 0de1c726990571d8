/*
 * Runs the Setup page's background jobs and the cloud access-point reader, each on its own Worker,
 * and hands every result back as a message posted to a page. Each Start call goes through Restart,
 * which retires the worker's previous run and takes down a waiting indicator that run left up. A
 * run follows one order: Begin puts the indicator up, the camera calls follow with stop checks
 * between them, EndWaiting takes the indicator down, and then the result is posted. The runs share
 * waitingOpen_, which follows the begin and end messages, and the saved name and password under
 * savedMutex_, which let a read report a rename or a password change. The rescan run leaves the
 * camera's network and scans for the camera under its new name.
 */
#include "settings/setting_workers.h"

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/camera_slots.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "wifi/camera_ap_list.h"
#include "wifi/wlan_api.h"

namespace solvikar {

namespace {

// Scans per rescan run. The password-only wait also spends one try, so such a run scans at most
// four times.
constexpr int kRescanTries = 5;
// Pause after each scan request before the visible-network list is read. A stop during the pause
// ends the search.
constexpr uint32_t kRescanScanWaitMs = 6000;
// Spent once, only when the password changed and the name did not.
constexpr uint32_t kPasswordOnlyWaitMs = 5000;

// Milliseconds since `since`. The unsigned subtraction stays correct across a tick-count wrap as
// long as the span fits in an int.
int Elapsed(uint32_t since) { return static_cast<int>(TickCount() - since); }

const char* TrueFalse(bool b) { return b ? "TRUE" : "FALSE"; }

// -1, 0 or 1, as a text comparison reports it.
int CompareSign(const std::string& a, const std::string& b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

SettingWorkers::SettingWorkers(SettingsHost& host) : host_(host) {}

SettingWorkers::~SettingWorkers() {
    // Retired first, so that nothing is posted to a page that is going away.
    RequestStopAll();
    // The access-point reader is not covered by RequestStopAll, so it is asked to stop here. Every
    // worker, this one included, is then waited for.
    scannedAps_.RequestStop();
    for (Worker* w : {&getSettings_, &setSetting_, &setCloud_, &rescan_, &scannedAps_}) w->Stop();
}

// With both values empty, the next read reports neither a rename nor a password change, because
// both checks need a non-empty saved value.
void SettingWorkers::ClearSaved() {
    std::lock_guard lock(savedMutex_);
    savedName_.clear();
    savedPassword_.clear();
}

// Only asks; the access-point reader is left running. The flag is cleared here and its old value
// returned, so the caller can take the indicator down itself.
bool SettingWorkers::RequestStopAll() {
    for (Worker* w : {&getSettings_, &setSetting_, &setCloud_, &rescan_}) w->RequestStop();
    // Retired runs post nothing more, so the flag is final now.
    return waitingOpen_.exchange(false);
}

// True while any of the five workers has a run, the access-point reader included.
bool SettingWorkers::AnyRunning() const {
    return getSettings_.Running() || setSetting_.Running() || setCloud_.Running() || rescan_.Running() ||
           scannedAps_.Running();
}

void SettingWorkers::SetStopTimeout(uint32_t ms) {
    for (Worker* w : {&getSettings_, &setSetting_, &setCloud_, &rescan_, &scannedAps_}) w->SetStopTimeout(ms);
}

// The flag changes inside the context's post, together with the message it forwards. So it only
// moves for posts that actually go through, and Restart and RequestStopAll can read it back.
void SettingWorkers::Post(WorkerContext& ctx, WindowId to, Message message) {
    ctx.Post([&] {
        if (message.message == UWM_WAITING_BEGIN) waitingOpen_ = true;
        if (message.message == UWM_WAITING_END) waitingOpen_ = false;
        host_.Post(to, std::move(message));
    });
}

void SettingWorkers::Restart(Worker& worker, Worker::Routine routine) {
    // A run that has just posted its result may not have ended yet, and one still at work
    // is replaced by the new request: either way the new run must start.
    worker.RequestStop();
    // A retired run posts no end of its own any more, so if its indicator was still up, the end
    // goes straight to the main window here.
    if (waitingOpen_.exchange(false)) host_.Post(WindowId::Main, Message(UWM_WAITING_END));
    worker.Start(std::move(routine));
}

// Called between camera calls. Posting the end keeps the indicator from staying up after an
// aborted run.
bool SettingWorkers::Stopped(WorkerContext& ctx, const char* stopLine) {
    if (!ctx.StopRequested()) return false;
    Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
    log("%s", stopLine);
    return true;
}

bool SettingWorkers::Begin(WorkerContext& ctx, const char* stopLine) {
    Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
    ctx.Sleep(100);
    return !Stopped(ctx, stopLine);
}

void SettingWorkers::EndWaiting(WorkerContext& ctx) {
    Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
    // Dialogs and results come after the indicator has gone; a stop only ends the wait.
    while (host_.WaitingShown()) {
        if (ctx.Sleep(100)) return;
    }
}

// --- Reading the settings ----------------------------------------------------------------

void SettingWorkers::StartGetCameraSettingNCloudModeInfo() {
    Restart(getSettings_, [this](WorkerContext& ctx) { RunGetSettings(ctx); });
}

// Three reads in a fixed order (identity, settings, cloud settings) with a stop check between
// each. A failed read leaves its record null, and the snapshot is posted anyway.
void SettingWorkers::RunGetSettings(WorkerContext& ctx) {
    const char* const stopLine = "get m_StopGetCameraSettingNCloudModeInfo, set m_WaitGetCameraSettingNCloudModeInfo";
    auto stopped = [&] { return Stopped(ctx, stopLine); };
    if (!Begin(ctx, stopLine)) return;
    auto snapshot = std::make_unique<SettingsSnapshot>();
    // Taken once as a value, so all three reads go to the same camera even if the current camera
    // changes meanwhile.
    const CameraSession session = CurrentSession();

    log("go getCameraMacAndId");
    uint32_t t0 = TickCount();
    snapshot->identity = CameraService::getCameraMacAndId(session.address, 0);
    if (snapshot->identity)
        log("getCameraMacAndId(%s), camera:0x%x, t:%dms", session.address.c_str(), 1u, Elapsed(t0));
    if (stopped()) return;

    log("go getCameraSetting");
    t0 = TickCount();
    snapshot->setting = CameraService::getCameraSetting(session);
    if (snapshot->setting)
        log("getCameraSetting(%s), cameraSetting:0x%x, t:%dms", session.address.c_str(), 1u, Elapsed(t0));
    {
        // Against the previous read (or the last save): was the camera renamed, did the
        // current camera's password change?
        std::lock_guard lock(savedMutex_);
        // Without an identity the saved name is kept, so a failed read neither reports a rename
        // nor forgets the last name. Example: saved "A", read "B" gives nameModified true and "B"
        // is saved; with nothing saved, the first read only records the name.
        if (snapshot->identity) {
            snapshot->nameModified = !savedName_.empty() && savedName_ != snapshot->identity->name;
            savedName_ = snapshot->identity->name;
        }
        // The password compared is the one the app holds for the current camera, not one read from
        // the camera.
        const std::string password = Cameras().Current().password;
        snapshot->passwordModified = !savedPassword_.empty() && savedPassword_ != password;
        savedPassword_ = password;
    }
    if (stopped()) return;

    log("go getCloudmodeInfo");
    t0 = TickCount();
    snapshot->cloud = CameraService::getCloudmodeInfo(session);
    if (snapshot->cloud)
        log("getCloudmodeInfo(%s), cloudModeInfo:0x%x, t:%dms", session.address.c_str(), 1u, Elapsed(t0));
    EndWaiting(ctx);
    Post(ctx, WindowId::Setup, Message(UWM_SETTING_GET_COMPLETE, 0, 0, std::move(snapshot)));
}

// --- Saving ------------------------------------------------------------------------------

void SettingWorkers::StartSetCameraSetting(std::string document, std::string name, std::string password) {
    // The strings are moved into the routine, so the run owns its own copies.
    Restart(setSetting_, [this, document = std::move(document), name = std::move(name),
                       password = std::move(password)](WorkerContext& ctx) {
        RunSetCameraSetting(ctx, document, name, password);
    });
}

void SettingWorkers::RunSetCameraSetting(WorkerContext& ctx, const std::string& document, const std::string& name,
                                         const std::string& password) {
    if (!Begin(ctx, "get m_StopSetCameraSetting, set m_WaitSetCameraSetting")) return;
    const CameraSession session = CurrentSession();
    log("go postCameraSetup");
    const uint32_t t0 = TickCount();
    const int result = CameraService::postCameraSetup(session, document);
    log("postCameraSetup(%s), ret:%d, t:%dms", session.address.c_str(), result, Elapsed(t0));
    // Only a successful save updates the saved values, so the next read compares against what was
    // sent. The camera list also keeps the new password for the current camera.
    if (result == WWW_SUCCESS) {
        std::lock_guard lock(savedMutex_);
        savedName_ = name;
        savedPassword_ = password;
        Cameras().SetCurrentPassword(password);
    }
    EndWaiting(ctx);
    Post(ctx, WindowId::Setup, Message(UWM_SETTING_SAVE_COMPLETE, result));
}

void SettingWorkers::StartSetCloudModeInfo(std::string document, bool goCloud) {
    Restart(setCloud_, [this, document = std::move(document), goCloud](WorkerContext& ctx) {
        RunSetCloudModeInfo(ctx, document, goCloud);
    });
}

void SettingWorkers::RunSetCloudModeInfo(WorkerContext& ctx, const std::string& document, bool goCloud) {
    if (!Begin(ctx, "get m_StopSetCloudModeInfo, set m_WaitSetCloudModeInfo")) return;
    const CameraSession session = CurrentSession();
    log("go postCloudmodeSetup");
    const uint32_t t0 = TickCount();
    const int result = CameraService::postCloudmodeSetup(session, document);
    log("postCloudmodeSetup(%s), ret:%d, t:%dms", session.address.c_str(), result, Elapsed(t0));
    // Stays 0 when the cameras are not sent.
    int goResult = 0;
    // The cameras leave only with their cloud settings in place.
    if (goCloud && result == WWW_SUCCESS &&
        ctx.Post([this] {
            host_.StopGetCameraStatus();
            host_.StopGetCameraStatus4in1();
        })) {
        goResult = GoCloudNDismissOthers();
    }
    EndWaiting(ctx);
    Post(ctx, WindowId::Setup, Message(UWM_CLOUD_SAVE_COMPLETE, result, goResult));
}

// Returns the GOCLOUD result from the current camera's slot. The other slots' dismiss results are
// only logged.
int GoCloudNDismissOthers() {
    const std::string currentIp = Cameras().Current().ip;
    // Slot 0 when no live slot holds the current camera's address.
    int current = 0;
    // Searched from the highest slot down, so if an address appears twice, the highest matching
    // slot counts as current.
    for (int i = kQuadSlots - 1; i >= 0; --i) {
        const CameraSlot slot = Cameras().Slot(i);
        if (slot.camera.alive && !slot.camera.ip.empty() && slot.camera.ip == currentIp) {
            current = i;
            break;
        }
    }
    int goResult = 0;
    // Same order as the search. Empty or dead slots get nothing.
    for (int i = kQuadSlots - 1; i >= 0; --i) {
        const CameraSlot slot = Cameras().Slot(i);
        log("go GoCloudNDismissOthers, ip(%d):%s", i, slot.camera.ip.empty() ? "NULL" : slot.camera.ip.c_str());
        if (slot.camera.ip.empty() || !slot.camera.alive) continue;
        const uint32_t t0 = TickCount();
        if (i == current) {
            // The current camera is reached through the current session, not through the slot's
            // own session.
            const CameraSession session = CurrentSession();
            log("go postRemoteControl %s", "GOCLOUD");
            goResult = CameraService::postRemoteControl(session, "GOCLOUD");
            log("postRemoteControl(%s), ret:%d, t:%dms", session.address.c_str(), goResult, Elapsed(t0));
            continue;
        }
        // Example: slots 0 and 2 live and slot 2 current. Slot 2 gets GOCLOUD, slot 1 is skipped,
        // and slot 0 gets LOGOUT.
        const std::string action = i == 0 ? "LOGOUT" : "DIRECT_RESTART";
        log("go postDismiss4in1 (%d)%s, action:%s", i, slot.camera.ip.c_str(), action.c_str());
        const int rc = CameraService::postDismiss4in1(slot.camera.ip, slot.session, action);
        log("postDismiss4in1(%s), ret:%d, t:%dms", slot.camera.ip.c_str(), rc, Elapsed(t0));
    }
    return goResult;
}

// --- Finding the camera again --------------------------------------------------------------

void SettingWorkers::StartCameraRescan(RescanRequest request) {
    Restart(rescan_, [this, request = std::move(request)](WorkerContext& ctx) { RunCameraRescan(ctx, request); });
}

void SettingWorkers::RunCameraRescan(WorkerContext& ctx, const RescanRequest& request) {
    // Five scans, unless a stop was already requested. In that case no scan runs, but leaving the
    // network below still happens.
    int tries = kRescanTries;
    if (ctx.StopRequested()) {
        log("get m_StopCameraRescan event");
        tries = 0;
    }
    // Posted without Begin, so there is no 100 ms grace and no early return before the network is
    // left.
    Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));

    // The camera's network is gone under its old name or pass phrase: leave it.
    CWlanApi& wlan = host_.Wlan();
    const bool connected = wlan.IsConnectedToWirelessAP();
    log(connected ? "IsConnectedToWirelessAP -> YES." : "IsConnectedToWirelessAP -> NO.");
    const std::optional<WlanConnectionAttributes> left = wlan.CurrentNetwork();
    // Only an infrastructure connection in the connected state to a camera network is left and its
    // profile deleted. Any other network is kept.
    const bool onCamera = connected && left && left->interfaceState == kStateConnected &&
                          left->bssType == kBssInfrastructure && IsCameraSsid(left->ssid);
    const std::string intf = wlan.InterfaceGuidText();
    if (onCamera) wlan.Disconnect({"dc", intf});
    // Through the gate, like every call into the window: a retired worker reaches nothing.
    ctx.Post([this] {
        host_.StopGetCameraStatus();
        log("end StopGetCameraStatus");
        host_.StopGetCameraStatus4in1();
        log("end StopGetCameraStatus4in1");
    });
    // The PC has already left the network the quad-view cameras were reached through.
    Cameras().ClearSlotAddresses();
    log("end DismissAll");
    // The profile is deleted only when the network was left above, and under the name that
    // connection used.
    if (onCamera) wlan.DeleteProfile({"dp", intf, left->profileName});

    log("_ThreadCameraRescan, bNameModified: %s, bPasswordModified: %s", TrueFalse(request.nameModified),
        TrueFalse(request.passwordModified));
    // Example: password changed, name kept. The run waits 5 s and tries go from 5 to 4. A stop
    // during the wait sets tries to 0, the decrement leaves -1, and no scan runs.
    if (tries > 0 && !request.nameModified && request.passwordModified) {
        // The same name comes back with the new pass phrase after the camera restarts it.
        if (ctx.Sleep(kPasswordOnlyWaitMs)) tries = 0;
        --tries;
    }
    bool seen = false;
    // Ends when the name is seen, the tries run out, a stop arrives or the WLAN reports an error.
    while (tries > 0 && !seen) {
        if (ctx.StopRequested()) {
            log("get m_StopCameraRescan event");
            break;
        }
        --tries;  // every scan costs a try
        log("Scanner: scan");
        wlan.Scan({"scan", intf});
        if (wlan.WiFiError()) {
            log("Scanner: m_bWiFiError break");
            break;
        }
        if (ctx.Sleep(kRescanScanWaitMs)) break;
        log("Scanner: gvl");
        wlan.GetVisibleNetworkList({"gvl", intf});
        log("Scanner: pCurrentNetwork 0x%x", wlan.CurrentNetwork() ? 1u : 0u);
        const std::optional<std::vector<WlanAvailableNetwork>> networks = wlan.VList();
        const int count = networks ? static_cast<int>(networks->size()) : 0;
        log("Scanner: pVList 0x%x, num:%d", networks ? 1u : 0u, count);
        // Only an infrastructure network with exactly the requested name counts. The comparison
        // sign is only logged.
        for (int i = 0; i < count && !seen; ++i) {
            const WlanAvailableNetwork& n = (*networks)[static_cast<size_t>(i)];
            log("   %d/%d: %s, ret: %d", i + 1, count, n.ssid.c_str(), CompareSign(n.ssid, request.ssid));
            if (n.bssType == kBssInfrastructure && n.ssid == request.ssid) {
                seen = true;
                log("Camera rescanned, SSID:%s, SignalQuality: %d", n.ssid.c_str(), static_cast<int>(n.signalQuality));
            }
        }
        log("Scanner: for loop end");
    }
    EndWaiting(ctx);
    // 1 when the camera was seen, 0 otherwise. It is posted only after the indicator has gone.
    Post(ctx, WindowId::Setup, Message(UWM_RESCAN_COMPLETE, seen ? 1 : 0));
}

// --- The cloud access-point page ---------------------------------------------------------

void SettingWorkers::StartGetScannedAPNCloudModeInfo() {
    Restart(scannedAps_, [this](WorkerContext& ctx) { RunGetScannedAps(ctx); });
}

// Only this reader is asked to stop. The flag returned is the one the Setup page's workers share,
// so it reports any indicator left open, not just this reader's.
bool SettingWorkers::StopGetScannedAPNCloudModeInfo() {
    scannedAps_.RequestStop();
    return waitingOpen_.exchange(false);
}

// Reads the camera's scanned access points, then its cloud settings, with one stop check between
// them. Either may come back null.
void SettingWorkers::RunGetScannedAps(WorkerContext& ctx) {
    const char* const stopLine = "get m_StopGetScannedAPNCloudModeInfo, set m_WaitGetScannedAPNCloudModeInfo";
    if (!Begin(ctx, stopLine)) return;
    auto aps = std::make_unique<ScannedAps>();
    const CameraSession session = CurrentSession();
    log("go getScannedAP");
    uint32_t t0 = TickCount();
    aps->scan = CameraService::getScanAP(session);
    log("getScanAP(%s), scannedAPList:0x%x, t:%dms", session.address.c_str(), aps->scan ? 1u : 0u, Elapsed(t0));
    if (Stopped(ctx, stopLine)) return;
    log("go getCloudmodeInfo");
    t0 = TickCount();
    aps->cloud = CameraService::getCloudmodeInfo(session);
    log("getCloudmodeInfo(%s), cloudModeInfo:0x%x, t:%dms", session.address.c_str(), aps->cloud ? 1u : 0u,
        Elapsed(t0));
    EndWaiting(ctx);
    Post(ctx, WindowId::CloudAp, Message(UWM_CLOUD_AP_LIST_READY, 0, 0, std::move(aps)));
}

}  // namespace solvikar
