#pragma once
// The monitor's listening socket: one monitor per socket path. A second monitor is
// refused while the first listens, instead of taking the path over and removing it when
// it ends; a socket file left by a monitor that died is replaced.

#include <string>

namespace solvikar {

struct MonitorSocket {
    int fd = -1;
    unsigned long inode = 0;  // of the socket file this monitor made
};

// Binds a datagram socket at `path` (mode 0600). fd -1 and `error` set when it cannot:
// another monitor listens there, the path holds something that is not a socket, or the
// system refuses (with its reason).
MonitorSocket OpenMonitorSocket(const std::string& path, std::string* error);

// Closes the socket and removes its file, unless another monitor has made it since.
void CloseMonitorSocket(MonitorSocket& socket, const std::string& path);

}  // namespace solvikar
