// The receiving worker against a loopback camera: the RTSP exchange on the wire, pictures
// in the slot, the audio hook's place, tear-down, and what ends a session.

#include "live/rtsp_recv.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "live/rtsp_requests.h"
#include "platform/clock.h"
#include "tests/live/captured_lines.h"
#include "tests/live/h264_test_media.h"
#include "tests/live/rtsp_camera_fixture.h"
#include "tests/support/http_fixture.h"

namespace solvikar {
namespace {

using test::RtspCameraFixture;

// Writes each hook call into the camera's event list, so Events() shows when the audio workers
// start and stop relative to the requests the camera received.
class NotingAudio : public RtpAudioControl {
public:
    explicit NotingAudio(RtspCameraFixture& f) : f_(f) {}
    void StartRtpAudioRecv() override { f_.Note("StartRtpAudioRecv"); }
    void StartRtpAudioProc() override { f_.Note("StartRtpAudioProc"); }
    void StopRtpAudioRecv() override { f_.Note("StopRtpAudioRecv"); }
    void StopRtpAudioProc() override { f_.Note("StopRtpAudioProc"); }

private:
    RtspCameraFixture& f_;
};

// Frames of 432 by 240, the size StreamsPicturesAndTearsDown checks in the picture it takes.
std::vector<std::vector<uint8_t>> CameraStream() {
    const uint8_t colour[3] = {50, 160, 90};
    return test::Packetise(test::EncodeH264(432, 240, 20, 10, colour), 4000, 90000);
}

RtspRecvConfig ConfigFor(const RtspCameraFixture& f, uint32_t socketTimeoutMs = kRtspSocketTimeoutMs) {
    RtspRecvConfig c;
    c.ip = "127.0.0.1";
    c.rtspPort = f.Port();
    c.socketTimeoutMs = socketTimeoutMs;
    return c;
}

// Checks pred every 5 ms for ms / 5 rounds (2000 with the default 10000), then once more, so a
// condition that turns true during the last sleep still counts.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 10000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pred();
}

std::string WithId(RtspRequestKind kind, const std::string& id) { return RtspRequest(kind, id); }

// Runs one full session: ten published pictures prove that video flows, and StopRtspRecv must then
// end the session with TEARDOWN and the audio hooks in order.
TEST(RtspRecv, StreamsPicturesAndTearsDown) {
    RtspCameraFixture::Options o;
    o.packets = CameraStream();
    RtspCameraFixture camera(o);
    NotingAudio audio(camera);
    PictureSlot slot;
    std::vector<std::string> notices;
    RtspRecv recv(slot);
    recv.SetAudioControl(&audio);
    recv.SetNoticeHandler([&](const std::string& t) { notices.push_back(t); });
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    ASSERT_TRUE(WaitFor([&] { return slot.GetStats().published >= 10; }));
    EXPECT_TRUE(recv.StopRtspRecv());

    LivePicture picture;
    ASSERT_TRUE(slot.Take(picture));
    EXPECT_EQ(picture.width, 432);
    EXPECT_EQ(picture.height, 240);
    EXPECT_GT(picture.lastPacketUs, 0u);
    // A picture can be ready only after its last packet has arrived.
    EXPECT_GE(picture.readyUs, picture.lastPacketUs);

    // Every request byte for byte, the camera's 8-character identifier in place.
    const std::vector<std::string> expected = {
        RtspRequest(RtspRequestKind::kOptions), RtspRequest(RtspRequestKind::kDescribe),
        RtspRequest(RtspRequestKind::kSetupVideo), WithId(RtspRequestKind::kSetupAudio, "1A2B3C4D"),
        WithId(RtspRequestKind::kPlay, "1A2B3C4D"), WithId(RtspRequestKind::kTeardown, "1A2B3C4D")};
    // The camera records on its own thread, so the TEARDOWN sent during StopRtspRecv may not be in
    // its list yet when that call returns.
    ASSERT_TRUE(camera.WaitForRequests(6, 2000));
    EXPECT_EQ(camera.Requests(), expected);
    // The audio workers start only after the PLAY reply and stop before TEARDOWN is sent.
    EXPECT_EQ(camera.Events(),
              (std::vector<std::string>{"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY", "StartRtpAudioRecv",
                                        "StartRtpAudioProc", "StopRtpAudioRecv", "StopRtpAudioProc", "TEARDOWN"}));
    const RtspRecv::Figures f = recv.GetFigures();
    EXPECT_EQ(f.end, RtspRecv::End::kStopped);
    EXPECT_TRUE(f.teardownSent);
    EXPECT_EQ(f.sessionId, "1A2B3C4D");
    EXPECT_GE(f.assembler.framesComplete, 10u);
    EXPECT_EQ(f.assembler.unknownPackets, 0u);
    EXPECT_TRUE(notices.empty());
    EXPECT_GE(f.decoder.pictures, 10u);
}

// Audio workers that take their time to start, as real ones opening a sound device do.
class SlowAudio : public RtpAudioControl {
public:
    void StartRtpAudioRecv() override { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
    void StartRtpAudioProc() override {}
    void StopRtpAudioRecv() override {}
    void StopRtpAudioProc() override {}
};

// A camera starts its stream with an I frame as soon as it answers PLAY: the video port
// is open by then, whatever else starts after PLAY, so that frame becomes the first
// picture instead of being lost (the picture would wait a whole group of pictures for the
// next I frame).
TEST(RtspRecv, TheIFrameRightAfterPlayIsTheFirstPicture) {
    const uint8_t colour[3] = {10, 200, 30};
    RtspCameraFixture::Options o;
    o.packets = test::Packetise(test::EncodeH264(432, 240, 5, 30, colour), 0, 0);  // one I frame, then P
    o.plays = 1;
    RtspCameraFixture camera(o);
    PictureSlot slot;
    SlowAudio audio;
    RtspRecv recv(slot);
    recv.SetAudioControl(&audio);
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    EXPECT_TRUE(WaitFor([&] { return slot.GetStats().published >= 5; }));
    recv.StopRtspRecv();
    EXPECT_EQ(recv.GetFigures().decoder.pictures, 5u);
}

TEST(RtspRecv, DatagramsFromAnotherAddressAreIgnored) {
    RtspCameraFixture::Options o;
    o.packets = CameraStream();
    // A second loopback address, so the datagrams come from a source other than the camera the
    // receiver talks to.
    o.rtpSource = "127.0.0.2";
    RtspCameraFixture camera(o);
    PictureSlot slot;
    RtspRecv recv(slot);
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    // Waits on the sender rather than the slot, since nothing should reach the slot; 300 datagrams
    // leave time for any to slip through.
    ASSERT_TRUE(WaitFor([&] { return camera.DatagramsSent() >= 300; }));
    recv.StopRtspRecv();
    const RtspRecv::Figures f = recv.GetFigures();
    EXPECT_GT(f.udp.foreign, 0u);
    EXPECT_EQ(f.udp.datagrams, 0u);
    EXPECT_EQ(slot.GetStats().published, 0u);
}

TEST(RtspRecv, FourSilentTimeOutsEndTheSessionWithTeardown) {
    // Default options carry no packets, so the camera stays silent after PLAY.
    RtspCameraFixture camera(RtspCameraFixture::Options{});
    FakeClock clock;
    ScopedClock scoped(clock);
    test::CapturedLines captured;
    PictureSlot slot;
    RtspRecv recv(slot, captured.Sink());
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    // Fifteen seconds of the process clock pass in a few real milliseconds.
    ASSERT_TRUE(WaitFor([&] {
        // Each poll moves the fake clock on by a second, so the receiver's timed waits expire
        // without real time passing.
        clock.Advance(1000);
        return !recv.Running();
    }));
    recv.StopRtspRecv();
    const RtspRecv::Figures f = recv.GetFigures();
    EXPECT_EQ(f.end, RtspRecv::End::kSilence);
    EXPECT_TRUE(f.teardownSent);
    // Six requests: the five set-up requests and the TEARDOWN that the silence ended with.
    ASSERT_TRUE(camera.WaitForRequests(6, 2000));
    EXPECT_EQ(camera.Requests().back(), WithId(RtspRequestKind::kTeardown, "1A2B3C4D"));
    const std::vector<std::string> lines = captured.All();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), ".............recvfrom error: 110\n"), 4);
}

