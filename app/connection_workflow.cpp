/*
 * Runs the camera connection steps on seven background workers that report to windows through the
 * host. The scanner lists camera networks, and the connector joins one, asking for a pass phrase
 * when needed. The finder locates the camera, logs in and makes it current, and two status workers
 * poll the main camera or the quad-view slots. The remote-control worker sends queued commands,
 * and the exit worker stops all others in order. Starts pass through StartUnlessExiting, which
 * refuses once exitStarted_ is set. selection_ and the remote-control queue are guarded by mutex_,
 * and results reach the window thread through the worker context's Post.
 */
#include "app/connection_workflow.h"

#include <poll.h>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/camera_slots.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/interrupt.h"
#include "platform/log.h"
#include "resources/string_table.h"
#include "wifi/camera_ap_connect.h"
#include "wifi/camera_ap_list.h"
#include "wifi/camera_profile.h"
#include "wifi/ip_arp.h"
#include "wifi/wlan_api.h"

namespace solvikar {

namespace {

// Both ends are included: 8 and 32 characters pass, 7 or 33 do not.
bool PassPhraseLengthOk(const std::string& pass) { return pass.size() >= 8 && pass.size() <= 32; }

// The difference is taken in unsigned arithmetic, so a tick counter that wrapped since `since`
// still gives the small elapsed time.
int Elapsed(uint32_t since) { return static_cast<int>(TickCount() - since); }

}  // namespace

std::string MaskedPassPhrase(const std::string& pass) {
    // The log is readable by any local program: say whether there is one, nothing more.
    return pass.empty() ? std::string("(none)") : std::string("********");
}

// Both references are kept, so host and wlan must outlive the workflow and its workers.
ConnectionWorkflow::ConnectionWorkflow(WorkflowHost& host, CWlanApi& wlan) : host_(host), wlan_(wlan) {}

// The flag is set before the stops, so no start that arrives meanwhile can bring a worker back.
ConnectionWorkflow::~ConnectionWorkflow() {
    exitStarted_ = true;
    for (Worker* w : AllWorkers()) w->Stop();
}

// Lists every worker once; the destructor and SetStopTimeout rely on it to reach all seven.
std::array<Worker*, 7> ConnectionWorkflow::AllWorkers() {
    return {&connector_, &scanner_, &finder_, &status_, &status4in1_, &remoteControl_, &exiting_};
}

void ConnectionWorkflow::StartUnlessExiting(Worker& worker, void (ConnectionWorkflow::*routine)(WorkerContext&)) {
    // The rescan timer or a late message must not bring a worker back while the exit
    // sequence stops them.
    if (exitStarted_.load()) {
        log("Start%s: not started, exiting", worker.Name().c_str());
        return;
    }
    // The lambda captures this, so the workflow must outlive the started worker; the destructor's
    // stops ensure that.
    worker.Start([this, routine](WorkerContext& ctx) { (this->*routine)(ctx); });
}

void ConnectionWorkflow::SetStopTimeout(uint32_t ms) {
    for (Worker* w : AllWorkers()) w->SetStopTimeout(ms);
}

void ConnectionWorkflow::SetSelection(const CameraApSelection& selection) {
    std::lock_guard lock(mutex_);
    selection_ = selection;
}

// Returns a copy taken under the lock, so a worker reads one consistent selection even while the
// connector stores the password.
CameraApSelection ConnectionWorkflow::Selection() const {
    std::lock_guard lock(mutex_);
    return selection_;
}

void ConnectionWorkflow::Post(WorkerContext& ctx, WindowId to, Message message) {
    ctx.Post([&] { host_.Post(to, std::move(message)); });
}

void ConnectionWorkflow::Tell(WorkerContext& ctx, unsigned stringId, PromptIcon icon) {
    host_.Prompts().ShowMessage(LoadString(stringId), "", icon, PromptButtons::Ok, &ctx.StopEvent());
}

// Loops until a phrase of valid length is entered or the prompt returns nothing (cancel or stop).
// Every entry is set as the current camera's password before the length check, so a 5-character
// entry is stored, answered with the length message, and asked again.
std::optional<std::string> ConnectionWorkflow::AskPassPhrase(WorkerContext& ctx, const std::string& title) {
    for (;;) {
        std::optional<std::string> entered = host_.Prompts().AskPassword(title, &ctx.StopEvent());
        if (!entered) return std::nullopt;
        Cameras().SetCurrentPassword(*entered);
        if (PassPhraseLengthOk(*entered)) return entered;
        Tell(ctx, kStrPasswordLength, PromptIcon::Exclamation);
    }
}

// Polls every 100 ms while the waiting indicator is shown, so that a prompt never opens over it. A
// stop during the wait, or one pending when it ends, gives false.
bool ConnectionWorkflow::WaitIndicatorGone(WorkerContext& ctx) {
    while (host_.WaitingShown()) {
        if (ctx.Sleep(100)) return false;
    }
    return !ctx.StopRequested();
}

// --- Scanner -----------------------------------------------------------------------------

void ConnectionWorkflow::StartCameraAPScanner() {
    // Recorded even when the start is refused because the exit has begun.
    scanStartTime_ = GetClock().NowMs();
    StartUnlessExiting(scanner_, &ConnectionWorkflow::RunScanner);
}

void ConnectionWorkflow::StopCameraAPScanner() { scanner_.RequestStop(); }

void ConnectionWorkflow::RunScanner(WorkerContext& ctx) {
    auto stopped = [&ctx] {
        if (!ctx.StopRequested()) return false;
        log("get m_StopCameraAPScanner event");
        return true;
    };
    if (stopped()) return;
    // Only logged; the scan runs whether or not the adapter is already joined to a network.
    bool connected = wlan_.IsConnectedToWirelessAP();
    log(connected ? "IsConnectedToWirelessAP -> YES." : "IsConnectedToWirelessAP -> NO.");
    if (stopped()) return;
    if (wlan_.NoInterface()) {
        // Nothing to scan with: an empty list lets the window say so and try again later.
        log("Scanner: no wireless interface");
        Post(ctx, WindowId::Main, Message(UWM_SCAN_CAMERA_AP_COMPLETE, 0, 0, std::make_unique<CameraApList>()));
        return;
    }
    const std::string intf = wlan_.InterfaceGuidText();
    log("Scanner: scan");
    wlan_.Scan({"scan", intf});
    if (wlan_.WiFiError()) {
        log("Scanner: m_bWiFiError break");
        return;
    }
    // The platform needs its time to finish the scan before the list is worth reading.
    if (ctx.Sleep(1000) || ctx.Sleep(5000)) {
        log("after scan, before gvl in _ThreadWIFIDVScanner.");
        return;
    }
    log("Scanner: gvl");
    wlan_.GetVisibleNetworkList({"gvl", intf});
    std::optional<WlanConnectionAttributes> current = wlan_.CurrentNetwork();
    log("Scanner: pCurrentNetwork 0x%x", current ? 1u : 0u);
    std::optional<std::vector<WlanAvailableNetwork>> networks = wlan_.VList();
    log("Scanner: pVList 0x%x", networks ? 1u : 0u);
    log("Scanner: pVList NumberOfItems: %d", networks ? static_cast<int>(networks->size()) : 0);
    auto list = std::make_unique<CameraApList>();
    // A missing list becomes an empty one. The stop event lets BuildCameraApList end early, and
    // its partial result is then dropped by the check below.
    list->rows = BuildCameraApList(current, networks.value_or(std::vector<WlanAvailableNetwork>{}),
                                   &ctx.StopEvent());
    if (ctx.StopRequested()) return;
    log("Scanner: for loop end");
    Post(ctx, WindowId::Main, Message(UWM_SCAN_CAMERA_AP_COMPLETE, 0, 0, std::move(list)));
}

// --- Connector ---------------------------------------------------------------------------

void ConnectionWorkflow::StartCameraAPConnector() {
    StartUnlessExiting(connector_, &ConnectionWorkflow::RunConnector);
}

void ConnectionWorkflow::StopCameraAPConnector() { connector_.RequestStop(); }

// Picks one of three paths. An open network is joined directly without asking. A secured network
// with a stored phrase tries that phrase first. A secured network without one, or whose stored
// phrase failed, goes to the user prompt below.
void ConnectionWorkflow::RunConnector(WorkerContext& ctx) {
    const CameraApSelection sel = Selection();
    std::string pass = LoadCameraPassword(sel.ssid);
    bool ok = false;
    bool wrong = false;
    bool askUser = true;

    if (!sel.secured) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
        ok = ConnectCameraAP(wlan_, ctx.StopEvent(), sel.ssid);
        askUser = false;
    } else if (!pass.empty()) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
        ok = ConnectCameraAPSecure(wlan_, ctx.StopEvent(), sel.ssid, pass, wrong);
        if (ok) askUser = false;
        if (!ok && ctx.StopRequested()) return;
        // A stored pass phrase the adapter refused is forgotten before the user is asked.
        if (!ok && wrong) SaveCameraPassword(sel.ssid, "");
    }

    if (askUser) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        if (!WaitIndicatorGone(ctx)) return;
        std::optional<std::string> entered = AskPassPhrase(ctx, sel.ssid);
        // Each entered phrase is tried in turn. Success stores it and leaves the loop. A refusal
        // that is not about the phrase reports a failed connection and gives up. A wrong phrase is
        // reported and asked again, and a cancelled prompt ends the loop with ok still false.
        while (entered) {
            pass = *entered;
            Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
            wrong = false;
            ok = ConnectCameraAPSecure(wlan_, ctx.StopEvent(), sel.ssid, pass, wrong);
            if (ok) {
                SaveCameraPassword(sel.ssid, pass);
                break;
            }
            Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
            if (!WaitIndicatorGone(ctx)) return;
            if (!wrong) {
                Tell(ctx, kStrFailedToConnect);
                break;
            }
            Tell(ctx, kStrPasswordIncorrect);
            entered = AskPassPhrase(ctx, sel.ssid);
        }
    }

    // On failure the indicator is closed first, and scanning restarts on the window thread through
    // ctx.Post.
    if (!ok) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        if (!WaitIndicatorGone(ctx)) return;
        ctx.Post([this] { host_.StartScanning(); });
        return;
    }
    {
        // Stored under the lock so that Selection() readers see the phrase that actually
        // connected.
        std::lock_guard lock(mutex_);
        selection_.password = pass;
    }
    Post(ctx, WindowId::Main, Message(UWM_CAMERA_AP_CONNECTED));
}

