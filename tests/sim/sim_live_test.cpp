// A camera's live stream on the wire: the PC client's fixed RTSP texts, the RTP packet
// rules, the pictures decoded back (frame code, inverter, HD), a standard player, the
// sound, and the live faults. Every test here binds the client's RTP ports 1504 and 1506
// (ctest RESOURCE_LOCK rtp_ports).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>

#include "sim/control_api.h"
#include "tests/sim/sim_live_client.h"
#include "tests/sim/sim_test_fixture.h"

namespace solvikar::simtest {
namespace {

// Byte 12 is the first payload byte after the fixed 12-byte RTP header, which is the whole header
// when the first byte is 0x80. For these streams that byte is the H.264 NAL header or the FU
// indicator. at() throws on a datagram of 12 bytes or fewer, so short datagrams must be filtered
// out before calling this.
uint8_t Nal(const std::string& d) { return static_cast<uint8_t>(d.at(12)); }
// True for an IDR sent whole (0x25: nal_ref_idc 1, type 5) or for the first FU-A fragment of one
// (0x3C is FU-A; an FU header of 0x85 has the start bit 0x80 and type 5). Middle and end fragments
// of an IDR do not count, so each IDR picture is counted once.
bool IsIdrStart(const std::string& d) { return Nal(d) == 0x25 || (Nal(d) == 0x3C && static_cast<uint8_t>(d.at(13)) == 0x85); }

class SimLiveTest : public SimFixture {
protected:
    void SetUp() override {
        // Each camera's rtspPort is set to 0 in the config, and the tests always take the port to
        // dial from RtspPort().
        StartSim(25, 3, [](SimulatorConfig& config) {
            for (auto& c : config.cameras) c.rtspPort = 0;
        });
        // key_ is the login that every Action call in the tests uses to change the camera's state.
        key_ = Login(A());
    }
    std::unique_ptr<ClientSession> Client(SimCamera& cam) {
        auto client = std::make_unique<ClientSession>(cam.Address(), cam.RtspPort());
        // This uses EXPECT rather than ASSERT, so a busy port is reported and the unbound session
        // is still returned. Later collections on it then come back empty.
        EXPECT_TRUE(client->Video().Bound() && client->Audio().Bound()) << "ports 1504/1506 taken";
        return client;
    }
    // Datagrams until `pictures` whole pictures (markers) arrived.
    static std::vector<std::string> Pictures(UdpSink& sink, int pictures, int timeoutMs = 5000) {
        // The predicate counts markers again over everything gathered so far on each call. Since
        // only the last packet of a picture carries the marker, n markers mean n complete
        // pictures. On timeout, the collection returns with fewer.
        return sink.Collect(timeoutMs, [&](const std::vector<std::string>& got) {
            int markers = 0;
            for (const auto& d : got) markers += Marker(d) ? 1 : 0;
            return markers >= pictures;
        });
    }
    std::string key_;
};

TEST_F(SimLiveTest, ClientsFixedTextsAreAnsweredAsItReadsThem) {
    // Encoding is expected to start only once a session plays.
    EXPECT_FALSE(A().State().live.encoding);  // nobody plays: nothing is encoded
    auto client = Client(A());
    std::vector<std::string> replies = client->Start();
    // Start returns one reply for each of its five requests: OPTIONS, DESCRIBE, two SETUPs and
    // PLAY.
    ASSERT_EQ(replies.size(), 5u);
    for (size_t i = 0; i < replies.size(); ++i) {
        // rfind(x, 0) == 0 is a starts-with test. The CSeq values 1 to 5 must follow the order in
        // which the requests went out.
        EXPECT_EQ(replies[i].rfind("RTSP/1.0 200 OK\r\nCSeq: " + std::to_string(i + 1) + "\r\n", 0), 0u) << replies[i];
    }
    const std::string& describe = replies[1];
    size_t head = describe.find("\r\n\r\n") + 4;
    size_t at = describe.find("Content-Length: ");
    ASSERT_NE(at, std::string::npos);
    // at + 16 skips "Content-Length: ", and stoul stops at the following "\r". The declared length
    // must equal the bytes after the blank line.
    EXPECT_EQ(std::stoul(describe.substr(at + 16)), describe.size() - head);
    EXPECT_LE(describe.size(), 2048u);  // the client's reply buffer
    // Each search starts at head, so only the SDP body can satisfy it.
    for (const char* line : {"m=video 0 RTP/AVP 96\r\n", "a=rtpmap:96 H264/90000\r\n", "packetization-mode=1",
                             "sprop-parameter-sets=J", "a=rtpmap:97 MPEG4-GENERIC/48000/2\r\n", "config=1190"})
        EXPECT_NE(describe.find(line, head), std::string::npos) << line;

    // SETUP ends with the identifier and the blank line; PLAY has it at offset 71.
    const std::string& setup = replies[2];
    // The eight characters before the closing "\r\n\r\n" are the session identifier. "Session: "
    // plus 8 characters plus 4 gives the 21 bytes checked next.
    std::string id = setup.substr(setup.size() - 12, 8);
    EXPECT_EQ(setup.substr(setup.size() - 21), "Session: " + id + "\r\n\r\n");
    EXPECT_NE(setup.find("client_port=1504-1505"), std::string::npos);
    // These are the 10 bytes PatchFromPlay copies over the TEARDOWN identifier, so they must be
    // exactly the id followed by CRLF.
    EXPECT_EQ(replies[4].substr(71, 10), id + "\r\n");
    EXPECT_EQ(A().State().live.sessionMismatches, 0u);  // patched requests named the session

    std::vector<std::string> video = Pictures(client->Video(), 10);
    std::vector<std::string> audio = client->Audio().Collect(3000, [](const auto& got) { return got.size() >= 5; });
    EXPECT_FALSE(video.empty());
    EXPECT_GE(audio.size(), 5u);
    SimCameraState state = A().State();
    // The single session records the ports named in the client's client_port fields: 1504 for
    // video and 1506 for audio.
    ASSERT_EQ(state.live.sessions.size(), 1u);
    EXPECT_EQ(state.live.sessions[0].id, id);
    EXPECT_EQ(state.live.sessions[0].videoPort, 1504);
    EXPECT_EQ(state.live.sessions[0].audioPort, 1506);
    EXPECT_TRUE(state.live.encoding);
    EXPECT_GE(state.live.frames, 5u);

    // The pictures sent are on record: consecutive numbers, times that grow.
    std::vector<LiveFrameRecord> frames = A().LiveFrames(5);
    // LiveFrames(5) gives the five most recent records, checked pairwise below.
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].number, frames[i - 1].number + 1);
        EXPECT_GT(frames[i].sentUs, frames[i - 1].sentUs);
    }
    // The control API is called directly, with no socket, asking for the last two frames. Only the
    // presence of a "number" field in the JSON is checked.
    HttpRequest r;
    r.method = "GET";
    r.path = "/cameras/1/frames";
    r.query = "last=2";
    r.hasQuery = true;
    EXPECT_NE(ControlApi::Handle(*sim_, r).body.find("\"number\":"), std::string::npos);

    std::string teardown = client->Teardown();
    // TEARDOWN is the client's sixth request, hence CSeq 6.
    EXPECT_EQ(teardown.rfind("RTSP/1.0 200 OK\r\nCSeq: 6\r\n", 0), 0u);
    state = A().State();
    EXPECT_TRUE(state.live.teardownSeen);
    EXPECT_TRUE(state.live.sessions.empty());
    // Flushing drops datagrams already queued. Silence for 300 ms afterwards shows that sending
    // stopped with the session.
    client->Video().Flush();
    EXPECT_TRUE(client->Video().Collect(300).empty());
}

