#pragma once
// A frame that shows a page taller than itself, with the theme's slim vertical scroll bar:
// the Setup page inside the 490 x 468 page frame.

#include <QScrollArea>

namespace solvikar {

class CScrollFrame : public QScrollArea {
    Q_OBJECT

public:
    explicit CScrollFrame(QWidget* parent = nullptr);

    // Takes the page; it keeps its own height and takes the frame's width less the scroll
    // bar's.
    void SetPage(QWidget* page);
    QWidget* Page() const { return widget(); }

    int ScrollPosition() const;
    void SetScrollPosition(int position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void FitPageWidth();
};

}  // namespace solvikar
