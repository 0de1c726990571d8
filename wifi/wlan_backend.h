#pragma once
// What CWlanApi needs from a wireless adapter: a client session per operation (the
// platform's client handle) and the adapters' addresses. Two implementations:
// NetworkManagerWlan (D-Bus, real PCs) and SimulatedWlan (the demo and the tests).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "wifi/wlan_types.h"

namespace solvikar {

// Receives notifications on a thread of the backend; a null pointer is possible and
// means nothing. Must not call back into the backend.
using WlanNotificationCallback = std::function<void(const WlanNotification*)>;

// One open client handle. Destroying it closes the handle (and ends a registration).
class WlanSession {
public:
    virtual ~WlanSession() = default;

    virtual uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& out) = 0;
    // Asks for a scan; the results are read later with GetAvailableNetworkList.
    virtual uint32_t Scan(const Guid& intf) = 0;
    virtual uint32_t GetAvailableNetworkList(const Guid& intf,
                                             std::vector<WlanAvailableNetwork>& out) = 0;
    virtual uint32_t QueryRadioState(const Guid& intf, std::vector<WlanPhyRadioState>& out) = 0;
    virtual uint32_t QueryInterfaceState(const Guid& intf, uint32_t& state) = 0;
    // Only meaningful while the state is connected or ad hoc network formed.
    virtual uint32_t QueryCurrentConnection(const Guid& intf, WlanConnectionAttributes& out) = 0;
    // Installs the profile XML for all users, replacing a profile of the same name.
    // kErrorBadProfile comes with a reason code.
    virtual uint32_t SetProfile(const Guid& intf, const std::string& profileXml,
                                uint32_t& reasonCode) = 0;
    virtual uint32_t DeleteProfile(const Guid& intf, const std::string& profileName) = 0;
    // Starts a connection; the outcome shows in the state and the notifications.
    virtual uint32_t Connect(const Guid& intf, const WlanConnectionParameters& params) = 0;
    virtual uint32_t Disconnect(const Guid& intf) = 0;
    // Delivers every notification to `callback` until called again with an empty one.
    // When it returns after unregistering, no callback runs any more.
    virtual uint32_t RegisterNotification(WlanNotificationCallback callback) = 0;
};

class WlanBackend {
public:
    virtual ~WlanBackend() = default;
    // Opens a client session; `negotiatedVersion` gets major in the low 16 bits and
    // minor in the high 16 bits.
    virtual uint32_t OpenSession(uint32_t clientVersion, uint32_t& negotiatedVersion,
                                 std::unique_ptr<WlanSession>& session) = 0;
    // Every network adapter with its addresses.
    virtual uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) = 0;
    virtual std::string Name() const = 0;
};

// Name of the environment variable that selects the simulated adapter.
inline constexpr const char* kWifiScenarioVariable = "SOLVIKAR_WIFI_SCENARIO";

// The simulated adapter over the world file named by SOLVIKAR_WIFI_SCENARIO when set,
// else NetworkManager on the system bus.
std::shared_ptr<WlanBackend> CreateDefaultWlanBackend();

}  // namespace solvikar
