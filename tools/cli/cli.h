#pragma once
// The command-line companion `solvikar`: every camera operation from a terminal or a
// script. RunCli is the whole program minus process set-up, so tests can drive it.

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "platform/event.h"

namespace solvikar {

// Exit statuses.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the camera, the transport or the PC reported a failure
inline constexpr int kExitUsage = 2;

// What the program's signal watcher sets: `stop` ends the running command at once
// (its exchange with the camera included), `signal` says which signal asked for it.
struct CliInterrupt {
    ManualResetEvent stop{"solvikar stop"};
    std::atomic<int> signal{0};
};

// args excludes the program name. The command runs with `interrupt->stop` as the calling
// thread's stop event (a private one when null).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           CliInterrupt* interrupt = nullptr, bool progressOnTerminal = false);

void PrintUsage(std::ostream& out);

}  // namespace solvikar
