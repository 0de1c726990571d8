/*
 * Simulates a Wi-Fi adapter driven by an INI "world" file that lists networks, their security,
 * signal quality, the optional camera host on each, and association and DHCP delays. Every
 * SimulatedSession shares one Core: each call goes through Core::Locked, which brings a pending
 * association up to the current process-clock time, runs the operation under the mutex, and then
 * points the camera endpoint at a joined network's host and posts the notifications through the
 * Dispatcher. An association finishes only when some later call finds its delay has elapsed. The
 * joined SSID is written to a ".adapter" file beside the world file, and the file-based
 * constructor reads it back, so the next process starts on the same network.
 */
#include "wifi/simulated_wlan.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "camera/camera_endpoints.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "wifi/wlan_profile.h"

namespace solvikar {

namespace {

// Case-insensitive byte comparison. The sizes must match first, and the cast to unsigned char
// keeps std::tolower defined for bytes above 127.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// "never" in any case gives kSimulatedNever, without the max clamp. Text that is empty, longer
// than 9 characters, or has any non-digit (a sign or a space) gives the fallback. Nine digits
// always fit in 32 bits, so stoul cannot overflow here. Example: "150" with max 100 gives 100, and
// "-5" gives the fallback.
uint32_t ParseNumber(const std::string& text, uint32_t fallback, uint32_t max) {
    if (SameText(text, "never")) return kSimulatedNever;
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    return std::min<uint32_t>(static_cast<uint32_t>(std::stoul(text)), max);
}

std::string HostOf(const std::string& hostPort) { return hostPort.substr(0, hostPort.rfind(':')); }

// An address in the camera's network that is not the camera's own.
std::string StationAddressFor(const std::string& cameraIp) {
    size_t dot = cameraIp.rfind('.');
    std::string last = dot == std::string::npos ? "" : cameraIp.substr(dot + 1);
    return cameraIp.substr(0, dot + 1) + (last == "200" ? "201" : "200");
}

// Hands notifications to the registered callbacks on a thread of its own, as the
// platform does. Post returns when every callback has seen the notifications, so that
// what a caller observes after an adapter call does not depend on thread timing.
class Dispatcher {
public:
    // quit_ also satisfies a Post still waiting for delivery, so no poster is left blocked once
    // the thread stops.
    ~Dispatcher() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    // The delivery thread starts with the first subscriber. Ids start at 1, which lets a session
    // use 0 for "not subscribed".
    int Subscribe(WlanNotificationCallback cb) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        subscribers_[++lastId_] = std::move(cb);
        return lastId_;
    }

    // Taking callMutex_ first means that when this returns, Run cannot still be calling the
    // removed callback from its copied list.
    void Unsubscribe(int id) {
        // Waits out a delivery that may still hold the old callback.
        std::lock_guard calling(callMutex_);
        std::lock_guard lock(mutex_);
        subscribers_.erase(id);
    }

    // A batch posted while nobody is subscribed is dropped. Delivery is FIFO and delivered_ is set
    // to each finished ticket, so reaching this ticket means earlier batches are done too. A
    // callback that calls Post would wait on the very thread running it.
    void Post(std::vector<WlanNotification> batch) {
        if (batch.empty()) return;
        std::unique_lock lock(mutex_);
        if (subscribers_.empty()) return;
        uint64_t ticket = ++posted_;
        queue_.emplace_back(ticket, std::move(batch));
        cv_.notify_all();
        cv_.wait(lock, [&] { return delivered_ >= ticket || quit_; });
    }

private:
    // Lock order: callMutex_ before mutex_.
    void Run() {
        // The wait for work happens without callMutex_, so Unsubscribe is not held up while the
        // queue is idle.
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                cv_.wait(lock, [&] { return quit_ || !queue_.empty(); });
                if (quit_) return;
            }
            std::lock_guard calling(callMutex_);
            std::unique_lock lock(mutex_);
            // Only this thread pops, so the queue checked non-empty above still has a front.
            auto [ticket, batch] = std::move(queue_.front());
            queue_.pop_front();
            // The callbacks are copied so they run without mutex_, leaving Subscribe and other
            // posters free. Each notification reaches every subscriber, in id order, before the
            // next notification is delivered.
            std::vector<WlanNotificationCallback> callbacks;
            for (auto& [id, cb] : subscribers_) callbacks.push_back(cb);
            lock.unlock();
            for (const WlanNotification& n : batch)
                for (auto& cb : callbacks) cb(&n);
            lock.lock();
            delivered_ = ticket;
            cv_.notify_all();
        }
    }

    std::mutex mutex_;
    std::mutex callMutex_;
    std::condition_variable cv_;
    std::map<int, WlanNotificationCallback> subscribers_;
    std::deque<std::pair<uint64_t, std::vector<WlanNotification>>> queue_;
    uint64_t posted_ = 0;
    uint64_t delivered_ = 0;
    int lastId_ = 0;
    bool quit_ = false;
    std::thread thread_;
};

