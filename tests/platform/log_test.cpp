/*
 * Tests the log's two outlets: a Unix datagram socket at LogMonitorPath under XDG_RUNTIME_DIR, and
 * in-process LogTap callbacks. Each log call becomes one datagram ending in a zero byte. Lines
 * longer than 4095 characters are cut. A monitor that never reads loses later lines rather than
 * blocking the caller. The fixture binds the receiving socket itself and restores the log
 * configuration afterwards.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log.h"

namespace solvikar {
namespace {

// A monitor bound in a private runtime folder, as solvikar-monitor would be.
class MonitorSocket : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/solvikar-log-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        // The log re-reads XDG_RUNTIME_DIR here, so LogMonitorPath points into the new folder.
        // TearDown reloads again after unsetting the variable.
        ReloadLogConfig();
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::string path = dir_ + "/ZADeveziv";
        ASSERT_EQ(LogMonitorPath(), path);
        std::memcpy(addr.sun_path, path.c_str(), path.size());
        ASSERT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // A 5 s receive timeout keeps Receive from hanging. When no datagram comes, recv fails and
        // Receive returns an empty string.
        timeval tv{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void TearDown() override {
        ::close(fd_);
        std::system(("rm -rf " + dir_).c_str());
        ::unsetenv("XDG_RUNTIME_DIR");
        ReloadLogConfig();
    }
    std::string Receive() {
        std::string buf(8192, '\0');
        ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
        buf.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return buf;
    }
    std::string dir_;
    int fd_ = -1;
};

TEST_F(MonitorSocket, OneDatagramPerLineWithTerminatingZero) {
    log("postLoginCamera(%s), ret:%d, t:%dms", "192.168.1.1", 1, 25);
    // 44 bytes: the 43 characters of the formatted line plus its terminating zero.
    EXPECT_EQ(Receive(), std::string("postLoginCamera(192.168.1.1), ret:1, t:25ms\0", 44));
    log("%s", "");
    EXPECT_EQ(Receive(), std::string("\0", 1)) << "an empty line is the zero alone";
}

TEST_F(MonitorSocket, LongLinesAreCutAt4095Characters) {
    std::string big(10000, 'x');
    log("%s", big.c_str());
    std::string got = Receive();
    // 4095 copies of 'x' followed by the zero byte.
    ASSERT_EQ(got.size(), 4096u);
    EXPECT_EQ(got.back(), '\0');
    EXPECT_EQ(got.find_first_not_of('x'), 4095u);
}

TEST_F(MonitorSocket, StalledMonitorNeverBlocksTheCaller) {
    // Nobody reads: the queue fills and further lines are dropped instead of waiting.
    for (int i = 0; i < 20000; ++i) log("line %d of a monitor that never reads", i);
    // The first line was queued before the socket filled up, so it is the first datagram received.
    EXPECT_EQ(Receive(), std::string("line 0 of a monitor that never reads\0", 37));
}

TEST(Log, TapSeesLinesWithoutMonitor) {
    std::vector<std::string> lines;
    {
        LogTap tap([&](std::string_view l) { lines.emplace_back(l); });
        log("CheckErrorCode: %s", "<ErrorCode>-1</ErrorCode>");
    }
    // Written after the tap's scope ended, so the tap recorded only the first line.
    log("after the tap is gone");
    EXPECT_EQ(lines, std::vector<std::string>{"CheckErrorCode: <ErrorCode>-1</ErrorCode>"});
}

}  // namespace
}  // namespace solvikar
