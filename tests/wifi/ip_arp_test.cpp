#include <gtest/gtest.h>

#include "camera/camera_endpoints.h"
#include "wifi/ip_arp.h"
#include "wifi_test_support.h"

namespace solvikar {
namespace {

TEST(IpArp, FirstTenRowsOfTheSortedAddressTable) {
    std::vector<IpAddressRow> rows;
    for (int i = 12; i >= 1; --i) rows.push_back({0x0A000000u + static_cast<uint32_t>(i), 100 + i});
    rows.push_back({0x7F000001u, 1});  // loopback sorts last
    std::vector<int> expected = {101, 102, 103, 104, 105, 106, 107, 108, 109, 110};
    EXPECT_EQ(IpArpInterfaces(rows), expected);
    EXPECT_EQ(IpArpInterfaces({{0x7F000001u, 1}, {0x7F000002u, 1}}), (std::vector<int>{1, 1}));
}

// Inside the test namespace there is nothing to delete (or no permission): the call
// logs each interface and returns.
TEST(IpArp, LogsAndGoesOnWhenNothingCanBeDeleted) {
    ASSERT_TRUE(SetCameraOverride("127.0.0.2"));  // never the real camera's address here
    test::LogCapture logs;
    IpArp();
    ResetCameraState();
    int reported = logs.Count("IpArp: delete (") + logs.Count("IpArp: couldn't delete (") +
                   logs.Count("IpArp: Couldn't find");
    EXPECT_GE(reported, 1);
}

}  // namespace
}  // namespace solvikar