// hasData is set for any MSM notification, for any explicit reason, and for the four ACM
// connection codes listed. The reason defaults to kReasonSuccess. Every notification carries the
// simulated interface's GUID.
WlanNotification Note(uint32_t source, uint32_t code, const std::string& ssid = {},
                      const std::string& profile = {}, std::optional<uint32_t> reason = {}) {
    WlanNotification n;
    n.source = source;
    n.code = code;
    n.interfaceGuid = SimulatedWlan::InterfaceGuid();
    n.ssid = ssid;
    n.profileName = profile;
    n.hasData = source == kNotificationSourceMsm || reason.has_value() ||
                code == kAcmConnectionComplete || code == kAcmConnectionFail ||
                code == kAcmConnectionStart || code == kAcmDisconnected;
    n.reasonCode = reason.value_or(kReasonSuccess);
    return n;
}

}  // namespace

// Example: "world.ini" gives "world.ini.adapter".
std::string SimulatedAdapterStatePath(const std::string& worldFile) { return worldFile + ".adapter"; }

// Empty when either file fails to load, when nothing is recorded as joined, or when no network has
// that SSID. The first matching network wins.
std::string SimulatedJoinedCameraHost(const std::string& worldFile) {
    IniFile state;
    SimulatedWorld world;
    if (!state.Load(SimulatedAdapterStatePath(worldFile)) || !LoadSimulatedWorld(worldFile, world)) return {};
    const std::string joined = state.Get("Adapter", "ConnectedTo", "");
    for (const SimulatedNetwork& n : world.networks)
        if (!joined.empty() && n.ssid == joined) return n.cameraHost;
    return {};
}

SimulatedWorld ParseSimulatedWorld(const IniFile& ini) {
    SimulatedWorld w;
    // At most 1000 sections are read, named Network1 through NetworkN.
    uint32_t count = ParseNumber(ini.Get("World", "Networks", "0"), 0, 1000);
    // A blank or malformed delay keeps the SimulatedWorld default, and "never" stores
    // kSimulatedNever.
    w.associationDelayMs =
        ParseNumber(ini.Get("World", "AssociationDelayMs", ""), w.associationDelayMs, UINT32_MAX);
    w.dhcpDelayMs = ParseNumber(ini.Get("World", "DhcpDelayMs", ""), w.dhcpDelayMs, UINT32_MAX);
    w.connectedTo = ini.Get("World", "ConnectedTo", "");
    for (uint32_t i = 1; i <= count; ++i) {
        std::string section = "Network" + std::to_string(i);
        SimulatedNetwork n;
        n.ssid = ini.Get(section, "SSID", "");
        // A section without an SSID is skipped, and later sections keep their numbers.
        if (n.ssid.empty()) continue;
        // Any Security value other than "Open" counts as secured.
        n.secured = !SameText(ini.Get(section, "Security", "Open"), "Open");
        n.passPhrase = ini.Get(section, "PassPhrase", "");
        n.quality = ParseNumber(ini.Get(section, "Quality", "0"), 0, 100);
        std::string bss = ini.Get(section, "BssType", "Infrastructure");
        // Three spellings select an ad hoc network; anything else is infrastructure.
        n.bssType = SameText(bss, "Adhoc") || SameText(bss, "Ad hoc") || SameText(bss, "Independent")
                        ? kBssIndependent
                        : kBssInfrastructure;
        n.cameraHost = ini.Get(section, "CameraHost", "");
        w.networks.push_back(std::move(n));
    }
    return w;
}