TEST_F(SimLiveTest, VideoPacketsFollowTheCameraRules) {
    auto client = Client(A());
    client->Start();
    // Over a second: at least one whole group of pictures.
    std::vector<std::string> got = Pictures(client->Video(), 40);
    // Strictly more than 40, because the SPS and PPS packets carry no marker.
    ASSERT_GT(got.size(), 40u);
    std::set<uint8_t> firstBytes;
    int idrs = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string& d = got[i];
        ASSERT_GT(d.size(), 12u);
        EXPECT_LE(d.size(), 1456u);
        // 0x80 means version 2 with no padding, no extension and no CSRCs, which fixes the payload
        // at byte 12.
        EXPECT_EQ(static_cast<uint8_t>(d[0]), 0x80);
        // The mask drops the marker bit and leaves the payload type, 96 as in the SDP.
        EXPECT_EQ(static_cast<uint8_t>(d[1]) & 0x7F, 96);
        firstBytes.insert(Nal(d));
        if (i == 0) continue;
        const std::string& prev = got[i - 1];
        // The cast makes 65535 + 1 wrap to 0, as RTP sequence numbers do.
        EXPECT_EQ(Sequence(d), static_cast<uint16_t>(Sequence(prev) + 1));
        // The marker ends a picture: the next packet has the next timestamp (+3000, 90 kHz).
        EXPECT_EQ(Timestamp(d), Timestamp(prev) + (Marker(prev) ? 3000u : 0u)) << i;
        if (IsIdrStart(d)) {
            ++idrs;
            // SPS and PPS of their own, on the IDR's timestamp, right before it.
            ASSERT_GE(i, 2u);
            // 0x27 is an SPS and 0x28 a PPS, both with nal_ref_idc 1.
            EXPECT_EQ(Nal(got[i - 2]), 0x27);
            EXPECT_EQ(Nal(got[i - 1]), 0x28);
            EXPECT_EQ(Timestamp(got[i - 2]), Timestamp(d));
            // The PPS must not end the picture, or the IDR would be given the next timestamp.
            EXPECT_FALSE(Marker(got[i - 1]));
        }
    }
    EXPECT_GE(idrs, 1);
    // Only SPS, PPS, IDR and P with nal_ref_idc 1, single or FU-A: no SEI, AUD or STAP-A.
    for (uint8_t b : firstBytes) EXPECT_TRUE(b == 0x27 || b == 0x28 || b == 0x25 || b == 0x21 || b == 0x3C) << int(b);

    // An IDR every second: 30 pictures apart.
    std::vector<std::string> more = Pictures(client->Video(), 70);
    std::vector<uint32_t> idrTimes;
    for (const auto& d : more) {
        if (IsIdrStart(d)) idrTimes.push_back(Timestamp(d));
    }
    ASSERT_GE(idrTimes.size(), 2u);
    // 90000 ticks is one second at 90 kHz, which is 30 pictures of 3000. The unsigned difference
    // stays correct across a 32-bit timestamp wrap.
    EXPECT_EQ(idrTimes[1] - idrTimes[0], 90000u);
}

