// JPEG stills and thumbnails: the EXIF orientation from byte tables (well-formed, odd and
// hostile), and decoding of JPEGs encoded here, including damaged and oversized ones.

#include <turbojpeg.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "album/exif.h"
#include "album/jpg2bmp.h"

namespace solvikar {
namespace {

using Bytes = std::vector<uint8_t>;

// Joins byte vectors in order; segments and whole files are built from parts with it.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// "Exif" 0 0, a TIFF header and one directory with the given 12-byte entries, padded so
// that the block is longer than 30 bytes.
Bytes ExifBlock(bool little, std::initializer_list<Bytes> entries) {
    // The entry count is one byte here, so at most 255 entries fit. In the little-endian form,
    // byte 10 is the low byte of the first-directory offset and bytes 14 and 15 hold the count;
    // the cases below overwrite these.
    const auto n = static_cast<uint8_t>(entries.size());
    Bytes b = little ? Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, n, 0x00}
                     : Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08, 0x00, n};
    for (const Bytes& e : entries) b.insert(b.end(), e.begin(), e.end());
    // With one entry the block is 16 header bytes, 12 entry bytes and these 4, 32 in all, so the
    // padding loop adds nothing.
    b.resize(b.size() + 4, 0);  // next directory: none
    while (b.size() <= 30) b.push_back(0);
    return b;
}

// Entries in each byte order: tag, type, count, value (left-aligned as TIFF stores it).
Bytes EntryLE(uint16_t tag, uint16_t type, uint32_t count, Bytes value) {
    // Each value is padded to the 4-byte field and keeps its bytes at the front, as TIFF stores
    // short values.
    value.resize(4, 0);
    return Cat({{static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(type),
                 static_cast<uint8_t>(type >> 8), static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8),
                 static_cast<uint8_t>(count >> 16), static_cast<uint8_t>(count >> 24)},
                value});
}
Bytes EntryBE(uint16_t tag, uint16_t type, uint32_t count, Bytes value) {
    value.resize(4, 0);
    return Cat({{static_cast<uint8_t>(tag >> 8), static_cast<uint8_t>(tag), static_cast<uint8_t>(type >> 8),
                 static_cast<uint8_t>(type), static_cast<uint8_t>(count >> 24), static_cast<uint8_t>(count >> 16),
                 static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)},
                value});
}

Bytes Segment(uint8_t marker, const Bytes& payload) {
    // The JPEG length field counts its own two bytes but not the marker, so kApp0's 14-byte
    // payload gives a length of 16.
    const size_t len = payload.size() + 2;
    return Cat({{0xFF, marker, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)}, payload});
}

const Bytes kSoi = {0xFF, 0xD8};
const Bytes kApp0 = Segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
// A minimal start-of-scan segment; the cases expect the search for APP1 to stop when it meets one.
const Bytes kSos = Segment(0xDA, {1, 1, 0, 0, 63, 0});

