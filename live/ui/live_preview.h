#pragma once
// The live picture (control 1018): the newest picture the page took from the picture
// slot, stretched into the control, which the page places letterboxed inside the preview
// area (or the whole screen). While the camera is zoomed the zoom icon and the zoom
// label are drawn over the picture. Painting never waits on anything.

#include <QImage>
#include <QWidget>

#include <functional>

#include "live/picture_slot.h"

namespace solvikar {

class CLivePreview : public QWidget {
    Q_OBJECT
public:
    explicit CLivePreview(QWidget* parent = nullptr);

    // Takes the picture over (the caller gets the old buffer back) and repaints.
    void ShowPicture(LivePicture& picture);
    const LivePicture& Picture() const { return picture_; }
    bool HasPicture() const { return !picture_.Empty(); }
    void Clear();
    // "1.0X" draws the picture alone; any other text draws the zoom overlay with it.
    void SetZoomLabel(const QString& label);
    QString ZoomLabel() const { return zoomLabel_; }
    // Called after each paint that showed a new picture (benchmarks, tests).
    void SetPaintedHook(std::function<void(const LivePicture&)> hook) { painted_ = std::move(hook); }

signals:
    void doubleClicked();
    void contextMenuAsked(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    LivePicture picture_;
    QString zoomLabel_ = QStringLiteral("1.0X");
    std::function<void(const LivePicture&)> painted_;
    bool newPicture_ = false;
};

}  // namespace solvikar
