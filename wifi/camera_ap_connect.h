#pragma once
// Joining the PC to a camera access point. The connect calls return only when the
// adapter is associated with the wanted SSID and has both an IP address and a DHCP
// server, or false when that fails or the stop event is set (checked between every
// step). They work on the interface that IsConnectedToWirelessAP stored.
//
// Association: at most 12 polls 3 s apart, the connect request repeated after every 4
// polls without success. Address: at most 17 polls 2 s apart. Every wait goes through
// the process clock.

#include <string>

#include "platform/event.h"
#include "wifi/wlan_api.h"

namespace solvikar {

// Why a connect call ended (the calls themselves only say true or false).
enum class CameraApConnectOutcome {
    kConnected,
    kStopped,             // the stop event was set
    kWrongPassword,       // the adapter reported a suspected key mismatch
    kAssociationTimeout,  // not associated after 12 polls
    kAddressTimeout,      // no address after 17 polls
    kFailed,              // the profile could not be written, the adapters not read, ...
};

// Joins an open camera network.
bool ConnectCameraAP(CWlanApi& wlan, const ManualResetEvent& stopEvent, const std::string& ssid,
                     CameraApConnectOutcome* outcome = nullptr);

// Joins a WPA2-Personal camera network. `wrongPassword` is false at entry and true when
// the adapter reported a key mismatch. On failure after the connect request the profile
// is deleted and the interface disconnected again.
bool ConnectCameraAPSecure(CWlanApi& wlan, const ManualResetEvent& stopEvent,
                           const std::string& ssid, const std::string& passPhrase,
                           bool& wrongPassword, CameraApConnectOutcome* outcome = nullptr);

// The Wi-Fi step of the exit sequence: when the PC is on a camera network, deletes that
// connection's profile and disconnects. True when it was on a camera network.
bool LeaveCameraAP(CWlanApi& wlan);

}  // namespace solvikar
