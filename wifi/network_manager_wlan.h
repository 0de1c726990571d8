#pragma once
// The wireless adapter of a real PC, through NetworkManager on the system D-Bus.
//
// - Interfaces are NetworkManager's Wi-Fi devices; each gets a stable GUID made from
//   its interface name and permanent hardware address.
// - A scan asks for one and waits (through the process clock, at most 10 s) until the
//   device reports a newer scan.
// - Available networks are the device's access points, one entry per SSID (strongest
//   signal, strength taken as the quality 0-100, security from the WPA/RSN flags), plus
//   one entry flagged "has a profile" per saved connection of that SSID.
// - A profile becomes a saved connection named after the profile (open, or WPA-PSK with
//   the pass phrase); connect activates it, disconnect deactivates the device's
//   connection.
// - Notifications come from the device's StateChanged signal; a supplicant or secrets
//   failure while activating is delivered as the MSM "disconnected" notification with
//   reason 0x48014 (key mismatch suspected).
// - Adapter addresses come from each device's IP4Config and DHCP4Config.
// Without NetworkManager on the bus, opening a session fails and there is no interface.

#include <string>

#include "wifi/wlan_backend.h"

namespace solvikar {

class NetworkManagerWlan final : public WlanBackend {
public:
    // An empty address means the system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
    explicit NetworkManagerWlan(std::string busAddress = {});

    uint32_t OpenSession(uint32_t clientVersion, uint32_t& negotiatedVersion,
                         std::unique_ptr<WlanSession>& session) override;
    uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) override;
    std::string Name() const override { return "NetworkManager"; }

    // The GUID of a device with this interface name and permanent hardware address.
    static Guid DeviceGuid(const std::string& interfaceName, const std::string& permHwAddress);

private:
    std::string busAddress_;
};

}  // namespace solvikar
