// Fault injection as a peer sees it on the socket, the control interface that injects
// faults from outside, and the server's bounds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/log.h"

#include "sim/control_api.h"
#include "tests/sim/sim_test_fixture.h"

namespace solvikar::simtest {
namespace {

// gtest builds a new fixture object for each test, so SetUp runs StartSim before every test here.
class SimFaultTest : public SimFixture {
protected:
    void SetUp() override { StartSim(22); }
};

// Each case records the normal body, adds a one-shot fault, checks the faulted answer, then checks
// that the next request is normal again. For kTruncate with value "10" and a 200-byte normal body,
// the header still announces 200 but only 10 bytes arrive before the close.
TEST_F(SimFaultTest, EachFaultShowsOnTheWire) {
    std::string key = Login(A());
    const std::string status = "/CGI/CameraStatus";
    // One row per fault kind and value. The check gets the raw faulted answer and the body fetched
    // just before the fault was added.
    struct Case {
        FaultKind kind;
        const char* value;
        std::function<void(const RawAnswer&, const std::string& normalBody)> check;
    };
    const Case cases[] = {
        {FaultKind::kTruncate, "10",
         [](const RawAnswer& a, const std::string& normal) {
             EXPECT_EQ(a.Header("Content-Length"), std::to_string(normal.size()));
             EXPECT_EQ(a.body, normal.substr(0, 10));
             EXPECT_TRUE(a.closed);
         }},
        {FaultKind::kNoLength, "",
         [](const RawAnswer& a, const std::string& normal) {
             EXPECT_FALSE(a.HasHeader("Content-Length"));
             // No length header, so the peer can find the end of the body only because the
             // connection closes.
             EXPECT_EQ(a.body, normal);  // ended by the close
             EXPECT_TRUE(a.closed);
         }},
        {FaultKind::kStatus, "204 No Content",
         [](const RawAnswer& a, const std::string& normal) {
             EXPECT_EQ(a.statusLine, "HTTP/1.1 204 No Content");
             EXPECT_EQ(a.body, normal);
         }},
        {FaultKind::kStatus, "201 OK", [](const RawAnswer& a, const std::string&) { EXPECT_EQ(a.status, "201 OK"); }},
        {FaultKind::kNotFound, "", [](const RawAnswer& a, const std::string&) { EXPECT_EQ(a.status, "404 Not Found"); }},
        {FaultKind::kErrorCode, "-7",
         [](const RawAnswer& a, const std::string&) { EXPECT_EQ(a.body, "<ErrorCode>-7</ErrorCode>"); }},
        {FaultKind::kStatusError, "",
         [](const RawAnswer& a, const std::string&) {
             // rfind with position 0 only matches at the start, so this is a prefix test; the rest
             // of the body is not fixed.
             EXPECT_EQ(a.body.rfind("<CameraStatus><ErrorCode>1</ErrorCode><RSSI>", 0), 0u) << a.body;
         }},
    };
    for (const auto& c : cases) {
        // Labels any failure inside the loop with the kind name and value, since several cases
        // share one kind.
        SCOPED_TRACE(std::string(FaultTable::KindName(c.kind)) + " " + c.value);
        // Fetched before the fault is added, so it is the unfaulted answer the check compares
        // against.
        std::string normal = Get(A(), status, key).body;
        // The fields are kind, endpoint, value and count; with count 1 the first request to the
        // endpoint uses the fault up.
        ASSERT_TRUE(A().AddFault({c.kind, status, c.value, 1}));
        c.check(Get(A(), status, key), normal);
        EXPECT_EQ(Get(A(), status, key).body, normal);  // used up after one request
    }

    // Overlong: the announced length, then more bytes on the same connection.
    std::string normal = Get(A(), status, key).body;
    // With value "5", the full normal answer goes out under its announced length and 5 more bytes
    // follow on the same socket, so the test reads them through a raw connection instead of a
    // request helper.
    ASSERT_TRUE(A().AddFault({FaultKind::kOverlong, status, "5", 1}));
    auto [host, port] = HostPort(A().HttpAddress());
    RawConnection c(host, port);
    c.Send(BuildRequest("GET", status, {"Cookie: Session=" + key}, "", false));
    RawAnswer a = c.Read();
    EXPECT_EQ(a.body, normal);
    EXPECT_EQ(c.ReadRest(1000), "XXXXX");
}

// kSilence reads the request and never answers while the connection stays open. kSlow with "300"
// delays the answer by about 300 ms.
TEST_F(SimFaultTest, SilenceAndSlownessCostThePeerItsTimeout) {
    std::string key = Login(A());
    ASSERT_TRUE(A().AddFault({FaultKind::kSilence, "/CGI/CameraStatus", "", 1}));
    auto [host, port] = HostPort(A().HttpAddress());
    RawConnection silent(host, port);
    silent.Send(BuildRequest("GET", "/CGI/CameraStatus", {"Cookie: Session=" + key}));
    RawAnswer nothing = silent.Read(300);
    EXPECT_FALSE(nothing.received);
    EXPECT_TRUE(nothing.timedOut);  // still open, just quiet

    // /CGI/Finder is requested without a session key, so this part needs no login.
    ASSERT_TRUE(A().AddFault({FaultKind::kSlow, "/CGI/Finder", "300", 1}));
    auto start = std::chrono::steady_clock::now();
    RawAnswer slow = Send(A(), "GET", "/CGI/Finder");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(slow.status, "200 OK");
    // The bound is 280 ms, not 300, to leave room for timer slack.
    EXPECT_GE(took, std::chrono::milliseconds(280));
}

TEST_F(SimFaultTest, FaultsHitOnlyTheirCameraEndpointAndCount) {
    std::string key = Login(A());
    // Count 2 means the first two RemoteControl requests are refused and the third goes through.
    ASSERT_TRUE(A().AddFault({FaultKind::kErrorCode, "/CGI/RemoteControl", "-5", 2}));
    // A refused action leaves the state alone.
    EXPECT_EQ(Action(A(), key, "INVERTER_ON").body, "<ErrorCode>-5</ErrorCode>");
    EXPECT_FALSE(A().State().inverter);
    // A request to another endpoint in between does not use up the RemoteControl count.
    EXPECT_EQ(Get(A(), "/CGI/CameraStatus", key).status, "200 OK");  // other endpoints untouched
    EXPECT_EQ(Action(A(), key, "INVERTER_ON").body, "<ErrorCode>-5</ErrorCode>");
    EXPECT_EQ(Action(A(), key, "INVERTER_ON").body, "<RemoteControl>OK</RemoteControl>");
    EXPECT_TRUE(A().State().inverter);

    // A prefix: every file; count 0: until cleared.
    ASSERT_TRUE(A().AddFault({FaultKind::kNotFound, "/DCIM/*", "", 0}));
    std::string list = Get(A(), "/CGI/VideoList?start=1&end=6", key).body;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Send(A(), "GET", Element(list, "Thumbnail")).status, "404 Not Found");
    // Faults belong to one camera; adding one to A leaves B's list empty.
    EXPECT_EQ(B().Faults().size(), 0u);
    A().ClearFaults();
    EXPECT_EQ(Send(A(), "GET", Element(list, "Thumbnail")).status, "200 OK");

