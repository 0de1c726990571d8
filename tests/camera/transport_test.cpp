/*
 * Tests the HTTP layer the camera calls run on: CommonHttpClient and OrvaneHttpClient over
 * CHttpWebTool, against HttpFixture cameras. The cases cover how a status line and an ErrorCode
 * answer become a result, the exact request headers, URL splitting and percent-encoding, arguments
 * refused before any traffic, time-outs driven by a fake clock, buffer and size limits on answers,
 * the scrambled request and answer form with its check sum, login state taken from Set-Cookie and
 * CameraID, and downloads that keep a file only when complete. Results are compared with the
 * WWW_FAIL codes, or with the plain numbers these calls return.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "camera/common_http_client.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tests/camera/test_env.h"

namespace solvikar::test {
namespace {

using Transport = CameraTest;

std::string Url(const HttpFixture& f, const std::string& path) {
    return "http://" + f.Address() + path;
}

// Only 200 and 201 paired with the reasons "OK" or "Created" pass; any other status line fails,
// whatever its code. Inside a passing answer, a closed ErrorCode becomes the result: leading space
// is skipped, and text that is no number gives 0. An ErrorCode with no closing tag fails like a
// bad status.
TEST_F(Transport, StatusAndErrorCodeJudgement) {
    struct Case {
        const char* status;
        const char* body;
        int expected;
    } cases[] = {
        {"200 OK", "<CameraStatus></CameraStatus>", 1},
        {"201 Created", "", 1},
        {"200 Created", "", 1},
        {"201 OK", "", 1},
        {"204 No Content", "", 24},
        {"404 Not Found", "", 24},
        {"200 Fine", "", 24},
        {"500 OK", "", 24},
        {"200 OK", "<ErrorCode>-1</ErrorCode>", -1},
        {"200 OK", "<ErrorCode>1</ErrorCode>", 1},
        {"200 OK", "<ErrorCode> -13</ErrorCode>", -13},
        {"200 OK", "<ErrorCode>x</ErrorCode>", 0},
        {"200 OK", "<ErrorCode>5", 24},
    };
    HttpFixture camera;
    for (const Case& c : cases) {
        camera.Respond(FixtureReply::Http(c.status, c.body));
        std::string file = runtime_ / "answer.xml";
        CommonHttpClient client(Url(camera, "/CGI/CameraStatus"));
        EXPECT_EQ(client.get(file), c.expected) << c.status << " / " << c.body;
        // The answer is kept even when the exchange is judged a failure.
        EXPECT_EQ(ReadFile(file), c.body) << c.status;
    }
    EXPECT_TRUE(Logged("get, 204 No Content"));
    EXPECT_TRUE(Logged("CheckErrorCode: <ErrorCode>-1</ErrorCode>"));
}

TEST_F(Transport, RequestCarriesOnlyTheProductsHeaders) {
    HttpFixture camera;
    camera.Respond(FixtureReply::Http("200 OK", "ok"));
    SetSessionKey("K3Y");
    const std::string agent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0; .net clr 1.0.3705)";

    OrvaneHttpClient withSession(Url(camera, "/CGI/VideoList"));
    withSession.AddSessionCookie(SessionKey());
    withSession.AddParam("start", "0", false);
    withSession.AddParam("end", "9", false);
    EXPECT_EQ(withSession.get(runtime_ / "a.xml"), 1);

    OrvaneHttpClient anonymous(Url(camera, "/CGI/CameraSetup"));
    EXPECT_EQ(anonymous.postXML(runtime_ / "b.xml", "<CameraSetup/>", false), 1);

    auto requests = camera.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].raw, "GET /CGI/VideoList?start=0&end=9 HTTP/1.1\r\n"
                               "Host: " + camera.Address() + "\r\n"
                               "User-Agent: " + agent + "\r\n"
                               "Cookie: Session=K3Y\r\n\r\n");
    EXPECT_EQ(requests[1].raw, "POST /CGI/CameraSetup HTTP/1.1\r\n"
                               "Host: " + camera.Address() + "\r\n"
                               "User-Agent: " + agent + "\r\n"
                               "Accept: */*\r\n"
                               "Content-Length: 14\r\n\r\n");
    EXPECT_EQ(requests[1].body, "<CameraSetup/>");
}

