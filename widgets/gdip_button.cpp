/*
 * Implements an image button that chooses its look at each paint from its state: disabled first,
 * then down, checked or the kept pressed look, then hover. It draws the matching SVG scaled to the
 * widget's size, with optional centred text coloured by the look. The base class's pressed and
 * released signals drive BeginHold and EndHold, and the m_holding flag pairs them so each press
 * callback gets exactly one release callback. A mouse release outside the button and hiding the
 * button also call EndHold.
 */
#include "widgets/gdip_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "widgets/theme.h"

namespace solvikar {

CGdipButton::CGdipButton(QWidget* parent) : QAbstractButton(parent) {
    // Never takes keyboard focus. WA_Hover makes the widget receive hover events, and enterEvent
    // and leaveEvent repaint for the hover look.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::pressed, this, &CGdipButton::BeginHold);
    connect(this, &QAbstractButton::released, this, &CGdipButton::EndHold);
}

CGdipButton::CGdipButton(const ButtonImages& images, QWidget* parent) : CGdipButton(parent) {
    LoadImages(images);
}

void CGdipButton::LoadImages(const ButtonImages& images) {
    m_images = images;
    m_imageSize = SvgSize(images.normal);
    // The size is empty when the normal picture is missing or not valid SVG; the widget then keeps
    // its current size and sizeHint falls back to 32 x 32.
    if (!m_imageSize.isEmpty()) resize(m_imageSize);
    updateGeometry();
    update();
}

void CGdipButton::SetPressedLook(bool pressed) {
    if (m_pressedLook == pressed) return;
    m_pressedLook = pressed;
    update();
}

void CGdipButton::SetPressCallbacks(std::function<void()> onPress, std::function<void()> onRelease) {
    m_onPress = std::move(onPress);
    m_onRelease = std::move(onRelease);
}

void CGdipButton::SetTextRect(const QRect& rect) {
    m_textRect = rect;
    update();
}

CGdipButton::Look CGdipButton::CurrentLook() const {
    if (!isEnabled()) return Look::Disabled;
    if (isDown() || isChecked() || m_pressedLook) return Look::Pressed;
    // Hover counts only when a hover picture exists, so without one the label also keeps its
    // normal colour while hovered.
    if (underMouse() && !m_images.hover.isEmpty()) return Look::Hover;
    return Look::Normal;
}

QSize CGdipButton::sizeHint() const {
    return m_imageSize.isEmpty() ? QSize(32, 32) : m_imageSize;
}

const QString& CGdipButton::PathFor(Look look) const {
    const QString* path = &m_images.normal;
    switch (look) {
        case Look::Normal: break;
        case Look::Hover: path = &m_images.hover; break;
        case Look::Pressed: path = &m_images.pressed; break;
        case Look::Disabled: path = &m_images.disabled; break;
    }
    // An empty path for the chosen look falls back to the normal picture.
    return path->isEmpty() ? m_images.normal : *path;
}

void CGdipButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Look look = CurrentLook();
    // Drawn at the widget's current size and screen ratio; SvgPixmap caches by path, size and
    // ratio, so repaints at the same size do not render again.
    const QPixmap picture = SvgPixmap(PathFor(look), size(), devicePixelRatioF());
    if (!picture.isNull()) painter.drawPixmap(0, 0, picture);
    if (text().isEmpty()) return;

    QColor ink = theme::kGlyph;
    switch (look) {
        case Look::Normal: break;
        case Look::Hover: ink = theme::kGlyphHover; break;
        case Look::Pressed: ink = theme::kAccent; break;
        case Look::Disabled: ink = theme::kTextDisabled; break;
    }
    painter.setPen(ink);
    painter.setFont(font());
    // A null text rectangle means the whole button.
    painter.drawText(m_textRect.isNull() ? rect() : m_textRect,
                     Qt::AlignCenter | Qt::TextSingleLine | Qt::TextHideMnemonic, text());
}

void CGdipButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    update();
}

void CGdipButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    update();
}

void CGdipButton::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractButton::mouseReleaseEvent(event);
    // Let go outside the button with no move in between: the base class stays silent.
    if (!isDown()) EndHold();
}

void CGdipButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    // setDown does not emit released, so the hold is ended directly.
    setDown(false);
    EndHold();
}

void CGdipButton::BeginHold() {
    // A second pressed signal without a release in between does not call onPress again.
    if (m_holding) return;
    m_holding = true;
    if (m_onPress) m_onPress();
}

void CGdipButton::EndHold() {
    // The released signal, a release outside the button and hiding can all reach this; the flag
    // lets only the first of them call onRelease.
    if (!m_holding) return;
    m_holding = false;
    if (m_onRelease) m_onRelease();
}

}  // namespace solvikar
