/*
 * Checks the SVG image set and its helpers. The resource list must match the folder's .svg files,
 * in name order. Every image must render visibly at scales 1 and 2. Each file family must have the
 * pixel size the layout expects. Each button's four state images must differ. The searching
 * animation must change on every frame and wrap at both ends.
 */
#include "widgets/images.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace solvikar {
namespace {

// Stops at the first pixel with nonzero alpha, so a render that is fully transparent counts as
// drawing nothing.
bool HasVisiblePixel(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) return true;
        }
    }
    return false;
}

TEST(Images, ResourceHoldsEveryFileOfTheFolder) {
    QStringList inFolder;
    // QDir::Name sorts the listing, so AllImagePaths must return the same names in the same order,
    // each with the ":/images/" prefix.
    for (const QString& file : QDir(QStringLiteral(SOLVIKAR_IMAGES_DIR))
                                   .entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        inFolder << QStringLiteral(":/images/") + file;
    }
    // Stops an empty folder and an empty list from passing as equal.
    EXPECT_FALSE(inFolder.isEmpty());
    EXPECT_EQ(AllImagePaths(), inFolder);
}

TEST(Images, EveryImageDrawsAtOneAndTwoTimes) {
    for (const QString& path : AllImagePaths()) {
        const QSize size = SvgSize(path);
        ASSERT_FALSE(size.isEmpty()) << path.toStdString();
        for (qreal dpr : {1.0, 2.0}) {
            const QImage image = RenderSvg(path, size, dpr);
            ASSERT_FALSE(image.isNull()) << path.toStdString();
            // At dpr 2 the image is twice the size in pixels; a 42x42 icon becomes 84x84.
            EXPECT_EQ(image.size(), size * dpr) << path.toStdString();
            EXPECT_TRUE(HasVisiblePixel(image)) << path.toStdString() << " at " << dpr;
        }
    }
}

// The layout composes these images at fixed places; one drawn at another size would be
// scaled and blurred, or overlap its neighbours.
TEST(Images, ImagesHaveTheSizesTheLayoutUses) {
    const struct {
        const char* prefix;
        QSize size;
    } families[] = {
        {"tile_", {350, 64}},      {"signal_", {18, 54}},     {"icon_", {42, 42}},
        {"searching_", {120, 120}}, {"background_", {500, 600}}, {"tab_", {160, 68}},
        {"rescan_", {56, 56}},     {"minimise_", {38, 28}},   {"close_", {38, 28}},
    };
    // Each prefix must match at least one file, so a renamed family fails instead of being
    // skipped.
    for (const auto& family : families) {
        int found = 0;
        for (const QString& path : AllImagePaths()) {
            if (!QFileInfo(path).fileName().startsWith(QLatin1String(family.prefix))) continue;
            ++found;
            EXPECT_EQ(SvgSize(path), family.size) << path.toStdString();
        }
        EXPECT_GT(found, 0) << family.prefix;
    }
    // about_logo matches none of the prefixes, so it is checked on its own.
    EXPECT_EQ(SvgSize(ImagePath(u"about_logo")), QSize(360, 120));
}

TEST(Images, EveryButtonHasFourDistinctLooks) {
    for (const char* name : {"tab_view", "tab_album", "tab_setup", "rescan", "minimise", "close"}) {
        const ButtonImages looks = StateImages(QString::fromLatin1(name));
        const QString paths[] = {looks.normal, looks.pressed, looks.disabled, looks.hover};
        QList<QImage> drawn;
        for (const QString& path : paths) {
            ASSERT_TRUE(AllImagePaths().contains(path)) << path.toStdString();
            drawn << RenderSvg(path, SvgSize(path));
        }
        // Compares every unordered pair of the four renders, which is six pairs per button.
        for (int a = 0; a < drawn.size(); ++a) {
            for (int b = a + 1; b < drawn.size(); ++b) {
                EXPECT_NE(drawn[a], drawn[b])
                    << paths[a].toStdString() << " looks like " << paths[b].toStdString();
            }
        }
    }
}

TEST(Images, SearchingAnimationMovesOnEveryFrameAndWraps) {
    QList<QImage> frames;
    for (int n = 0; n < kSearchingFrameCount; ++n) {
        const QPixmap frame = SearchingFrame(n);
        ASSERT_FALSE(frame.isNull()) << n;
        EXPECT_EQ(frame.size(), QSize(120, 120)) << n;
        frames << frame.toImage();
    }
    for (int n = 0; n < kSearchingFrameCount; ++n) {
        // The modulo also compares the last frame with the first, so the wrap has no still step.
        EXPECT_NE(frames[n], frames[(n + 1) % kSearchingFrameCount]) << "frame " << n;
    }
    // SearchingFrame wraps its index both ways: kSearchingFrameCount gives frame 0, and -1 gives
    // the last frame.
    EXPECT_EQ(SearchingFrame(kSearchingFrameCount).toImage(), frames[0]);
    EXPECT_EQ(SearchingFrame(-1).toImage(), frames[kSearchingFrameCount - 1]);
}

}  // namespace
}  // namespace solvikar
