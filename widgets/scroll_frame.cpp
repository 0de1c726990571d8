/*
 * Implements a borderless scroll area with a transparent background, no horizontal bar and a
 * vertical bar shown as needed. Its page keeps its own height but is resized to the viewport's
 * width whenever the page is set or the frame is resized. The scroll position is the vertical
 * bar's value.
 */
#include "widgets/scroll_frame.h"

#include <QScrollBar>

namespace solvikar {

CScrollFrame::CScrollFrame(QWidget* parent) : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable, so the scroll area leaves the page's height alone; FitPageWidth changes only
    // its width.
    setWidgetResizable(false);
    // The page paints its own background; the frame shows the window's behind it.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("CScrollFrame { background: transparent; }"));
}

void CScrollFrame::SetPage(QWidget* page) {
    setWidget(page);
    FitPageWidth();
}

int CScrollFrame::ScrollPosition() const { return verticalScrollBar()->value(); }

void CScrollFrame::SetScrollPosition(int position) { verticalScrollBar()->setValue(position); }

void CScrollFrame::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    FitPageWidth();
}

void CScrollFrame::FitPageWidth() {
    // The viewport's width already excludes a vertical bar that is shown.
    if (QWidget* page = widget()) page->resize(viewport()->width(), page->height());
}

}  // namespace solvikar
