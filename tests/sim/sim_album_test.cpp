// The camera's card as the album sees it: large cards, a fault on one list page, byte
// ranges, a download cut halfway, and a hostile camera's lists and pictures.

#include <gtest/gtest.h>

#include "sim/media_factory.h"
#include "tests/sim/sim_test_fixture.h"

namespace solvikar::simtest {
namespace {

class SimAlbumTest : public SimFixture {
protected:
    void SetUp() override {
        // Camera 0 is given 300 videos, which is what TotalFileNumber reports below. The session
        // key from Login is used for every CGI request.
        StartSim(26, 300, [](SimulatorConfig& config) { config.cameras[0].videos = 300; });
        key_ = Login(A());
    }
    std::string key_;
};

TEST_F(SimAlbumTest, LargeCardListsEveryPageAndSharesMediaSafely) {
    std::string totals = Get(A(), "/CGI/TotalFileNumber", key_).body;
    EXPECT_EQ(Element(totals, "TotalVideo"), "300");
    EXPECT_EQ(Element(totals, "TotalPhoto"), "300");
    // start and end are both inclusive: entries 295 and 300 both appear.
    std::string last = Get(A(), "/CGI/VideoList?start=295&end=300", key_).body;
    EXPECT_NE(last.find("<295><Name>VID_0295.MP4</Name>"), std::string::npos) << last.substr(0, 200);
    EXPECT_NE(last.find("<300><Name>VID_0300.MP4</Name>"), std::string::npos);
    std::string early = Get(A(), "/CGI/VideoList?start=1&end=6", key_).body;
    // A later file shares an early one's media: same bytes, its own thumbnail.
    RawAnswer first = Send(A(), "GET", Element(early, "URI"));
    RawAnswer later = Send(A(), "GET", Element(last, "URI"));
    EXPECT_EQ(later.status, "200 OK");
    // In an MP4 file, bytes 4 to 7 hold the first box's type, so "ftyp" shows the later file
    // really serves video bytes.
    EXPECT_EQ(later.body.substr(4, 4), "ftyp");
    EXPECT_EQ(later.Header("Content-Length"), Element(last, "Size"));
    // Files that share media still differ in their thumbnails.
    EXPECT_NE(Send(A(), "GET", Element(early, "Thumbnail")).body, Send(A(), "GET", Element(last, "Thumbnail")).body);
    // Deleting one of the sharers leaves the others whole.
    std::string sharer = Element(Get(A(), "/CGI/VideoList?start=5&end=5", key_).body, "URI");
    ASSERT_EQ(Action(A(), key_, "DELETE", "<File>" + sharer + "</File>").body, "<RemoteControl>OK</RemoteControl>");
    // After deleting a sharer, the early file's bytes are unchanged.
    EXPECT_EQ(Send(A(), "GET", Element(early, "URI")).body, first.body);
}

TEST_F(SimAlbumTest, FaultHitsOneListPageByItsQuery) {
    // The fault is keyed on the full query string, so only the 7–12 page is hit, and only once.
    ASSERT_TRUE(A().AddFault({FaultKind::kNotFound, "/CGI/PhotoList?start=7&end=12", "", 1}));
    EXPECT_EQ(Get(A(), "/CGI/PhotoList?start=1&end=6", key_).status, "200 OK");
    EXPECT_EQ(Get(A(), "/CGI/PhotoList?start=7&end=12", key_).status, "404 Not Found");
    EXPECT_EQ(Get(A(), "/CGI/PhotoList?start=7&end=12", key_).status, "200 OK");  // used up
}

TEST_F(SimAlbumTest, DownloadsHonourRangesAndCanBeCutHalfway) {
    std::string list = Get(A(), "/CGI/VideoList?start=1&end=6", key_).body;
    std::string uri = Element(list, "URI");
    std::string whole = Send(A(), "GET", uri, {"Cookie: " + key_}).body;
    const size_t size = whole.size();
    ASSERT_GT(size, 1000u);
    const std::string total = "/" + std::to_string(size);
    struct Case {
        std::string range;
        std::string status;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"bytes=0-99", "206 Partial Content", "bytes 0-99" + total, whole.substr(0, 100)},
        {"bytes=100-", "206 Partial Content", "bytes 100-" + std::to_string(size - 1) + total, whole.substr(100)},
        {"bytes=-10", "206 Partial Content", "bytes " + std::to_string(size - 10) + "-" + std::to_string(size - 1) + total,
         whole.substr(size - 10)},
        {"bytes=10-99999999", "206 Partial Content", "bytes 10-" + std::to_string(size - 1) + total, whole.substr(10)},
        {"bytes=" + std::to_string(size) + "-", "416 Range Not Satisfiable", "bytes */" + std::to_string(size), ""},
        {"bytes=5-2", "200 OK", "", whole},       // not a range: the whole file
        {"bytes=0-1,5-6", "200 OK", "", whole},   // several ranges: the whole file
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range);
        // Header returns an empty string when the header is missing, which is why the 200 cases
        // expect an empty Content-Range.
        RawAnswer a = Send(A(), "GET", uri, {"Cookie: " + key_, "Range: " + c.range});
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.Header("Content-Range"), c.contentRange);
        EXPECT_EQ(a.body, c.body);
    }

    // A download that drops halfway: the whole length announced, half sent, then closed.
    ASSERT_TRUE(A().AddFault({FaultKind::kTruncate, "/DCIM/*", "", 1}));
    RawAnswer cut = Send(A(), "GET", uri, {"Cookie: " + key_});
    EXPECT_EQ(cut.Header("Content-Length"), std::to_string(size));
    // Half is size / 2 with integer division: for an odd size, the shorter half.
    EXPECT_EQ(cut.body, whole.substr(0, size / 2));
    EXPECT_TRUE(cut.closed);
    EXPECT_EQ(Send(A(), "GET", uri, {"Cookie: " + key_}).body, whole);
}