// A URL with no path asks for "/". Parameters join an existing query with '&'. A port stays part
// of the host. Every client starts with a 5000 ms time-out.
TEST_F(Transport, UrlSplitAndRequestPath) {
    struct Case {
        std::string url;
        std::vector<std::pair<std::string, std::string>> params;
        std::string host, path;
        bool https;
    } cases[] = {
        {"http://192.168.1.1", {}, "192.168.1.1", "/", false},
        {"http://192.168.1.1/CGI/VideoList", {{"start", "0"}, {"end", "9"}}, "192.168.1.1",
         "/CGI/VideoList?start=0&end=9", false},
        {"http://192.168.1.1/CGI/ScanAP?Rescan", {{"a", "b"}}, "192.168.1.1",
         "/CGI/ScanAP?Rescan&a=b", false},
        {"https://cam:8443/x", {}, "cam:8443", "/x", true},
    };
    for (const Case& c : cases) {
        CommonHttpClient client(c.url);
        for (auto& [k, v] : c.params) client.AddParam(k, v, false);
        EXPECT_EQ(client.host(), c.host) << c.url;
        EXPECT_EQ(client.RequestPath(), c.path) << c.url;
        EXPECT_EQ(client.https(), c.https) << c.url;
        EXPECT_EQ(client.timeout(), 5000u);
    }
}

// The reserved flag decides whether '/' and ':' are escaped. Every byte of a multi-byte character
// is escaped on its own, in upper-case hex.
TEST(UrlEncode, Replacements) {
    struct Case {
        std::string in;
        bool reserved;
        std::string out;
    } cases[] = {
        {"a b%c", false, "a%20b%25c"},
        {"a/b:c", false, "a/b:c"},
        {"a/b:c", true, "a%2Fb%3Ac"},
        {"<\"#{}|\\^~[]`>", false, "%3C%22%23%7B%7D%7C%5C%5E%7E%5B%5D%60%3E"},
        {"\x01\x1f\x7f", false, "%01%1F%7F"},
        {"\xc3\xa9", false, "%C3%A9"},
        {"\xe2\x82\xac", false, "%E2%82%AC"},
    };
    for (const Case& c : cases) EXPECT_EQ(CommonHttpClient::UrlEncode(c.in, c.reserved), c.out) << c.in;
}

// Each row leaves one argument empty or gives an unsupported method. The request is refused
// without any traffic, so the send that follows has nothing to work on.
TEST_F(Transport, BadArgumentsAreRefusedBeforeAnyTraffic) {
    struct Case {
        const char* method;
        const char* server;
        const char* path;
        const char* headers;
    } cases[] = {
        {"GET", "", "/", "Accept: */*\r\n"},
        {"GET", "127.0.0.1", "", "Accept: */*\r\n"},
        {"GET", "127.0.0.1", "/", ""},
        {"PATCH", "127.0.0.1", "/", "Accept: */*\r\n"},
    };
    for (const Case& c : cases) {
        CHttpWebTool tool;
        EXPECT_EQ(tool.CreateRequest(kHttpAgent, c.method, c.server, c.path, c.headers, 0, false),
                  WWW_FAIL_BAD_ARGUMENT);
        EXPECT_EQ(tool.SendRequest(nullptr, 0), WWW_FAIL_CONNECT) << "no request to work on";
    }
    EXPECT_TRUE(Logged("!!@ Create reqInfo 2 err, unsupport method: PATCH"));
}

TEST_F(Transport, RefusedConnectionIsASendFailure) {
    const uint16_t port = ClosedPort();
    CommonHttpClient client("http://127.0.0.1:" + std::to_string(port) + "/CGI/Finder");
    EXPECT_EQ(client.get(runtime_ / "f.xml"), WWW_FAIL_SEND);
}

// A fake clock that counts how often it is read.
class ReadCountingClock final : public Clock {
public:
    uint64_t NowMs() override {
        ++reads_;
        return now_.load();
    }
    // A set stop event returns true without moving time. Otherwise the sleep passes at once by
    // jumping the clock forward, so waits cost no real time.
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop) override {
        if (stop != nullptr && stop->IsSet()) return true;
        now_ += ms;
        return false;
    }
    void Advance(uint64_t ms) { now_ += ms; }
    uint64_t Reads() const { return reads_.load(); }

