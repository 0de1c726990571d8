/*
 * Tests the camera address state: the URLs built for the default and a switched host, the override
 * text and the addresses derived from it, the environment variables that set the override and the
 * RTSP port, and whether the current session is read as one piece while another thread replaces
 * it. The fixture resets the camera state before and after each test and clears both variables, so
 * no test inherits another's host or port.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <cstdlib>

#include "camera/camera_endpoints.h"

namespace solvikar {
namespace {

class Endpoints_ : public ::testing::Test {
protected:
    // Starting from the reset state makes the default host the first thing a test sees.
    void SetUp() override { ResetCameraState(); }
    void TearDown() override {
        ::unsetenv("SOLVIKAR_CAMERA");
        ::unsetenv("SOLVIKAR_RTSP_PORT");
        ResetCameraState();
    }
};

TEST_F(Endpoints_, DefaultAndSwitchedHost) {
    EXPECT_EQ(Endpoints().statusUrl, "http://192.168.1.1/CGI/CameraStatus");
    SetCameraHost("192.168.1.23");
    CameraEndpoints e = Endpoints();
    EXPECT_EQ(e.shortStatusUrl,
              "http://192.168.1.23/CGI/CameraStatus?RSSI&FormatStatus&Recording&VideoResolution");
    // kRescanQuery is appended to the scan URL, not built into it.
    EXPECT_EQ(e.quadScanApUrl + kRescanQuery, "http://192.168.1.23/CGI/Quadview/ScanAP?Rescan");
    EXPECT_EQ(e.cameraSettingUrl, "http://192.168.1.23/CGI/CameraSetting?TIME&SOUND&VIDEO_MODE&PHOTO_MODE");
    EXPECT_EQ(FillTemplate(kStatusTemplate, "192.168.1.23"), "http://192.168.1.23/CGI/CameraStatus");
    EXPECT_EQ(std::string(kScheme) + "192.168.1.1" + kLoginPath + kH264StreamQuery,
              "http://192.168.1.1/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA");
}

TEST_F(Endpoints_, OverrideMovesTheCameraAndItsDerivedAddresses) {
    struct Case {
        const char* text;
        bool accepted;
        const char* address;  // DefaultCameraAddress afterwards
        const char* station;  // DerivedCameraIp(100)
    } cases[] = {
        {"127.0.0.2:8080", true, "127.0.0.2:8080", "127.0.0.100"},
        {"127.0.0.3", true, "127.0.0.3", "127.0.0.100"},
        {"127.0.0.3:0", false, "127.0.0.3", "127.0.0.100"},
        {"camera.example:80", false, "127.0.0.3", "127.0.0.100"},
        {"127.0.0.4:65536", false, "127.0.0.3", "127.0.0.100"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetCameraOverride(c.text), c.accepted) << c.text;
        EXPECT_EQ(DefaultCameraAddress(), c.address) << c.text;
        EXPECT_EQ(DerivedCameraIp(100), c.station) << c.text;
    }
    SetCameraOverride("127.0.0.2:8080");
    // The override's port carries over to other camera addresses on the same network.
    EXPECT_EQ(CameraHttpAddress("127.0.0.101"), "127.0.0.101:8080");
    EXPECT_EQ(Endpoints().statusUrl, "http://127.0.0.2:8080/CGI/CameraStatus");
}

TEST_F(Endpoints_, EnvironmentOverride) {
    ::setenv("SOLVIKAR_CAMERA", "127.0.0.5:9000", 1);
    ::setenv("SOLVIKAR_RTSP_PORT", "8554", 1);
    LoadCameraOverrideFromEnvironment();
    EXPECT_EQ(DefaultCameraAddress(), "127.0.0.5:9000");
    EXPECT_EQ(CameraRtspPort(), 8554);
    EXPECT_EQ(Endpoints().remoteControlUrl, "http://127.0.0.5:9000/CGI/RemoteControl");
}

// The writer alternates a and b 20000 times; a snapshot matching neither, with a non-empty key,
// would mix fields of both. The empty-key state before the first write is not counted.
TEST_F(Endpoints_, TheCurrentSessionIsReadAsOneSnapshot) {
    const CameraSession a{"127.0.0.7:8080", "KA", 8554, 0};
    const CameraSession b{"127.0.0.8:8080", "KB", 8555, 1};
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) SetCurrentSession(i % 2 == 0 ? a : b);
        done = true;
    });
    int mixed = 0;
    while (!done) {
        const CameraSession s = CurrentSession();
        if (s != a && s != b && !s.key.empty()) ++mixed;
    }
    writer.join();
    EXPECT_EQ(mixed, 0) << "a request never pairs one camera's address with another's key";
    // The last write is i = 19999, which is odd, so b remains in force.
    EXPECT_EQ(CurrentSession().Endpoints().host, b.address);
    EXPECT_EQ(b.Ip(), "127.0.0.8");
}

}  // namespace
}  // namespace solvikar