    // A busy camera refuses logins, even with the right password.
    ASSERT_TRUE(B().AddFault({FaultKind::kBusy, "*", "", 1}));
    EXPECT_EQ(Send(B(), "POST", "/CGI/CameraLogin", {}, "password=secret-pass1").body, "<ErrorCode>-9</ErrorCode>");
    // The busy fault had count 1 and the refused login above used it, so this login succeeds.
    EXPECT_FALSE(Login(B(), "secret-pass1").empty());
}

TEST_F(SimFaultTest, ServerKeepsConnectionsAliveAndItsBounds) {
    auto [host, port] = HostPort(A().HttpAddress());
    // Keep-alive: two answers on one connection.
    RawConnection c(host, port);
    // Both requests go out in one write, so the server must answer the first and then parse the
    // second from the bytes left in its buffer.
    c.Send(BuildRequest("GET", "/CGI/Finder", {}, "", false) + BuildRequest("GET", "/CGI/Finder", {}, "", false));
    EXPECT_EQ(c.Read().body, "02AB0000CD11QRN-TA11\r\n");
    EXPECT_EQ(c.Read().body, "02AB0000CD11QRN-TA11\r\n");

    // A huge header section is refused and the connection closed.
    RawAnswer big = Exchange(host, port, "GET /CGI/Finder HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n");
    EXPECT_EQ(big.status, "431 Request Header Fields Too Large");
    // No body follows; the server must refuse from the announced length alone, without waiting for
    // 99,999,999 bytes.
    RawAnswer huge = Exchange(host, port, "POST /CGI/MobileAudio HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_EQ(huge.status, "413 Payload Too Large");

    // Beyond its connection limit a camera answers 503 at once.
    std::vector<std::unique_ptr<RawConnection>> held;
    // The 64 held connections send nothing and stay open, filling the camera's connection slots.
    for (int i = 0; i < 64; ++i) held.push_back(std::make_unique<RawConnection>(host, port));
    // Let the accept loop take them all.
    for (int i = 0; i < 50 && Exchange(host, port, BuildRequest("GET", "/CGI/Finder")).status != "503 Service Unavailable"; ++i) {
    }
    EXPECT_EQ(Exchange(host, port, BuildRequest("GET", "/CGI/Finder")).status, "503 Service Unavailable");
    // Closes the held connections so the camera is released before the fixture tears down.
    held.clear();
}

// A client that leaves in the middle of a body (a time-out on a slow camera, Ctrl-C during
// a download, "curl | head -c 1000") is logged; the camera serves on.
TEST(SimClientLeaves, MidBodyIsLoggedAndTheCameraServesOn) {
    FakeClock clock;
    ScopedClock scoped(clock);
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("camsim-leave-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Larger than any socket buffer, so the server is still sending when the client goes.
    std::string big = (folder / "BIG.MP4").string();
    {
        std::ofstream(big, std::ios::binary).put('\0');
    }
    // Writing one byte and then resizing gives a 256 MiB file (256 << 20 = 268,435,456 bytes)
    // without writing its contents.
    std::filesystem::resize_file(big, 256ull << 20);
    SimulatorConfig config;
    SimCameraConfig camera;
    camera.address = "127.0.22.31";
    camera.port = 0;
    // No generated media, so the card holds only the imported file, served under
    // /DCIM/100MEDIA/BIG.MP4.
    camera.videos = 0;
    camera.photos = 0;
    camera.importFiles = {big};
    config.cameras = {camera};
    config.cardFolder = (folder / "cards").string();
    config.ticker = false;
    CameraSimulator sim(config);
    ASSERT_TRUE(sim.Start());

    // The tap callback can run on server threads while the test thread reads the count, so both
    // sides take the mutex.
    std::mutex mutex;
    int leftLines = 0;
    LogTap tap([&](std::string_view line) {
        if (line.find("left before the answer was sent") != std::string_view::npos) {
            std::lock_guard lock(mutex);
            ++leftLines;
        }
    });
    auto [host, port] = HostPort(sim.Camera(0).HttpAddress());
    struct Case {
        const char* how;
        bool reset;
    };
    // One orderly close and one reset, so both ways a peer can vanish are covered.
    const Case cases[] = {{"close after 1000 bytes", false}, {"reset after 1000 bytes", true}};
    int expected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        RawConnection client(host, port);
        ASSERT_TRUE(client.Send(BuildRequest("GET", "/DCIM/100MEDIA/BIG.MP4")));
        // Reads exactly 1000 bytes of the answer, waiting up to 3000 ms, so the server is mid-body
        // when the client leaves.
        EXPECT_EQ(client.ReadBytes(1000, 3000).size(), 1000u);
        client.Leave(c.reset);
        ++expected;
        // The server notices the departure on its own thread, so this polls for up to 200 × 10 ms
        // = 2 s for the log line.
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex);
                if (leftLines >= expected) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        {
            std::lock_guard lock(mutex);
            // Equal, not at least: each departure must be logged exactly once.
            EXPECT_EQ(leftLines, expected);
        }
        // A fresh request after each departure shows the camera still serves.
        EXPECT_EQ(Exchange(host, port, BuildRequest("GET", "/CGI/Finder")).status, "200 OK");
    }
    sim.Stop();
    std::error_code ec;
    // The error_code overload keeps a cleanup failure from throwing at the end of the test.
    std::filesystem::remove_all(folder, ec);
}

TEST_F(SimFaultTest, ControlInterfaceReadsStateAndInjectsFaults) {
    std::string key = Login(A());
    // Calls ControlApi::Handle directly, with no socket in between. "/cameras/1/faults?kind=x"
    // becomes path "/cameras/1/faults" and query "kind=x"; without '?', substr(0, npos) keeps the
    // whole target as the path.
    auto control = [&](const std::string& method, const std::string& target) {
        HttpRequest r;
        r.method = method;
        r.target = target;
        size_t q = target.find('?');
        r.path = target.substr(0, q);
        if (q != std::string::npos) {
            r.hasQuery = true;
            r.query = target.substr(q + 1);
        }
        return ControlApi::Handle(*sim_, r);
    };
    HttpResponse list = control("GET", "/cameras");
    EXPECT_EQ(list.status, "200 OK");
    EXPECT_NE(list.body.find("\"name\":\"QRN-TA11\""), std::string::npos);
    EXPECT_NE(list.body.find("\"session\":\"" + key + "\""), std::string::npos);

    // The value arrives percent-encoded and is stored decoded as "201 Created", as the listing
    // below shows. Camera numbers start at 1, so camera 1 here is A.
    EXPECT_EQ(control("POST", "/cameras/1/faults?kind=status&endpoint=/CGI/CameraStatus&value=201%20Created&count=1").status,
              "200 OK");
    EXPECT_EQ(control("GET", "/cameras/1/faults").body,
              "[{\"kind\":\"status\",\"endpoint\":\"/CGI/CameraStatus\",\"value\":\"201 Created\",\"count\":1}]\n");
    EXPECT_EQ(Get(A(), "/CGI/CameraStatus", key).status, "201 Created");
    // The one request above used up the count-1 fault, so the list is empty again.
    EXPECT_EQ(control("GET", "/cameras/1/faults").body, "[]\n");

    struct Bad {
        const char* method;
        const char* target;
        const char* status;
    };
    // Unknown kinds, values or counts that do not parse, and rejected live values give 400; camera
    // numbers 0 and 3 do not exist and give 404.
    const Bad bad[] = {
        {"POST", "/cameras/1/faults?kind=explode", "400 Bad Request"},
        {"POST", "/cameras/1/faults?kind=slow&value=fast", "400 Bad Request"},
        {"POST", "/cameras/1/faults?kind=slow&count=x", "400 Bad Request"},
        {"POST", "/cameras/3/faults?kind=slow", "404 Not Found"},
        {"GET", "/cameras/0", "404 Not Found"},
        {"POST", "/cameras/1/live?battery=200", "400 Bad Request"},
        {"GET", "/nowhere", "404 Not Found"},
    };
    for (const auto& b : bad) EXPECT_EQ(control(b.method, b.target).status, b.status) << b.target;

    // Camera 2 is B, as its changed battery state shows.
    EXPECT_EQ(control("POST", "/cameras/2/live?battery=1&adaptor=1").status, "200 OK");
    EXPECT_EQ(B().State().battery, "1");
    EXPECT_NE(control("GET", "/cameras/2").body.find("\"adaptor\":\"1\""), std::string::npos);
    EXPECT_NE(control("GET", "/world").body.find("SSID=Office WiFi"), std::string::npos);

    // Held by another client: our own login is refused.
    EXPECT_EQ(control("POST", "/cameras/2/hold?peer=127.0.22.200").status, "200 OK");
    EXPECT_EQ(Send(B(), "POST", "/CGI/CameraLogin", {}, "password=secret-pass1").body, "<ErrorCode>-9</ErrorCode>");
}

TEST(SimSimulator, ServesLoopbackAddressesOnly) {
    // Each address outside loopback, and one that is not an address at all, must fail Start with
    // an error that mentions loopback.
    for (const char* address : {"192.168.1.1", "10.0.0.5", "0.0.0.0", "not-an-address"}) {
        SimulatorConfig config;
        SimCameraConfig camera;
        camera.address = address;
        camera.port = 0;
        config.cameras = {camera};
        config.ticker = false;
        CameraSimulator sim(config);
        std::string error;
        EXPECT_FALSE(sim.Start(&error)) << address;
        EXPECT_NE(error.find("loopback"), std::string::npos) << error;
    }
    SimulatorConfig config;
    config.control = true;
    // The control interface has the same rule: an all-interfaces address fails Start.
    config.controlAddress = "0.0.0.0";
    config.controlPort = 0;
    CameraSimulator sim(config);
    EXPECT_FALSE(sim.Start());
}

}  // namespace
}  // namespace solvikar::simtest
