#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "tests/support/http_fixture.h"
#include "tools/monitor/monitor_socket.h"

namespace solvikar::test {
namespace {

bool Deliver(const std::string& path, const std::string& text) {
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size());
    const bool sent = ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&addr), sizeof addr) ==
                      static_cast<ssize_t>(text.size());
    ::close(fd);
    return sent;
}

// A second monitor leaves the first one's socket alone; a socket left behind by a monitor
// that died is taken over.
TEST(MonitorSocket, OneMonitorPerSocket) {
    TempFolder folder;
    const std::string path = folder / "monitor.sock";
    std::string error;
    MonitorSocket first = OpenMonitorSocket(path, &error);
    ASSERT_GE(first.fd, 0) << error;

    MonitorSocket second = OpenMonitorSocket(path, &error);
    EXPECT_EQ(second.fd, -1);
    EXPECT_EQ(error, "another solvikar-monitor listens at " + path);
    CloseMonitorSocket(second, path);
    ASSERT_TRUE(Deliver(path, "still here")) << "the first monitor keeps its socket";
    char buf[32] = {};
    EXPECT_EQ(::recv(first.fd, buf, sizeof buf, MSG_DONTWAIT), 10);

    // A monitor that died leaves its file: nobody listens, the next monitor replaces it.
    ::close(first.fd);
    first.fd = -1;
    MonitorSocket third = OpenMonitorSocket(path, &error);
    ASSERT_GE(third.fd, 0) << error;
    ASSERT_TRUE(Deliver(path, "x"));
    CloseMonitorSocket(third, path);
    EXPECT_FALSE(FileExists(path));

    WriteFile(path, "not a socket");
    MonitorSocket refused = OpenMonitorSocket(path, &error);
    EXPECT_EQ(refused.fd, -1);
    EXPECT_EQ(error, path + " exists and is not a socket; not touched");
    EXPECT_EQ(ReadFile(path), "not a socket");
}

}  // namespace
}  // namespace solvikar::test
