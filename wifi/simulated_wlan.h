#pragma once
// A simulated wireless adapter for the demo and the tests. Its world is a list of access
// points, read from the world file that the camera simulator (re)writes, or handed over
// in-process:
//
//   [World]
//   Networks=<n>
//   AssociationDelayMs=3000     ; optional
//   DhcpDelayMs=2000            ; optional, after association; "never" for no address
//   ConnectedTo=<SSID>          ; optional, the network the adapter is on at start
//   [Network1]
//   SSID=QRN-AB12
//   Security=WPA2PSK            ; or Open
//   PassPhrase=<empty when Open>
//   Quality=86                  ; 0-100
//   BssType=Infrastructure      ; or Adhoc
//   CameraHost=127.0.0.2:8080   ; where this network's camera answers; empty otherwise
//
// The file is read again at every scan. A connect resolves after the association delay,
// measured on the process clock: the right key joins, a wrong one is reported as the
// key-mismatch disconnect (reason 0x48014). Joining a network with a CameraHost points
// the camera address at that host, so the ordinary camera workflow finds the simulated
// camera; the adapter then reports an address in the camera's network with the camera's
// host as DHCP server, once the DHCP delay has passed.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "wifi/wlan_backend.h"

namespace solvikar {

inline constexpr uint32_t kSimulatedNever = UINT32_MAX;

struct SimulatedNetwork {
    std::string ssid;
    bool secured = false;
    std::string passPhrase;
    uint32_t quality = 0;
    uint32_t bssType = kBssInfrastructure;
    std::string cameraHost;
};

struct SimulatedWorld {
    std::vector<SimulatedNetwork> networks;
    std::string connectedTo;
    uint32_t associationDelayMs = 3000;
    uint32_t dhcpDelayMs = 2000;
    bool adapterPresent = true;
};

SimulatedWorld ParseSimulatedWorld(const IniFile& ini);

// An adapter over a world file keeps the network it is on in this file ("[Adapter]
// ConnectedTo=SSID"), so a later program starts on it; it wins over the world's ConnectedTo.
std::string SimulatedAdapterStatePath(const std::string& worldFile);
// The CameraHost of the network the adapter over `worldFile` was left on; "" for none.
std::string SimulatedJoinedCameraHost(const std::string& worldFile);
// False (and an empty world) when the file cannot be read.
bool LoadSimulatedWorld(const std::string& path, SimulatedWorld& world);

class SimulatedWlan final : public WlanBackend {
public:
    // Reads `worldFile` now and at every scan.
    explicit SimulatedWlan(const std::string& worldFile);
    explicit SimulatedWlan(SimulatedWorld world);
    ~SimulatedWlan() override;

    // Replaces the in-process world; the visible list follows at the next scan.
    void SetWorld(SimulatedWorld world);
    // Delivers a notification to every registered session, as the adapter would.
    void Notify(const WlanNotification& notification);

    // The adapter's interface GUID.
    static Guid InterfaceGuid();

    uint32_t OpenSession(uint32_t clientVersion, uint32_t& negotiatedVersion,
                         std::unique_ptr<WlanSession>& session) override;
    uint32_t GetAdaptersInfo(std::vector<AdapterInfo>& out) override;
    std::string Name() const override { return "simulated"; }

    struct Core;

private:
    void Start(SimulatedWorld world);

    std::shared_ptr<Core> core_;
};

}  // namespace solvikar