// world is replaced by the parse result even when Load fails; the return value only reports the
// load.
bool LoadSimulatedWorld(const std::string& path, SimulatedWorld& world) {
    IniFile ini;
    bool ok = ini.Load(path);
    world = ParseSimulatedWorld(ini);
    return ok;
}

// Shared through shared_ptr by SimulatedWlan and each of its sessions. Every field is read and
// written under mutex.
struct SimulatedWlan::Core {
    enum class Phase { Idle, Associating, Connected };

    std::mutex mutex;
    std::string worldFile;
    SimulatedWorld world;
    // Changed only by Scan and Start, so a world changed through SetWorld is not listed until the
    // next scan.
    std::vector<SimulatedNetwork> visible;  // as of the last scan
    std::map<std::string, WlanProfile> profiles;

    Phase phase = Phase::Idle;
    std::string ssid;
    std::string profileName;
    // A copy of the network taken when the association finished. Later world changes do not alter
    // the reported connection.
    SimulatedNetwork network;
    // When the current association began; AdvanceLocked adds the association delay to it.
    uint64_t startMs = 0;
    uint64_t addressReadyMs = 0;  // UINT64_MAX: the DHCP server never answers

    Dispatcher dispatcher;

    // The network the adapter is on, kept beside the world file so that the next program
    // (the next command of the companion) finds the adapter where this one left it.
    void SaveJoinedLocked() const {
        // Anything other than Connected, including Associating, records an empty ConnectedTo. A
        // failed save is only logged.
        if (worldFile.empty()) return;
        IniFile state;
        state.Set("Adapter", "ConnectedTo", phase == Phase::Connected ? ssid : std::string());
        if (!state.Save(SimulatedAdapterStatePath(worldFile), 0600))
            log("SimulatedWlan: cannot keep the adapter state beside %s", worldFile.c_str());
    }

    // Caller holds the mutex.
    void ReadWorldLocked() {
        // LoadSimulatedWorld overwrites world even when the read fails, so a missing file leaves
        // whatever the parser makes of an unloaded file.
        if (worldFile.empty()) return;
        if (!LoadSimulatedWorld(worldFile, world))
            log("SimulatedWlan: cannot read the world file %s", worldFile.c_str());
    }

    // The first network whose SSID matches exactly. The pointer is valid only until world is
    // replaced.
    const SimulatedNetwork* FindLocked(const std::string& wanted) const {
        for (const SimulatedNetwork& n : world.networks)
            if (n.ssid == wanted) return &n;
        return nullptr;
    }

    // Does nothing when Idle. Otherwise it emits ACM disconnecting, MSM disconnected and ACM
    // disconnected, in that order, then records the adapter as not joined.
    void DisconnectLocked(std::vector<WlanNotification>& out, uint32_t reason) {
        if (phase == Phase::Idle) return;
        out.push_back(Note(kNotificationSourceAcm, kAcmDisconnecting, ssid, profileName));
        out.push_back(Note(kNotificationSourceMsm, kMsmDisconnected, ssid, profileName, reason));
        out.push_back(Note(kNotificationSourceAcm, kAcmDisconnected, ssid, profileName, reason));
        phase = Phase::Idle;
        SaveJoinedLocked();
    }