// --- Finder ------------------------------------------------------------------------------

void ConnectionWorkflow::StartCameraAPFinder() {
    StartUnlessExiting(finder_, &ConnectionWorkflow::RunFinder);
}

void ConnectionWorkflow::StopCameraAPFinder() { finder_.RequestStop(); }

void ConnectionWorkflow::RunFinder(WorkerContext& ctx) {
    // Stays kCameraNotFound unless a login is attempted, so finish() reports it when no camera
    // answers.
    int result = kCameraNotFound;
    // Closes the indicator and posts the result only after it is gone; a stop meanwhile posts no
    // result.
    auto finish = [&] {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        if (!WaitIndicatorGone(ctx)) return;
        Post(ctx, WindowId::Main, Message(UWM_CAMERA_FINDER_COMPLETE, result));
    };

    Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
    IpArp();
    log("go getCameraMacAndId");
    const std::string address = DefaultCameraAddress();
    uint32_t t0 = TickCount();
    std::unique_ptr<CameraIdentity> identity = CameraService::getCameraMacAndId(address, 0);
    if (identity)
        log("getCameraMacAndId(%s), pCam:0x%x, name:%s, MAC:%s, t:%dms", address.c_str(), 1u,
            identity->name.c_str(), identity->mac.c_str(), Elapsed(t0));
    if (ctx.StopRequested()) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        return;
    }
    if (!identity) return finish();

    // Starts from the current record so that its other fields are kept; only address, MAC and name
    // come from the answer.
    CameraIdentity camera = Cameras().Current();
    camera.ip = identity->ip;
    camera.mac = identity->mac;
    camera.name = identity->name;
    Cameras().SetCurrent(camera);
    identity.reset();
    if (ctx.Sleep(200)) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        return;
    }

    std::string pass = LoadCameraPassword(camera.name);
    log("go postLoginCamera with: %s", MaskedPassPhrase(pass).c_str());
    t0 = TickCount();
    LoginAnswer login;
    // The codes handled below are -1 for a refused pass phrase (the stored one is cleared and the
    // user is asked), -9 for a camera in use elsewhere, and WWW_SUCCESS.
    result = CameraService::postLoginCamera(camera.ip, pass, true, &login);
    log("postLoginCamera(%s), ret:%d, t:%dms", camera.ip.c_str(), result, Elapsed(t0));

    if (result < 0) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        if (!WaitIndicatorGone(ctx)) return;
        if (result == -1) {
            SaveCameraPassword(camera.name, "");
            if (ctx.StopRequested()) return;
            std::optional<std::string> entered = AskPassPhrase(ctx, camera.name);
            while (entered) {
                pass = *entered;
                Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
                log("go postLoginCamera with pass: %s", MaskedPassPhrase(pass).c_str());
                t0 = TickCount();
                result = CameraService::postLoginCamera(camera.ip, pass, true, &login);
                log("postLoginCamera with pass(%s), ret:%d, t:%dms", MaskedPassPhrase(pass).c_str(),
                    result, Elapsed(t0));
                Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
                if (!WaitIndicatorGone(ctx)) return;
                // Any code other than -1 ends the retries, whether success or another failure; -9
                // from a retry is still reported by the check after the loop.
                if (result != -1) break;
                Tell(ctx, kStrPasswordIncorrect);
                SaveCameraPassword(camera.name, "");
                entered = AskPassPhrase(ctx, camera.name);
            }
        }
        if (result == -9) Tell(ctx, kStrCameraUsedByAnother);
    }
    if (ctx.StopRequested()) {
        Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
        return;
    }
    // The phrase is saved only after a successful login. The camera record is then marked alive,
    // given its id and made current together with its session.
    if (result == WWW_SUCCESS) {
        SaveCameraPassword(camera.name, pass);
        camera.password = pass;
        camera.h264 = true;
        camera.cameraId = login.cameraId;
        camera.alive = true;
        // Record, slot 0 and the session the requests use change in one step.
        Cameras().MakeCurrent(camera, login.sessionKey, 0);
        Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
        log("go getGoCloudStatus");
        t0 = TickCount();
        std::unique_ptr<solvikar::GoCloudStatus> status = CameraService::getGoCloudStatus(CurrentSession());
        if (status) {
            log("getGoCloudStatus(%s), status:%d, t:%dms", camera.ip.c_str(), status->value, Elapsed(t0));
            // A missing answer is recorded as 0 rather than keeping the value of an earlier
            // camera.
            goCloudStatus_ = status->value;
        } else {
            log("getGoCloudStatus(%s), status:NULL, t:%dms", camera.ip.c_str(), Elapsed(t0));
            goCloudStatus_ = 0;
        }
    }
    finish();
}

