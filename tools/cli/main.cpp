// solvikar: the command-line companion of SOLVIKAR sync.

#include <poll.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "tools/cli/cli.h"

namespace {

// Turns Ctrl-C, SIGTERM and SIGHUP into the command's stop event. The signals are blocked
// before any other thread exists and read from a descriptor by one thread, so no code
// runs inside a signal handler; the command then ends its exchange, removes a partial
// file and exits.
class SignalWatcher {
public:
    explicit SignalWatcher(solvikar::CliInterrupt& interrupt) : interrupt_(interrupt) {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0) return;
        fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
        if (fd_ < 0) {
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);  // the default action stays
            return;
        }
        thread_ = std::thread([this] { Watch(); });
    }
    ~SignalWatcher() {
        quit_.Set();
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void Watch() {
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {quit_.WakeFd(), POLLIN, 0}};
            const int n = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, fds[1].fd >= 0 ? -1 : 100);
            if (quit_.IsSet()) return;
            if (n <= 0 || (fds[0].revents & POLLIN) == 0) continue;
            signalfd_siginfo info{};
            if (::read(fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
            int expected = 0;
            interrupt_.signal.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo));
            interrupt_.stop.Set();
        }
    }

    solvikar::CliInterrupt& interrupt_;
    solvikar::ManualResetEvent quit_;
    int fd_ = -1;
    std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
    solvikar::CliInterrupt interrupt;
    int status;
    {
        SignalWatcher watcher(interrupt);
        std::vector<std::string> args(argv + 1, argv + argc);
        status = solvikar::RunCli(args, std::cout, std::cerr, &interrupt, ::isatty(STDERR_FILENO) != 0);
    }
    std::cout.flush();
    return status;
}