TEST_F(SimLiveTest, PicturesShowTheFrameNumberTurnWithTheInverterAndSwitchToHd) {
    auto client = Client(A());
    client->Start();
    std::vector<DecodedPicture> pictures = DecodeVideo(Pictures(client->Video(), 20));
    ASSERT_GE(pictures.size(), 10u);
    for (size_t i = 0; i < pictures.size(); ++i) {
        ASSERT_TRUE(pictures[i].code) << i;
        // Before any STREAM_CHANGE, pictures are 432 × 240.
        EXPECT_EQ(pictures[i].width, 432);
        EXPECT_EQ(pictures[i].height, 240);
        EXPECT_FALSE(pictures[i].code->turned);
        if (i > 0) {
            // The frame code decoded from each picture must rise by exactly one, so no picture is
            // skipped or repeated between datagrams and decoder.
            EXPECT_EQ(pictures[i].code->number, pictures[i - 1].code->number + 1);
        }
    }

    Action(A(), key_, "INVERTER_ON");
    // Flushing drops pictures queued before the action, so the next collection starts after
    // INVERTER_ON.
    client->Video().Flush();
    pictures = DecodeVideo(Pictures(client->Video(), 40));
    ASSERT_FALSE(pictures.empty());
    // Only the last of the 40 pictures is required to show the turn.
    ASSERT_TRUE(pictures.back().code);
    EXPECT_TRUE(pictures.back().code->turned);
    Action(A(), key_, "INVERTER_OFF");

    // HD: a restart far below the last sequence number, then 1280 x 720 pictures.
    client->Video().Flush();
    // The first sequence number after the flush serves only in the failure message. at(0) throws
    // if nothing came within 2 s.
    uint16_t before = Sequence(client->Video().Collect(2000, [](const auto& g) { return !g.empty(); }).at(0));
    Action(A(), key_, "STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>");
    std::vector<std::string> hd = Pictures(client->Video(), 45);
    size_t restart = 0;
    for (size_t i = 1; i < hd.size() && restart == 0; ++i) {
        // Both conditions are needed. For an ordinary step from 100 to 101, uint16(100 − 101) is
        // 65535, which is at least 50, but 101 is not below 100. For a restart from 20000 to 3000,
        // the difference is 17000 and 3000 < 20000. Index 0 is never tested, so restart == 0 means
        // none was found.
        if (static_cast<uint16_t>(Sequence(hd[i - 1]) - Sequence(hd[i])) >= 50 && Sequence(hd[i]) < Sequence(hd[i - 1]))
            restart = i;
    }
    ASSERT_GT(restart, 0u) << "no restart after " << before;
    EXPECT_EQ(Nal(hd[restart]), 0x27);  // the new stream begins with its parameter sets
    // Decoding starts at the restart so that no WQVGA pictures are mixed into the HD ones.
    pictures = DecodeVideo(std::vector<std::string>(hd.begin() + static_cast<std::ptrdiff_t>(restart), hd.end()));
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().width, 1280);
    EXPECT_EQ(pictures.back().height, 720);
    EXPECT_TRUE(pictures.back().code);

    // HTTP_JPEG_WQVGA stops RTP; WQVGA brings it back.
    Action(A(), key_, "STREAM_CHANGE", "<STREAM>HTTP_JPEG_WQVGA</STREAM>");
    // This waits 200 ms for datagrams already in flight, then flushes them. The following 300 ms
    // must bring nothing.
    client->Video().Collect(200);
    client->Video().Flush();
    EXPECT_TRUE(client->Video().Collect(300).empty());
    Action(A(), key_, "STREAM_CHANGE", "<STREAM>RTP_H264_WQVGA</STREAM>");
    pictures = DecodeVideo(Pictures(client->Video(), 5));
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.back().width, 432);
}