// --- Status ------------------------------------------------------------------------------

void ConnectionWorkflow::StartGetCameraStatus() {
    StartUnlessExiting(status_, &ConnectionWorkflow::RunStatus);
}

void ConnectionWorkflow::StopGetCameraStatus() { status_.RequestStop(); }

void ConnectionWorkflow::StartGetCameraStatus4in1() {
    StartUnlessExiting(status4in1_, &ConnectionWorkflow::RunStatus4in1);
}

void ConnectionWorkflow::StopGetCameraStatus4in1() { status4in1_.RequestStop(); }

// Polls each quad-view slot, skipping empty or inactive ones, then waits 1 s before the next
// round. A stop is noticed before each slot and during the wait. A failed poll is only logged, and
// the inverter flag is updated only while the view page is shown.
void ConnectionWorkflow::RunStatus4in1(WorkerContext& ctx) {
    for (;;) {
        for (int i = 0; i < kQuadSlots; ++i) {
            if (ctx.StopRequested()) {
                log("get m_StopGetCameraStatus4in1, set m_WaitGetCameraStatus4in1");
                return;
            }
            const CameraSlot slot = Cameras().Slot(i);
            log("=== go getCameraStatus4in1, ip(%d):%s, bAlive:%d", i,
                slot.camera.ip.empty() ? "NULL" : slot.camera.ip.c_str(), slot.camera.alive ? 1 : 0);
            if (slot.camera.ip.empty() || !slot.camera.alive) continue;
            const bool viewShown = host_.CurrentPage() == kPageView;
            uint32_t t0 = TickCount();
            std::unique_ptr<CameraStatus> status =
                CameraService::getCameraStatus4in1(slot.camera.ip, slot.session, viewShown);
            // Slow answers, those over 500 ms, are logged even when they succeed.
            if (Elapsed(t0) > 500)
                log("=== getCameraStatus4in1(%s), cameraStatus:0x%x, t:%dms", slot.camera.ip.c_str(),
                    status ? 1u : 0u, Elapsed(t0));
            if (!status) {
                log("=== getCameraStatus4in1(%s), IGNORE! cameraStatus:NULL, t:%dms", slot.camera.ip.c_str(),
                    Elapsed(t0));
                continue;
            }
            if (viewShown) Cameras().SetSlotInverter(i, status->Inverter == "1");
        }
        if (ctx.Sleep(1000)) {
            log("get m_StopGetCameraStatus4in1, set m_WaitGetCameraStatus4in1");
            return;
        }
    }
}

