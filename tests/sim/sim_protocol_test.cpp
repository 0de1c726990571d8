// The simulator's pure pieces: request parsing within limits, the scrambled form, the
// body reader and fault matching.

#include <gtest/gtest.h>

#include "sim/fault_table.h"
#include "sim/http_request_parser.h"
#include "sim/media_factory.h"
#include "sim/scrambled_form.h"
#include "sim/sim_xml_reader.h"

namespace solvikar {
namespace {

using State = HttpRequestParser::State;

// Each case goes in one piece to a fresh parser, which must end in kError and give the exact
// status line.
TEST(SimRequestParser, RefusesBadRequestsWithAClearStatus) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* status;
    };
    const Case cases[] = {
        {"no version", "GET /CGI/Finder\r\n\r\n", "400 Bad Request"},
        {"HTTP/2", "GET / HTTP/2.0\r\n\r\n", "505 HTTP Version Not Supported"},
        {"relative target", "GET CGI HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"header without colon", "GET / HTTP/1.1\r\nBroken\r\n\r\n", "400 Bad Request"},
        {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", "400 Bad Request"},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", "400 Bad Request"},
        {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "400 Bad Request"},
        {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "501 Not Implemented"},
        {"body too large", "POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", "413 Payload Too Large"},
    };
    for (const auto& c : cases) {
        HttpRequestParser parser;
        EXPECT_EQ(parser.Feed(c.bytes), State::kError) << c.name;
        EXPECT_EQ(parser.ErrorStatus(), c.status) << c.name;
    }

    HttpRequestParser many;
    std::string request = "GET / HTTP/1.1\r\n";
    // 65 distinct headers exceed the parser's header-count limit, so the 431 status is expected
    // rather than 400.
    for (int i = 0; i < 65; ++i) {
        request += "H";  // appended piece by piece: GCC 12 warns falsely on "H" + string at -O3
        request += std::to_string(i);
        request += ": v\r\n";
    }
    EXPECT_EQ(many.Feed(request + "\r\n"), State::kError);
    EXPECT_EQ(many.ErrorStatus(), "431 Request Header Fields Too Large");

    // A header section that never ends is cut off at the limit, not buffered for ever.
    HttpRequestParser endless;
    State s = State::kNeedMore;
    // Each feed adds a 210-byte line (8 + 200 + 2) with no blank line ever, 21000 bytes over 100
    // feeds. The loop stops at the first state other than kNeedMore.
    for (int i = 0; i < 100 && s == State::kNeedMore; ++i) s = endless.Feed("X-Fill: " + std::string(200, 'a') + "\r\n");
    EXPECT_EQ(s, State::kError);
    // Nothing is kept after the error.
    EXPECT_EQ(endless.Buffered(), 0u);
}

TEST(SimRequestParser, ReadsRequestsSplitAnywhereAndPipelined) {
    // Content-Length 9 matches the nine bytes of "password=" exactly.
    const std::string first =
        "POST /CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA HTTP/1.1\r\nHost: x\r\n"
        "Content-Length: 9\r\n\r\npassword=";
    const std::string second = "GET /CGI/Finder HTTP/1.0\r\n\r\n";
    const std::string all = first + second;
    // Byte by byte: the request completes exactly with its last body byte.
    HttpRequestParser parser;
    for (size_t i = 0; i < first.size(); ++i) {
        // Bytes are taken from the joined text one at a time, but only as far as the end of the
        // first request.
        State s = parser.Feed(all.substr(i, 1));
        ASSERT_EQ(s, i + 1 == first.size() ? State::kComplete : State::kNeedMore) << i;
    }
    HttpRequest login = parser.TakeRequest();
    EXPECT_EQ(login.method, "POST");
    EXPECT_EQ(login.path, "/CGI/CameraLogin");
    EXPECT_EQ(login.query, "Device=Computer&Stream=RTP_H264_WQVGA");
    EXPECT_EQ(login.body, "password=");
    // HTTP/1.1 with no Connection header keeps the connection open.
    EXPECT_TRUE(login.KeepAlive());

    // Both at once: the second waits behind the first.
    HttpRequestParser pipelined;
    ASSERT_EQ(pipelined.Feed(all), State::kComplete);
    pipelined.TakeRequest();
    // Feeding no bytes lets the parser finish the second request, which was already buffered.
    ASSERT_EQ(pipelined.Feed("", 0), State::kComplete);
    HttpRequest finder = pipelined.TakeRequest();
    EXPECT_EQ(finder.path, "/CGI/Finder");
    EXPECT_FALSE(finder.hasQuery);
    EXPECT_FALSE(finder.KeepAlive());  // HTTP/1.0 without keep-alive
}

TEST(SimRequestParser, QueriesKeepBareKeysAndDecodeValues) {
    // The text has seven &-separated pieces. The empty piece between "&&" is dropped, which leaves
    // 6 pairs.
    auto pairs = SplitQuery("RSSI&FormatStatus&start=1&end=6&v=204%20No+Content&&x=%zz");
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0], (std::pair<std::string, std::string>{"RSSI", ""}));
    EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"start", "1"}));
    // %20 and + both decode to a space.
    EXPECT_EQ(pairs[4].second, "204 No Content");
    EXPECT_EQ(pairs[5].second, "%zz");  // a broken escape stays as it is
}

