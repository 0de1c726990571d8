/*
 * Checks CListCameraAPCtrl, a list whose rows are drawn as image tiles. It covers the mapping from
 * quality to bars, each tile's look and pixels, cutting long names short, the layout of the image
 * list, column texts and double-click hit testing. InsertRow takes a name, a second text, a
 * quality and three flags; ItemText returns them as columns 0 to 5, with the flags as YES or NO.
 * The tests call RebuildTiles after changing rows and before reading tiles, and the fixture sizes
 * the list to the theme's list rectangle and calls Init.
 */
#include "app/ui/list_camera_ap_ctrl.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "widgets/theme.h"

namespace solvikar {
namespace {

using List = CListCameraAPCtrl;

// Needs at least one pixel of exactly this colour inside an inclusive rectangle; blended edge
// pixels do not count.
bool HasColour(const QImage& image, const QRect& area, const QColor& colour) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (QColor(image.pixel(x, y)) == colour) return true;
        }
    }
    return false;
}

// The pixels where two tiles differ; empty when they are the same.
QRect Difference(const QImage& a, const QImage& b) {
    // Joining single-pixel rects grows the box into the bounds of all differing pixels. Only a's
    // size is walked, so b must be at least as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

class CameraListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list.resize(theme::kCameraListRect.size());
        list.Init();
    }

    List list;
};