// Polls the current camera once a second and sends each answer to the window of the shown page. An
// answer with an ErrorCode goes to the main window and ends the worker.
void ConnectionWorkflow::RunStatus(WorkerContext& ctx) {
    int nullCnt = 0;
    for (;;) {
        if (ctx.Sleep(1000)) {
            log("get m_StopGetCameraStatus, set m_WaitGetCameraStatus");
            return;
        }
        const int page = host_.CurrentPage();
        const bool viewShown = page == kPageView;
        const CameraSession session = CurrentSession();
        const std::string& address = session.address;
        uint32_t t0 = TickCount();
        std::unique_ptr<CameraStatus> status = CameraService::getCameraStatus(session, viewShown);
        if (ctx.StopRequested()) {
            log("get m_StopGetCameraStatus, set m_WaitGetCameraStatus");
            return;
        }
        if (Elapsed(t0) > 500)
            log("getCameraStatus(%s), cameraStatus:0x%x, t:%dms", address.c_str(), status ? 1u : 0u,
                Elapsed(t0));
        if (status) {
            nullCnt = 0;
            if (!status->ErrorCode.empty()) {
                Post(ctx, WindowId::Main, Message(UWM_CAMERA_STATUS, 0, 0, std::move(status)));
                return;
            }
            if (page == kPageView) {
                Post(ctx, WindowId::View, Message(UWM_CAMERA_STATUS, 0, 0, std::move(status)));
            } else if (page == kPageSetup) {
                Post(ctx, WindowId::Setup, Message(UWM_CAMERA_STATUS, 0, 0, std::move(status)));
            } else if (status->Recording == "1") {
                Post(ctx, WindowId::Main, Message(UWM_IN_RECORDING));
            }
            continue;
        }
        ++nullCnt;
        log("getCameraStatus(%s), cameraStatus:0x%x, nullCnt:%d", address.c_str(), 0u, nullCnt);
        // Counts consecutive failures only, since any answer resets the count. For example, null,
        // null, answer gives 0, while three nulls in a row report a lost connection.
        if (nullCnt > 2) {
            Post(ctx, WindowId::Main, Message(UWM_CONNECTION_LOST));
            return;
        }
    }
}

