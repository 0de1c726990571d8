#pragma once
// CWlanApi: the program's only door to the wireless adapter. Operations take their
// arguments as a command vector (command word, interface, own arguments); the interface
// is a GUID text or a decimal index into the last interface list. Each operation opens
// its own client session and closes it again; only the answers (interface list, current
// connection, visible networks) are kept between calls. Failures are reported through
// PrintErrorMsg and result codes, never by exceptions.
//
// Command words: "scan" intf | "gvl" intf | "qi" intf | "sp" intf file | "dp" intf name |
// "conn" intf ssid i|infrastructure|a|adhoc profile | "dc" intf.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/event.h"
#include "platform/worker.h"
#include "wifi/wlan_backend.h"
#include "wifi/wlan_types.h"

namespace solvikar {

// Set by the notification callback when the adapter suspects a wrong pre-shared key;
// cleared by ConnectCameraAPSecure before each attempt.
extern std::atomic<bool> g_bWrongPassword;

class CWlanApi {
public:
    explicit CWlanApi(std::shared_ptr<WlanBackend> backend);
    virtual ~CWlanApi();
    CWlanApi(const CWlanApi&) = delete;
    CWlanApi& operator=(const CWlanApi&) = delete;

    // The process-wide instance; its backend comes from CreateDefaultWlanBackend.
    static CWlanApi& Instance();

    // Switches the adapter (the demo's simulated one); later operations use it.
    void SetBackend(std::shared_ptr<WlanBackend> backend);
    std::shared_ptr<WlanBackend> Backend() const;

    // Runs the operation named by argv[0]; kErrorNotSupported for an unknown word.
    uint32_t wlanCommand(const std::vector<std::string>& argv);
    uint32_t Scan(const std::vector<std::string>& argv);
    uint32_t GetVisibleNetworkList(const std::vector<std::string>& argv);
    uint32_t QueryInterface(const std::vector<std::string>& argv);
    uint32_t SetProfile(const std::vector<std::string>& argv);
    uint32_t DeleteProfile(const std::vector<std::string>& argv);
    uint32_t Connect(const std::vector<std::string>& argv);
    uint32_t Disconnect(const std::vector<std::string>& argv);

    // Refreshes the interface list; true when some interface is connected to an
    // infrastructure network. Stores that interface (else the first) for later calls.
    bool IsConnectedToWirelessAP();
    uint32_t UpdateInterfaceList();

    // The adapters' addresses (first IP address, DHCP server).
    uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out);

    // The notification worker of a secured connect ("StopNotificationEvent",
    // "WaitNotificationEvent"): it registers for notifications on its own thread and
    // stays until stopped or a key mismatch is reported. Start returns once the
    // registration is in place (false when it failed); Stop waits up to 1000 ms.
    bool StartNotification();
    void StopNotification();
    bool NotificationRunning() const;

    // The notification callback (runs on a backend thread).
    void OnNotification(const WlanNotification* notification);

    void PrintErrorMsg(const std::string& command, uint32_t code);

    // Copies of the last answers; nullopt where the platform gave none.
    std::optional<std::vector<WlanInterfaceInfo>> IntfList() const;
    std::optional<WlanConnectionAttributes> CurrentNetwork() const;
    std::optional<std::vector<WlanAvailableNetwork>> VList() const;
    Guid InterfaceGuid() const;
    std::string InterfaceGuidText() const;
    bool WiFiError() const { return m_bWiFiError.load(); }
    bool NoInterface() const { return noInterface.load(); }

    // The console-style diagnostic printing: dropped unless a sink is set.
    void SetPrintSink(std::function<void(std::string_view)> sink);

private:
    struct Handle {
        uint32_t code = kErrorSuccess;
        std::unique_ptr<WlanSession> session;
    };
    Handle OpenHandleAndCheckVersion();
    // Finds the interface named by a GUID text or list index; prints "Invalid GUID".
    bool ResolveInterface(const std::string& arg, Guid& guid);
    // With `argc` arguments, opens a session, finds the interface named by argv[1] and runs
    // `op` on both; otherwise the session's failure or kErrorInvalidParameter.
    uint32_t OnInterface(const std::vector<std::string>& argv, size_t argc,
                         const std::function<uint32_t(WlanSession&, const Guid&)>& op);
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void RegisterNotification(WorkerContext& ctx);

    mutable std::mutex mutex_;  // guards everything below but the atomics and the worker
    std::shared_ptr<WlanBackend> backend_;
    std::unique_ptr<std::vector<WlanInterfaceInfo>> pIntfList;
    std::unique_ptr<WlanConnectionAttributes> pCurrentNetwork;
    std::unique_ptr<std::vector<WlanAvailableNetwork>> pVList;
    Guid interfaceGuid;
    std::string interfaceGuidText;

    std::atomic<bool> m_bWiFiError{false};
    std::atomic<bool> noInterface{false};

    std::mutex printMutex_;
    std::function<void(std::string_view)> printSink_;
    std::atomic<bool> printing_{false};

    ManualResetEvent m_NotificationReady;
    std::atomic<bool> m_bNotificationRegistered{false};
    Worker m_NotificationWorker;
};

}  // namespace solvikar