// Steps of ten above 60: 91 to 100 give 4, 81 to 90 give 3, 71 to 80 give 2 and 61 to 70 give 1.
// 60 and below, negatives included, give 0. Each edge is tested on both sides.
TEST(CameraList, SignalBarsFollowQuality) {
    const struct {
        int quality;
        int level;
    } cases[] = {
        {100, 4}, {91, 4}, {90, 3}, {81, 3}, {80, 2}, {71, 2},
        {70, 1},  {61, 1}, {60, 0}, {0, 0},  {-5, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(List::BarLevel(c.quality), c.level) << c.quality;
}

// Each row's look, and that the composed tile really shows it: the accent cyan only where
// the look asks for it (the camera icon and the bars are drawn in it, the other icon is not).
TEST_F(CameraListTest, TileShowsIconColourStatusAndBarsOfItsRow) {
    const struct {
        const char* what;
        int quality;
        bool connected;
        bool cameraAp;
        int bars;
        QColor text;
        const char* status;
    } cases[] = {
        {"connected camera", 95, true, true, 4, theme::kListConnected, "Connected"},
        {"connected ordinary network", 75, true, false, 2, theme::kListConnected, "Connected"},
        {"camera in reach", 85, false, true, 3, theme::kListAvailable, "Available"},
        {"weak ordinary network", 40, false, false, 0, theme::kListAvailable, "Available"},
    };
    // Rows are inserted in case order, so row i is checked against cases[i].
    for (const auto& c : cases) {
        list.InsertRow(QStringLiteral("QRN-%1").arg(c.quality), QString(), c.quality, c.connected,
                       c.cameraAp, false);
    }
    list.RebuildTiles(list.RowCount());
    // The bars area sits at kBarsPos and has the 18x54 size of the signal_ images.
    const QRect bars(List::kBarsPos, QSize(18, 54));
    for (int row = 0; row < list.RowCount(); ++row) {
        const auto& c = cases[row];
        const List::TileLook look = list.LookOf(row);
        EXPECT_EQ(look.barLevel, c.bars) << c.what;
        EXPECT_EQ(look.cameraIcon, c.cameraAp) << c.what;
        EXPECT_EQ(look.textColour, c.text) << c.what;
        EXPECT_EQ(look.status.toStdString(), c.status) << c.what;

        const QImage tile = list.Tile(row);
        ASSERT_EQ(tile.size(), List::kTileSize) << c.what;
        EXPECT_TRUE(HasColour(tile, List::kSsidRect, c.text)) << c.what;
        // The connected colour appears in the name area only on connected rows, so an available
        // row may not show it.
        EXPECT_EQ(HasColour(tile, List::kSsidRect, theme::kListConnected), c.connected) << c.what;
        EXPECT_TRUE(HasColour(tile, List::kStatusRect, c.text)) << c.what;
        EXPECT_EQ(HasColour(tile, List::kIconRect, theme::kAccent), c.cameraAp) << c.what;
        // Level 0 paints no accent pixel in the bars area.
        EXPECT_EQ(HasColour(tile, bars, theme::kAccent), c.bars > 0) << c.what;
    }
}

TEST_F(CameraListTest, LongNameIsCutWithAnEllipsisInsideItsPlace) {
    const QString name = QStringLiteral("QRN-Kitchen-Window-Camera-With-A-Very-Long-Network-Name-0042");
    list.InsertRow(name, QString(), 95, true, true, false);
    list.RebuildTiles(1);
    const QImage withName = list.Tile(0);
    const QString drawn = list.LookOf(0).ssid;

    // U+2026 is the ellipsis character. The drawn name must be a prefix of the full name plus that
    // character, and longer than eight characters.
    ASSERT_TRUE(drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
    EXPECT_TRUE(name.startsWith(drawn.chopped(1)));
    EXPECT_GT(drawn.size(), 8);

    // Emptying the name and comparing the two tiles shows where the name was painted, and that
    // whole area must lie inside kSsidRect.
    list.SetItemText(0, List::kColumnSsid, QString());
    list.RebuildTiles(1);
    const QRect text = Difference(withName, list.Tile(0));
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(List::kSsidRect.contains(text)) << text.x() << "," << text.y() << " "
                                                << text.width() << "x" << text.height();
    // The cut comes where the room ends, not early.
    EXPECT_GT(text.right(), List::kSsidRect.right() - 40);
}

// Each row owns two images. Image 2*row is its plain tile, the one Tile(row) returns, and image
// 2*row+1 is a selected look that differs from it.
TEST_F(CameraListTest, RowTilesAreEveryOtherImageWhateverCameBefore) {
    list.InsertRow(QStringLiteral("QRN-A"), QString(), 95, true, true, false);
    list.InsertRow(QStringLiteral("Home"), QString(), 65, false, false, true);
    list.InsertRow(QStringLiteral("QRN-B"), QString(), 82, false, true, true);
    list.RebuildTiles(3);
    ASSERT_EQ(list.ImageCount(), 6);
    const QImage first[] = {list.Tile(0), list.Tile(1), list.Tile(2)};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(list.Tile(row), list.Image(2 * row));
        EXPECT_NE(list.Image(2 * row + 1), list.Image(2 * row)) << "selected look of " << row;
    }
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[1], first[2]);

    // Rebuilt without emptying the image list first, and asked for more rows than exist.
    list.RebuildTiles(3);
    // Asking for 7 rows when 3 exist still yields 6 images, and the tiles come out identical to
    // the first build.
    list.RebuildTiles(7);
    ASSERT_EQ(list.ImageCount(), 6);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(list.Tile(row), first[row]) << row;
    // Asking for fewer rows shrinks the list to two images per row, and Tile past the end returns
    // a null image.
    list.RebuildTiles(2);
    EXPECT_EQ(list.ImageCount(), 4);
    EXPECT_TRUE(list.Tile(2).isNull());
}

TEST_F(CameraListTest, TextsOfEveryColumnComeBack) {
    list.InsertRow(QStringLiteral("QRN-7"), QStringLiteral("s3cret&pass"), 77, false, true, true);
    const char* expected[List::kColumnCount] = {"QRN-7", "s3cret&pass", "77", "NO", "YES", "YES"};
    for (int column = 0; column < List::kColumnCount; ++column) {
        EXPECT_EQ(list.ItemText(0, column).toStdString(), expected[column]) << column;
    }
    // Reads outside the rows or columns give an empty string, and SetItemText there returns false.
    EXPECT_TRUE(list.ItemText(0, List::kColumnCount).isEmpty());
    EXPECT_TRUE(list.ItemText(1, 0).isEmpty());
    EXPECT_FALSE(list.SetItemText(1, 0, QStringLiteral("x")));
    EXPECT_FALSE(list.SetItemText(0, -1, QStringLiteral("x")));
    list.DeleteAllItems();
    EXPECT_EQ(list.RowCount(), 0);
}

TEST_F(CameraListTest, DoubleClickNamesTheRowAndNothingOutsideTheRows) {
    for (int i = 0; i < 2; ++i) {
        list.InsertRow(QStringLiteral("QRN-%1").arg(i), QString(), 90, false, true, false);
    }
    list.RebuildTiles(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect row0 = list.visualItemRect(list.item(0));
    const QRect row1 = list.visualItemRect(list.item(1));
    // The tiles must have a gap between them, or the point between the tiles would land on a row.
    ASSERT_LT(row0.bottom(), row1.top());

    QSignalSpy spy(&list, &List::rowDoubleClicked);
    const struct {
        const char* what;
        QPoint at;
        int row;  // -1: no signal
    } cases[] = {
        {"first tile", row0.center(), 0},
        {"second tile", row1.center(), 1},
        {"between the tiles", QPoint(row0.center().x(), (row0.bottom() + row1.top()) / 2), -1},
        {"below the last tile", QPoint(row1.center().x(), row1.bottom() + 40), -1},
    };
    for (const auto& c : cases) {
        spy.clear();
        // Item rects are in viewport coordinates, so the double click is sent to the viewport
        // rather than to the list.
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, c.at);
        if (c.row < 0) {
            EXPECT_EQ(spy.count(), 0) << c.what;
        } else {
            ASSERT_EQ(spy.count(), 1) << c.what;
            EXPECT_EQ(spy.at(0).at(0).toInt(), c.row) << c.what;
        }
    }
}

}  // namespace
}  // namespace solvikar
