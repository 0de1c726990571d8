/*
 * Checks how BuildCameraApList turns the current connection and the visible networks into list
 * rows: their order, which networks are kept, the fields of each row, and that a stop event
 * already set yields no rows. Net and On build the two inputs with just the fields those rules
 * look at.
 */
#include <gtest/gtest.h>

#include "platform/event.h"
#include "wifi/camera_ap_list.h"

namespace solvikar {
namespace {

// Defaults to a secured infrastructure network with no flags.
WlanAvailableNetwork Net(const std::string& ssid, uint32_t quality, bool secured = true,
                         uint32_t flags = 0, uint32_t bss = kBssInfrastructure) {
    WlanAvailableNetwork n;
    n.ssid = ssid;
    n.signalQuality = quality;
    n.securityEnabled = secured;
    n.flags = flags;
    n.bssType = bss;
    return n;
}

WlanConnectionAttributes On(const std::string& ssid, uint32_t quality) {
    WlanConnectionAttributes c;
    c.interfaceState = kStateConnected;
    c.ssid = ssid;
    c.signalQuality = quality;
    c.securityEnabled = true;
    return c;
}

std::vector<std::string> Ssids(const std::vector<CameraApRecord>& rows) {
    std::vector<std::string> out;
    for (const CameraApRecord& r : rows) out.push_back(r.ssid);
    return out;
}

// The cases show the rules: the current network leads whatever its name, the rest fall by quality
// with ties kept in input order, a network listed twice gives one row, and only infrastructure
// networks whose names begin with upper-case QRN- are kept, the bare prefix included.
TEST(CameraApList, OrderAndFilter) {
    struct Case {
        const char* name;
        std::optional<WlanConnectionAttributes> current;
        std::vector<WlanAvailableNetwork> networks;
        std::vector<std::string> expected;
    } cases[] = {
        {"connected first, then by falling quality",
         On("QRN-C", 30),
         {Net("QRN-A", 40), Net("QRN-B", 70), Net("QRN-C", 30)},
         {"QRN-C", "QRN-B", "QRN-A"}},
        {"a stored profile lists a network twice; one row",
         std::nullopt,
         {Net("QRN-A", 60, true, kNetworkHasProfile), Net("QRN-A", 60)},
         {"QRN-A"}},
        {"weak networks are listed; equal qualities keep their order",
         std::nullopt,
         {Net("QRN-W", 20), Net("QRN-X", 55), Net("QRN-Y", 55)},
         {"QRN-X", "QRN-Y", "QRN-W"}},
        {"other networks, ad hoc ones and a lower-case prefix are skipped",
         std::nullopt,
         {Net("Home", 90), Net("QRN-H", 80, true, 0, kBssIndependent), Net("qrn-L", 70), Net("QRN-", 10)},
         {"QRN-"}},
        {"the network the PC is on comes first even when it is no camera",
         On("Home", 95),
         {Net("Home", 95), Net("QRN-A", 99)},
         {"Home", "QRN-A"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ssids(BuildCameraApList(c.current, c.networks)), c.expected);
    }
}

// rssi is copied from the signal quality; the Home row is connected but is no camera network, and
// a secured row starts with an empty password.
TEST(CameraApList, RecordFields) {
    std::vector<CameraApRecord> rows =
        BuildCameraApList(On("Home", 95), {Net("QRN-O", 44, false), Net("QRN-S", 33, true)});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[0].connected);
    EXPECT_FALSE(rows[0].cameraAP);
    EXPECT_EQ(rows[0].rssi, 95);
    EXPECT_FALSE(rows[1].connected);
    EXPECT_TRUE(rows[1].cameraAP);
    EXPECT_FALSE(rows[1].secured);
    EXPECT_EQ(rows[1].rssi, 44);
    EXPECT_TRUE(rows[2].secured);
    EXPECT_TRUE(rows[2].password.empty());
}

// The stop is set before the call, so even a visible camera network gives an empty list.
TEST(CameraApList, StopEndsTheWalk) {
    ManualResetEvent stop;
    stop.Set();
    EXPECT_TRUE(BuildCameraApList(std::nullopt, {Net("QRN-A", 40)}, &stop).empty());
}

}  // namespace
}  // namespace solvikar