    // Moves the connection on to the present time. Returns the camera host to make
    // current when a camera network was joined.
    std::string AdvanceLocked(std::vector<WlanNotification>& out) {
        // With a never-ending delay the adapter stays Associating until a disconnect. Example:
        // start at 1000 ms with a 2500 ms delay gives due 3500. A call at 3400 changes nothing; a
        // call at 3600 decides the outcome.
        if (phase != Phase::Associating || world.associationDelayMs == kSimulatedNever)
            return {};
        uint64_t due = startMs + world.associationDelayMs;
        if (GetClock().NowMs() < due) return {};
        auto fail = [&](uint32_t reason) {
            out.push_back(Note(kNotificationSourceMsm, kMsmDisconnected, ssid, profileName, reason));
            out.push_back(Note(kNotificationSourceAcm, kAcmConnectionFail, ssid, profileName, reason));
            phase = Phase::Idle;
        };
        // The checks run against the current world and profiles, so a Scan, SetWorld or
        // DeleteProfile made before the deadline changes the outcome. In order, they check that
        // the network and profile exist, that the security kind matches, and that the pass phrase
        // matches.
        const SimulatedNetwork* n = FindLocked(ssid);
        auto profile = profiles.find(profileName);
        if (n == nullptr || profile == profiles.end()) {
            fail(kReasonNetworkNotAvailable);
            return {};
        }
        bool profileSecured = profile->second.authentication != "open";
        if (profileSecured != n->secured) {
            fail(kReasonAssociationFailure);
            return {};
        }
        if (n->secured && profile->second.keyMaterial != n->passPhrase) {
            fail(kReasonPskMismatchSuspected);
            return {};
        }
        network = *n;
        phase = Phase::Connected;
        // The address is timed from the deadline, not from the call that noticed it. In the
        // example above, a 1000 ms DHCP delay gives an address at 4500.
        addressReadyMs = world.dhcpDelayMs == kSimulatedNever ? UINT64_MAX : due + world.dhcpDelayMs;
        out.push_back(Note(kNotificationSourceMsm, kMsmAssociated, ssid, profileName));
        out.push_back(Note(kNotificationSourceMsm, kMsmConnected, ssid, profileName));
        out.push_back(Note(kNotificationSourceAcm, kAcmConnectionComplete, ssid, profileName,
                           kReasonSuccess));
        log("SimulatedWlan: joined %s", ssid.c_str());
        SaveJoinedLocked();
        return network.cameraHost;
    }

    // UINT64_MAX never comes due. Start uses 0, which makes the address ready at once.
    bool AddressReadyLocked() const {
        return phase == Phase::Connected && GetClock().NowMs() >= addressReadyMs;
    }

    // Runs `fn` under the lock after bringing the state up to date, then hands out the
    // notifications and the camera address it produced.
    template <typename Fn>
    uint32_t Locked(Fn fn) {
        std::vector<WlanNotification> out;
        std::string cameraHost;
        uint32_t code;
        {
            std::lock_guard lock(mutex);
            cameraHost = AdvanceLocked(out);
            code = fn(out);
            std::string more = AdvanceLocked(out);
            // When both advances produce a host, the later one is used.
            if (!more.empty()) cameraHost = more;
        }
        if (!cameraHost.empty()) {
            if (SetCameraOverride(cameraHost))
                log("SimulatedWlan: camera at %s", cameraHost.c_str());
            else
                log("SimulatedWlan: CameraHost %s is not an address; ignored", cameraHost.c_str());
        }
        dispatcher.Post(std::move(out));
        return code;
    }
};

namespace {

// subscription_ holds this session's dispatcher id, or 0 when none is registered.
class SimulatedSession final : public WlanSession {
public:
    explicit SimulatedSession(std::shared_ptr<SimulatedWlan::Core> core) : core_(std::move(core)) {}
    // Unsubscribing first keeps the dispatcher from calling this session's callback after it is
    // gone.
    ~SimulatedSession() override {
        if (subscription_ != 0) core_->dispatcher.Unsubscribe(subscription_);
    }

    // Zero or one interface, depending on adapterPresent.
    uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& out) override {
        return core_->Locked([&](auto&) {
            out.clear();
            if (core_->world.adapterPresent)
                out.push_back({SimulatedWlan::InterfaceGuid(), "Simulated Wi-Fi adapter", StateLocked()});
            return kErrorSuccess;
        });
    }

