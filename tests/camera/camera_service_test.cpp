/*
 * Tests the static CameraService operations against an HttpFixture that stands in for the camera.
 * The fixture points the camera override at that fixture and sets a session key, so
 * CurrentSession() carries it as the Session cookie. One table of operations gives the request
 * line, cookie, body, time-out and attempt count for each call. That table drives both a check
 * against an answering camera and a check against a silent camera run on a fake clock. Further
 * cases cover parsing of the Finder line and of XML records, stopping retries on a camera error
 * code, retrying for a JPEG, and concurrent calls keeping their answer files apart. After each
 * exchange the answer folder is checked to be empty.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "camera/camera_service.h"
#include "camera/common_http_client.h"
#include "platform/clock.h"
#include "tests/camera/test_env.h"

namespace solvikar::test {
namespace {

// Each test starts from CameraTest's clean state, then points the camera at camera_ and installs
// the session key that the Cookie expectations below repeat.
class Service : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        SetCameraOverride(camera_.Address());
        SetSessionKey("S3SS10N");
    }
    HttpFixture camera_;
};

// What each operation puts on the wire, and how long and how often it waits for a camera
// that never answers.
struct Operation {
    const char* name;
    std::function<void(const std::string& address)> call;
    const char* method;
    const char* target;
    const char* cookie;  // nullptr: no Cookie header
    std::string body;
    // The time-out in milliseconds that the operation uses and logs when the camera stays silent.
    int timeoutMs;
    // How many requests the operation sends before it gives up on a silent camera.
    size_t attempts;
};

std::vector<Operation> Operations() {
    using S = CameraService;
    // The lambda below captures this array with [=], so it keeps its own copy after Operations()
    // returns. The bytes, including the zero, reach the wire unchanged.
    const uint8_t audio[] = {'R', 'I', 'F', 'F', 0, 1};
    // Operations that take the address as a plain argument send no Cookie; the others use the
    // current session or a given key. The CloudmodeSetup body is "AB" in scrambled form: each byte
    // is flipped by 0x80 (0x41→0xC1, 0x42→0xC2), followed by the plain sum 0x41+0x42 = 0x0083,
    // high byte first.
    return {
        {"getCameraMacAndId", [](const std::string& a) { S::getCameraMacAndId(a, 0); }, "GET",
         "/CGI/Finder", nullptr, "", 5000, 3},
        {"postLoginCamera h264", [](const std::string& a) { S::postLoginCamera(a, "pass word", true); },
         "POST", "/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA", nullptr,
         "password=pass word", 5000, 3},
        {"postLoginCamera jpeg", [](const std::string& a) { S::postLoginCamera(a, "p", false); },
         "POST", "/CGI/CameraLogin?Device=Computer&Stream=HTTP_JPEG_WQVGA", nullptr, "password=p",
         5000, 3},
        {"getJpeg", [](const std::string& a) {
             uint32_t size = 0;
             S::getJpeg(a, size);
         }, "GET", "/mjpeg/amba.jpg",
         nullptr, "", 1000, 3},
        {"getByteByUrl", [](const std::string& a) {
             uint32_t size = 0;
             S::getByteByUrl("http://" + a + "/DCIM/T.JPG", size);
         },
         "GET", "/DCIM/T.JPG", nullptr, "", 5000, 1},
        {"postPcAudio", [=](const std::string&) { S::postPcAudio(CurrentSession(), audio, sizeof audio); }, "POST",
         "/CGI/MobileAudio", "Session=S3SS10N", std::string("RIFF\0\1", 6), 5000, 1},
        {"postRemoteControl",
         [](const std::string&) { S::postRemoteControl(CurrentSession(), "STREAM_CHANGE", "<STREAM>RTP_H264_WQVGA</STREAM>"); },
         "POST", "/CGI/RemoteControl", "Session=S3SS10N",
         "<RemoteControl><Action>STREAM_CHANGE</Action><STREAM>RTP_H264_WQVGA</STREAM></RemoteControl>",
         5000, 1},
        {"postDismiss4in1", [](const std::string& a) { S::postDismiss4in1(a, "OTHER", "DIRECT_RESTART"); },
         "POST", "/CGI/RemoteControl", "Session=OTHER",
         "<RemoteControl><Action>DIRECT_RESTART</Action></RemoteControl>", 5000, 1},
        {"postCameraSetup", [](const std::string&) { S::postCameraSetup(CurrentSession(), "<CameraSetup/>"); }, "POST",
         "/CGI/CameraSetup", "Session=S3SS10N", "<CameraSetup/>", 5000, 1},
        {"getCameraSetting", [](const std::string&) { S::getCameraSetting(CurrentSession()); }, "GET",
         "/CGI/CameraSetting?TIME&SOUND&VIDEO_MODE&PHOTO_MODE", "Session=S3SS10N", "", 5000, 1},
        {"getCameraSettingView", [](const std::string&) { S::getCameraSettingView(CurrentSession()); }, "GET",
         "/CGI/CameraSetting?VIDEO_MODE&PHOTO_MODE", "Session=S3SS10N", "", 5000, 1},
        {"getCameraStatus short", [](const std::string&) { S::getCameraStatus(CurrentSession(), false); }, "GET",
         "/CGI/CameraStatus?RSSI&FormatStatus&Recording&VideoResolution", "Session=S3SS10N", "",
         1000, 1},
        {"getCameraStatus full", [](const std::string&) { S::getCameraStatus(CurrentSession(), true); }, "GET",
         "/CGI/CameraStatus", "Session=S3SS10N", "", 1000, 1},
        {"getCameraStatus4in1 short", [](const std::string& a) { S::getCameraStatus4in1(a, "Q2", false); },
         "GET", "/CGI/CameraStatus?FormatStatus", "Session=Q2", "", 1000, 1},
        {"getCameraStatus4in1 full", [](const std::string& a) { S::getCameraStatus4in1(a, "Q2", true); },
         "GET", "/CGI/CameraStatus", "Session=Q2", "", 1000, 1},
        {"getCloudmodeInfo", [](const std::string&) { S::getCloudmodeInfo(CurrentSession()); }, "GET",
         "/CGI/CloudmodeInfo", "Session=S3SS10N", "", 5000, 1},
        {"postCloudmodeSetup", [](const std::string&) { S::postCloudmodeSetup(CurrentSession(), "AB"); }, "POST",
         "/CGI/CloudmodeSetup", "Session=S3SS10N", std::string("\xc1\xc2\x00\x83", 4), 5000, 1},
        {"getScanAP", [](const std::string&) { S::getScanAP(CurrentSession()); }, "GET", "/CGI/ScanAP",
         "Session=S3SS10N", "", 5000, 1},
        {"getQuadViewScanAP", [](const std::string&) { S::getQuadViewScanAP(CurrentSession(), false); }, "GET",
         "/CGI/Quadview/ScanAP", "Session=S3SS10N", "", 5000, 1},
        {"getQuadViewScanAP rescan", [](const std::string&) { S::getQuadViewScanAP(CurrentSession(), true); }, "GET",
         "/CGI/Quadview/ScanAP?Rescan", "Session=S3SS10N", "", 5000, 1},
        {"getTotalFileNumber", [](const std::string&) { S::getTotalFileNumber(CurrentSession()); }, "GET",
         "/CGI/TotalFileNumber", "Session=S3SS10N", "", 5000, 1},
        {"getVideoList", [](const std::string&) { S::getVideoList(CurrentSession(), "0", "5"); }, "GET",
         "/CGI/VideoList?start=0&end=5", "Session=S3SS10N", "", 5000, 1},
        {"getPhotoList", [](const std::string&) { S::getPhotoList(CurrentSession(), "6", "11"); }, "GET",
         "/CGI/PhotoList?start=6&end=11", "Session=S3SS10N", "", 5000, 1},
        {"getGoCloudStatus", [](const std::string&) { S::getGoCloudStatus(CurrentSession()); }, "GET",
         "/CGI/GoCloudStatus", "Session=S3SS10N", "", 5000, 1},
        {"postAPtoStation", [](const std::string&) { S::postAPtoStation(CurrentSession(), "<APtoStation/>"); }, "POST",
         "/CGI/Quadview/APtoStation", "Session=S3SS10N", "<APtoStation/>", 5000, 1},
        {"getAPtoStationStatus", [](const std::string&) { S::getAPtoStationStatus(CurrentSession()); }, "GET",
         "/CGI/Quadview/APtoStationStatus", "Session=S3SS10N", "", 5000, 1},
    };
}

TEST_F(Service, EveryOperationOnTheWire) {
    // An empty 200 answer succeeds, so each operation should send exactly one request here.
    camera_.Respond(FixtureReply::Http("200 OK", ""));
    for (const Operation& op : Operations()) {
        // Requests accumulate across operations, so the count taken before each call finds the
        // first request that call sent.
        size_t before = camera_.RequestCount();
        op.call(camera_.Address());
        auto requests = camera_.Requests();
        ASSERT_GT(requests.size(), before) << op.name;
        const FixtureRequest& r = requests[before];
        EXPECT_EQ(r.method, op.method) << op.name;
        EXPECT_EQ(r.target, op.target) << op.name;
        if (op.cookie != nullptr) {
            EXPECT_EQ(r.Header("Cookie"), op.cookie) << op.name;
            EXPECT_FALSE(r.HasHeader("Accept")) << op.name;
        } else {
            EXPECT_FALSE(r.HasHeader("Cookie")) << op.name;
            EXPECT_EQ(r.Header("Accept"), "*/*") << op.name;
        }
        EXPECT_EQ(r.body, op.body) << op.name;
    }
    // Every operation writes its answer to a file in this folder, so leftovers would mean some
    // path skips the clean-up.
    EXPECT_TRUE(ListFolder(AnswerFolder()).empty()) << "answer files are removed after use";
}

