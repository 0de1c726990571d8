#pragma once
// The list of camera access points as the scanner shows it: the network the PC is on
// first (camera or not), then the camera networks ("QRN-" SSIDs) by falling signal
// quality, one row per network.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wifi/wlan_types.h"

namespace solvikar {

class ManualResetEvent;

inline constexpr const char* kCameraSsidPrefix = "QRN-";

// One row of the camera list.
struct CameraApRecord {
    bool connected = false;
    std::string ssid;
    std::string password;  // always empty here; the list's column 1
    int rssi = 0;          // signal quality 0-100
    bool cameraAP = false;
    bool secured = false;
};

// The SSID begins with "QRN-" (case-sensitive).
bool IsCameraSsid(std::string_view ssid);

// Builds the rows from the current connection and the visible-network list. Entries
// standing for a stored profile are skipped (the platform lists a network once more per
// profile). When `stop` is set the walk ends early and the result is to be discarded.
std::vector<CameraApRecord> BuildCameraApList(const std::optional<WlanConnectionAttributes>& current,
                                              const std::vector<WlanAvailableNetwork>& networks,
                                              const ManualResetEvent* stop = nullptr);

}  // namespace solvikar