    // Completes at once: it rereads the world file when there is one and snapshots its networks as
    // the visible list.
    uint32_t Scan(const Guid& intf) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            core_->ReadWorldLocked();
            core_->visible = core_->world.networks;
            return kErrorSuccess;
        });
    }

    // For each visible network, one entry per profile whose SSID matches comes first, then the
    // plain entry. Example: profiles A and B for "Cam", connected through B, gives A (HasProfile),
    // B (HasProfile|Connected), then the plain entry (Connected). Quality comes from the scan
    // snapshot; the connected flags come from the live state.
    uint32_t GetAvailableNetworkList(const Guid& intf, std::vector<WlanAvailableNetwork>& out) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            out.clear();
            for (const SimulatedNetwork& n : core_->visible) {
                WlanAvailableNetwork e;
                e.ssid = n.ssid;
                e.bssType = n.bssType;
                e.signalQuality = n.quality;
                e.securityEnabled = n.secured;
                e.authAlgorithm = n.secured ? kAuthRsnaPsk : kAuthOpen;
                e.cipherAlgorithm = n.secured ? kCipherCcmp : kCipherNone;
                bool connected = core_->phase == SimulatedWlan::Core::Phase::Connected &&
                                 core_->ssid == n.ssid;
                // As the platform does: one more entry for each stored profile.
                for (const auto& [name, profile] : core_->profiles) {
                    if (profile.ssid != n.ssid) continue;
                    WlanAvailableNetwork p = e;
                    p.profileName = name;
                    p.flags = kNetworkHasProfile |
                              (connected && core_->profileName == name ? kNetworkConnected : 0);
                    out.push_back(p);
                }
                e.flags = connected ? kNetworkConnected : 0;
                out.push_back(e);
            }
            return kErrorSuccess;
        });
    }

    // Always a single entry with both radio states on.
    uint32_t QueryRadioState(const Guid& intf, std::vector<WlanPhyRadioState>& out) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            out = {{0, kRadioOn, kRadioOn}};
            return kErrorSuccess;
        });
    }

    uint32_t QueryInterfaceState(const Guid& intf, uint32_t& state) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            state = StateLocked();
            return kErrorSuccess;
        });
    }

    uint32_t QueryCurrentConnection(const Guid& intf, WlanConnectionAttributes& out) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            // Associating also yields kErrorInvalidState; only a finished association has
            // attributes.
            if (core_->phase != SimulatedWlan::Core::Phase::Connected) return kErrorInvalidState;
            const SimulatedNetwork& n = core_->network;
            out = WlanConnectionAttributes{};
            out.interfaceState = StateLocked();
            out.connectionMode = kModeProfile;
            out.profileName = core_->profileName;
            out.ssid = n.ssid;
            out.bssType = n.bssType;
            out.phyType = kPhyErp;
            out.signalQuality = n.quality;
            out.securityEnabled = n.secured;
            out.authAlgorithm = n.secured ? kAuthRsnaPsk : kAuthOpen;
            out.cipherAlgorithm = n.secured ? kCipherCcmp : kCipherNone;
            return kErrorSuccess;
        });
    }

    // On a parse failure the parser fills reason. Only "open" and "WPA2PSK" authentication are
    // accepted. A profile with an existing name is replaced without touching the current
    // connection.
    uint32_t SetProfile(const Guid& intf, const std::string& xml, uint32_t& reason) override {
        return core_->Locked([&](auto&) {
            if (!Known(intf)) return kErrorNotFound;
            std::optional<WlanProfile> p = ParseWlanProfile(xml, &reason);
            if (!p) return kErrorBadProfile;
            if (p->authentication != "open" && p->authentication != "WPA2PSK") {
                reason = kReasonInvalidProfileSchema;
                return kErrorBadProfile;
            }
            core_->profiles[p->name] = *p;
            return kErrorSuccess;
        });
    }

    uint32_t DeleteProfile(const Guid& intf, const std::string& name) override {
        return core_->Locked([&](std::vector<WlanNotification>& out) {
            if (!Known(intf)) return kErrorNotFound;
            // An unknown name fails before any connection is considered.
            if (core_->profiles.erase(name) == 0) return kErrorNotFound;
            // A connection cannot outlive its profile.
            if (core_->phase != SimulatedWlan::Core::Phase::Idle && core_->profileName == name)
                core_->DisconnectLocked(out, kReasonSuccess);
            return kErrorSuccess;
        });
    }

    // Any current or pending connection is torn down first, so its notifications come before the
    // start notifications. The SSID comes from the stored profile, not from params. Success here
    // only means the attempt began; AdvanceLocked later decides the outcome.
    uint32_t Connect(const Guid& intf, const WlanConnectionParameters& params) override {
        return core_->Locked([&](std::vector<WlanNotification>& out) {
            if (!Known(intf)) return kErrorNotFound;
            auto profile = core_->profiles.find(params.profileName);
            if (profile == core_->profiles.end()) return kErrorNotFound;
            core_->DisconnectLocked(out, kReasonSuccess);
            core_->phase = SimulatedWlan::Core::Phase::Associating;
            core_->ssid = profile->second.ssid;
            core_->profileName = params.profileName;
            core_->startMs = GetClock().NowMs();
            out.push_back(Note(kNotificationSourceAcm, kAcmConnectionStart, core_->ssid,
                               core_->profileName, kReasonSuccess));
            out.push_back(Note(kNotificationSourceMsm, kMsmAssociating, core_->ssid, core_->profileName));
            return kErrorSuccess;
        });
    }

    uint32_t Disconnect(const Guid& intf) override {
        return core_->Locked([&](std::vector<WlanNotification>& out) {
            if (!Known(intf)) return kErrorNotFound;
            // Succeeds even when idle, and then emits no notifications.
            core_->DisconnectLocked(out, kReasonSuccess);
            return kErrorSuccess;
        });
    }

    // Replaces any earlier callback; an empty callback only unregisters. The core mutex is not
    // taken, so only the session's own subscription_ changes.
    uint32_t RegisterNotification(WlanNotificationCallback callback) override {
        if (subscription_ != 0) {
            core_->dispatcher.Unsubscribe(subscription_);
            subscription_ = 0;
        }
        if (callback) subscription_ = core_->dispatcher.Subscribe(std::move(callback));
        return kErrorSuccess;
    }

