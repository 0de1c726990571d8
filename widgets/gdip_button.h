#pragma once
// An image button drawn from SVG pictures, one per look (normal, pressed, disabled and an
// optional hover look), with an optional label under or over the picture.

#include <QAbstractButton>
#include <QRect>

#include <functional>

#include "widgets/images.h"

namespace solvikar {

class CGdipButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { Normal, Hover, Pressed, Disabled };

    explicit CGdipButton(QWidget* parent = nullptr);
    explicit CGdipButton(const ButtonImages& images, QWidget* parent = nullptr);

    // Replaces the pictures; the button takes the normal picture's size. The pictures are
    // drawn at the button's size, whatever it is later given.
    void LoadImages(const ButtonImages& images);
    const ButtonImages& Images() const { return m_images; }

    // Keeps the pressed look while the button is up: the tab of the page that is shown.
    void SetPressedLook(bool pressed);
    bool HasPressedLook() const { return m_pressedLook; }

    // Called when the button goes down and when it comes up again. Every press is followed
    // by exactly one release: also when the pointer is let go outside the button, or the
    // button is disabled or hidden while it is held (a held zoom must always stop).
    void SetPressCallbacks(std::function<void()> onPress, std::function<void()> onRelease);

    // Where text() is drawn, centred; the whole button when not set.
    void SetTextRect(const QRect& rect);

    Look CurrentLook() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BeginHold();
    void EndHold();
    const QString& PathFor(Look look) const;

    ButtonImages m_images;
    QSize m_imageSize;
    QRect m_textRect;
    bool m_pressedLook = false;
    bool m_holding = false;
    std::function<void()> m_onPress;
    std::function<void()> m_onRelease;
};

}  // namespace solvikar
