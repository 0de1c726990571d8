/*
 * Implements a frameless, window-modal waiting indicator: a ring of spokes next to the waiting
 * text. Begin centres it on its owner, resets the step, starts the 80 ms timer and shows it; each
 * tick advances the step and repaints; End stops the timer and hides it. Key presses and close
 * requests are swallowed, so only End removes it.
 */
#include "widgets/waiting_dlg.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {

constexpr int kHeight = 64;
constexpr int kSpinnerBox = 32;
constexpr int kPadding = 18;
constexpr int kSpinPeriodMs = 80;

}  // namespace

CWaitingDlg::CWaitingDlg(QWidget* owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_text(UiLabel(kStrWaiting)) {
    setWindowModality(Qt::WindowModal);
    setFont(UiFont(15));
    const int textWidth = QFontMetrics(font()).horizontalAdvance(m_text);
    // Width is three paddings plus the spinner box plus the text, clamped to 180 to 420: text 100
    // px wide gives 54 + 32 + 100 = 186.
    const int width = std::clamp(kPadding * 3 + kSpinnerBox + textWidth, 180, 420);
    setFixedSize(width, kHeight);
    // The size is fixed, so the rounded mask is computed once here.
    setMask(RoundedWindowRegion(size()));
    m_spin.setInterval(kSpinPeriodMs);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        // The step wraps to 0 after kSpinnerSteps - 1.
        m_step = (m_step + 1) % kSpinnerSteps;
        update();
    });
}

void CWaitingDlg::Begin() {
    // Without a parent the dialog is shown wherever it already is.
    if (const QWidget* owner = parentWidget()) {
        const QRect area = owner->geometry();
        move(area.center() - rect().center());
    }
    m_step = 0;
    m_spin.start();
    show();
    raise();
}

void CWaitingDlg::End() {
    m_spin.stop();
    hide();
}

void CWaitingDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    // Inset by half a pixel so the 1 px outline lies on pixel centres and is not clipped at the
    // edges.
    outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    painter.fillPath(outline, theme::kSurface);
    painter.setPen(QPen(theme::kLineStrong, 1));
    painter.drawPath(outline);

    // Twelve spokes; the one at the current step is brightest and the rest fade behind it.
    const QPointF centre(kPadding + kSpinnerBox / 2.0, kHeight / 2.0);
    for (int i = 0; i < kSpinnerSteps; ++i) {
        // Age counts the steps since spoke i was current. Age 0 is opaque, age 3 has alpha 1 - 3/8
        // = 0.625, and age 7 or older stays at the 0.15 floor.
        const int age = (m_step - i + kSpinnerSteps) % kSpinnerSteps;
        QColor ink = theme::kAccent;
        ink.setAlphaF(std::max(0.15, 1.0 - age / 8.0));
        painter.setPen(QPen(ink, 3, Qt::SolidLine, Qt::RoundCap));
        // The offset of minus a quarter turn puts spoke 0 straight up; each spoke runs from radius
        // 8 to 14 around the spinner's centre.
        const double angle = 2 * std::numbers::pi * i / kSpinnerSteps - std::numbers::pi / 2;
        const QPointF dir(std::cos(angle), std::sin(angle));
        painter.drawLine(centre + dir * 8, centre + dir * 14);
    }

    painter.setPen(theme::kText);
    // The text starts after padding, spinner box and padding again, and stops one padding short of
    // the right edge.
    const QRect textRect(kPadding * 2 + kSpinnerBox, 0, width() - kPadding * 3 - kSpinnerBox, kHeight);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_text);
}

void CWaitingDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would close a dialog; the step it waits for is not the user's to cancel.
    event->accept();
}

void CWaitingDlg::closeEvent(QCloseEvent* event) {
    // Only End() takes the indicator away.
    event->ignore();
}

}  // namespace solvikar
