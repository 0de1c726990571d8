/*
 * Shows the newest live picture in a widget. ShowPicture swaps the picture in and schedules a
 * repaint. paintEvent draws the BGR buffer straight into the control, scaled when the sizes
 * differ, adds the zoom icon and label when ZoomOverlayShown accepts the label, and reports the
 * first paint of each new picture through the painted hook. Double-clicks and context-menu
 * requests leave the widget as signals.
 */
#include "live/ui/live_preview.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>

#include "live/live_geometry.h"
#include "widgets/images.h"
#include "widgets/theme.h"

namespace solvikar {

CLivePreview::CLivePreview(QWidget* parent) : QWidget(parent) {
    setObjectName("LivePreview");
    // Every pixel is painted here: nothing behind the picture needs drawing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CLivePreview::ShowPicture(LivePicture& picture) {
    // A swap rather than a copy: no pixels move, and the caller gets the previous buffer back to
    // reuse.
    std::swap(picture_, picture);
    newPicture_ = true;
    update();
}

void CLivePreview::Clear() {
    picture_ = LivePicture{};
    update();
}

void CLivePreview::SetZoomLabel(const QString& label) {
    // An unchanged label costs no repaint.
    if (label == zoomLabel_) return;
    zoomLabel_ = label;
    update();
}

void CLivePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (picture_.Empty()) {
        p.fillRect(rect(), theme::kBackgroundDeep);
        return;
    }
    // The decoder's buffer as it is: blue first, rows top-down, no copy.
    const QImage image(picture_.bgr.data(), picture_.width, picture_.height, picture_.width * 3,
                       QImage::Format_BGR888);
    // At the control's own size the picture is drawn one to one; otherwise it is scaled with
    // smoothing.
    if (image.size() == size()) {
        p.drawImage(0, 0, image);
    } else {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect(), image);
    }
    if (ZoomOverlayShown(zoomLabel_.toStdString())) {
        const auto r = [](const LiveRect& l) { return QRect(l.x, l.y, l.width, l.height); };
        p.drawPixmap(r(kZoomIconRect), SvgPixmap(ImagePath(u"view_zoom_icon"), r(kZoomIconRect).size(),
                                                  devicePixelRatioF()));
        QFont font = UiFont(18, QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        const QRect label = r(kZoomLabelRect);
        const QString text = p.fontMetrics().elidedText(zoomLabel_, Qt::ElideRight, label.width());
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
    // The flag is cleared before the hook runs, so the hook fires once per picture however many
    // paints follow. A picture replaced before it was ever painted never reaches the hook.
    if (newPicture_) {
        newPicture_ = false;
        if (painted_) painted_(picture_);
    }
}

void CLivePreview::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

void CLivePreview::contextMenuEvent(QContextMenuEvent* event) { emit contextMenuAsked(event->globalPos()); }

}  // namespace solvikar