TEST_F(SimLiveTest, EachCameraSoundsItsOwnTone) {
    // Camera index 0 must sound 1000 Hz and index 1 must sound 1200 Hz, each within 5 Hz.
    for (auto [camera, hz] : {std::pair{0, 1000.0}, std::pair{1, 1200.0}}) {
        SimCamera& cam = sim_->Camera(static_cast<size_t>(camera));
        // Each pass makes a new session that binds 1504 and 1506 again. The previous unique_ptr is
        // destroyed at the end of the loop body, which frees them.
        auto client = Client(cam);
        client->Start();
        std::vector<std::string> audio = client->Audio().Collect(4000, [](const auto& got) { return got.size() >= 40; });
        ASSERT_GE(audio.size(), 40u);
        for (size_t i = 1; i < audio.size(); ++i) {
            // The loop starts at 1, so the first datagram is compared only as a predecessor.
            // Payload type 97 is the audio rtpmap in the SDP.
            EXPECT_EQ(static_cast<uint8_t>(audio[i][1]) & 0x7F, 97);
            EXPECT_EQ(Sequence(audio[i]), static_cast<uint16_t>(Sequence(audio[i - 1]) + 1));
            EXPECT_EQ(Timestamp(audio[i]) - Timestamp(audio[i - 1]), 1024u);  // one frame a datagram at this rate
            // The two bytes right after the RTP header must read 00 10 in each of these datagrams.
            EXPECT_EQ(audio[i].substr(12, 2), std::string("\x00\x10", 2));
        }
        EXPECT_NEAR(ToneOf(audio), hz, 5.0) << cam.Ssid();
        client->Teardown();
    }
}

