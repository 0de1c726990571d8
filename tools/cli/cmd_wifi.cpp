// The camera networks around this PC.

#include "tools/cli/command.h"
#include "wifi/wifi_cli.h"
#include "wifi/wlan_api.h"

namespace solvikar {

namespace {

// Passes the arguments on, adds --verbose when the global option is set, and returns the exit
// status of RunWifiCommand unchanged. That is how its 3 and 4 statuses reach the shell.
int Wifi(CliContext& ctx, const std::vector<std::string>& a) {
    std::vector<std::string> args = a;
    if (ctx.options.verbose) args.push_back("--verbose");
    return RunWifiCommand(CWlanApi::Instance(), args, ctx.out, ctx.err, ctx.stop);
}

}  // namespace

// needsSession is false, so the driver does not log in to a camera before running wifi.
std::vector<CliCommand> WifiCommands() {
    return {
        {"wifi", "wifi list|join SSID [--pass PASSPHRASE]|leave", "the camera networks around this PC",
         "  wifi list                        the networks in sight, camera networks marked\n"
         "  wifi join SSID [--pass PHRASE]   join a camera network (the stored pass phrase\n"
         "                                   when --pass is not given; 8 to 32 characters)\n"
         "  wifi leave                       leave the camera network\n"
         "Exit status of wifi join: 0 joined, 1 failure, 2 wrong usage, 3 wrong or missing\n"
         "pass phrase, 4 timed out.\n",
         false, &Wifi},
    };
}

}  // namespace solvikar