TEST_F(Service, TimeoutsAndAttemptsAgainstASilentCamera) {
    camera_.Respond(FixtureReply::Silent());
    for (const Operation& op : Operations()) {
        // A fresh clock per operation keeps one operation's time jumps out of the next one's
        // deadlines.
        FakeClock clock;
        ScopedClock scoped(clock);
        size_t before = camera_.RequestCount();
        std::atomic<bool> done{false};
        // The operation blocks on the silent camera, so it runs on its own thread while this one
        // moves the clock.
        std::thread t([&] {
            op.call(camera_.Address());
            done = true;
        });
        // Let each attempt reach the camera, then move time to its deadline.
        size_t seen = before;
        // Each new request means an attempt has started its wait, and advancing by the full
        // time-out ends that wait. The loop stops only when the operation returns.
        while (!done) {
            if (size_t now = camera_.RequestCount(); now > seen) {
                seen = now;
                clock.Advance(op.timeoutMs);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        t.join();
        // With a retrying operation, each time-out triggers one further request, so this counts
        // the attempts.
        EXPECT_EQ(camera_.RequestCount() - before, op.attempts) << op.name;
        EXPECT_TRUE(Logged("------  Can not connect to server in " + std::to_string(op.timeoutMs) + " ms"))
            << op.name;
    }
    // These failure lines are logged by the callers on top of the transport's own time-out line.
    EXPECT_TRUE(Logged("CameraService::getCameraMacAndId failed, result:3"));
    EXPECT_TRUE(Logged("getJpeg->getByte result NG: 3"));
    EXPECT_TRUE(ListFolder(AnswerFolder()).empty());
}

// The Finder answer is parsed into a MAC address and a name; a line break ends the name. The
// 16-character answers give an identity, while the 15-character answer and the empty one give
// none.
TEST_F(Service, FinderLine) {
    struct Case {
        const char* answer;
        const char* mac;  // nullptr: no identity
        const char* name;
    } cases[] = {
        {"0011223344AAQRN-\r\nignored", "0011223344AA", "QRN-"},
        {"0011223344AAQRN-CAM9", "0011223344AA", "QRN-CAM9"},
        {"0011223344AAQRN", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        camera_.Respond(FixtureReply::Http("200 OK", c.answer));
        size_t before = camera_.RequestCount();
        auto id = CameraService::getCameraMacAndId(camera_.Address(), 0);
        // Even an answer that yields no identity was a good exchange, so it is not repeated.
        EXPECT_EQ(camera_.RequestCount() - before, 1u) << "a successful exchange is not repeated";
        if (c.mac == nullptr) {
            EXPECT_EQ(id, nullptr) << c.answer;
            continue;
        }
        ASSERT_NE(id, nullptr) << c.answer;
        EXPECT_EQ(id->mac, c.mac);
        EXPECT_EQ(id->name, c.name);
        EXPECT_EQ(id->ip, camera_.Address());
        // The Finder gives only the MAC address, the name and the address it was reached at; the
        // camera id and password stay empty.
        EXPECT_TRUE(id->cameraId.empty() && id->password.empty());
    }
}

// postLoginCamera makes up to three attempts against a silent camera, but an ErrorCode answer ends
// the retries at once. The error code is returned as it stands.
TEST_F(Service, RetriesStopAtACameraError) {
    camera_.Respond(FixtureReply::Http("200 OK", "<ErrorCode>-1</ErrorCode>"));
    EXPECT_EQ(CameraService::postLoginCamera(camera_.Address(), "wrong", true), -1);
    EXPECT_EQ(camera_.RequestCount(), 1u);
    // The Finder also takes the error answer as final, so it adds one request and gives no
    // identity.
    EXPECT_EQ(CameraService::getCameraMacAndId(camera_.Address(), 0), nullptr);
    EXPECT_EQ(camera_.RequestCount(), 2u);
}

// The two queued error replies answer the first two attempts and the standing reply answers the
// third, which is the last attempt getJpeg makes.
TEST_F(Service, JpegTakesTheFirstGoodAttempt) {
    camera_.Queue(FixtureReply::Http("500 Internal Server Error", ""));
    camera_.Queue(FixtureReply::Http("404 Not Found", ""));
    camera_.Respond(FixtureReply::Http("200 OK", "\xff\xd8still\xff\xd9"));
    uint32_t size = 0;
    auto block = CameraService::getJpeg(camera_.Address(), size);
    ASSERT_NE(block, nullptr);
    // The body is 2 + 5 + 2 = 9 bytes, and size reports exactly that.
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(std::string(block->begin(), block->end()), "\xff\xd8still\xff\xd9");
    EXPECT_EQ(camera_.RequestCount(), 3u);
}

// Even when nothing can be sent to the host, this call returns a record holding the transport
// error, never nullptr.
TEST_F(Service, StationStatusIsAlwaysARecord) {
    const uint16_t port = ClosedPort();
    SetCameraHost("127.0.0.1:" + std::to_string(port));
    auto status = CameraService::getAPtoStationStatus(CurrentSession());
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->error, WWW_FAIL_SEND);
    EXPECT_TRUE(status->status.empty());
}

// Each reply carries a fresh serial in RSSI and is delayed 30 ms, so the four exchanges overlap.
// Four distinct values show that no caller read another caller's answer file.
TEST_F(Service, ConcurrentExchangesOfOneOperationKeepTheirOwnAnswers) {
    std::atomic<int> serial{0};
    camera_.SetHandler([&](const FixtureRequest&) {
        FixtureReply r = FixtureReply::Http(
            "200 OK", "<CameraStatus><RSSI>" + std::to_string(++serial) + "</RSSI></CameraStatus>");
        r.delayMs = 30;
        return r;
    });
    constexpr int kThreads = 4;
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            auto s = CameraService::getCameraStatus(CurrentSession(), false);
            seen[i] = s ? s->RSSI : "none";
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<std::string>(seen.begin(), seen.end()).size(), size_t{kThreads})
        << "every caller read its own answer";
    EXPECT_TRUE(ListFolder(AnswerFolder()).empty());
}

TEST_F(Service, RecordsFromDocuments) {
    camera_.SetHandler([](const FixtureRequest& r) {
        // rfind with a start position of 0 tests for a prefix, so the query string after VideoList
        // does not matter.
        if (r.target.rfind("/CGI/VideoList", 0) == 0)
            return FixtureReply::Http("200 OK",
                                      "<VideoList><TotalVideo>7</TotalVideo><1><Name>A.MP4</Name>"
                                      "<URI>/DCIM/A.MP4</URI><Time>2013,01,02,03,04,05</Time></1>"
                                      "</VideoList>");
        if (r.target == "/CGI/TotalFileNumber")
            return FixtureReply::Http("200 OK",
                                      "<TotalVideo>7</TotalVideo><TotalPhoto>2</TotalPhoto>"
                                      "<FileChanged>1</FileChanged>");
        // Any other request gets a camera error code, which the remaining calls must report.
        return FixtureReply::Http("200 OK", "<ErrorCode>-10</ErrorCode>");
    });
    auto list = CameraService::getVideoList(CurrentSession(), "0", "5");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->total, 7);
    ASSERT_EQ(list->entries.size(), 1u);
    // The camera's comma-separated time becomes "YYYY/MM/DD hh:mm:ss".
    EXPECT_EQ(list->entries[0].Time, "2013/01/02 03:04:05");
    auto totals = CameraService::getTotalFileNumber(CurrentSession());
    ASSERT_NE(totals, nullptr);
    EXPECT_TRUE(totals->FileChanged);
    EXPECT_EQ(CameraService::getCameraStatus(CurrentSession(), false), nullptr) << "an error answer is a failure";
    EXPECT_TRUE(Logged("CameraService::getCameraStatus failed, result:-10"));
    // postRemoteControl returns the camera's error code itself, not a generic failure.
    EXPECT_EQ(CameraService::postRemoteControl(CurrentSession(), "PHOTO"), -10);
}

}  // namespace
}  // namespace solvikar::test
