// The live stream's pure parts on bytes: RTP packetisation of H.264 pictures and AAC
// frames, the frame-number code, the PLAY reply layout, sequence restarts and the RTSP
// and RTP fault values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/fault_table.h"
#include "sim/frame_code.h"
#include "sim/http_request_parser.h"
#include "sim/live_stream.h"
#include "sim/rtp_packetizer.h"
#include "sim/rtsp_server.h"
#include "sim/test_pattern.h"

namespace solvikar {
namespace {

// Builds a NAL unit of `size` bytes whose first byte is `header` and whose remaining bytes are
// filler.
std::string Nal(uint8_t header, size_t size) {
    std::string nal(size, '\x5A');
    nal[0] = static_cast<char>(header);
    return nal;
}

uint8_t Byte(const std::string& s, size_t i) { return static_cast<uint8_t>(s.at(i)); }
// RTP timestamp: bytes 4 to 7 of the fixed 12-byte header, big-endian.
uint32_t Timestamp(const std::string& d) {
    return (uint32_t{Byte(d, 4)} << 24) | (uint32_t{Byte(d, 5)} << 16) | (uint32_t{Byte(d, 6)} << 8) | Byte(d, 7);
}

// Rebuilds the NAL units from video datagrams (single NAL and FU-A).
std::vector<std::string> Reassemble(const std::vector<std::string>& datagrams) {
    // Single-NAL payloads are kept whole. For FU-A (type 28), a fragment with the start bit
    // rebuilds the NAL header from the indicator's top three bits and the FU header's type, and
    // every fragment appends its data after the two FU bytes.
    std::vector<std::string> nals;
    for (const auto& d : datagrams) {
        std::string payload = d.substr(12);
        if ((Byte(payload, 0) & 0x1F) != 28) {
            nals.push_back(payload);
            continue;
        }
        if ((Byte(payload, 1) & 0x80) != 0)
            nals.push_back(std::string(1, static_cast<char>((Byte(payload, 0) & 0xE0) | (Byte(payload, 1) & 0x1F))));
        nals.back() += payload.substr(2);
    }
    return nals;
}

TEST(RtpPacketizer, H264PicturesFollowTheCameraRules) {
    // The expected SPS and PPS are the separately passed ones, with header 0x27 and 0x28, i.e.
    // nal_ref_idc 1. They are not the in-band 0x67 and 0x68 units from the picture.
    const std::string sps = Nal(0x27, 12);
    const std::string pps = Nal(0x28, 4);
    struct Case {
        const char* what;
        std::vector<std::string> nals;
        std::vector<uint8_t> firstBytes;  // payload byte 0 of each datagram
        std::vector<std::string> rebuilt;  // the NAL units the receiver gets back
    };
    // In the first case the AUD and SEI are dropped and the in-band SPS and PPS are replaced. The
    // IDR goes from ref_idc 3 (0x65) to 1 (0x25), and a P picture from 2 (0x41) to 1 (0x21). A
    // 1444-byte NAL plus the 12-byte header fills the 1456-byte datagram. A 1445-byte NAL is split
    // into FU-A fragments: its 1444 bytes after the header become 1442 + 2, so there are two.
    const Case cases[] = {
        {"IDR with SEI, AUD and in-band parameter sets (ref_idc 3)",
         {Nal(0x09, 2), Nal(0x67, 12), Nal(0x68, 4), Nal(0x06, 20), Nal(0x65, 100)},
         {0x27, 0x28, 0x25},
         {sps, pps, Nal(0x25, 100)}},
        {"P picture of ref_idc 2", {Nal(0x41, 50)}, {0x21}, {Nal(0x21, 50)}},
        {"a non-reference picture keeps ref_idc 0", {Nal(0x01, 50)}, {0x01}, {Nal(0x01, 50)}},
        {"NAL unit of exactly the payload budget", {Nal(0x41, 1444)}, {0x21}, {Nal(0x21, 1444)}},
        {"one byte more goes as FU-A", {Nal(0x41, 1445)}, {0x3C, 0x3C}, {Nal(0x21, 1445)}},
        {"large IDR as FU-A after SPS and PPS", {Nal(0x65, 3000)}, {0x27, 0x28, 0x3C, 0x3C, 0x3C},
         {sps, pps, Nal(0x25, 3000)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting at 65534 makes the third datagram wrap the 16-bit sequence to 0.
        RtpState state{96, 65534, 0x11223344};
        std::vector<std::string> out = RtpPacketizer::H264Picture(c.nals, sps, pps, 0xA0B0C0D0, state);
        ASSERT_EQ(out.size(), c.firstBytes.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const std::string& d = out[i];
            EXPECT_LE(d.size(), 1456u);
            EXPECT_EQ(Byte(d, 0), 0x80);
            EXPECT_EQ(Byte(d, 1) & 0x7F, 96);
            // Only the last datagram of a picture has the marker bit set.
            EXPECT_EQ(RtpPacketizer::Marker(d), i + 1 == out.size()) << i;
            EXPECT_EQ(RtpPacketizer::Sequence(d), static_cast<uint16_t>(65534 + i)) << i;  // wraps to 0
            EXPECT_EQ(Timestamp(d), 0xA0B0C0D0u);
            EXPECT_EQ(Byte(d, 12), c.firstBytes[i]) << i;
        }
        EXPECT_EQ(Reassemble(out), c.rebuilt);
        // The state must advance by one for each datagram sent.
        EXPECT_EQ(state.sequence, static_cast<uint16_t>(65534 + out.size()));
    }

    // FU-A headers: start bit on the first fragment, end bit on the last, the type in both.
    RtpState state{96, 1, 1};
    // The 3000-byte IDR's 2999 bytes after the header split as 1442 + 1442 + 115, after SPS and
    // PPS in datagrams 0 and 1.
    std::vector<std::string> out = RtpPacketizer::H264Picture({Nal(0x65, 3000)}, sps, pps, 0, state);
    // 0x85 is the start bit with type 5, 0x05 a middle fragment, and 0x45 the end bit with type 5.
    EXPECT_EQ(Byte(out[2], 13), 0x85);
    EXPECT_EQ(Byte(out[3], 13), 0x05);
    EXPECT_EQ(Byte(out[4], 13), 0x45);
    EXPECT_EQ(out[2].size(), 1456u);
}

TEST(RtpPacketizer, AacFramesSpreadOverFullDatagramsAndAShorterLast) {
    struct Case {
        size_t frame;
        std::vector<size_t> sizes;
    };
    // Each datagram carries 16 bytes of overhead (12 RTP plus a 4-byte AU header section), leaving
    // 1440 bytes for frame data. So 300 gives 316, and 3000 splits as 1440 + 1440 + 120, the last
    // datagram being 136 bytes. At 1440 the first datagram is full and a data-less 16-byte one
    // ends the frame. 8192 exceeds the 13-bit maximum of 8191, so nothing is sent.
    const Case cases[] = {
        {300, {316}},                // a whole frame in one datagram
        {1439, {1455}},
        {1440, {1456, 16}},          // fills exactly: an empty datagram ends it
        {3000, {1456, 1456, 136}},
        {8192, {}},                  // too large for the 13-bit AU size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        std::string frame(c.frame, '\0');
        // A varying pattern makes any misplaced or dropped byte show up in the reassembled data.
        for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<char>(i * 7);
        RtpState state{97, 100, 5};
        std::vector<std::string> out = RtpPacketizer::AacFrame(frame, 48000, state);
        ASSERT_EQ(out.size(), c.sizes.size());
        std::string data;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].size(), c.sizes[i]);
            EXPECT_EQ(Byte(out[i], 1) & 0x7F, 97);
            EXPECT_EQ(RtpPacketizer::Marker(out[i]), i + 1 == out.size());
            EXPECT_EQ(RtpPacketizer::Sequence(out[i]), 100 + i);
            // Every datagram of a frame carries the same timestamp, here the value passed in.
            EXPECT_EQ(Timestamp(out[i]), 48000u);
            // AU-headers length 16 bits, then the frame's size in 13 bits and index 0.
            EXPECT_EQ(out[i].substr(12, 2), std::string("\x00\x10", 2));
            // The 13-bit size spans byte 14 and the top five bits of byte 15, and every fragment
            // repeats the whole frame's size.
            EXPECT_EQ((Byte(out[i], 14) << 5) | (Byte(out[i], 15) >> 3), static_cast<int>(c.frame));
            data += out[i].substr(16);
        }
        if (!out.empty()) {
            EXPECT_EQ(data, frame);
        }
    }
}

TEST(RtpPacketizer, SplitsAnnexBStreams) {
    // The length is given explicitly because the bytes contain zeros. The input mixes 4-byte and
    // 3-byte start codes, and the expected split leaves the trailing zero byte off the last unit.
    std::string stream = std::string("\0\0\0\1\x67\x42\0\0\1\x68\xCE\0\0\0\1\x65\x88\x84\0", 19);
    EXPECT_EQ(RtpPacketizer::SplitAnnexB(stream),
              (std::vector<std::string>{"\x67\x42", "\x68\xCE", "\x65\x88\x84"}));
    EXPECT_TRUE(RtpPacketizer::SplitAnnexB("no start code").empty());
}

TEST(FrameCode, ReadsBackUprightAndTurnedAndRefusesDamage) {
    for (uint32_t number : {0u, 1u, 0x5A5A5Au, 0xFFFFFFu, 0x1234567u}) {
        for (auto [width, height] : {std::pair{432, 240}, std::pair{1280, 720}}) {
            SCOPED_TRACE(std::to_string(number) + " at " + std::to_string(width));
            std::vector<uint8_t> rgb = TestPattern::RenderLive(width, height, number, "QRN-AB12");
            auto upright = FrameCode::ReadPacked24(rgb.data(), width, height, width * 3);
            ASSERT_TRUE(upright);
            // The number is compared after masking with kMaxNumber, so 0x1234567 is expected back
            // truncated.
            EXPECT_EQ(upright->number, number & FrameCode::kMaxNumber);
            EXPECT_FALSE(upright->turned);
            TestPattern::Turn180(rgb, width, height);
            auto turned = FrameCode::ReadPacked24(rgb.data(), width, height, width * 3);
            ASSERT_TRUE(turned);
            EXPECT_EQ(turned->number, number & FrameCode::kMaxNumber);
            EXPECT_TRUE(turned->turned);
        }
    }
    // One data cell flipped: the check refuses it. A picture without a code: nothing.
    std::vector<uint8_t> rgb = TestPattern::RenderLive(432, 240, 77, "QRN-AB12");
    // Inverting every channel of data cell 5 over the code row's height corrupts one cell, and the
    // read must then fail instead of returning a wrong number.
    int cell = 432 / FrameCode::kCells;
    for (int y = 0; y < FrameCode::RowHeight(240); ++y) {
        for (int x = 5 * cell; x < 6 * cell; ++x) {
            for (int c = 0; c < 3; ++c) rgb[(static_cast<size_t>(y) * 432 + x) * 3 + c] ^= 0xFF;
        }
    }
    EXPECT_FALSE(FrameCode::ReadPacked24(rgb.data(), 432, 240, 432 * 3));
    // A plain pattern without the live code must give no reading at all.
    std::vector<uint8_t> plain = TestPattern::Render(432, 240, 3, {"X"});
    EXPECT_FALSE(FrameCode::ReadPacked24(plain.data(), 432, 240, 432 * 3));
}

TEST(RtspReplies, PlayPutsTheSessionAtOffset71) {
    // CSeq values from 1 to 10 digits must all leave "Session: " at 62 and the session id at 71,
    // so the reply's layout absorbs the difference in length.
    for (const char* cseq : {"5", "1", "12345", "4294967295"}) {
        std::string reply = RtspServer::PlayReply(cseq, "40917263", "url=x;seq=1", true);
        ASSERT_GT(reply.size(), 81u);
        EXPECT_EQ(reply.substr(71, 10), "40917263\r\n") << cseq;
        EXPECT_EQ(reply.substr(62, 9), "Session: ") << cseq;
        EXPECT_EQ(reply.rfind("RTSP/1.0 200 OK\r\nCSeq: " + std::string(cseq) + "\r\n", 0), 0u);
        EXPECT_EQ(reply.substr(reply.size() - 4), "\r\n\r\n");
    }
    // With the last argument false, the id is not expected at offset 71.
    EXPECT_NE(RtspServer::PlayReply("5", "40917263", "", false).find("40917263"), 71u);
}

TEST(RtspReplies, RestartsGoAtLeast50Back) {
    struct Case {
        uint16_t last;
        uint16_t by;
        uint16_t next;
    };
    // Going back by 1000 from 5000 gives 4000. Going back by 10 is raised to the minimum of 50,
    // giving 4950. Going back from 700 by 1000 stops at 0 instead of wrapping. Going back from 60
    // by 50 gives 10.
    const Case cases[] = {{5000, 1000, 4000}, {5000, 10, 4950}, {700, 1000, 0}, {60, 50, 10}};
    for (const auto& c : cases) EXPECT_EQ(LiveStream::RestartedSequence(c.last, c.by), c.next) << c.last;
}

TEST(RtspRequests, ParserTakesAbsoluteUrisAndSkipsTheZeroByte) {
    HttpParserLimits limits;
    limits.rtsp = true;
    HttpRequestParser parser(limits);
    std::string bytes =
        "SETUP rtsp://16.1.1.1:554/live/track2 RTSP/1.0\r\nCSeq: 4\r\n\r\n" + std::string(1, '\0') +
        "TEARDOWN rtsp://192.168.42.1/live RTSP/1.0\r\nCSeq: 6\r\n\r\n" + std::string(1, '\0') +
        "PLAY * RTSP/1.0\r\nCSeq: 7\r\n\r\n";
    // The zero byte between requests is skipped, and all three requests are complete after one
    // Feed.
    ASSERT_EQ(parser.Feed(bytes), HttpRequestParser::State::kComplete);
    struct Want {
        const char* method;
        const char* path;
    };
    // Absolute rtsp URIs are reduced to their path, and "*" becomes "/".
    for (const Want& w : {Want{"SETUP", "/live/track2"}, Want{"TEARDOWN", "/live"}, Want{"PLAY", "/"}}) {
        HttpRequest r = parser.TakeRequest();
        EXPECT_EQ(r.method, w.method);
        EXPECT_EQ(r.path, w.path);
    }
    HttpRequestParser http;  // plain HTTP refuses RTSP
    // Each parser refuses the other protocol's version line.
    EXPECT_EQ(http.Feed("OPTIONS rtsp://x/live RTSP/1.0\r\n\r\n"), HttpRequestParser::State::kError);
    HttpRequestParser rtsp(limits);
    EXPECT_EQ(rtsp.Feed("OPTIONS /live HTTP/1.1\r\n\r\n"), HttpRequestParser::State::kError);
}

TEST(FaultValues, LiveFaultsAreCheckedAndMatchTheirTracks) {
    struct Case {
        FaultKind kind;
        const char* endpoint;
        const char* value;
        bool ok;
    };
    // These cases check that kRtpLoss is accepted either as a fraction below 1 or as a list of
    // sequence numbers no larger than 65535, and that it is refused on an HTTP endpoint. A late
    // fault needs a nonzero count after "@". Silence takes a method name only in upper case.
    const Case cases[] = {
        {FaultKind::kRtpLoss, "/live/track1", "0.05", true},
        {FaultKind::kRtpLoss, "*", "12,13,65535", true},
        {FaultKind::kRtpLoss, "*", "65536", false},
        {FaultKind::kRtpLoss, "*", "1.5", false},
        {FaultKind::kRtpLoss, "/CGI/CameraStatus", "", false},
        {FaultKind::kRtpLate, "*", "100@5", true},
        {FaultKind::kRtpLate, "*", "100@0", false},
        {FaultKind::kRtpRestart, "*", "49", false},
        {FaultKind::kRtpShort, "*", "12", false},
        {FaultKind::kRtpUnknownNal, "*", "0x3E", true},
        {FaultKind::kRtpUnknownNal, "*", "0x1FF", false},
        {FaultKind::kRtspSilence, "*", "PLAY", true},
        {FaultKind::kRtspSilence, "*", "play", false},
        {FaultKind::kRtspSession, "*", "12 34", false},
    };
    for (const auto& c : cases) {
        FaultTable table;
        EXPECT_EQ(table.Add({c.kind, c.endpoint, c.value, 0}), c.ok) << FaultTable::KindName(c.kind) << " " << c.value;
    }
    // Live faults never hit HTTP requests; events are once unless counted.
    FaultTable table;
    ASSERT_TRUE(table.Add({FaultKind::kRtpWrap, "*", "", 0}));
    ASSERT_TRUE(table.Add({FaultKind::kRtpLoss, "/live/track2", "", 0}));
    EXPECT_TRUE(table.Take("/live/track1").empty());
    int hits = 0;
    for (int i = 0; i < 3; ++i)
        table.Offer("/live/track1", "", FaultScope::kRtp, [&](const FaultSpec&) { return ++hits > 0; });
    EXPECT_EQ(hits, 1);  // the wrap once; the loss is audio's
    // After the one-shot wrap has fired, only the loss fault remains.
    EXPECT_EQ(table.List().size(), 1u);

    // A list page by its query.
    ASSERT_TRUE(table.Add({FaultKind::kNotFound, "/CGI/VideoList?start=7&end=12", "", 0}));
    EXPECT_TRUE(table.Take("/CGI/VideoList", "start=1&end=6").empty());
    EXPECT_EQ(table.Take("/CGI/VideoList", "start=7&end=12").size(), 1u);
}

}  // namespace
}  // namespace solvikar
