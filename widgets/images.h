#pragma once
// The program's pictures: SVG files compiled into the Qt resource ":/images/" and drawn at
// the size and pixel ratio they are shown at, so they stay crisp on any screen.
//
// Names: ":/images/<name>.svg". Buttons have one file per look, "<button>_normal",
// "_pressed", "_hover" and "_disabled" (tab_view, tab_album, tab_setup, rescan, minimise,
// close); the searching animation is "searching_00" to "searching_24"; the list tiles use
// "tile_background", "tile_frame", "tile_frame_selected", "signal_0" to "signal_4",
// "icon_camera" and "icon_other"; the windows use "background_0" to "background_2",
// "app_icon" and "about_logo".

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace solvikar {

QString ImagePath(QStringView name);
// Every SVG file in the resource, sorted.
QStringList AllImagePaths();

// The size the file was drawn for; empty when it is missing or not valid SVG.
QSize SvgSize(const QString& path);
// The file drawn into a transparent image of `size` logical pixels at `dpr` device pixels
// per pixel (the image carries that ratio); a null image when the file cannot be drawn.
QImage RenderSvg(const QString& path, QSize size, qreal dpr = 1.0);
// The same as a pixmap, kept in the pixmap cache. User-interface thread only.
QPixmap SvgPixmap(const QString& path, QSize size, qreal dpr = 1.0);
// At the file's own size.
QPixmap SvgPixmap(const QString& path, qreal dpr = 1.0);

// The searching animation (the hourglass), 120 x 120.
inline constexpr int kSearchingFrameCount = 25;
// Frame n of the animation; n is taken modulo the frame count.
QPixmap SearchingFrame(int n, qreal dpr = 1.0);

// Whole-window backgrounds, 500 x 600: 0 the connection screen with the camera list, 1 the
// connection screen while searching, 2 the tab pages (page frame at (5, 48)).
inline constexpr int kBackgroundCount = 3;
QPixmap WindowBackground(int n, qreal dpr = 1.0);

QIcon AppIcon();
QPixmap AboutLogo(qreal dpr = 1.0);  // 360 x 120

// The pictures of an image button's looks; an empty path falls back to the normal one.
struct ButtonImages {
    QString normal;
    QString pressed;
    QString disabled;
    QString hover;
};
// "<name>_normal", "<name>_pressed", "<name>_disabled" and "<name>_hover".
ButtonImages StateImages(QStringView name);

enum class Tab { View, Album, Setup };
// A tab's looks. Before a camera is connected every look is the dim one.
ButtonImages TabImages(Tab tab, bool connected);

}  // namespace solvikar
