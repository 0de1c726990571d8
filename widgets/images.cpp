/*
 * Finds and draws the program's SVG pictures from the compiled-in resource. Each function that
 * opens a file registers the resource first, once per process. RenderSvg draws a file into a
 * transparent image sized in device pixels, and SvgPixmap keeps the result in QPixmapCache keyed
 * by path, logical size and pixel ratio. The named helpers build resource paths from the naming
 * scheme and pass them through SvgPixmap or RenderSvg.
 */
#include "widgets/images.h"

#include <QDir>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <mutex>

// The resource is compiled into this static library; its registration has to be called
// by name, from outside any namespace.
static void RegisterImageResource() { Q_INIT_RESOURCE(images); }

namespace solvikar {

namespace {

void EnsureImageResource() {
    static std::once_flag once;
    // call_once registers the resource exactly once, also when several threads reach this first
    // together.
    std::call_once(once, RegisterImageResource);
}

// Rounds up so a fractional ratio never crops the picture: 120 logical pixels at 1.25 give 150,
// and 11 at 1.5 give 16.5, rounded up to 17.
QSize DevicePixels(QSize size, qreal dpr) {
    return QSize(static_cast<int>(std::ceil(size.width() * dpr)),
                 static_cast<int>(std::ceil(size.height() * dpr)));
}

}  // namespace

QString ImagePath(QStringView name) {
    return QStringLiteral(":/images/%1.svg").arg(name);
}

QStringList AllImagePaths() {
    EnsureImageResource();
    const QDir dir(QStringLiteral(":/images"));
    QStringList paths;
    for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        paths << dir.filePath(file);
    }
    return paths;
}

QSize SvgSize(const QString& path) {
    EnsureImageResource();
    const QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage RenderSvg(const QString& path, QSize size, qreal dpr) {
    EnsureImageResource();
    QSvgRenderer renderer(path);
    if (!renderer.isValid() || size.isEmpty() || dpr <= 0) return QImage();
    QImage image(DevicePixels(size, dpr), QImage::Format_ARGB32_Premultiplied);
    // The image carries the ratio, so drawing it at logical coordinates shows it at its logical
    // size.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The painter works in logical pixels on the image, so the logical rectangle covers all the
    // device pixels.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QPixmap SvgPixmap(const QString& path, QSize size, qreal dpr) {
    const QString key = QStringLiteral("svg:%1:%2x%3@%4")
                            .arg(path)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(dpr);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap)) return pixmap;
    const QImage image = RenderSvg(path, size, dpr);
    // Failures are not cached, so a missing file is tried again on the next call.
    if (image.isNull()) return pixmap;
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// On a cache miss this opens the file twice: once for its size, once to draw it.
QPixmap SvgPixmap(const QString& path, qreal dpr) { return SvgPixmap(path, SvgSize(path), dpr); }

QPixmap SearchingFrame(int n, qreal dpr) {
    // The double modulo maps any n into range: -1 gives (-1 % 25 + 25) % 25 = 24, and 27 gives 2,
    // which is padded to the file "searching_02".
    const int frame = ((n % kSearchingFrameCount) + kSearchingFrameCount) % kSearchingFrameCount;
    return SvgPixmap(ImagePath(QStringLiteral("searching_%1").arg(frame, 2, 10, QLatin1Char('0'))),
                     dpr);
}

QPixmap WindowBackground(int n, qreal dpr) {
    // Numbers outside 0 to kBackgroundCount - 1 give a null pixmap.
    if (n < 0 || n >= kBackgroundCount) return QPixmap();
    return SvgPixmap(ImagePath(QStringLiteral("background_%1").arg(n)), dpr);
}

QIcon AppIcon() {
    const QString path = ImagePath(u"app_icon");
    QIcon icon;
    // Each size is rendered at ratio 1, so the icon can pick the pixmap nearest the size asked
    // for.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(RenderSvg(path, QSize(side, side))));
    }
    return icon;
}

QPixmap AboutLogo(qreal dpr) { return SvgPixmap(ImagePath(u"about_logo"), dpr); }

ButtonImages StateImages(QStringView name) {
    auto look = [name](const char* suffix) {
        return ImagePath(QStringLiteral("%1_%2").arg(name, QLatin1String(suffix)));
    };
    return {look("normal"), look("pressed"), look("disabled"), look("hover")};
}

ButtonImages TabImages(Tab tab, bool connected) {
    QStringView name;
    switch (tab) {
        case Tab::View: name = u"tab_view"; break;
        case Tab::Album: name = u"tab_album"; break;
        case Tab::Setup: name = u"tab_setup"; break;
    }
    ButtonImages images = StateImages(name);
    // Without a connection every look uses the disabled picture, so the tab stays dim whether it
    // is hovered or pressed.
    if (!connected) images.normal = images.pressed = images.hover = images.disabled;
    return images;
}

}  // namespace solvikar
