/*
 * Builds the program's dark appearance from the theme colours: a palette, a style sheet whose
 * brace tokens are replaced with hex colours, two font builders, and a pixel region for rounded
 * window corners. ApplyDarkTheme puts them together in order: the Fusion style, then the palette,
 * the font and last the sheet.
 */
#include "widgets/theme.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QStyleFactory>

#include <cmath>
#include <utility>

#include "resources/string_table.h"

namespace solvikar {

namespace {

// The colour in "#rrggbb" form, without alpha.
QString Hex(const QColor& colour) { return colour.name(QColor::HexRgb); }

// Fusion draws every control from the palette; the sheet only rounds corners, slims the
// scroll bars and gives focus and pressed states the accent.
constexpr const char* kStyleSheet = R"(
QToolTip { color: {text}; background: {raised}; border: 1px solid {lineStrong}; padding: 4px; }
QPushButton { color: {text}; background: {surface}; border: 1px solid {line};
    border-radius: 6px; padding: 5px 14px; min-height: 18px; }
QPushButton:hover { background: {raised}; border-color: {lineStrong}; }
QPushButton:default { border-color: {accentMuted}; }
QPushButton:pressed, QPushButton:checked { color: {accent}; background: {accentDeep};
    border-color: {accentMuted}; }
QPushButton:disabled { color: {textDisabled}; background: {window}; border-color: {line}; }
QLineEdit, QComboBox, QSpinBox, QDateEdit, QTimeEdit, QDateTimeEdit { color: {text};
    background: {deep}; border: 1px solid {line}; border-radius: 4px; padding: 3px 6px;
    selection-color: {deep}; selection-background-color: {accentMuted}; }
QLineEdit:focus, QComboBox:focus, QSpinBox:focus, QDateEdit:focus, QTimeEdit:focus,
QDateTimeEdit:focus { border-color: {accent}; }
QLineEdit:disabled, QComboBox:disabled, QSpinBox:disabled, QDateEdit:disabled,
QTimeEdit:disabled, QDateTimeEdit:disabled { color: {textDisabled}; background: {window}; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 0; }
QScrollBar::handle:vertical { background: {line}; border-radius: 4px; min-height: 24px; margin: 1px; }
QScrollBar::handle:horizontal { background: {line}; border-radius: 4px; min-width: 24px; margin: 1px; }
QScrollBar::handle:hover { background: {lineStrong}; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }
QProgressBar { color: {text}; background: {deep}; border: 1px solid {line}; border-radius: 4px;
    text-align: center; }
QProgressBar::chunk { background: {accentMuted}; border-radius: 3px; }
)";

}  // namespace

QPalette DarkPalette() {
    using namespace theme;
    QPalette p;
    p.setColor(QPalette::Window, kBackgroundWindow);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kBackgroundDeep);
    p.setColor(QPalette::AlternateBase, kSurface);
    p.setColor(QPalette::ToolTipBase, kSurfaceRaised);
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::PlaceholderText, kTextMuted);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kSurface);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, kGlyphHover);
    p.setColor(QPalette::Light, kLineStrong);
    p.setColor(QPalette::Midlight, kLine);
    p.setColor(QPalette::Mid, kSurfaceRaised);
    p.setColor(QPalette::Dark, kBackgroundDeep);
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, kAccentMuted);
    p.setColor(QPalette::HighlightedText, kBackgroundDeep);
    p.setColor(QPalette::Link, kAccent);
    p.setColor(QPalette::LinkVisited, kAccentMuted);
    // The roles set above apply to every colour group; these lines then override only the disabled
    // group.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, kTextDisabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Button, kBackgroundWindow);
    p.setColor(QPalette::Disabled, QPalette::Highlight, kLine);
    return p;
}

QString DarkStyleSheet() {
    using namespace theme;
    // The closing brace keeps each token from matching inside another, such as "{line}" inside
    // "{lineStrong}", so the order of the list does not matter.
    const std::pair<const char*, QColor> tokens[] = {
        {"{deep}", kBackgroundDeep},     {"{window}", kBackgroundWindow},
        {"{surface}", kSurface},         {"{raised}", kSurfaceRaised},
        {"{lineStrong}", kLineStrong},   {"{line}", kLine},
        {"{textDisabled}", kTextDisabled}, {"{text}", kText},
        {"{accentMuted}", kAccentMuted}, {"{accentDeep}", kAccentDeep},
        {"{accent}", kAccent},
    };
    QString sheet = QString::fromLatin1(kStyleSheet);
    // replace changes every occurrence of the token in the sheet.
    for (const auto& [token, colour] : tokens) sheet.replace(QLatin1String(token), Hex(colour));
    return sheet;
}

QFont UiFont(int pixelSize, QFont::Weight weight) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // The style hint lets Qt fall back to some sans-serif face when DejaVu Sans is missing.
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont DrawnTextFont(int cellHeight, QFont::Weight weight) {
    QFont font(QString::fromStdString(FontFace()));
    font.setWeight(weight);
    font.setStyleStrategy(QFont::PreferAntialias);
    // Starts at cellHeight pixels and shrinks one pixel at a time until ascent plus descent fit
    // the cell. If no size above 1 fits, the font is left at 2 px; a cellHeight of 1 or less
    // leaves the pixel size unset.
    for (int px = cellHeight; px > 1; --px) {
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        if (metrics.ascent() + metrics.descent() <= cellHeight) break;
    }
    return font;
}

QRegion RoundedWindowRegion(QSize size, QSize corner) {
    const int w = size.width();
    const int h = size.height();
    const double a = corner.width() / 2.0;
    const double b = corner.height() / 2.0;
    // The corner rows, at most half the height. For the 11 x 11 corner a = b = 5.5, so rows =
    // ceil(5.5) = 6.
    const int rows = std::min(static_cast<int>(std::ceil(b)), h / 2);
    // The band between the top and bottom corner rows is kept at full width.
    QRegion region(0, rows, w, h - 2 * rows);
    // Each corner row keeps the pixels whose centres lie inside the corner ellipse.
    for (int y = 0; y < rows; ++y) {
        const double dy = b - (y + 0.5);
        // The inset is the ellipse's horizontal distance from the edge at the row's centre. For
        // the 11 x 11 corner, row 0 has dy = 5, sqrt(1 - 25/30.25) ≈ 0.417, inset ≈ 3.21, so x =
        // ceil(2.71) = 3 pixels cut on each side; row 5 has dy = 0 and cuts none.
        const double inset = a - a * std::sqrt(std::max(0.0, 1.0 - (dy * dy) / (b * b)));
        const int x = static_cast<int>(std::ceil(inset - 0.5));
        // Skips rows that would be empty or negative on a window narrower than twice the inset.
        if (w - 2 * x <= 0) continue;
        region += QRect(x, y, w - 2 * x, 1);
        // The same row mirrored at the bottom edge.
        region += QRect(x, h - 1 - y, w - 2 * x, 1);
    }
    return region;
}

void ApplyDarkTheme(QApplication& app) {
    // If the Fusion style cannot be created, the current style stays.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    app.setPalette(DarkPalette());
    app.setFont(UiFont(13));
    app.setStyleSheet(DarkStyleSheet());
}

}  // namespace solvikar
