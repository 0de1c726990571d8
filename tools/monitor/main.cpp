// solvikar-monitor: receives the diagnostic lines of SOLVIKAR sync. and prints each with
// a local time stamp, optionally also into a file.

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/time.h>

#include "platform/log.h"
#include "tools/monitor/monitor_socket.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: solvikar-monitor [--file PATH] [--socket PATH]\n"
                 "\n"
                 "Receives the diagnostic log lines of solvikar-sync, solvikar and\n"
                 "solvikar-camsim and prints each with a local time stamp.\n"
                 "\n"
                 "  --file PATH    also append every line to PATH\n"
                 "  --socket PATH  listen at PATH instead of the user's monitor socket\n"
                 "                 (default: %s)\n",
                 solvikar::LogMonitorPath().c_str());
}

std::string Stamp() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%03ld", static_cast<long>(tv.tv_usec / 1000));
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    std::string filePath;
    std::string socketPath = solvikar::LogMonitorPath();
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--file" || a == "--socket") && i + 1 < argc) {
            (a == "--file" ? filePath : socketPath) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            Usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "solvikar-monitor: unknown argument %s\n", a.c_str());
            Usage(stderr);
            return 2;
        }
    }
    FILE* file = nullptr;
    if (!filePath.empty() && (file = std::fopen(filePath.c_str(), "a")) == nullptr) {
        std::fprintf(stderr, "solvikar-monitor: cannot open %s: %s\n", filePath.c_str(),
                     std::strerror(errno));
        return 1;
    }
    std::string error;
    solvikar::MonitorSocket socket = solvikar::OpenMonitorSocket(socketPath, &error);
    if (socket.fd < 0) {
        std::fprintf(stderr, "solvikar-monitor: %s\n", error.c_str());
        if (file != nullptr) std::fclose(file);
        return 1;
    }
    const int fd = socket.fd;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::fprintf(stderr, "solvikar-monitor: listening at %s\n", socketPath.c_str());

    char line[solvikar::kLogLineMax + 2];
    while (!g_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 500) <= 0) continue;
        ssize_t n = ::recv(fd, line, sizeof line - 1, 0);
        if (n <= 0) continue;
        line[n] = '\0';  // the sender's zero ends the text; this guards a sender without one
        std::string out = Stamp() + "  " + line + "\n";
        std::fputs(out.c_str(), stdout);
        std::fflush(stdout);
        if (file != nullptr) {
            std::fputs(out.c_str(), file);
            std::fflush(file);
        }
    }
    solvikar::CloseMonitorSocket(socket, socketPath);
    if (file != nullptr) std::fclose(file);
    return 0;
}
