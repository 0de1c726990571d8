/*
 * Opens and closes the monitor's datagram socket at a file-system path. OpenMonitorSocket checks
 * what is already at the path first: anything that is not a socket is left alone and refused, a
 * socket some process is bound to is refused, and a socket file nobody is bound to is unlinked and
 * bound afresh. It records the inode of the file it binds. CloseMonitorSocket removes the path
 * only while that inode still matches, so a monitor that has since taken the path over keeps its
 * file.
 */
#include "tools/monitor/monitor_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace solvikar {

namespace {

// Rejects an empty path and any path that leaves no byte for the terminating zero in sun_path;
// zeroing addr first supplies that terminator. With a 108-byte sun_path, for example, paths of up
// to 107 bytes are accepted.
bool FillAddress(const std::string& path, sockaddr_un& addr) {
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    return true;
}

// True when a socket at `path` takes datagrams: a monitor listens there.
bool SomeoneListens(const sockaddr_un& addr) {
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // Connecting a datagram socket succeeds only while some socket is bound at the path; a file
    // left behind by an ended process refuses the connection.
    const bool listens = ::connect(probe, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(probe);
    return listens;
}

}  // namespace

MonitorSocket OpenMonitorSocket(const std::string& path, std::string* error) {
    MonitorSocket result;
    sockaddr_un addr;
    if (!FillAddress(path, addr)) {
        *error = "no usable socket path";
        return result;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            *error = path + " exists and is not a socket; not touched";
            return result;
        }
        if (SomeoneListens(addr)) {
            *error = "another solvikar-monitor listens at " + path;
            return result;
        }
        ::unlink(path.c_str());  // left by a monitor that ended without removing it
    }
    result.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (result.fd < 0 || ::bind(result.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        *error = "cannot listen at " + path + ": " + std::strerror(errno);
        // Closes a socket that was created but could not be bound, so a failed open leaves no
        // descriptor behind and fd is -1.
        if (result.fd >= 0) ::close(result.fd);
        result.fd = -1;
        return result;
    }
    ::chmod(path.c_str(), 0600);
    // The inode is read right after binding; if lstat fails it stays 0.
    if (::lstat(path.c_str(), &st) == 0) result.inode = static_cast<unsigned long>(st.st_ino);
    return result;
}

void CloseMonitorSocket(MonitorSocket& socket, const std::string& path) {
    // Closing an unopened socket, or closing twice, does nothing, because fd is set to -1 on the
    // first close.
    if (socket.fd < 0) return;
    ::close(socket.fd);
    socket.fd = -1;
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && static_cast<unsigned long>(st.st_ino) == socket.inode) ::unlink(path.c_str());
}

}  // namespace solvikar
