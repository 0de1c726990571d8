// The six RTSP requests byte for byte, the session identifier taken from the replies, and
// the DESCRIBE body check.

#include "live/rtsp_requests.h"

#include <gtest/gtest.h>

namespace solvikar {
namespace {

using namespace std::string_literals;

// Each request is checked against its whole byte string and length. The TEARDOWN literal uses the
// s suffix so its final NUL stays in the std::string, and the 109 count includes that NUL.
TEST(RtspRequests, TheSixRequestsAsTheCameraExpectsThem) {
    struct Case {
        RtspRequestKind kind;
        std::string bytes;
        size_t size;
    };
    const Case cases[] = {
        {RtspRequestKind::kOptions,
         "OPTIONS rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 1\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n", 88},
        {RtspRequestKind::kDescribe,
         "DESCRIBE rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 2\r\nAccept: application/sdp\r\nUser-Agent: Vexo RTSP "
         "Tester\r\n\r\n",
         114},
        {RtspRequestKind::kSetupVideo,
         "SETUP rtsp://192.168.42.1:554/live/track1 RTSP/1.0\r\nCSeq: 3\r\nTransport: "
         "RTP/AVP;unicast;client_port=1504-1505\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n",
         143},
        {RtspRequestKind::kSetupAudio,
         "SETUP rtsp://16.1.1.1:554/live/track2 RTSP/1.0\r\nCSeq: 4\r\nTransport: "
         "RTP/AVP;unicast;client_port=1506-1507\r\nSession: 40917263\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n",
         158},
        {RtspRequestKind::kPlay,
         "PLAY rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 5\r\nSession: 40917263\r\nRange: "
         "npt=0.000-\r\nUser-Agent: Vexo RTSP Tester\r\n\r\n",
         123},
        {RtspRequestKind::kTeardown,
         "TEARDOWN rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 6\r\nSession: 40917263\r\nUser-Agent: Vexo RTSP "
         "Tester\r\n\r\n\0"s,
         109},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(RtspRequestName(c.kind));
        // Without an identifier, the template's own is used: the 40917263 the expected strings
        // carry.
        const std::string sent = RtspRequest(c.kind);
        EXPECT_EQ(sent, c.bytes);
        EXPECT_EQ(sent.size(), c.size);
        // A camera's own 8-character identifier keeps every byte count.
        const std::string patched = RtspRequest(c.kind, "1A2B3C4D");
        EXPECT_EQ(patched.size(), c.size);
    }
}

TEST(RtspRequests, IdentifiersOfOtherLengthsAreCarriedWhole) {
    for (const std::string id : {"7", "0123456789ABCDEF0123", "a$b-c_d.e+f"}) {
        SCOPED_TRACE(id);
        const std::string play = RtspRequest(RtspRequestKind::kPlay, id);
        EXPECT_NE(play.find("\r\nSession: " + id + "\r\nRange: npt=0.000-\r\n"), std::string::npos);
        // The size shifts by the length difference from the template's eight characters: "7" gives
        // a PLAY of 116 bytes and a TEARDOWN of 102.
        EXPECT_EQ(play.size(), 123 - 8 + id.size());
        const std::string teardown = RtspRequest(RtspRequestKind::kTeardown, id);
        // The closing NUL stays whatever the identifier's length.
        EXPECT_EQ(teardown.back(), '\0');
        EXPECT_EQ(teardown.size(), 109 - 8 + id.size());
    }
}

// ParseSessionId returns an empty string whenever no usable value is found. Traced: "Session:
// 12345;timeout=30" skips the blanks and stops at the semicolon, giving 12345. A value of
// kSessionIdMax characters passes, and one more character is refused.
TEST(RtspRequests, SessionIdentifierFromReplies) {
    struct Case {
        const char* name;
        std::string reply;
        std::string id;
    };
    const Case cases[] = {
        {"eight characters with a time-out",
         "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 1A2B3C4D;timeout=60\r\nTransport: x\r\n\r\n", "1A2B3C4D"},
        {"last header, no parameters", "RTSP/1.0 200 OK\r\nCSeq: 3\r\nSession: 40917263\r\n\r\n", "40917263"},
        {"other length", "RTSP/1.0 200 OK\r\nSession:   12345;timeout=30\r\n\r\n", "12345"},
        {"any case of the name", "RTSP/1.0 200 OK\r\nsession: ab12\r\n\r\n", "ab12"},
        {"reply cut inside the value", "RTSP/1.0 200 OK\r\nSession: 9876", "9876"},
        {"short reply", "RTSP/1.0", ""},
        {"empty reply", "", ""},
        {"no session header", "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\n", ""},
        {"empty value", "RTSP/1.0 200 OK\r\nSession: \r\n\r\n", ""},
        {"value with a blank inside", "RTSP/1.0 200 OK\r\nSession: ab cd\r\n\r\n", ""},
        {"value with a control byte", "RTSP/1.0 200 OK\r\nSession: ab\x01" "cd\r\n\r\n", ""},
        {"header in the body does not count", "RTSP/1.0 200 OK\r\nCSeq: 3\r\n\r\nSession: 11111111\r\n", ""},
        {"overlong value", "RTSP/1.0 200 OK\r\nSession: " + std::string(kSessionIdMax + 1, '7') + "\r\n\r\n", ""},
        {"longest value", "RTSP/1.0 200 OK\r\nSession: " + std::string(kSessionIdMax, '7') + "\r\n\r\n",
         std::string(kSessionIdMax, '7')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSessionId(c.reply), c.id);
    }
}

// NeedsMoreBody is true only when the headers have ended, Content-Length parses, and fewer body
// bytes follow. For example, "v=0\n" is 4 bytes against 40, so more is needed; a length that does
// not parse or overflows gives false.
TEST(RtspRequests, DescribeBodyStillToCome) {
    struct Case {
        const char* name;
        std::string reply;
        bool more;
    };
    const Case cases[] = {
        {"body complete", "RTSP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nv=0\n", false},
        {"body short", "RTSP/1.0 200 OK\r\nContent-Length: 40\r\n\r\nv=0\n", true},
        {"headers only so far", "RTSP/1.0 200 OK\r\nContent-Length: 40\r\n\r\n", true},
        {"no end of headers", "RTSP/1.0 200 OK\r\nContent-Length: 40\r\n", false},
        {"no length", "RTSP/1.0 200 OK\r\n\r\nv=0\n", false},
        {"length not a number", "RTSP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", false},
        {"length beyond any reply", "RTSP/1.0 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NeedsMoreBody(c.reply), c.more);
    }
}

}  // namespace
}  // namespace solvikar
