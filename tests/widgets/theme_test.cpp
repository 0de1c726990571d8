/*
 * Checks the dark theme. Palette and theme text colours must reach set contrast ratios on their
 * backgrounds. The style sheet must have no unreplaced {name} placeholder and must use the accent.
 * The rounded window region must drop exactly the corner points. DrawnTextFont must pick the
 * largest pixel size whose line height fits a given cell.
 */
#include "widgets/theme.h"

#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

#include "resources/string_table.h"

namespace solvikar {
namespace {

// Relative luminance and contrast ratio as the accessibility guidelines define them.
double Luminance(const QColor& c) {
    // Converts a 0..1 sRGB channel to linear light. Values up to 0.03928 are scaled linearly and
    // larger ones go through the 2.4 power curve; the results are then weighted 0.2126, 0.7152 and
    // 0.0722.
    auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    // The ratio runs from 1 to 21; white on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(Theme, TextStaysReadableOnEveryBackground) {
    const QPalette p = DarkPalette();
    struct Case {
        const char* what;
        QColor text;
        QColor background;
        // 7.0 and 4.5 are the guidelines' enhanced and minimum ratios for normal text.
        double atLeast;
    } cases[] = {
        {"window text", p.color(QPalette::WindowText), p.color(QPalette::Window), 7.0},
        {"input text", p.color(QPalette::Text), p.color(QPalette::Base), 7.0},
        {"button text", p.color(QPalette::ButtonText), p.color(QPalette::Button), 7.0},
        {"selected text", p.color(QPalette::HighlightedText), p.color(QPalette::Highlight), 4.5},
        {"placeholder", p.color(QPalette::PlaceholderText), p.color(QPalette::Base), 4.5},
        {"muted text", theme::kTextMuted, theme::kBackgroundWindow, 4.5},
        {"tooltip", p.color(QPalette::ToolTipText), p.color(QPalette::ToolTipBase), 7.0},
        {"connected network", theme::kListConnected, theme::kSurface, 7.0},
        {"available network", theme::kListAvailable, theme::kSurface, 7.0},
        // Dim, but still there to be read.
        {"disabled text", p.color(QPalette::Disabled, QPalette::Text), p.color(QPalette::Base), 1.8},
    };
    for (const Case& c : cases) {
        EXPECT_GE(Contrast(c.text, c.background), c.atLeast) << c.what;
    }
}

TEST(Theme, StyleSheetHasNoUnfilledColour) {
    const QString sheet = DarkStyleSheet();
    // Matches a brace-wrapped word such as {accent}, which would be a placeholder left unfilled.
    EXPECT_FALSE(sheet.contains(QRegularExpression(QStringLiteral("\\{[A-Za-z]+\\}"))));
    EXPECT_TRUE(sheet.contains(theme::kAccent.name()));
}

// At each corner, points such as (0,0), (2,0), (0,2) and (1,1) are cut, while (3,0), (0,3) and
// (2,2) are kept. The region ends at x 499 and y 599, so the points at 500 and 600 fall outside.
TEST(Theme, WindowCornersAreCutAndTheRestKept) {
    const QRegion region = RoundedWindowRegion(theme::kMainWindowSize);
    struct Case {
        QPoint at;
        bool inside;
    } cases[] = {
        {{0, 0}, false},    {{2, 0}, false},    {{3, 0}, true},     {{0, 2}, false},
        {{0, 3}, true},     {{1, 1}, false},    {{2, 2}, true},     {{0, 5}, true},
        {{499, 0}, false},  {{496, 0}, true},   {{0, 599}, false},  {{3, 599}, true},
        {{499, 599}, false}, {{497, 597}, true}, {{250, 0}, true},   {{499, 300}, true},
        {{500, 300}, false}, {{250, 600}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(region.contains(c.at), c.inside) << c.at.x() << "," << c.at.y();
    }
}

TEST(Theme, DrawnTextFontIsTheLargestThatFitsItsLine) {
    for (int cell : {14, 26, 32}) {
        const QFont font = DrawnTextFont(cell);
        EXPECT_EQ(font.family().toStdString(), FontFace());
        const QFontMetrics metrics(font);
        // Ascent plus descent is the line height, and it must fit the cell. One pixel larger must
        // overflow, which makes this the largest size that fits.
        EXPECT_LE(metrics.ascent() + metrics.descent(), cell) << cell;
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 1);
        const QFontMetrics largerMetrics(larger);
        EXPECT_GT(largerMetrics.ascent() + largerMetrics.descent(), cell) << cell;
    }
}

}  // namespace
}  // namespace solvikar
