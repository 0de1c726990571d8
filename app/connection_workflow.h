#pragma once
// The workers of the main window that take the user from the camera list to a camera
// session and keep it: the access-point scanner, the connector (joins the camera's
// network, asks for the pass phrase), the finder (identity, login, go-cloud state), the
// status poll, the remote-control sender and the exit sequence. They never touch
// widgets: they post messages through the host and ask for dialogs through its prompt
// service. Every wait goes through the process clock.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/messages.h"
#include "app/prompt_service.h"
#include "platform/worker.h"

namespace solvikar {

class CWlanApi;

// What the workflow needs from the main window. Every call may come from any thread.
class WorkflowHost {
public:
    virtual ~WorkflowHost() = default;
    virtual void Post(WindowId to, Message message) = 0;
    virtual bool WaitingShown() const = 0;
    virtual int CurrentPage() const = 0;
    // Back to the camera list and a new scan.
    virtual void StartScanning() = 0;
    // Hides the three tab pages (exit).
    virtual void HidePages() = 0;
    // Closes the main window; the program ends.
    virtual void Close() = 0;
    virtual PromptService& Prompts() = 0;
    // The quad view's camera finder belongs to the View page; the exit sequence stops it
    // here and waits for it.
    virtual void StopCameraFinder() {}
};

// The row the user double-clicked.
struct CameraApSelection {
    std::string ssid;
    std::string password;
    int rssi = 0;
    bool connected = false;
    bool cameraAp = false;
    bool secured = false;
};

// The Start<X> and Stop<X> calls never wait: the window's thread calls them. Stop<X>
// tells the worker to stop and retires it (it posts nothing more); the exit sequence,
// on its own thread, stops every worker and waits for each to end. Once the exit
// sequence has begun no worker is started again.
class ConnectionWorkflow {
public:
    ConnectionWorkflow(WorkflowHost& host, CWlanApi& wlan);
    // Stops every worker and waits for each to end.
    ~ConnectionWorkflow();
    ConnectionWorkflow(const ConnectionWorkflow&) = delete;
    ConnectionWorkflow& operator=(const ConnectionWorkflow&) = delete;

    void SetSelection(const CameraApSelection& selection);
    CameraApSelection Selection() const;

    void StartCameraAPScanner();
    void StopCameraAPScanner();
    void StartCameraAPConnector();
    void StopCameraAPConnector();
    void StartCameraAPFinder();
    void StopCameraAPFinder();
    void StartGetCameraStatus();
    void StopGetCameraStatus();
    // Polls every quad-view camera in use and keeps their inverter flags (the quad view
    // starts it).
    void StartGetCameraStatus4in1();
    void StopGetCameraStatus4in1();
    // Queues one remote action for the remote-control worker (started on first use). A
    // request still waiting is replaced by the new one; the one being sent finishes and
    // its result reaches the page that owns the action.
    void StartRemoteControl(const std::string& action, const std::string& parameter);
    void StopRemoteControl();
    // `dismissCameras` false: the cameras were already sent away (to the cloud), so the
    // sequence only stops the workers, leaves the network and closes the window.
    void StartExiting(bool dismissCameras = true);
    void StopExiting();

    // Process-clock time at which the last scan started.
    uint64_t ScanStartTime() const { return scanStartTime_.load(); }
    // The camera's first go-cloud value, 0 when none was read.
    int GoCloudStatus() const { return goCloudStatus_.load(); }
    bool ScannerRunning() const { return scanner_.Running(); }
    bool ExitingRunning() const { return exiting_.Running(); }
    bool ExitStarted() const { return exitStarted_.load(); }
    // Shortens every worker's stop time-out (tests).
    void SetStopTimeout(uint32_t ms);

private:
    struct RemoteRequest {
        std::string action;
        std::string parameter;
    };

    void RunScanner(WorkerContext& ctx);
    void RunConnector(WorkerContext& ctx);
    void RunFinder(WorkerContext& ctx);
    void RunStatus(WorkerContext& ctx);
    void RunStatus4in1(WorkerContext& ctx);
    void RunRemoteControl(WorkerContext& ctx);
    void RunExiting(WorkerContext& ctx);

    std::array<Worker*, 7> AllWorkers();
    // Starts `worker` unless the exit sequence has begun.
    void StartUnlessExiting(Worker& worker, void (ConnectionWorkflow::*routine)(WorkerContext&));
    void Post(WorkerContext& ctx, WindowId to, Message message);
    // A message box of the string table (empty caption), dismissed if the worker stops.
    void Tell(WorkerContext& ctx, unsigned stringId, PromptIcon icon = PromptIcon::None);
    // The password dialog, asked again with the length message until its text has 8 to
    // 32 characters; each text becomes the current camera's password. nullopt: cancelled.
    std::optional<std::string> AskPassPhrase(WorkerContext& ctx, const std::string& title);
    // Waits in 100 ms steps until the waiting indicator is gone; false when stopped.
    bool WaitIndicatorGone(WorkerContext& ctx);

    WorkflowHost& host_;
    CWlanApi& wlan_;
    mutable std::mutex mutex_;
    CameraApSelection selection_;
    std::optional<RemoteRequest> rcQueued_;
    ManualResetEvent rcWake_;  // set while a request is queued
    std::atomic<uint64_t> scanStartTime_{0};
    std::atomic<int> goCloudStatus_{0};
    std::atomic<bool> exitStarted_{false};
    std::atomic<bool> exitDismisses_{true};

    Worker connector_{"CameraAPConnector"};
    Worker scanner_{"CameraAPScanner"};
    Worker finder_{"CameraAPFinder"};
    Worker remoteControl_{"RemoteControl"};
    Worker status_{"GetCameraStatus"};
    Worker status4in1_{"GetCameraStatus4in1"};
    Worker exiting_{"Exiting"};
};

// A pass phrase as the log may show it: never the text itself.
std::string MaskedPassPhrase(const std::string& pass);

}  // namespace solvikar