private:
    // Removing the adapter through SetWorld makes every per-interface call return not found, while
    // the phase stays as it was.
    bool Known(const Guid& intf) const {
        return core_->world.adapterPresent && intf == SimulatedWlan::InterfaceGuid();
    }

    uint32_t StateLocked() const {
        switch (core_->phase) {
            case SimulatedWlan::Core::Phase::Associating: return kStateAssociating;
            case SimulatedWlan::Core::Phase::Connected:
                // An ad hoc network reports "network formed" rather than "connected".
                return core_->network.bssType == kBssIndependent ? kStateAdHocNetworkFormed
                                                                 : kStateConnected;
            default: return kStateDisconnected;
        }
    }

    std::shared_ptr<SimulatedWlan::Core> core_;
    int subscription_ = 0;
};

}  // namespace

// A failed world read is logged and startup continues with the parsed result. Whenever the state
// file loads, its ConnectedTo replaces the world's, even when it is empty.
SimulatedWlan::SimulatedWlan(const std::string& worldFile) : core_(std::make_shared<Core>()) {
    core_->worldFile = worldFile;
    SimulatedWorld world;
    if (!LoadSimulatedWorld(worldFile, world))
        log("SimulatedWlan: cannot read the world file %s", worldFile.c_str());
    IniFile state;
    if (state.Load(SimulatedAdapterStatePath(worldFile)))
        world.connectedTo = state.Get("Adapter", "ConnectedTo", "");
    Start(std::move(world));
}

