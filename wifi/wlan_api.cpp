/*
 * Wraps a WlanBackend into command-style operations that take an argv of a command word and its
 * arguments, as dispatched by wlanCommand. Each operation opens a fresh session through
 * OpenHandleAndCheckVersion, resolves the interface argument as an index into the last enumerated
 * list or as GUID text, and calls the session. Results are cached under mutex_: the interface
 * list, the visible networks, the current connection and the chosen interface. The accessors at
 * the end return copies of these caches. Diagnostic text goes through Print to an optional sink,
 * and also to the program log. A notification worker registers for adapter notifications and
 * raises g_bWrongPassword when a key mismatch is reported.
 */
#include "wifi/wlan_api.h"

#include <cstdarg>
#include <cstdio>

#include "platform/log.h"
#include "wifi/wlan_names.h"

namespace solvikar {

// Set by OnNotification when a disconnect carries the key-mismatch reason; it also ends the
// notification loop. Nothing in this file clears it.
std::atomic<bool> g_bWrongPassword{false};

namespace {

// Version requested from the backend; the negotiated one may differ and is only printed.
constexpr uint32_t kClientVersion = 2;
// Used both as the worker's stop timeout and as the wait for registration in StartNotification.
constexpr uint32_t kNotificationStopTimeoutMs = 1000;
// Profile files are read up to this many characters; anything after that is dropped.
constexpr size_t kProfileMaxChars = 2048;
// Caps the reason text printed and logged for an MSM disconnect.
constexpr size_t kReasonTextMax = 1024;

// Nine digits at most keeps stoul inside its range; a longer digit string, such as "1234567890",
// is tried as GUID text instead.
bool IsDecimal(const std::string& s) {
    return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Truncates a pointer to an unsigned for the log line only; a null pointer gives 0.
unsigned PointerTag(const void* p) {
    return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace

CWlanApi::CWlanApi(std::shared_ptr<WlanBackend> backend)
    : backend_(std::move(backend)), m_NotificationWorker("Notification", kNotificationStopTimeoutMs) {}

// Stops the worker first so its callback cannot reach members that are being destroyed.
CWlanApi::~CWlanApi() { m_NotificationWorker.Stop(); }

// Built on first use with the default backend; later callers share it.
CWlanApi& CWlanApi::Instance() {
    static CWlanApi instance(CreateDefaultWlanBackend());
    return instance;
}

// Operations already running keep the old backend, because each takes its own shared_ptr copy
// through Backend().
void CWlanApi::SetBackend(std::shared_ptr<WlanBackend> backend) {
    std::lock_guard lock(mutex_);
    backend_ = std::move(backend);
}

std::shared_ptr<WlanBackend> CWlanApi::Backend() const {
    std::lock_guard lock(mutex_);
    return backend_;
}

// printing_ lets Print return early, without formatting or locking, when no sink is set.
void CWlanApi::SetPrintSink(std::function<void(std::string_view)> sink) {
    std::lock_guard lock(printMutex_);
    printing_ = static_cast<bool>(sink);
    printSink_ = std::move(sink);
}

// The line is formatted into a fixed buffer and truncated to kLogLineMax characters. The sink runs
// under printMutex_ so lines from different threads do not interleave and SetPrintSink cannot swap
// the sink mid-call. A sink cleared after the flag check is caught by the test below.
void CWlanApi::Print(const char* format, ...) {
    if (!printing_.load()) return;
    char line[kLogLineMax + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard lock(printMutex_);
    if (printSink_) printSink_(line);
}

// A success code without a session is turned into a general failure, so callers may rely on
// h.session whenever h.code is success. The version prints the low 16 bits first: a negotiated
// value of 2 prints as "2.0".
CWlanApi::Handle CWlanApi::OpenHandleAndCheckVersion() {
    Handle h;
    std::shared_ptr<WlanBackend> backend = Backend();
    if (!backend) {
        h.code = kErrorServiceNotActive;
        return h;
    }
    uint32_t negotiated = 0;
    h.code = backend->OpenSession(kClientVersion, negotiated, h.session);
    if (h.code == kErrorSuccess && !h.session) h.code = kErrorGenFailure;
    if (h.code == kErrorSuccess)
        Print("WLAN API Version: %u.%u", negotiated & 0xFFFF, negotiated >> 16);
    else
        h.session.reset();
    return h;
}

// A decimal argument indexes the list from the last UpdateInterfaceList. With no list or an index
// out of range it fails, and "Invalid GUID" is printed for that case too.
bool CWlanApi::ResolveInterface(const std::string& arg, Guid& guid) {
    if (IsDecimal(arg)) {
        size_t index = std::stoul(arg);
        std::lock_guard lock(mutex_);
        if (pIntfList && index < pIntfList->size()) {
            guid = (*pIntfList)[index].guid;
            return true;
        }
    } else if (std::optional<Guid> g = Guid::Parse(arg)) {
        guid = *g;
        return true;
    }
    Print("Invalid GUID");
    return false;
}

// An empty argv fails without printing; an unknown word prints the not-supported message.
uint32_t CWlanApi::wlanCommand(const std::vector<std::string>& argv) {
    if (argv.empty()) return kErrorInvalidParameter;
    const std::string& word = argv[0];
    if (word == "scan") return Scan(argv);
    if (word == "gvl") return GetVisibleNetworkList(argv);
    if (word == "qi") return QueryInterface(argv);
    if (word == "sp") return SetProfile(argv);
    if (word == "dp") return DeleteProfile(argv);
    if (word == "conn") return Connect(argv);
    if (word == "dc") return Disconnect(argv);
    PrintErrorMsg(word, kErrorNotSupported);
    return kErrorNotSupported;
}

// On failure the cached list is dropped, so a later index lookup cannot use an old interface list.
uint32_t CWlanApi::UpdateInterfaceList() {
    Handle h = OpenHandleAndCheckVersion();
    std::vector<WlanInterfaceInfo> list;
    uint32_t code = h.code != kErrorSuccess ? h.code : h.session->EnumInterfaces(list);
    if (code != kErrorSuccess) {
        std::lock_guard lock(mutex_);
        pIntfList.reset();
        return code;
    }
    Print("There are %zu interfaces in the system.", list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        Print("Interface %zu:", i);
        Print("\tGUID: %s", list[i].guid.ToText().c_str());
        Print("\t%s", InterfaceStateName(list[i].state));
    }
    std::lock_guard lock(mutex_);
    pIntfList = std::make_unique<std::vector<WlanInterfaceInfo>>(std::move(list));
    return kErrorSuccess;
}

// Returns true only when some interface is connected in infrastructure mode, and makes that
// interface the chosen one; otherwise the first interface is chosen. When none qualifies, the
// cached connection is whatever the last interface's query left.
bool CWlanApi::IsConnectedToWirelessAP() {
    // A missing adapter may come back (a USB stick plugged in); each call looks again.
    noInterface = false;
    Print("===Enumerate Network Interface...");
    UpdateInterfaceList();
    std::vector<WlanInterfaceInfo> list;
    {
        std::lock_guard lock(mutex_);
        if (!pIntfList) {
            log("pIntfList==NULL");
            noInterface = true;
            return false;
        }
        if (pIntfList->empty()) {
            log("pIntfList->dwNumberOfItems==0");
            noInterface = true;
            return false;
        }
        // A copy is taken so the lock is released before QueryInterface, which locks mutex_
        // itself; the mutex is not recursive.
        list = *pIntfList;
    }
    for (const WlanInterfaceInfo& intf : list) {
        QueryInterface({"qi", intf.guid.ToText()});
        std::lock_guard lock(mutex_);
        if (pCurrentNetwork && pCurrentNetwork->interfaceState == kStateConnected &&
            pCurrentNetwork->bssType == kBssInfrastructure) {
            interfaceGuid = intf.guid;
            interfaceGuidText = intf.guid.ToText();
            return true;
        }
    }
    std::lock_guard lock(mutex_);
    interfaceGuid = list.front().guid;
    interfaceGuidText = interfaceGuid.ToText();
    return false;
}

// argv must have exactly argc words, with the interface at argv[1]; the session is opened before
// the interface is resolved.
uint32_t CWlanApi::OnInterface(const std::vector<std::string>& argv, size_t argc,
                               const std::function<uint32_t(WlanSession&, const Guid&)>& op) {
    if (argv.size() != argc) return kErrorInvalidParameter;
    Handle h = OpenHandleAndCheckVersion();
    if (h.code != kErrorSuccess) return h.code;
    Guid guid;
    if (!ResolveInterface(argv[1], guid)) return kErrorInvalidParameter;
    return op(*h.session, guid);
}

uint32_t CWlanApi::Scan(const std::vector<std::string>& argv) {
    // Each scan reports for itself; an old failure must not end every later round.
    m_bWiFiError = false;
    uint32_t code = OnInterface(argv, 2, [](WlanSession& session, const Guid& guid) {
        return session.Scan(guid);
    });
    // The flag records only this scan's failure, and the message names the command word.
    if (code != kErrorSuccess) {
        m_bWiFiError = true;
        PrintErrorMsg(argv.empty() ? "scan" : argv[0], code);
    }
    return code;
}

// The old list is dropped first, so after a failed read VList returns nothing rather than an older
// list.
uint32_t CWlanApi::GetVisibleNetworkList(const std::vector<std::string>& argv) {
    {
        std::lock_guard lock(mutex_);
        pVList.reset();
    }
    std::vector<WlanAvailableNetwork> list;
    uint32_t code = OnInterface(argv, 2, [&list](WlanSession& session, const Guid& guid) {
        return session.GetAvailableNetworkList(guid, list);
    });
    if (code != kErrorSuccess) {
        PrintErrorMsg(argv.empty() ? "gvl" : argv[0], code);
        return code;
    }
    // Checked here so the per-network formatting is skipped entirely when nothing listens.
    if (printing_.load()) {
        Print("Total %zu networks are visible.", list.size());
        for (size_t i = 0; i < list.size(); ++i) {
            const WlanAvailableNetwork& n = list[i];
            Print("%2zu  %-32s  %-14s  %s  %2u  %s  Signal %3u  Auth. %-15s  Cipher %s", i,
                  n.ssid.c_str(), BssTypeName(n.bssType), n.securityEnabled ? "S" : " ",
                  n.numberOfBssids, (n.flags & kNetworkHasProfile) ? "P" : " ", n.signalQuality,
                  AuthAlgorithmName(n.authAlgorithm), CipherAlgorithmName(n.cipherAlgorithm));
        }
        Print("*S: Security");
        Print("*C: Number of BSSIDs Contains");
        Print("*P: whether have a Profile for this SSID");
    }
    std::lock_guard lock(mutex_);
    pVList = std::make_unique<std::vector<WlanAvailableNetwork>>(std::move(list));
    return kErrorSuccess;
}

// Queries the radio state, then the interface state, then the current connection, but the
// connection only when connected or when an ad hoc network is formed. If the connection query
// fails, no connection is kept.
uint32_t CWlanApi::QueryInterface(const std::vector<std::string>& argv) {
    uint32_t code = kErrorInvalidParameter;
    uint32_t state = kStateNotReady;
    std::unique_ptr<WlanConnectionAttributes> current;
    if (argv.size() == 2) {
        Handle h = OpenHandleAndCheckVersion();
        Guid guid;
        if (h.code != kErrorSuccess) {
            log("OpenHandleAndCheckVersion Failed");
            code = h.code;
        } else if (ResolveInterface(argv[1], guid)) {
            std::vector<WlanPhyRadioState> radio;
            code = h.session->QueryRadioState(guid, radio);
            if (code != kErrorSuccess) {
                log("QueryInterface wlan_intf_opcode_radio_state failed");
            } else {
                for (const WlanPhyRadioState& r : radio) {
                    Print("PHY %u:", r.phyIndex);
                    Print("\tSoftware radio state is: %s.", RadioStateName(r.softwareState));
                    Print("\tHardware radio state is: %s.", RadioStateName(r.hardwareState));
                }
                code = h.session->QueryInterfaceState(guid, state);
                if (code != kErrorSuccess)
                    log("QueryInterface wlan_intf_opcode_interface_state failed");
            }
            if (code == kErrorSuccess &&
                (state == kStateConnected || state == kStateAdHocNetworkFormed)) {
                current = std::make_unique<WlanConnectionAttributes>();
                code = h.session->QueryCurrentConnection(guid, *current);
                if (code != kErrorSuccess) current.reset();
            }
        }
    }
    if (current) {
        Print("Interface state: %s", InterfaceStateName(current->interfaceState));
        Print("%s %s", state == kStateConnected           ? "Currently connected to:"
                       : state == kStateAdHocNetworkFormed ? "Currently formed:"
                                                           : "Currently connecting to:",
              current->ssid.c_str());
        Print("Using profile: %s", current->profileName.c_str());
        Print("Connection mode: %s", ConnectionModeName(current->connectionMode));
        Print("BSS type: %s", BssTypeName(current->bssType));
        Print("Current PHY type: %s", PhyTypeName(current->phyType));
    } else if (code == kErrorSuccess) {
        // A successful query of a state with no connection is logged with its number.
        log("NG isSate: %d", static_cast<int>(state));
    }
    unsigned tag = 0;
    {
        // A failed query leaves no connection behind: an old answer would look current.
        std::lock_guard lock(mutex_);
        pCurrentNetwork = std::move(current);
        tag = PointerTag(pCurrentNetwork.get());
    }
    // The log shows the cached pointer's tag, 0 when no connection is held, and the raw state.
    log("QueryInterface, pCurrentNetwork:0x%x, isState:%d", tag, static_cast<int>(state));
    if (code != kErrorSuccess) PrintErrorMsg(argv.empty() ? "qi" : argv[0], code);
    return code;
}

// argv is the word, the interface and a profile file path. An empty file or a read error counts as
// failure, and the backend's reason text is printed only when the call fails with a reason set.
uint32_t CWlanApi::SetProfile(const std::vector<std::string>& argv) {
    uint32_t code = kErrorInvalidParameter;
    if (argv.size() == 3) {
        Handle h = OpenHandleAndCheckVersion();
        Guid guid;
        if (h.code != kErrorSuccess) {
            code = h.code;
        } else if (ResolveInterface(argv[1], guid)) {
            const std::string& file = argv[2];
            std::string text;
            if (FILE* f = std::fopen(file.c_str(), "re")) {
                text.resize(kProfileMaxChars);
                size_t n = std::fread(text.data(), 1, kProfileMaxChars, f);
                text.resize(n);
                bool readFailed = std::ferror(f) != 0 || n == 0;
                Print(std::fclose(f) == 0 ? "The file %s was closed" : "The file %s was not closed",
                      file.c_str());
                if (readFailed) {
                    Print("fread(): %s failed!", file.c_str());
                    code = kErrorGenFailure;
                } else {
                    Print("Successfully read profile: %s", file.c_str());
                    uint32_t reason = kReasonSuccess;
                    code = h.session->SetProfile(guid, text, reason);
                    if (code != kErrorSuccess && reason != kReasonSuccess) {
                        Print("The profile is bad.");
                        Print("%s", ReasonCodeToString(reason).c_str());
                    }
                }
            } else {
                Print("SetProfile(): the file %s was not opened", file.c_str());
                code = kErrorInvalidParameter;
            }
        }
    }
    if (code != kErrorSuccess) PrintErrorMsg(argv.empty() ? "sp" : argv[0], code);
    return code;
}

// argv[2] is the profile name passed to the backend.
uint32_t CWlanApi::DeleteProfile(const std::vector<std::string>& argv) {
    uint32_t code = OnInterface(argv, 3, [&argv](WlanSession& session, const Guid& guid) {
        return session.DeleteProfile(guid, argv[2]);
    });
    if (code != kErrorSuccess) PrintErrorMsg(argv.empty() ? "dp" : argv[0], code);
    return code;
}

// argv is the word, interface, SSID, mode and profile name. The mode must be "i"/"infrastructure"
// or "a"/"adhoc"; any other mode leaves the invalid-parameter code, although a session is still
// opened.
uint32_t CWlanApi::Connect(const std::vector<std::string>& argv) {
    uint32_t code = kErrorInvalidParameter;
    if (argv.size() == 5) {
        WlanConnectionParameters params;
        params.ssid = argv[2];
        params.profileName = argv[4];
        const std::string& mode = argv[3];
        bool modeOk = true;
        if (mode == "i" || mode == "infrastructure")
            params.bssType = kBssInfrastructure;
        else if (mode == "a" || mode == "adhoc")
            params.bssType = kBssIndependent;
        else
            modeOk = false;
        Handle h = OpenHandleAndCheckVersion();
        Guid guid;
        if (h.code != kErrorSuccess)
            code = h.code;
        else if (modeOk && ResolveInterface(argv[1], guid))
            code = h.session->Connect(guid, params);
    }
    log(code == kErrorSuccess ? "Connect OK" : "Connect NG");
    if (code != kErrorSuccess) PrintErrorMsg(argv.empty() ? "conn" : argv[0], code);
    return code;
}

uint32_t CWlanApi::Disconnect(const std::vector<std::string>& argv) {
    uint32_t code = OnInterface(argv, 2, [](WlanSession& session, const Guid& guid) {
        return session.Disconnect(guid);
    });
    if (code != kErrorSuccess) PrintErrorMsg(argv.empty() ? "dc" : argv[0], code);
    return code;
}

// Passes straight through to the backend, or reports the service as inactive when none is set.
uint32_t CWlanApi::GetAdaptersInfo(std::vector<AdapterInfo>& out) {
    std::shared_ptr<WlanBackend> backend = Backend();
    return backend ? backend->GetAdaptersInfo(out) : kErrorServiceNotActive;
}

// Clears the ready event and the flag, starts the worker, and waits up to the timeout for it to
// finish registering. If the wait runs out, the worker is stopped. The result is whether
// registration succeeded.
bool CWlanApi::StartNotification() {
    m_NotificationReady.Reset();
    m_bNotificationRegistered = false;
    if (!m_NotificationWorker.Start([this](WorkerContext& ctx) { RegisterNotification(ctx); }))
        return false;
    // A key mismatch reported before the registration would be lost: wait for it (a
    // thread hand-over, not a product delay, so in real time).
    if (!m_NotificationReady.Wait(kNotificationStopTimeoutMs)) m_NotificationWorker.Stop();
    return m_bNotificationRegistered.load();
}

void CWlanApi::StopNotification() { m_NotificationWorker.Stop(); }

bool CWlanApi::NotificationRunning() const { return m_NotificationWorker.Running(); }

// The Ready guard sets the event on every return, so a failed registration does not make
// StartNotification wait the full timeout.
void CWlanApi::RegisterNotification(WorkerContext& ctx) {
    struct Ready {
        ManualResetEvent& event;
        ~Ready() { event.Set(); }
    } ready{m_NotificationReady};
    if (ctx.StopRequested()) return;
    Handle h = OpenHandleAndCheckVersion();
    if (h.code != kErrorSuccess) {
        PrintErrorMsg("RegisterNotification", h.code);
        return;
    }
    uint32_t code =
        h.session->RegisterNotification([this](const WlanNotification* n) { OnNotification(n); });
    if (code != kErrorSuccess) {
        PrintErrorMsg("RegisterNotification", code);
        return;
    }
    Print("ACM and MSM notifications are successfully registered. Press any key to exit.");
    log("####ACM and MSM notifications are successfully registered.");
    m_bNotificationRegistered = true;
    // Set explicitly on success because the function does not return until the loop below ends.
    m_NotificationReady.Set();
    // Polled on the stop event itself, not through the process clock: this is only the
    // reaction time to a key mismatch, and a fake clock would race through it and move
    // the association timing of the connecting thread.
    while (!g_bWrongPassword.load() && !ctx.StopEvent().Wait(100)) {
    }
    // Passing a null callback unregisters the session's notifications.
    code = h.session->RegisterNotification(nullptr);
    if (code == kErrorSuccess)
        Print("ACM and MSM notifications are successfully unregistered.");
    else
        Print("Error %u occurs when unresiger ACM and MSM notifications.", code);
}

// ACM completion and failure notes print their reason and profile only when data is attached. An
// ACM disconnect logs reason 0 without data.
void CWlanApi::OnNotification(const WlanNotification* n) {
    if (n == nullptr) return;
    switch (n->source) {
        case kNotificationSourceAcm: {
            const char* name = AcmNotificationName(n->code);
            Print("Got notification %s from ACM.", name);
            log("####Got notification %s from ACM.", name);
            if ((n->code == kAcmConnectionComplete || n->code == kAcmConnectionFail) && n->hasData) {
                Print(n->code == kAcmConnectionComplete ? "The connection succeeded."
                                                        : "The connection failed.");
                Print("reason code: %u", n->reasonCode);
                Print(" using profile %s", n->profileName.c_str());
            } else if (n->code == kAcmDisconnected) {
                int reason = n->hasData ? static_cast<int>(n->reasonCode) : 0;
                Print("####Disconnected. %d", reason);
                log("####Disconnected. %d", reason);
            }
            break;
        }
        case kNotificationSourceMsm: {
            if (n->code == kMsmDisconnected && n->hasData) {
                // Takes at most kReasonTextMax characters of the reason text.
                std::string text = ReasonCodeToString(n->reasonCode).substr(0, kReasonTextMax);
                int reason = static_cast<int>(n->reasonCode);
                Print("disconnected with reason code: %d", reason);
                Print("disconnected with reason: %s", text.c_str());
                log("####disconnected with reason code: %d", reason);
                log("####disconnected with reason: %s", text.c_str());
                if (n->reasonCode == kReasonPskMismatchSuspected) {
                    // Progress in the wifi command watches for this exact log line, so its text
                    // must not change.
                    log("################ PSK MISMATCH ##############");
                    g_bWrongPassword = true;
                }
            }
            const char* name = MsmNotificationName(n->code);
            Print("Got notification %s from MSM.", name);
            log("####Got notification %s from MSM.", name);
            break;
        }
        case kNotificationSourceHnwk: Print("unknown HNWK notification"); break;
        case kNotificationSourceOnex: Print("unknown ONEX notification"); break;
        case kNotificationSourceSecurity: Print("unknown SECURITY notification"); break;
        case kNotificationSourceIhv: Print("unknown IHV notification"); break;
        default: break;
    }
}

// Each message goes both to the print sink and to the log. An invalid power state is only logged.
// Other codes print as signed ints, so a code above INT_MAX shows as negative.
void CWlanApi::PrintErrorMsg(const std::string& command, uint32_t code) {
    auto both = [this](const std::string& text) {
        Print("%s", text.c_str());
        log("####CWlanApi::PrintErrorMsg, %s", text.c_str());
    };
    switch (code) {
        case kErrorInvalidParameter:
            both("The parameter for \"" + command + "\" is not correct.");
            both("Please use \"help\" to check the usage of the command.");
            break;
        case kErrorBadProfile: both("The given profile is not valid."); break;
        case kErrorNotSupported: both("Command \"" + command + "\" is not supported."); break;
        case kErrorNdisDot11PowerStateInvalid:
            log("####CWlanApi::PrintErrorMsg, ERROR_NDIS_DOT11_POWER_STATE_INVALID");
            break;
        default: {
            char text[160];
            std::snprintf(text, sizeof text, "Got error %d for command \"%s\"",
                          static_cast<int>(code), command.c_str());
            both(text);
        }
    }
}

// Each accessor copies the cache under the lock and returns nothing when it is not filled.
std::optional<std::vector<WlanInterfaceInfo>> CWlanApi::IntfList() const {
    std::lock_guard lock(mutex_);
    if (!pIntfList) return std::nullopt;
    return *pIntfList;
}

std::optional<WlanConnectionAttributes> CWlanApi::CurrentNetwork() const {
    std::lock_guard lock(mutex_);
    if (!pCurrentNetwork) return std::nullopt;
    return *pCurrentNetwork;
}

std::optional<std::vector<WlanAvailableNetwork>> CWlanApi::VList() const {
    std::lock_guard lock(mutex_);
    if (!pVList) return std::nullopt;
    return *pVList;
}

Guid CWlanApi::InterfaceGuid() const {
    std::lock_guard lock(mutex_);
    return interfaceGuid;
}

std::string CWlanApi::InterfaceGuidText() const {
    std::lock_guard lock(mutex_);
    return interfaceGuidText;
}

}  // namespace solvikar