// --- Remote control ----------------------------------------------------------------------

void ConnectionWorkflow::StartRemoteControl(const std::string& action, const std::string& parameter) {
    {
        std::lock_guard lock(mutex_);
        // One slot: a newer request replaces one not yet taken, so only the latest is sent.
        rcQueued_ = RemoteRequest{action, parameter};
    }
    rcWake_.Set();
    // A running worker is only woken; a new worker starts only when none runs.
    if (!remoteControl_.Running()) StartUnlessExiting(remoteControl_, &ConnectionWorkflow::RunRemoteControl);
}

void ConnectionWorkflow::StopRemoteControl() { remoteControl_.RequestStop(); }

void ConnectionWorkflow::RunRemoteControl(WorkerContext& ctx) {
    for (;;) {
        // Waits up to 60 s for the wake or a stop. A timeout or a wake that finds no request just
        // loops.
        WaitFd(rcWake_.WakeFd(), POLLIN, 60000, &ctx.StopEvent());
        if (ctx.StopRequested()) {
            Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
            log("get m_StopRemoteControl, set m_WaitRemoteControl");
            return;
        }
        std::optional<RemoteRequest> request;
        {
            std::lock_guard lock(mutex_);
            // Taken and reset under the same lock that StartRemoteControl's store uses. A request
            // stored after the swap is followed by its own Set, so its wake is not lost.
            request.swap(rcQueued_);
            rcWake_.Reset();
        }
        if (!request) continue;
        const CameraSession session = CurrentSession();
        log("go postRemoteControl %s %s", request->action.c_str(), request->parameter.c_str());
        uint32_t t0 = TickCount();
        int result = CameraService::postRemoteControl(session, request->action, request->parameter);
        log("postRemoteControl(%s), ret:%d, t:%dms", session.address.c_str(), result, Elapsed(t0));
        // The result is posted only for actions that have a target window and message.
        if (auto target = RemoteControlTarget(request->action))
            Post(ctx, target->first, Message(target->second, result));
    }
}