// With no world file, nothing is reread by Scan and nothing is saved.
SimulatedWlan::SimulatedWlan(SimulatedWorld world) : core_(std::make_shared<Core>()) {
    Start(std::move(world));
}

SimulatedWlan::~SimulatedWlan() = default;

// The visible list starts as every network, so a list can be had before any scan.
void SimulatedWlan::Start(SimulatedWorld world) {
    std::string cameraHost;
    {
        std::lock_guard lock(core_->mutex);
        core_->world = std::move(world);
        core_->visible = core_->world.networks;
        // The adapter starts on the named network, profile installed and address ready.
        if (const SimulatedNetwork* n = core_->FindLocked(core_->world.connectedTo)) {
            WlanProfile p;
            p.name = p.ssid = n->ssid;
            p.connectionType = "ESS";
            p.authentication = n->secured ? "WPA2PSK" : "open";
            p.encryption = n->secured ? "AES" : "none";
            p.keyMaterial = n->passPhrase;
            core_->profiles[p.name] = p;
            core_->phase = Core::Phase::Connected;
            core_->ssid = core_->profileName = n->ssid;
            core_->network = *n;
            core_->addressReadyMs = 0;
            cameraHost = n->cameraHost;
        }
    }
    // The result of SetCameraOverride is ignored and nothing is logged.
    if (!cameraHost.empty()) SetCameraOverride(cameraHost);
}

// The visible list and the connection stay as they are; the change shows at the next scan or
// association deadline.
void SimulatedWlan::SetWorld(SimulatedWorld world) {
    std::lock_guard lock(core_->mutex);
    core_->world = std::move(world);
}

// Blocks until the notification is delivered, and is dropped when nobody is subscribed.
void SimulatedWlan::Notify(const WlanNotification& notification) {
    core_->dispatcher.Post({notification});
}

Guid SimulatedWlan::InterfaceGuid() { return Guid::FromName("solvikar simulated Wi-Fi adapter"); }

// Version 0 is rejected. Otherwise the smaller of the client's version and 2 is used: 5 gives 2,
// and 1 gives 1.
uint32_t SimulatedWlan::OpenSession(uint32_t clientVersion, uint32_t& negotiatedVersion,
                                    std::unique_ptr<WlanSession>& session) {
    if (clientVersion < 1) return kErrorInvalidParameter;
    negotiatedVersion = std::min<uint32_t>(clientVersion, 2);
    session = std::make_unique<SimulatedSession>(core_);
    return kErrorSuccess;
}

uint32_t SimulatedWlan::GetAdaptersInfo(std::vector<AdapterInfo>& out) {
    // Goes through Locked, so asking for addresses can itself finish a pending association. The
    // loopback entry is always first.
    return core_->Locked([&](auto&) {
        out.clear();
        AdapterInfo lo;
        lo.adapterName = "{" + Guid::FromName("solvikar simulated loopback").ToText() + "}";
        lo.description = "Loopback";
        lo.ipAddress = "127.0.0.1";
        out.push_back(lo);
        // The Wi-Fi entry appears whenever the adapter is present, with empty addresses until DHCP
        // is ready.
        if (!core_->world.adapterPresent) return kErrorSuccess;
        AdapterInfo a;
        std::string guid = InterfaceGuid().ToText();
        std::transform(guid.begin(), guid.end(), guid.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        a.adapterName = "{" + guid + "}";
        a.description = "Simulated Wi-Fi adapter";
        if (core_->AddressReadyLocked()) {
            if (!core_->network.cameraHost.empty()) {
                std::string cameraIp = HostOf(core_->network.cameraHost);
                a.ipAddress = StationAddressFor(cameraIp);
                a.dhcpServer = cameraIp;
            } else {
                a.ipAddress = "127.0.100.10";
                a.dhcpServer = "127.0.100.1";
            }
        }
        out.push_back(a);
        return kErrorSuccess;
    });
}

}  // namespace solvikar