// Holds a UDP port for its lifetime (0: none).
class UdpPortHolder {
public:
    // Binding the port on every local address makes the receiver's own bind to it fail. The
    // EXPECT_EQ reports it if this test cannot take the port itself.
    explicit UdpPortHolder(uint16_t port) {
        if (port == 0) return;
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << "port " << port;
    }
    ~UdpPortHolder() {
        if (fd_ >= 0) ::close(fd_);
    }
    UdpPortHolder(const UdpPortHolder&) = delete;
    UdpPortHolder& operator=(const UdpPortHolder&) = delete;

private:
    int fd_ = -1;
};

// Each case ends set-up at a different point. All of them must end with played false, and the
// camera's events show how far the exchange got and whether a TEARDOWN followed.
TEST(RtspRecv, SetUpFaults) {
    struct Case {
        const char* name;
        RtspCameraFixture::Options options;
        bool refused;  // nothing listens at all
        RtspRecv::End end;
        std::vector<std::string> events;
        std::string sessionId;
        bool portTaken = false;  // another program holds the video port
    };
    auto closeAtOptions = RtspCameraFixture::Options{};
    closeAtOptions.closeAt = 0;
    auto silentPlay = RtspCameraFixture::Options{};
    // Index 4 is PLAY, so the camera never answers it.
    silentPlay.silentAt = 4;
    // Twelve characters, to show that an identifier of another length than eight is kept whole.
    silentPlay.sessionId = "A1B2C3D4E5F6";
    auto noSession = RtspCameraFixture::Options{};
    noSession.sessionHeader = false;
    noSession.silentAt = 4;
    const Case cases[] = {
        {"connection refused", {}, true, RtspRecv::End::kSetupFailed, {}, ""},
        {"camera closes at OPTIONS", closeAtOptions, false, RtspRecv::End::kSetupFailed, {"OPTIONS"}, ""},
        {"no PLAY reply: the session is torn down",
         silentPlay,
         false,
         RtspRecv::End::kSetupFailed,
         {"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY", "TEARDOWN"},
         "A1B2C3D4E5F6"},
        {"no session in the SETUP reply: the requests keep their own",
         noSession,
         false,
         RtspRecv::End::kSetupFailed,
         {"OPTIONS", "DESCRIBE", "SETUP", "SETUP", "PLAY", "TEARDOWN"},
         kTemplateSessionId},
        // The video port is opened before PLAY, so that the stream's first I frame is not
        // lost; taken, the session ends there.
        {"video port taken: the session is torn down before PLAY",
         {},
         false,
         RtspRecv::End::kUdpFailed,
         {"OPTIONS", "DESCRIBE", "SETUP", "TEARDOWN"},
         "1A2B3C4D",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before camera and recv, so the port stays held while they run and is freed only
        // after they are gone.
        UdpPortHolder holder(c.portTaken ? kRtpVideoPort : 0);
        RtspCameraFixture camera(c.options);
        PictureSlot slot;
        RtspRecv recv(slot);
        // A 300 ms socket time-out makes the unanswered PLAY fail quickly.
        RtspRecvConfig config = ConfigFor(camera, 300);
        if (c.refused) config.rtspPort = test::ClosedPort();
        ASSERT_TRUE(recv.StartRtspRecv(config));
        ASSERT_TRUE(WaitFor([&] { return !recv.Running(); }));
        recv.StopRtspRecv();
        const RtspRecv::Figures f = recv.GetFigures();
        EXPECT_EQ(f.end, c.end);
        EXPECT_EQ(f.sessionId, c.sessionId);
        // The result is not checked, because the Events comparison below reports any shortfall;
        // with no events expected, it returns at once.
        camera.WaitForRequests(c.events.size(), 1000);
        EXPECT_EQ(camera.Events(), c.events);
        // Only cases that reached PLAY and TEARDOWN have six requests: the refused case has no
        // identifier, and the taken-port case stops after four.
        if (!c.sessionId.empty() && !c.portTaken) {
            EXPECT_EQ(camera.Requests()[4], WithId(RtspRequestKind::kPlay, c.sessionId));
            EXPECT_EQ(camera.Requests()[5], WithId(RtspRequestKind::kTeardown, c.sessionId));
        }
        EXPECT_EQ(f.played, false);
    }
}

TEST(RtspRecv, RepliesAreReadIntoTheirBufferWithRoomForTheEnd) {
    RtspCameraFixture::Options o;
    o.optionsPadding = 3000;  // a reply longer than the reply buffer
    // Closing at DESCRIBE ends the session right after the OPTIONS reply has been logged.
    o.closeAt = 1;
    RtspCameraFixture camera(o);
    test::CapturedLines captured;
    PictureSlot slot;
    RtspRecv recv(slot, captured.Sink());
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera, 300)));
    ASSERT_TRUE(WaitFor([&] { return !recv.Running(); }));
    recv.StopRtspRecv();
    const std::string prefix = "++++++ recv rtsp OPTION reply... OK: ";
    const std::vector<std::string> lines = captured.All();
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(line, lines.end());
    // The logged reply holds exactly kRtspReplyMax bytes, however long the camera's reply was, so
    // the read stopped at the buffer's room.
    EXPECT_EQ(line->size(), prefix.size() + kRtspReplyMax);
}

