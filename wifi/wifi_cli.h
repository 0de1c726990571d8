#pragma once
// The Wi-Fi commands of the command-line companion:
//
//   wifi list                  the camera list as the scanner builds it
//                              (SSID, signal, connected, camera, secured)
//   wifi join SSID [--pass P]  joins a camera network, printing progress; without --pass
//                              a secured network uses the pass phrase stored in
//                              CameraProfile.ini, and a pass phrase that worked is stored
//   wifi leave                 on a camera network: deletes its profile and disconnects
//
// "--verbose" anywhere adds the adapter's diagnostic printing to the error stream.

#include <ostream>
#include <string>
#include <vector>

namespace solvikar {

class CWlanApi;
class ManualResetEvent;

// Exit statuses; 0, 1 and 2 mean what they mean for every other command of the program.
inline constexpr int kWifiExitOk = 0;
// No wireless interface, network not in sight, adapter error, stopped.
inline constexpr int kWifiExitFailure = 1;
// Unknown command or bad arguments.
inline constexpr int kWifiExitUsage = 2;
// The network rejected the pass phrase, or none is known for a secured network.
inline constexpr int kWifiExitWrongPassPhrase = 3;
// Not associated after 12 polls, or no address after 17.
inline constexpr int kWifiExitTimeout = 4;

// `args` start after the word "wifi". Uses the process-wide CWlanApi.
int RunWifiCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same on a given adapter; `stop` (optional) abandons a join.
int RunWifiCommand(CWlanApi& wlan, const std::vector<std::string>& args, std::ostream& out,
                   std::ostream& err, const ManualResetEvent* stop = nullptr);

}  // namespace solvikar