TEST(GetExifOrientation, ByTable) {
    const Bytes leShort3 = ExifBlock(true, {EntryLE(0x0112, 3, 1, {3, 0})});
    const Bytes beShort3 = ExifBlock(false, {EntryBE(0x0112, 3, 1, {0, 3})});
    Bytes lengthBeyondData = Cat({kSoi, Segment(0xE1, leShort3)});
    // Index 5 is the low byte of the APP1 length (SOI at 0..1, marker at 2..3, high byte at 4), so
    // the segment claims 40 bytes more than follow. The case still expects orientation 3 from the
    // bytes that are present.
    lengthBeyondData[5] += 40;  // APP1 claims more than there is
    Bytes ifdBeyond = leShort3;
    // The directory offset changes from 8 to 0xF0 = 240, well past the 32-byte block.
    ifdBeyond[10] = 0xF0;  // first directory far past the end
    Bytes manyEntries = leShort3;
    manyEntries[14] = 0xFF;
    manyEntries[15] = 0xFF;  // 65535 entries announced, one present
    struct Case {
        const char* name;
        Bytes data;
        uint16_t orientation;
    };
    // A LONG with bytes 3, 0, 1, 0 is 0x00010003 little-endian and yields its low 16 bits, 3.
    // ASCII and RATIONAL entries, an unknown byte order, and any structure cut short give 0.
    const Case cases[] = {
        {"APP1 after APP0, big-endian SHORT", Cat({kSoi, kApp0, Segment(0xE1, beShort3), kSos}), 3},
        {"APP1 first, little-endian SHORT", Cat({kSoi, Segment(0xE1, leShort3), kSos}), 3},
        {"an APP1 payload without the JPEG around it", leShort3, 3},
        {"other tags before it",
         Cat({kSoi, Segment(0xE1, ExifBlock(true, {EntryLE(0x010F, 2, 4, {'c', 'a', 'm', 0}),
                                                   EntryLE(0x0112, 3, 1, {6, 0})}))}),
         6},
        {"count 2 is ignored, the next entry counts",
         ExifBlock(false, {EntryBE(0x0112, 3, 2, {0, 3, 0, 1}), EntryBE(0x0112, 3, 1, {0, 8})}), 8},
        {"BYTE", ExifBlock(true, {EntryLE(0x0112, 1, 1, {3})}), 3},
        {"SSHORT", ExifBlock(false, {EntryBE(0x0112, 8, 1, {0, 2})}), 2},
        {"LONG cut to 16 bits", ExifBlock(true, {EntryLE(0x0112, 4, 1, {3, 0, 1, 0})}), 3},
        {"SLONG big-endian", ExifBlock(false, {EntryBE(0x0112, 9, 1, {0, 0, 0, 5})}), 5},
        {"ASCII gives nothing", ExifBlock(true, {EntryLE(0x0112, 2, 1, {'3'})}), 0},
        {"RATIONAL gives nothing", ExifBlock(true, {EntryLE(0x0112, 5, 1, {3})}), 0},
        {"no orientation tag", ExifBlock(true, {EntryLE(0x0110, 3, 1, {3, 0})}), 0},
        {"start of scan before any APP1", Cat({kSoi, kSos, Segment(0xE1, leShort3)}), 0},
        {"no start of image", Cat({Segment(0xE1, leShort3)}), 0},
        {"30 bytes of EXIF", Bytes(leShort3.begin(), leShort3.begin() + 30), 0},
        {"neither II nor MM", [&] { Bytes b = leShort3; b[6] = 'X'; return b; }(), 0},
        {"APP1 longer than the data", lengthBeyondData, 3},
        {"directory past the end", ifdBeyond, 0},
        {"more entries announced than present", manyEntries, 3},
        {"entry cut short", Bytes(leShort3.begin(), leShort3.begin() + 26) /* header + 8 entry bytes */, 0},
        {"segment length below two", Cat({kSoi, {0xFF, 0xE0, 0x00, 0x01}, Segment(0xE1, leShort3)}), 0},
        {"segment length past the end", Cat({kSoi, {0xFF, 0xE0, 0x7F, 0xFF, 0, 0, 0}}), 0},
        {"garbage where a marker belongs", Cat({kSoi, {0x12, 0xE1, 0x00, 0x10, 0, 0}}), 0},
        {"just the start of image", kSoi, 0},
        {"empty", {}, 0},
    };
    // After the table, 28 bytes of leShort3 hold the 16-byte header and the whole 12-byte entry
    // but not the 4-byte next-directory field; this also has to give 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetExifOrientation(c.data.data(), c.data.size()), c.orientation);
    }
    // The cut-short entry must really be cut inside the directory.
    EXPECT_EQ(GetExifOrientation(leShort3.data(), 28), 0);
}

// A JPEG of four coloured quarters: top-left red, top-right green, bottom-left blue,
// bottom-right white.
std::string QuartersJpeg(int width, int height) {
    // Pixels are in BGR order, so c[0] = {0, 0, 255} is red, which matches Quarter's index 0 for
    // the top-left.
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const uint8_t c[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
            const int q = (bottom ? 2 : 0) + (right ? 1 : 0);
            p[0] = c[q][0];
            p[1] = c[q][1];
            p[2] = c[q][2];
        }
    }
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Pitch 0 means rows packed at width * 3 bytes. 4:4:4 sampling keeps full colour resolution
    // right up to each quarter border.
    tjCompress2(h, bgr.data(), width, 0, height, TJPF_BGR, &out, &size, TJSAMP_444, 95, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(h);
    return jpeg;
}