private:
    std::atomic<uint64_t> now_{1000};
    std::atomic<uint64_t> reads_{0};
};

// The time-out bound, driven by a fake clock: nothing returns before the deadline, the
// exchange ends as soon as it passes.
TEST_F(Transport, SilentCameraCostsExactlyTheTimeout) {
    struct Case {
        uint32_t timeout;
        int loggedMs;
    } cases[] = {{0, 5000}, {1000, 1000}};
    for (const Case& c : cases) {
        ReadCountingClock clock;
        ScopedClock scoped(clock);
        HttpFixture camera;
        camera.Respond(FixtureReply::Silent());
        std::atomic<int> result{0};
        std::thread t([&] {
            CommonHttpClient client(Url(camera, "/CGI/Finder"), c.timeout);
            result = client.get(runtime_ / "f.xml");
        });
        ASSERT_TRUE(camera.WaitForRequests(1, 5000));
        // The clock moves to one millisecond short of the deadline.
        clock.Advance(c.loggedMs - 1);
        // Once the exchange has looked at the clock again it has seen the time just short of
        // its deadline, and must still be waiting.
        const uint64_t reads = clock.Reads();
        while (clock.Reads() < reads + 2 && result == 0) std::this_thread::yield();
        EXPECT_EQ(result, 0) << "returned before its deadline";
        // The last millisecond reaches the deadline, and the exchange must then fail as a send
        // failure.
        clock.Advance(1);
        t.join();
        EXPECT_EQ(result, WWW_FAIL_SEND);
        EXPECT_TRUE(Logged("------  Can not connect to server in " + std::to_string(c.loggedMs) + " ms"));
    }
}