// system() runs the shell's command -v and returns 0 only when the tool is found.
bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

TEST_F(SimLiveTest, StandardPlayerDecodesTheStream) {
    if (!Have("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    std::string url = "rtsp://" + A().Address() + ":" + std::to_string(A().RtspPort()) + "/live";
    // With -v error, ffmpeg prints only errors, and 2>&1 sends them into the pipe. The echo
    // appends the exit status, so a clean run reads exactly "exit 0". The 45 decoded frames are
    // discarded by -f null.
    std::string command = "ffmpeg -nostdin -hide_banner -v error -rtsp_transport udp -i " + url +
                          " -frames:v 45 -f null - 2>&1; echo \"exit $?\"";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    // pclose waits for the shell to finish before the camera's frame count is read.
    pclose(pipe);
    EXPECT_EQ(out, "exit 0\n");  // no error line at all
    EXPECT_GE(A().State().live.frames, 45u);
}

TEST_F(SimLiveTest, RtpFaultsShowOnTheWire) {
    auto client = Client(A());
    client->Start();
    // Two whole pictures first, so the stream is running before any fault is added.
    Pictures(client->Video(), 2);
    auto next = [&] { return static_cast<unsigned>(A().State().live.nextVideoSequence); };
    // value builds the fault's parameter from the sequence number expected next; check then judges
    // the 25 pictures collected afterwards.
    struct Case {
        FaultKind kind;
        std::function<std::string(unsigned next)> value;
        // `next`: the next sequence number when the fault was added.
        std::function<void(const std::vector<std::string>& got, unsigned next)> check;
    };
    // The size guard keeps the empty and 6-byte datagrams from the kRtpShort cases away from
    // Sequence.
    auto count = [](const std::vector<std::string>& got, unsigned seq) {
        int n = 0;
        for (const auto& d : got) n += d.size() >= 12 && Sequence(d) == seq ? 1 : 0;
        return n;
    };
    // Gives the index of the first datagram with that number, or -1 if none came.
    auto position = [](const std::vector<std::string>& got, unsigned seq) {
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].size() >= 12 && Sequence(got[i]) == seq) return static_cast<int>(i);
        }
        return -1;
    };
    const Case cases[] = {
        {FaultKind::kRtpLoss, [](unsigned s) { return std::to_string(s + 15); },
         [&](const auto& got, unsigned s) {
             EXPECT_EQ(count(got, s + 15), 0);
             // Exactly one s + 16 shows the stream kept its numbering across the gap instead of
             // renumbering.
             EXPECT_EQ(count(got, s + 16), 1);
         }},
        {FaultKind::kRtpDup, [](unsigned s) { return std::to_string(s + 15); },
         [&](const auto& got, unsigned s) { EXPECT_EQ(count(got, s + 15), 2); }},
        {FaultKind::kRtpReorder, [](unsigned s) { return std::to_string(s + 15); },
         [&](const auto& got, unsigned s) { EXPECT_EQ(position(got, s + 15), position(got, s + 16) + 1); }},
        {FaultKind::kRtpLate, [](unsigned s) { return std::to_string(s + 15) + "@5"; },
         [&](const auto& got, unsigned s) {
             // The late copy must arrive in addition to the one sent in order.
             ASSERT_EQ(count(got, s + 15), 2);
             int first = position(got, s + 15);
             EXPECT_EQ(Sequence(got.at(static_cast<size_t>(first) + 6)), s + 15);  // after five more
         }},
        {FaultKind::kRtpRestart, [](unsigned) { return "1000"; },
         [&](const auto& got, unsigned s) {
             // It starts 1000 below where the stream was, with an IDR and its parameter sets.
             ASSERT_FALSE(got.empty());
             // For example, with s = 5000 the first datagram must be numbered from 3998 to 4002,
             // which allows a couple of packets' slack either side of s − 1000.
             EXPECT_GE(Sequence(got.front()), s - 1000 - 2);
             EXPECT_LE(Sequence(got.front()), s - 1000 + 2);
             EXPECT_EQ(Nal(got.front()), 0x27);
         }},
        {FaultKind::kRtpWrap, [](unsigned) { return "3"; },
         [&](const auto& got, unsigned) {
             int at = position(got, 65535);
             ASSERT_GE(at, 0);
             // The number after 65535 must be 0.
             EXPECT_EQ(Sequence(got.at(static_cast<size_t>(at) + 1)), 0);
         }},
        {FaultKind::kRtpShort, [](unsigned) { return "0"; },
         [&](const auto& got, unsigned) {
             EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& d) { return d.empty(); }));
         }},
        {FaultKind::kRtpShort, [](unsigned) { return "6"; },
         [&](const auto& got, unsigned) {
             EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& d) { return d.size() == 6; }));
         }},
        {FaultKind::kRtpUnknownNal, [](unsigned) { return ""; },
         [&](const auto& got, unsigned) {
             auto odd = std::find_if(got.begin(), got.end(), [](const std::string& d) { return d.size() > 12 && Nal(d) == 0x3E; });
             ASSERT_NE(odd, got.end());
             EXPECT_TRUE(Marker(*odd));
             // The header byte 0x3E datagram must sit halfway between two pictures. With the first
             // at 6000 and the odd one at 7500: 7500 % 1500 = 0 = 6000 % 1500, but 7500 % 3000 =
             // 1500 while 6000 % 3000 = 0.
             EXPECT_EQ(Timestamp(*odd) % 1500, Timestamp(got.front()) % 1500);  // between two pictures
             EXPECT_NE(Timestamp(*odd) % 3000, Timestamp(got.front()) % 3000);
         }},
        {FaultKind::kRtpBigSps, [](unsigned) { return "5000"; },
         [&](const auto& got, unsigned) {
             size_t sps = 0;
             for (const auto& d : got) {
                 // Counts FU-A packets whose FU header names type 7, taking the payload after the
                 // 12-byte RTP header, the FU indicator and the FU header.
                 if (d.size() > 14 && Nal(d) == 0x3C && (static_cast<uint8_t>(d[13]) & 0x1F) == 7) sps += d.size() - 14;
             }
             EXPECT_EQ(sps, 4999u);  // fragments of a 5000-byte SPS (its header travels in the FU header)
         }},
        {FaultKind::kRtpBigFrame, [](unsigned) { return "600000"; },
         [&](const auto& got, unsigned) {
             std::map<uint32_t, size_t> bytes;
             // Payload bytes are summed for each timestamp, which is one picture. The band around
             // 600000 allows for the two FU bytes each fragment adds.
             for (const auto& d : got) bytes[Timestamp(d)] += d.size() - 12;
             size_t largest = 0;
             for (const auto& [ts, b] : bytes) largest = std::max(largest, b);
             EXPECT_GT(largest, 500000u);
             EXPECT_LT(largest, 620000u);
         }},
    };
    // For each case: flush, note the next sequence number, add a video-track fault with last field
    // 1, check 25 pictures, then clear. A fault left over would spoil the next case.
    for (const auto& c : cases) {
        SCOPED_TRACE(FaultTable::KindName(c.kind));
        client->Video().Flush();
        unsigned s = next();
        std::string value = c.value(s);
        ASSERT_TRUE(A().AddFault({c.kind, "/live/track1", value, 1}));
        c.check(Pictures(client->Video(), 25), s);
        A().ClearFaults();
    }

    // Silence lasts its seconds of the camera's clock; both tracks when for "*".
    ASSERT_TRUE(A().AddFault({FaultKind::kRtpSilence, "*", "2", 1}));
    // In-flight datagrams are drained and both sinks flushed, so only packets sent during the
    // silence could show up.
    client->Video().Collect(300);
    client->Video().Flush();
    client->Audio().Flush();
    EXPECT_TRUE(client->Video().Collect(400).empty());
    EXPECT_TRUE(client->Audio().Collect(100).empty());
    // The silence is measured on the camera's clock, so moving clock_ forward by 2001 ends it
    // without a real wait.
    clock_.Advance(2001);
    EXPECT_FALSE(Pictures(client->Video(), 2).empty());

    // Audio faults act on the audio track alone.
    client->Audio().Flush();
    unsigned audioNext = A().State().live.nextAudioSequence;
    // The % 65536 keeps the target a valid RTP sequence number when the audio numbers are close to
    // wrapping.
    ASSERT_TRUE(A().AddFault({FaultKind::kRtpLoss, "/live/track2", std::to_string((audioNext + 10) % 65536), 1}));
    std::vector<std::string> audio = client->Audio().Collect(3000, [](const auto& g) { return g.size() >= 25; });
    EXPECT_EQ(count(audio, (audioNext + 10) % 65536), 0);
    // The audio stream must keep its numbering across the dropped packet, as on video.
    EXPECT_EQ(count(audio, (audioNext + 11) % 65536), 1);
}

