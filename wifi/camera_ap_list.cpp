/*
 * Turns the current connection and the scan results into ordered list rows. The connected
 * infrastructure network becomes the first row, whatever its SSID. Each camera network that
 * qualifies is then inserted before the first non-connected row with a lower quality, so the
 * remaining rows stay in falling signal order. A set stop event ends the scan walk early.
 */
#include "wifi/camera_ap_list.h"

#include <cstring>

#include "platform/event.h"
#include "platform/log.h"

namespace solvikar {

// rfind with position 0 can match only at the start, so this is a prefix test.
bool IsCameraSsid(std::string_view ssid) { return ssid.rfind(kCameraSsidPrefix, 0) == 0; }

std::vector<CameraApRecord> BuildCameraApList(const std::optional<WlanConnectionAttributes>& current,
                                              const std::vector<WlanAvailableNetwork>& networks,
                                              const ManualResetEvent* stop) {
    std::vector<CameraApRecord> list;
    std::string connectedSsid;
    // The connected row records whether it is really a camera network, unlike the scanned rows,
    // which pass the prefix filter and always carry true.
    bool haveConnected = current && current->interfaceState == kStateConnected &&
                         current->bssType == kBssInfrastructure;
    if (haveConnected) {
        connectedSsid = current->ssid;
        list.push_back({true, current->ssid, {}, static_cast<int>(current->signalQuality),
                        IsCameraSsid(current->ssid), current->securityEnabled});
    }
    const size_t prefixLen = std::strlen(kCameraSsidPrefix);
    for (size_t i = 0; i < networks.size(); ++i) {
        if (stop != nullptr && stop->IsSet()) {
            log("get m_StopCameraAPScanner event, no reset.");
            break;
        }
        const WlanAvailableNetwork& n = networks[i];
        // strncmp compares only the first prefixLen bytes, so 0 means the SSID starts with the
        // prefix.
        int cmp = std::strncmp(n.ssid.c_str(), kCameraSsidPrefix, prefixLen);
        log("   %d/%d: %s, ret: %d %d %d %s %d", static_cast<int>(i + 1),
            static_cast<int>(networks.size()), n.ssid.c_str(), cmp, static_cast<int>(n.bssType),
            static_cast<int>(n.flags), n.securityEnabled ? "secured" : "open",
            static_cast<int>(n.signalQuality));
        if (cmp != 0 || n.bssType != kBssInfrastructure || (n.flags & kNetworkHasProfile) != 0)
            continue;
        // The network already shown as connected is not listed a second time.
        if (haveConnected && n.ssid == connectedSsid) continue;
        CameraApRecord r{false, n.ssid, {}, static_cast<int>(n.signalQuality), true, n.securityEnabled};
        // The walk passes over the connected row and every row whose quality is equal or higher,
        // so equal qualities keep scan order. For example, rows of 80 and 60 with a new 60 put the
        // new row last.
        auto it = list.begin();
        while (it != list.end() && (it->connected || it->rssi >= r.rssi)) ++it;
        list.insert(it, r);
        // The threshold of 50 affects only the log message; weak networks are still listed.
        if (n.signalQuality >= 50)
            log("SSID:%s, SignalQuality: %d, good.", n.ssid.c_str(), r.rssi);
        else
            log("SSID:%s, SignalQuality: %d, too weak to ignore.", n.ssid.c_str(), r.rssi);
    }
    return list;
}

}  // namespace solvikar
