/*
 * Chooses the adapter the program talks to: the simulated one when the scenario variable names a
 * world file, otherwise NetworkManager.
 */
#include "wifi/wlan_backend.h"

#include <cstdlib>

#include "platform/log.h"
#include "wifi/network_manager_wlan.h"
#include "wifi/simulated_wlan.h"

namespace solvikar {

std::shared_ptr<WlanBackend> CreateDefaultWlanBackend() {
    // An empty value counts as unset.
    if (const char* world = std::getenv(kWifiScenarioVariable); world != nullptr && *world != '\0') {
        log("Wi-Fi: simulated adapter, world file %s", world);
        return std::make_shared<SimulatedWlan>(std::string(world));
    }
    return std::make_shared<NetworkManagerWlan>();
}

}  // namespace solvikar