TEST_F(SimLiveTest, RtspFaultsShowOnTheWire) {
    struct Case {
        FaultKind kind;
        const char* value;
        std::function<void(ClientSession&)> check;
    };
    const Case cases[] = {
        {FaultKind::kRtspSession, "1234",
         [](ClientSession& c) {
             std::vector<std::string> replies = c.Start();
             // The fault replaces the identifier: 9 + 4 + 4 gives the 17 bytes checked.
             EXPECT_EQ(replies[2].substr(replies[2].size() - 17), "Session: 1234\r\n\r\n");
         }},
        {FaultKind::kRtspPlayLayout, "",
         [](ClientSession& c) {
             std::vector<std::string> replies = c.Start();
             std::string id = replies[2].substr(replies[2].size() - 12, 8);
             EXPECT_EQ(replies[4].rfind("RTSP/1.0 200 OK", 0), 0u);
             // PLAY still succeeds, but the bytes at offset 71 no longer hold the id, so
             // PatchFromPlay would copy other bytes into TEARDOWN.
             EXPECT_NE(replies[4].substr(71, 10), id + "\r\n");
         }},
        {FaultKind::kRtspSilence, "PLAY",
         [](ClientSession& c) {
             std::vector<std::string> replies;
             c.Connection().Send(kClientOptions);
             EXPECT_FALSE(ReadRtspReply(c.Connection()).empty());
             c.Connection().Send(kClientPlay);
             // OPTIONS is still answered. Only PLAY goes unanswered for the 500 ms wait.
             EXPECT_TRUE(ReadRtspReply(c.Connection(), 500).empty());
         }},
        {FaultKind::kRtspClose, "DESCRIBE",
         [](ClientSession& c) {
             c.Connection().Send(kClientDescribe);
             EXPECT_TRUE(ReadRtspReply(c.Connection(), 2000).empty());
             // The connection is closed with nothing sent, not merely left silent.
             EXPECT_EQ(c.Connection().ReadRest(500), "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FaultTable::KindName(c.kind));
        // Each fault is added before its client connects, on "*" so that any path matches. Each
        // client is destroyed at the end of its pass, which closes its connection and frees the
        // ports.
        ASSERT_TRUE(A().AddFault({c.kind, "*", c.value, 1}));
        auto client = Client(A());
        c.check(*client);
        A().ClearFaults();
    }
    // The client's patched requests then name another session: served, and noted.
    EXPECT_GE(A().State().live.sessionMismatches, 1u);
}

}  // namespace
}  // namespace solvikar::simtest