int Quarter(const std::vector<uint8_t>& bgr, int width, int x, int y) {
    const uint8_t* p = &bgr[(static_cast<size_t>(y) * width + x) * 3];
    // A channel above 128 counts as on. The result is QuartersJpeg's quarter index, or -1 for any
    // other mix.
    const bool b = p[0] > 128, g = p[1] > 128, r = p[2] > 128;
    if (r && !g && !b) return 0;
    if (g && !r && !b) return 1;
    if (b && !r && !g) return 2;
    if (r && g && b) return 3;
    return -1;
}

const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(DecodeStill, StillsOfEverySize) {
    struct Case {
        int width, height;
        bool shown;
        int quarterAt400x200;  // which quarter the pixel (400, 200) of the picture shows
    };
    // Worked case: 1000 x 250 is cut to its top-left part, not scaled. Pixel (400, 200) then has y
    // 200 >= 125 and x 400 < 500, which puts it in the bottom-left quarter, 2.
    const Case cases[] = {
        {432, 240, true, 3},    // the camera's size: bottom-right quarter
        {864, 480, true, 3},    // halved by the decoder: the whole still
        {1920, 1080, true, 3},  // a quarter: 480 x 270, its top-left part
        {640, 360, true, 3},    // three quarters: 480 x 270
        {1000, 250, true, 2},   // no smaller scale covers the area: the top-left part
        {320, 180, false, -1},  // too small to fill the area
        {432, 239, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::string jpeg = QuartersJpeg(c.width, c.height);
        std::vector<uint8_t> picture;
        ASSERT_EQ(DecodeStill(U(jpeg), jpeg.size(), picture), c.shown);
        if (!c.shown) continue;
        ASSERT_EQ(picture.size(), static_cast<size_t>(kStillWidth) * kStillHeight * 3);
        // In every case shown, pixel (10, 10) falls in the top-left quarter, red, whatever scaling
        // was chosen.
        EXPECT_EQ(Quarter(picture, kStillWidth, 10, 10), 0);
        EXPECT_EQ(Quarter(picture, kStillWidth, 400, 200), c.quarterAt400x200);
    }
}

TEST(CJPG2BMP, DamagedAndHostileData) {
    const std::string good = QuartersJpeg(64, 48);
    // The scan marker divides the headers from the entropy-coded data, and the cases cut the file
    // on either side of it.
    const size_t scan = good.find("\xFF\xDA");
    ASSERT_NE(scan, std::string::npos);
    std::string huge = good;
    // Claim 60000 x 60000 in the frame header: refused before any allocation.
    const size_t sof = huge.find("\xFF\xC0");
    ASSERT_NE(sof, std::string::npos);
    // In the SOF0 header, bytes 5..6 are the height and 7..8 the width, big-endian; 0xEA60 is
    // 60000 for both.
    huge[sof + 5] = static_cast<char>(0xEA);
    huge[sof + 6] = 0x60;
    huge[sof + 7] = static_cast<char>(0xEA);
    huge[sof + 8] = 0x60;
    struct Case {
        const char* name;
        std::string data;
        bool loads;
    };
    // A file cut halfway through its scan data still loads as a 64 x 48 picture; one cut at 20
    // bytes, inside the headers, does not.
    const Case cases[] = {
        {"whole", good, true},
        {"cut inside the scan: what arrived is shown", good.substr(0, scan + (good.size() - scan) / 2), true},
        {"cut inside the headers", good.substr(0, 20), false},
        {"not a JPEG", std::string("GIF89a") + std::string(100, 'x'), false},
        {"a size beyond the limit", huge, false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CJPG2BMP jpg;
        EXPECT_EQ(jpg.Load(U(c.data), c.data.size()), c.loads);
        // picture is set exactly when Load succeeds.
        EXPECT_EQ(jpg.picture != nullptr, c.loads);
        if (jpg.picture) {
            EXPECT_EQ(jpg.picture->width, 64);
            EXPECT_EQ(jpg.picture->height, 48);
            EXPECT_EQ(jpg.picture->bgr.size(), 64u * 48u * 3u);
        }
    }
    CJPG2BMP jpg;
    ASSERT_TRUE(jpg.Load(U(good), good.size()));
    // (60, 40) lies in the bottom-right quarter of 64 x 48, so it must read as white.
    EXPECT_EQ(Quarter(jpg.picture->bgr, 64, 60, 40), 3);
}

}  // namespace
}  // namespace solvikar
