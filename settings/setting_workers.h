#pragma once
// The Setup page's workers and the cloud access-point page's worker, without Qt: reading
// the camera's identity, settings and cloud settings, saving settings and cloud settings
// (and sending the cameras off to the cloud), finding a renamed camera again, and reading
// the access points the camera sees. Each runs on its own Worker; what it hands back
// comes as a posted message, so the pages keep their state on their own thread.
// Start calls never wait; RequestStopAll neither (the window's thread calls both).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/messages.h"
#include "camera/records.h"
#include "platform/worker.h"

namespace solvikar {

class CWlanApi;

// What the workers need from the page and the main window. Every call may come from any
// thread.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // To the page (Setup, CloudAp) or the main window (Main).
    virtual void Post(WindowId to, Message message) = 0;
    // The main window's waiting indicator is up.
    virtual bool WaitingShown() const = 0;
    // The main window's status polls; neither call waits.
    virtual void StopGetCameraStatus() = 0;
    virtual void StopGetCameraStatus4in1() = 0;
    virtual CWlanApi& Wlan() = 0;
};

// UWM_SETTING_GET_COMPLETE: the records read (each may be missing) and whether the
// camera's name and the current camera's password changed since the previous read.
struct SettingsSnapshot : CameraRecord {
    std::unique_ptr<CameraIdentity> identity;
    std::unique_ptr<CameraSetting> setting;
    std::unique_ptr<CloudSetting> cloud;
    bool nameModified = false;
    bool passwordModified = false;
};

// UWM_CLOUD_AP_LIST_READY: what the camera scanned and its cloud settings.
struct ScannedAps : CameraRecord {
    std::unique_ptr<ScanApList> scan;
    std::unique_ptr<CloudSetting> cloud;
};

// UWM_CLOUD_SAVE_COMPLETE carries the save's result in wParam and, after going to the
// cloud, the GOCLOUD result in lParam (0 when the cameras were not sent).
struct RescanRequest {
    std::string ssid;  // the name the camera was given
    bool nameModified = false;
    bool passwordModified = false;
};

class SettingWorkers {
public:
    explicit SettingWorkers(SettingsHost& host);
    // Stops every worker and waits for each to end.
    ~SettingWorkers();
    SettingWorkers(const SettingWorkers&) = delete;
    SettingWorkers& operator=(const SettingWorkers&) = delete;

    // Forgets the name and password of the previous read (every time the page is shown).
    void ClearSaved();

    // Reads identity, settings and cloud settings; posts UWM_SETTING_GET_COMPLETE.
    void StartGetCameraSettingNCloudModeInfo();
    // Posts `document`; UWM_SETTING_SAVE_COMPLETE with the result in wParam. On success
    // the name and password sent become the known ones and the current camera's password.
    void StartSetCameraSetting(std::string document, std::string name, std::string password);
    // Posts the cloud `document`; with `goCloud` and a save that worked, stops the status
    // polls and sends the cameras off (GoCloudNDismissOthers). UWM_CLOUD_SAVE_COMPLETE.
    void StartSetCloudModeInfo(std::string document, bool goCloud);
    // Leaves the camera's network and looks for it under `request.ssid`;
    // UWM_RESCAN_COMPLETE.
    void StartCameraRescan(RescanRequest request);
    // The cloud access-point page's reader; UWM_CLOUD_AP_LIST_READY to that page.
    void StartGetScannedAPNCloudModeInfo();
    // As RequestStopAll, for this reader.
    bool StopGetScannedAPNCloudModeInfo();

    // Every worker of the Setup page told to stop, none waited for. True when one of them
    // had put the waiting indicator up and not taken it down (its owner then does).
    bool RequestStopAll();
    bool AnyRunning() const;
    void SetStopTimeout(uint32_t ms);

private:
    void RunGetSettings(WorkerContext& ctx);
    void RunSetCameraSetting(WorkerContext& ctx, const std::string& document, const std::string& name,
                             const std::string& password);
    void RunSetCloudModeInfo(WorkerContext& ctx, const std::string& document, bool goCloud);
    void RunCameraRescan(WorkerContext& ctx, const RescanRequest& request);
    void RunGetScannedAps(WorkerContext& ctx);

    void Post(WorkerContext& ctx, WindowId to, Message message);
    // Retires the worker's run, if any (taking down the waiting indicator it left up), and
    // starts `routine`.
    void Restart(Worker& worker, Worker::Routine routine);
    // Puts the waiting indicator up and gives a stop 100 ms to arrive; false (indicator
    // down again, `stopLine` logged) when the worker is to end.
    bool Begin(WorkerContext& ctx, const char* stopLine);
    // The stop event is set: the indicator goes down and `stopLine` is logged.
    bool Stopped(WorkerContext& ctx, const char* stopLine);
    // Ends the waiting indicator and waits for it to go (a stop ends the wait).
    void EndWaiting(WorkerContext& ctx);

    SettingsHost& host_;
    // A worker posted UWM_WAITING_BEGIN and not yet UWM_WAITING_END.
    std::atomic<bool> waitingOpen_{false};
    std::mutex savedMutex_;
    std::string savedName_;
    std::string savedPassword_;

    Worker getSettings_{"GetCameraSettingNCloudModeInfo"};
    Worker setSetting_{"SetCameraSetting"};
    Worker setCloud_{"SetCloudModeInfo"};
    Worker rescan_{"CameraRescan"};
    Worker scannedAps_{"GetScannedAPNCloudModeInfo"};
};

// Camera to Cloud over the quad-view slots: GOCLOUD to the current camera, and to every
// other camera in use LOGOUT (slot 0) or DIRECT_RESTART (slots 1-3), slot 3 first.
// Returns the GOCLOUD result (0 when no slot was in use).
int GoCloudNDismissOthers();

}  // namespace solvikar