// --- Exit --------------------------------------------------------------------------------

void ConnectionWorkflow::StartExiting(bool dismissCameras) {
    // exchange lets only the first call start the exit, and its dismissCameras value is the one
    // kept. exiting_ is started directly because StartUnlessExiting would now refuse it.
    if (!exitStarted_.exchange(true)) {
        exitDismisses_ = dismissCameras;
        exiting_.Start([this](WorkerContext& ctx) { RunExiting(ctx); });
    }
    log("end StartExiting");
}

void ConnectionWorkflow::StopExiting() { exiting_.RequestStop(); }

void ConnectionWorkflow::RunExiting(WorkerContext& ctx) {
    Post(ctx, WindowId::Main, Message(UWM_WAITING_BEGIN));
    ctx.Post([this] { host_.HidePages(); });
    // From this thread the stops wait for each worker to end; the window stays free.
    connector_.Stop();
    log("end StopCameraAPConnector");
    scanner_.Stop();
    log("end StopCameraAPScanner");
    finder_.Stop();
    log("end StopCameraAPFinder");
    // The host's finder is stopped between the workflow's own workers, in this fixed order.
    host_.StopCameraFinder();
    log("end StopCameraFinder");
    status_.Stop();
    log("end StopGetCameraStatus");
    status4in1_.Stop();
    log("end StopGetCameraStatus4in1");
    remoteControl_.Stop();
    log("end StopRemoteControl");
    // A stop here leaves the cameras, the network and the window as they are.
    if (ctx.StopRequested()) {
        log("get m_StopExiting, set m_WaitExiting");
        return;
    }
    // Quad-view cameras go back to their own networks; the main camera is logged out.
    for (int i = kQuadSlots - 1; i >= 0 && exitDismisses_.load(); --i) {
        if (ctx.StopRequested()) {
            log("get m_StopExiting, set m_WaitExiting");
            return;
        }
        CameraSlot slot = Cameras().Slot(i);
        log("go postDismiss4in1, ip(%d):%s", i, slot.camera.ip.empty() ? "NULL" : slot.camera.ip.c_str());
        if (slot.camera.ip.empty() || !slot.camera.alive) continue;
        const std::string action = i == 0 ? "LOGOUT" : "DIRECT_RESTART";
        log("go postDismiss4in1 (%d)%s, action:%s", i, slot.camera.ip.c_str(), action.c_str());
        uint32_t t0 = TickCount();
        int rc = CameraService::postDismiss4in1(slot.camera.ip, slot.session, action);
        log("postDismiss4in1(%s), ret:%d, t:%dms", slot.camera.ip.c_str(), rc, Elapsed(t0));
    }
    // Leaves the camera network only after the cameras were dismissed; the window is then closed
    // on its own thread.
    LeaveCameraAP(wlan_);
    Post(ctx, WindowId::Main, Message(UWM_WAITING_END));
    ctx.Post([this] { host_.Close(); });
}

}  // namespace solvikar
