// Where pictures of any size land in the preview area and on the screen.

#include "live/live_geometry.h"

#include <gtest/gtest.h>

namespace solvikar {
namespace {

TEST(LiveGeometry, LetterboxIntoThePreviewArea) {
    struct Case {
        int width, height;
        LiveRect expected;
    };
    const Case cases[] = {
        {432, 240, {28, 47, 432, 240}},   // the camera's own size fills the area
        {1280, 720, {31, 47, 426, 240}},  // 0.5625: a little taller than the area
        {320, 176, {28, 48, 432, 237}},   // 0.55: a little wider
        {640, 480, {84, 47, 320, 240}},   // 4:3 pillar-boxed
        {1920, 720, {28, 86, 432, 162}},  // wide letter-boxed
        {240, 432, {177, 47, 133, 240}},  // upright
        {0, 240, kPreviewArea},           // no size yet
        {432, 0, kPreviewArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(Letterbox(c.width, c.height), c.expected);
    }
}

TEST(LiveGeometry, LetterboxOnTheWholeScreen) {
    EXPECT_EQ(LetterboxFullScreen(1280, 720, 1920, 1080), (LiveRect{0, 0, 1920, 1080}));
    EXPECT_EQ(LetterboxFullScreen(432, 240, 1280, 1024), (LiveRect{0, 156, 1280, 711}));
    EXPECT_EQ(LetterboxFullScreen(640, 480, 1920, 1080), (LiveRect{240, 0, 1440, 1080}));
}

TEST(LiveGeometry, ZoomOverlayOnlyAwayFromOneToOne) {
    EXPECT_FALSE(ZoomOverlayShown("1.0X"));
    EXPECT_TRUE(ZoomOverlayShown("2.0X"));
    EXPECT_TRUE(ZoomOverlayShown(""));
}

TEST(LiveGeometry, Rotate180TurnsPixelOrderAround) {
    // 3 x 2 picture, pixel i = (i, 10 + i, 20 + i).
    std::vector<uint8_t> p;
    for (uint8_t i = 0; i < 6; ++i) p.insert(p.end(), {i, static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i)});
    Rotate180(p, 3, 2);
    std::vector<uint8_t> expected;
    for (int i = 5; i >= 0; --i) {
        const auto v = static_cast<uint8_t>(i);
        expected.insert(expected.end(), {v, static_cast<uint8_t>(10 + v), static_cast<uint8_t>(20 + v)});
    }
    EXPECT_EQ(p, expected);
    std::vector<uint8_t> tooSmall(5, 7);
    Rotate180(tooSmall, 3, 2);  // refused, untouched
    EXPECT_EQ(tooSmall, std::vector<uint8_t>(5, 7));
}

}  // namespace
}  // namespace solvikar
