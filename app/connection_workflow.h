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

class ConnectionWorkflow {
public:
    ConnectionWorkflow(WorkflowHost& host, CWlanApi& wlan);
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
    void StopCameraFinder();
    void StartGetCameraStatus();
    void StopGetCameraStatus();
    // Polls every quad-view camera in use and keeps their inverter flags (the quad view
    // starts it).
    void StartGetCameraStatus4in1();
    void StopGetCameraStatus4in1();
    // One request at a time: a new one waits for the one in flight.
    void StartRemoteControl(const std::string& action, const std::string& parameter);
    void StopRemoteControl();
    void StartExiting();
    void StopExiting();

    // Process-clock time at which the last scan started.
    uint64_t ScanStartTime() const { return scanStartTime_.load(); }
    // The camera's first go-cloud value, 0 when none was read.
    int GoCloudStatus() const { return goCloudStatus_.load(); }
    bool ScannerRunning() const { return scanner_.Running(); }
    bool ExitingRunning() const { return exiting_.Running(); }
    // Shortens every worker's stop time-out (tests).
    void SetStopTimeout(uint32_t ms);

private:
    void RunScanner(WorkerContext& ctx);
    void RunConnector(WorkerContext& ctx);
    void RunFinder(WorkerContext& ctx);
    void RunStatus(WorkerContext& ctx);
    void RunStatus4in1(WorkerContext& ctx);
    void RunRemoteControl(WorkerContext& ctx);
    void RunExiting(WorkerContext& ctx);

    std::array<Worker*, 8> AllWorkers();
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
    std::string rcAction_;
    std::string rcParameter_;
    std::atomic<uint64_t> scanStartTime_{0};
    std::atomic<int> goCloudStatus_{0};

    Worker connector_{"CameraAPConnector"};
    Worker scanner_{"CameraAPScanner"};
    Worker finder_{"CameraAPFinder"};
    Worker quadFinder_{"CameraFinder"};
    Worker remoteControl_{"RemoteControl"};
    Worker status_{"GetCameraStatus"};
    Worker status4in1_{"GetCameraStatus4in1"};
    Worker exiting_{"Exiting"};
};

// A pass phrase as the log may show it: never the text itself.
std::string MaskedPassPhrase(const std::string& pass);

}  // namespace solvikar
