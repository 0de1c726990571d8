#pragma once
// The dark look of the desktop program: its palette (the same colours the SVG images are
// drawn in, see resources/images/draw_images.py), fonts, the application style sheet, and
// the fixed geometry of the main window that pages and widgets line up with.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

class QApplication;
class QPalette;

namespace solvikar {

namespace theme {

// Backgrounds, darkest first.
inline constexpr QColor kBackgroundDeep{0x0f, 0x11, 0x14};
inline constexpr QColor kBackgroundWindow{0x17, 0x1a, 0x1f};
inline constexpr QColor kSurface{0x1e, 0x22, 0x28};
inline constexpr QColor kSurfaceRaised{0x27, 0x2c, 0x34};
// Lines and frames.
inline constexpr QColor kLine{0x36, 0x3d, 0x47};
inline constexpr QColor kLineStrong{0x4a, 0x52, 0x5e};
// Texts: normal, secondary, and that of disabled controls.
inline constexpr QColor kText{0xe8, 0xec, 0xf0};
inline constexpr QColor kTextMuted{0x8a, 0x93, 0x9e};
inline constexpr QColor kTextDisabled{0x43, 0x4a, 0x53};
// Glyphs and labels of image buttons in their normal and hovered looks.
inline constexpr QColor kGlyph{0xc8, 0xce, 0xd6};
inline constexpr QColor kGlyphHover{0xff, 0xff, 0xff};
// The one accent: the cyan of a connected network, focus, selection and progress.
inline constexpr QColor kAccent{0x00, 0xff, 0xff};
inline constexpr QColor kAccentMuted{0x00, 0xa8, 0xb4};
inline constexpr QColor kAccentDeep{0x0c, 0x34, 0x3a};
inline constexpr QColor kDanger{0xe5, 0x48, 0x4d};
// The camera list's texts.
inline constexpr QColor kListConnected{0, 255, 255};
inline constexpr QColor kListAvailable{200, 200, 200};

// The main window: frameless, clipped to a rounded rectangle, dragged by its top band.
inline constexpr QSize kMainWindowSize{500, 600};
inline constexpr QSize kWindowCornerEllipse{11, 11};
inline constexpr int kDragAreaHeight = 40;
// Where the View, Album and Setup pages are shown, and the taller cloud access-point page.
inline constexpr QRect kPageFrame{5, 48, 490, 468};
inline constexpr QRect kCloudPageFrame{5, 48, 490, 535};
// The connection screen.
inline constexpr QRect kCameraListRect{67, 211, 386, 278};
inline constexpr QRect kSearchingRect{200, 290, 120, 120};  // hourglass, centred on the list
inline constexpr QRect kRescanRect{222, 520, 56, 56};
// Caption buttons in the drag band.
inline constexpr QRect kMinimiseRect{414, 6, 38, 28};
inline constexpr QRect kCloseRect{456, 6, 38, 28};
// The three tabs (0 View, 1 Album, 2 Setup) under the page frame, and where a tab's label
// goes inside it, under its glyph.
constexpr QRect TabRect(int tab) { return QRect(7 + 163 * tab, 524, 160, 68); }
inline constexpr QRect kTabLabelRect{0, 42, 160, 22};

}  // namespace theme

// Sets the Fusion style, the dark palette, the style sheet and the application font.
void ApplyDarkTheme(QApplication& app);
QPalette DarkPalette();
QString DarkStyleSheet();

// The face for controls, at a size in pixels.
QFont UiFont(int pixelSize, QFont::Weight weight = QFont::Normal);
// A font of the face the string table names for drawn texts (identifier 195), as large as
// fits a line of `cellHeight` pixels (ascent plus descent), the way font heights are given
// for the texts the program draws itself.
QFont DrawnTextFont(int cellHeight, QFont::Weight weight = QFont::Normal);

// The region of a window of `size` whose corners are rounded by ellipses of `corner`.
QRegion RoundedWindowRegion(QSize size, QSize corner = theme::kWindowCornerEllipse);

}  // namespace solvikar
