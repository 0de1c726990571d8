// solvikar: the command-line companion of SOLVIKAR sync.

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <iostream>

#include "tools/cli/cli.h"

namespace {
std::atomic<int> g_cancel{0};
void OnInterrupt(int) { g_cancel = 1; }
}  // namespace

int main(int argc, char** argv) {
    struct sigaction sa {};
    sa.sa_handler = OnInterrupt;
    sigaction(SIGINT, &sa, nullptr);
    std::vector<std::string> args(argv + 1, argv + argc);
    return solvikar::RunCli(args, std::cout, std::cerr, &g_cancel, ::isatty(STDERR_FILENO) != 0);
}
