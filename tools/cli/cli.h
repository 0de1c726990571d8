#pragma once
// The command-line companion `solvikar`: every camera operation from a terminal or a
// script. RunCli is the whole program minus process set-up, so tests can drive it.

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

namespace solvikar {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the camera or the transport reported a failure
inline constexpr int kExitUsage = 2;

// args excludes the program name. `cancel` (may be null) stops a running download.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::atomic<int>* cancel = nullptr, bool progressOnTerminal = false);

void PrintUsage(std::ostream& out);

}  // namespace solvikar