TEST_F(SimAlbumTest, HostileCameraPointsElsewhereClimbsOutAndClaimsHugePictures) {
    ASSERT_TRUE(A().SetLive("hostile", "1"));
    std::string videos = Get(A(), "/CGI/VideoList?start=1&end=3", key_).body;
    std::string photos = Get(A(), "/CGI/PhotoList?start=1&end=3", key_).body;
    // Cuts an entry from its "<n>" tag up to its closing "</n>" tag, so Element searches only that
    // item's fields.
    auto item = [](const std::string& doc, int n) {
        std::string tag = "<" + std::to_string(n) + ">";
        size_t start = doc.find(tag);
        return doc.substr(start, doc.find("</" + std::to_string(n) + ">") - start);
    };
    struct Case {
        int n;
        std::string name;
        std::string thumbnail;
        std::string uri;
    };
    // Item 1 points to another host, item 2's name climbs out with "../" while its paths stay
    // normal, and item 3 is left unchanged.
    const Case cases[] = {
        {1, "VID_0001.MP4", "@127.0.0.254/x", "@127.0.0.254/x"},
        {2, "../VID_0002.MP4", "/DCIM/100MEDIA/VID_0002.THM", "/DCIM/100MEDIA/VID_0002.MP4"},
        {3, "VID_0003.MP4", "/DCIM/100MEDIA/VID_0003.THM", "/DCIM/100MEDIA/VID_0003.MP4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::string entry = item(videos, c.n);
        EXPECT_EQ(Element(entry, "Name"), c.name);
        EXPECT_EQ(Element(entry, "Thumbnail"), c.thumbnail);
        EXPECT_EQ(Element(entry, "URI"), c.uri);
    }
    // Its JPEGs claim 65500 x 65500 in their headers: thumbnails, photos and the still.
    std::string photo = item(photos, 2);
    // Covers a thumbnail, a full photo and the live still. These are sent without the session
    // cookie.
    for (const std::string& target : {Element(photo, "Thumbnail"), Element(photo, "URI"), std::string("/mjpeg/amba.jpg")}) {
        RawAnswer a = Send(A(), "GET", target);
        int width = 0;
        int height = 0;
        // JpegSize reads the dimensions from the JPEG header, so these claims are checked without
        // decoding the picture.
        ASSERT_TRUE(MediaFactory::JpegSize(a.body, width, height)) << target;
        EXPECT_EQ(width, 65500) << target;
        EXPECT_EQ(height, 65500) << target;
    }
    // Turning hostile mode off restores the normal URI for item 1.
    ASSERT_TRUE(A().SetLive("hostile", "0"));
    EXPECT_EQ(Element(Get(A(), "/CGI/VideoList?start=1&end=1", key_).body, "URI"), "/DCIM/100MEDIA/VID_0001.MP4");
}

}  // namespace
}  // namespace solvikar::simtest