TEST_F(Transport, StalledBodyIsBoundedByTheTimeoutToo) {
    FakeClock clock;
    ScopedClock scoped(clock);
    HttpFixture camera;
    FixtureReply reply = FixtureReply::Http("200 OK", std::string(100, 'x'));
    // Everything except the last 50 body bytes is sent, so the length the header announces is
    // never reached.
    reply.cutAfter = reply.bytes.size() - 50;
    camera.Respond(reply);
    std::atomic<int> result{0};
    std::vector<uint8_t> buf(1000);
    std::thread t([&] {
        CommonHttpClient client(Url(camera, "/x"));
        uint32_t size = 1000;
        result = client.getByte(buf.data(), size);
    });
    // The fixture closes after the cut, so the transfer fails rather than stalls; either
    // way the answer cannot pass as complete.
    ASSERT_TRUE(camera.WaitForRequests(1, 5000));
    // The fake clock is pushed ahead 100 ms at a time, for at most 10 s of fake time, until the
    // transfer gives up.
    for (int i = 0; i < 100 && result == 0; ++i) {
        clock.Advance(100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.join();
    EXPECT_EQ(result, WWW_FAIL_INCOMPLETE);
}

TEST_F(Transport, ByteAnswerMustLeaveRoomForTheZero) {
    HttpFixture camera;
    const uint32_t capacity = 64;
    std::vector<uint8_t> buf(capacity, 0xEE);
    struct Case {
        size_t bodySize;
        int expected;
    } cases[] = {{capacity - 1, 1}, {capacity, 23}, {0, 1}};
    for (const Case& c : cases) {
        camera.Respond(FixtureReply::Http("200 OK", std::string(c.bodySize, 'J')));
        CommonHttpClient client(Url(camera, "/mjpeg/amba.jpg"));
        uint32_t size = capacity;
        EXPECT_EQ(client.getByte(buf.data(), size), c.expected) << c.bodySize;
        if (c.expected == 1) {
            EXPECT_EQ(size, c.bodySize);
            // The buffer was filled with 0xEE, so a zero here was written by getByte.
            EXPECT_EQ(buf[size], 0) << "a zero byte follows the data";
        }
    }
    EXPECT_TRUE(Logged("GetHttpResponseBytes2 NG : 23"));
    EXPECT_TRUE(Logged("GetHttpResponseBytes2 NG, WWW_FAIL_BUFFER_TOO_SMALL"));
}

TEST_F(Transport, EndlessTextAnswerIsRefused) {
    HttpFixture camera;
    // One byte over kMaxTextAnswer is enough to refuse a text answer.
    camera.Respond(FixtureReply::Http("200 OK", std::string(kMaxTextAnswer + 1, 'x')));
    CommonHttpClient client(Url(camera, "/CGI/VideoList"));
    EXPECT_EQ(client.get(runtime_ / "big.xml"), WWW_FAIL_BUFFER_TOO_SMALL);
}

// The camera's side of the scrambled form, written out by hand here.
std::string CameraScrambles(const std::string& plain) {
    std::string wire;
    unsigned sum = 0;
    for (unsigned char b : plain) {
        unsigned char s = static_cast<unsigned char>((b + 0x80) & 0xFF);
        wire.push_back(static_cast<char>(s));
        sum += s;  // answers sum the bytes as sent
    }
    wire.push_back(static_cast<char>((sum >> 8) & 0xFF));
    wire.push_back(static_cast<char>(sum & 0xFF));
    return wire;
}

// The plain text includes bytes above 0x7F, so flipping the top bit and summing are tested on both
// halves of the byte range.
TEST_F(Transport, ScrambledFormBothWays) {
    const std::string plain = "<CloudSetting><Youtube><USERNAME>\xe9t\xe9</USERNAME></Youtube></CloudSetting>";
    HttpFixture camera;
    camera.Respond(FixtureReply::Http("200 OK", CameraScrambles(plain)));

    CommonHttpClient poster(Url(camera, "/CGI/CloudmodeSetup"));
    // The final argument turns on the scrambled form for this request.
    EXPECT_EQ(poster.postXML(runtime_ / "p.xml", plain, true), 1);
    const std::string sent = camera.Requests().back().body;
    ASSERT_EQ(sent.size(), plain.size() + 2);
    unsigned plainSum = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        plainSum += static_cast<unsigned char>(plain[i]);
        EXPECT_EQ(static_cast<unsigned char>(sent[i]),
                  static_cast<unsigned char>(plain[i] ^ 0x80)) << i;
    }
    // Requests carry the sum of the plain bytes, high byte first.
    EXPECT_EQ(static_cast<unsigned char>(sent[plain.size()]), (plainSum >> 8) & 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(sent[plain.size() + 1]), plainSum & 0xFF);

    CommonHttpClient getter(Url(camera, "/CGI/CloudmodeInfo"));
    EXPECT_EQ(getter.get(runtime_ / "g.xml", true), 1);
    EXPECT_EQ(ReadFile(runtime_ / "g.xml"), plain);

    // Flipping one bit of the check sum, or sending a body too short to hold a check sum, still
    // counts as a good exchange but leaves an empty answer file.
    std::string broken = CameraScrambles(plain);
    broken.back() = static_cast<char>(broken.back() ^ 1);
    for (const std::string& body : {broken, std::string("\x01")}) {
        camera.Respond(FixtureReply::Http("200 OK", body));
        CommonHttpClient client(Url(camera, "/CGI/CloudmodeInfo"));
        EXPECT_EQ(client.get(runtime_ / "g.xml", true), 1);
        EXPECT_EQ(ReadFile(runtime_ / "g.xml"), "") << "a wrong check sum empties the answer";
    }
}

// Set-Cookie is kept as the session key only when it starts with "Session=", and its whole value
// is kept, attributes included. A missing or other cookie keeps the previous key. A CameraID
// without a closing tag keeps the previous id. An ErrorCode answer changes neither and returns the
// code. The flag is set before every row, and only a successful login clears it.
TEST_F(Transport, LoginTakesSessionAndCameraId) {
    struct Case {
        const char* setCookie;  // nullptr: no such header
        const char* body;
        int result;
        const char* session;
        const char* cameraId;
    } cases[] = {
        {"Session=ABC", "<CameraID>CAM-7</CameraID>", 1, "ABC", "CAM-7"},
        {"Session=ABC; path=/", "", 1, "ABC; path=/", "CAM-7"},
        {"Other=1", "<CameraID>X", 1, "ABC; path=/", "CAM-7"},
        {nullptr, "<CameraID>CAM-8</CameraID>", 1, "ABC; path=/", "CAM-8"},
        {"Session=NEW", "<ErrorCode>-1</ErrorCode>", -1, "ABC; path=/", "CAM-8"},
        {"Session=NEW", "<ErrorCode>-9</ErrorCode>", -9, "ABC; path=/", "CAM-8"},
    };
    HttpFixture camera;
    for (const Case& c : cases) {
        std::string headers = c.setCookie ? std::string("Set-Cookie: ") + c.setCookie + "\r\n" : "";
        camera.Respond(FixtureReply::Http("200 OK", c.body, headers));
        SetOldJpegOnlyFirmware(true);
        OrvaneHttpClient client(Url(camera, "/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA"));
        EXPECT_EQ(client.postForLogin(runtime_ / "login.xml", "password=pass word&1"), c.result);
        SessionState s = Session();
        EXPECT_EQ(s.loginSessionKey, c.session) << c.body;
        EXPECT_EQ(s.cameraId, c.cameraId) << c.body;
        EXPECT_EQ(s.oldJpegOnlyFirmware, c.result != 1);
    }
    EXPECT_EQ(camera.Requests().front().body, "password=pass word&1") << "sent as typed";
}

// The file is kept only when exactly the announced length arrives without cancellation. More
// bytes, fewer bytes, a missing length or a cancel each leave no file, and each case has its own
// result code. The target's parent folders do not exist beforehand.
TEST_F(Transport, DownloadKeepsNoFileUnlessComplete) {
    TempFolder target;
    struct Case {
        const char* name;
        FixtureReply reply;
        int cancelAtPercent;  // 0: never
        int expected;
    };
    const std::string body(200000, 'v');
    FixtureReply shortBody = FixtureReply::Http("200 OK", body);
    // The connection is cut one byte before the end of the body.
    shortBody.cutAfter = shortBody.bytes.size() - 1;
    FixtureReply longBody = FixtureReply::Http("200 OK", body);
    // The extra bytes go after the body, beyond the announced length.
    longBody.bytes += "surplus";
    std::vector<Case> cases = {
        {"complete", FixtureReply::Http("200 OK", body), 0, 1},
        {"longer than announced", longBody, 0, 5},
        {"one byte short", shortBody, 0, 5},
        {"no length", FixtureReply::Http("200 OK", body, "", false), 0, 5},
        {"cancelled", FixtureReply::Http("200 OK", body), 11, 19},
    };
    HttpFixture camera;
    for (const Case& c : cases) {
        camera.Respond(c.reply);
        std::string path = target / "sub/dir/A.MP4";
        CHttpWebTool tool;
        std::atomic<int> cancel{0};
        std::vector<int> progress;
        tool.SetProgress([&](int p) {
            progress.push_back(p);
            // The transfer is cancelled from inside the progress callback, at the first report of
            // 11 percent or more.
            if (c.cancelAtPercent != 0 && p >= c.cancelAtPercent) cancel = 1;
        });
        ASSERT_EQ(tool.CreateRequest(kHttpAgent, "GET", camera.Address(), "/DCIM/A.MP4",
                                     "Accept: */*\r\nCookie: K3Y\r\n", 0, false), 1);
        ASSERT_EQ(tool.SendRequest(nullptr, 0), 1);
        ASSERT_EQ(tool.EndRequest(), 1);
        HttpResponseInfo info;
        ASSERT_EQ(tool.QueryResponseInfo(info), 1);
        EXPECT_EQ(tool.DownloadToFile(path, &cancel), c.expected) << c.name;
        EXPECT_EQ(FileExists(path), c.expected == 1) << c.name;
        if (c.expected == 1) {
            EXPECT_EQ(ReadFile(path), body);
            ASSERT_FALSE(progress.empty());
            // The first progress report is already 10 percent or more, the last is 100, and the
            // reports never go down.
            EXPECT_GE(progress.front(), 10);
            EXPECT_EQ(progress.back(), 100);
            EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        }
    }
}

}  // namespace
}  // namespace solvikar::test