TEST(SimScrambledForm, AnswerSumCoversTheBytesAsSentRequestSumThePlainBytes) {
    const std::string plain = "<CloudSetting><APList><STATUS>0</STATUS></APList></CloudSetting>";
    std::string answer = ScrambledForm::EncodeAnswer(plain);
    ASSERT_EQ(answer.size(), plain.size() + 2);
    unsigned sum = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        // Each answer byte is the plain byte plus 0x80 modulo 256; for example, '<' (0x3C) becomes
        // 0xBC.
        EXPECT_EQ(static_cast<uint8_t>(answer[i]), static_cast<uint8_t>(plain[i] + 0x80));
        sum += static_cast<uint8_t>(answer[i]);
    }
    // The two trailing bytes hold the sum of the sent bytes, high byte first, modulo 65536.
    EXPECT_EQ((static_cast<uint8_t>(answer[plain.size()]) << 8) | static_cast<uint8_t>(answer[plain.size() + 1]),
              sum & 0xffff);

    std::string request = ScrambledForm::EncodeRequest(plain);
    EXPECT_EQ(ScrambledForm::DecodeRequest(request), plain);
    // The answer's sum is not the request's: a camera must not accept its own form back.
    EXPECT_FALSE(ScrambledForm::DecodeRequest(answer).has_value());
    // Flipping one bit of a single byte must fail the request's check.
    request[3] = static_cast<char>(request[3] ^ 1);
    EXPECT_FALSE(ScrambledForm::DecodeRequest(request).has_value());
    // A one-byte input is too short to carry a sum.
    EXPECT_FALSE(ScrambledForm::DecodeRequest("x").has_value());
}

TEST(SimXmlReader, ReadsPostedBodiesAndRefusesBrokenOnes) {
    auto doc = SimXmlReader::Parse(
        "<RemoteControl><Action>DELETE</Action><File>/DCIM/100MEDIA/A.MP4</File>"
        "<File>/DCIM/100MEDIA/B.JPG</File></RemoteControl>");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->ChildText("Action"), "DELETE");
    // The children in order are Action and the two File elements.
    ASSERT_EQ(doc->children.size(), 3u);
    EXPECT_EQ(doc->children[2].text, "/DCIM/100MEDIA/B.JPG");

    // Tabs between elements (the cloud body has them) and an empty element.
    auto cloud = SimXmlReader::Parse("<CloudSetting><Ustream><NEW>1</NEW>\t\t<EMAIL/></Ustream></CloudSetting>");
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->Child("Ustream")->ChildText("EMAIL"), "");

    // Refused inputs: empty, unclosed, mismatched close, two roots, bare text and crossed nesting.
    for (const char* broken : {"", "<A>", "<A></B>", "<A>x</A><B/>", "text", "<A><B></A></B>"})
        EXPECT_FALSE(SimXmlReader::Parse(broken)) << broken;
    std::string deep;
    for (int i = 0; i < 40; ++i) deep += "<a>";
    for (int i = 0; i < 40; ++i) deep += "</a>";
    // Forty nested levels are over the reader's depth limit.
    EXPECT_FALSE(SimXmlReader::Parse(deep));
}

TEST(SimFaultTable, MatchesEndpointsAndCountsDown) {
    FaultTable table;
    // The last field is a use count: 2 allows two requests, and 0 never runs out, as the three
    // DCIM takes show.
    ASSERT_TRUE(table.Add({FaultKind::kSilence, "/CGI/CameraStatus", "", 2}));
    ASSERT_TRUE(table.Add({FaultKind::kNotFound, "/DCIM/*", "", 0}));
    EXPECT_EQ(table.Take("/CGI/CameraStatus").size(), 1u);
    // An endpoint without "*" must match the whole path, so a longer path misses.
    EXPECT_TRUE(table.Take("/CGI/CameraStatusX").empty());
    EXPECT_EQ(table.Take("/CGI/CameraStatus").size(), 1u);
    EXPECT_TRUE(table.Take("/CGI/CameraStatus").empty());  // its two requests are used up
    for (int i = 0; i < 3; ++i) EXPECT_EQ(table.Take("/DCIM/100MEDIA/VID_0001.MP4").size(), 1u);

    std::string error;
    // A status of "OK" alone is refused, and the reason is written to error.
    EXPECT_FALSE(table.Add({FaultKind::kStatus, "*", "OK", 0}, &error));
    EXPECT_FALSE(error.empty());
    // A status carrying CRLF and an extra header line is refused.
    EXPECT_FALSE(table.Add({FaultKind::kStatus, "*", "200 OK\r\nX: y", 0}));
    EXPECT_FALSE(table.Add({FaultKind::kSlow, "*", "-5", 0}));
    // An endpoint must begin with "/" or be "*".
    EXPECT_FALSE(table.Add({FaultKind::kSilence, "CGI/Finder", "", 0}));
    EXPECT_TRUE(table.Add({FaultKind::kStatus, "*", "201 Created", 1}));
}

TEST(SimMediaFactory, PhotosCarryTheirOrientation) {
    // A 64 × 32 picture with three bytes a pixel, every byte 128.
    std::vector<uint8_t> rgb(64 * 32 * 3, 128);
    std::string jpeg = MediaFactory::EncodeJpeg(rgb, 64, 32);
    ASSERT_FALSE(jpeg.empty());
    // A fresh encode carries no orientation, read as 0.
    EXPECT_EQ(MediaFactory::ExifOrientation(jpeg), 0);
    std::string turned = MediaFactory::WithExifOrientation(jpeg, 3);
    EXPECT_EQ(MediaFactory::ExifOrientation(turned), 3);
    int w = 0, h = 0;
    ASSERT_TRUE(MediaFactory::JpegSize(turned, w, h));
    // Setting orientation 3 leaves the stored size at 64 × 32.
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
}

}  // namespace
}  // namespace solvikar