TEST(RtspRecv, TheSystemChoosesTheLocalPort) {
    RtspCameraFixture::Options o;
    // The camera answers nothing from OPTIONS on, which keeps the connection open while ClientPort
    // is read.
    o.silentAt = 0;
    RtspCameraFixture camera(o);
    PictureSlot slot;
    RtspRecv recv(slot);
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    ASSERT_TRUE(camera.WaitForRequests(1, 2000));
    recv.StopRtspRecv();
    // An ephemeral port, never one picked from 0-32767 that another program may hold.
    unsigned low = 0, high = 0;
    // The kernel's range for ports it assigns to sockets that are not bound to one.
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
    EXPECT_GE(camera.ClientPort(), low);
    EXPECT_LE(camera.ClientPort(), high);
}

// silentAt 0 leaves OPTIONS unanswered, so the worker is still waiting for that reply when
// StopRtspRecv is called.
TEST(RtspRecv, StopEndsAWaitForASilentCamera) {
    RtspCameraFixture::Options o;
    o.silentAt = 0;
    RtspCameraFixture camera(o);
    PictureSlot slot;
    RtspRecv recv(slot);
    ASSERT_TRUE(recv.StartRtspRecv(ConfigFor(camera)));
    ASSERT_TRUE(camera.WaitForRequests(1, 2000));
    EXPECT_TRUE(recv.StopRtspRecv());  // within its deadline, though the camera never answers
    EXPECT_EQ(recv.GetFigures().end, RtspRecv::End::kStopped);
}

// Five datagrams with sizes around the limits go out before any read. Only two are delivered, and
// each of the other three adds to one counter.
TEST(RtpUdpReceiver, OnlyWholeDatagramsOfTheCameraComeThrough) {
    RtpUdpReceiver udp;
    ASSERT_EQ(udp.Open(kRtpVideoPort, "127.0.0.1"), 0);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kRtpVideoPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto send = [&](size_t n, uint8_t fill) {
        std::vector<uint8_t> d(n, fill);
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    };
    send(0, 0);                         // empty: not the end of the stream
    send(kRtpHeaderSize + 1, 1);        // too short for a header and two payload bytes
    send(kRtpDatagramMax + 1, 2);       // would be cut
    send(kRtpHeaderSize + 2, 3);        // the smallest taken
    send(kRtpDatagramMax, 4);           // the largest taken
    uint8_t buffer[kRtpDatagramMax];
    size_t size = 0;
    // The first datagram delivered is the fill-3 one, so the three sent before it were dropped
    // without a result.
    ASSERT_EQ(udp.Receive(buffer, sizeof buffer, &size, 2000, nullptr), RtpUdpReceiver::Result::kDatagram);
    EXPECT_EQ(size, kRtpHeaderSize + 2);
    EXPECT_EQ(buffer[0], 3);
    ASSERT_EQ(udp.Receive(buffer, sizeof buffer, &size, 2000, nullptr), RtpUdpReceiver::Result::kDatagram);
    EXPECT_EQ(size, kRtpDatagramMax);
    EXPECT_EQ(buffer[0], 4);
    const RtpUdpReceiver::Counters& c = udp.GetCounters();
    EXPECT_EQ(c.empty, 1u);
    EXPECT_EQ(c.short_, 1u);
    EXPECT_EQ(c.truncated, 1u);
    EXPECT_EQ(c.datagrams, 2u);
    ::close(fd);
}

}  // namespace
}  // namespace solvikar
