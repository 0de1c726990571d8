/*
 * Implements the window message layer. PostMessage wraps a Message in a Qt event queued to the
 * window, event() unwraps it on the window's thread, and Dispatch finds the handler registered for
 * that number or logs the message.
 */
#include "app/ui/message_window.h"

#include <QCoreApplication>

#include "platform/log.h"

namespace solvikar {

// One event type number, registered with Qt during static initialisation, marks every queued
// Message so that event() can tell it apart from ordinary widget events.
const QEvent::Type MessageEvent::kType = static_cast<QEvent::Type>(QEvent::registerEventType());

CMessageWnd::CMessageWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void CMessageWnd::PostMessage(Message message) {
    // Qt takes ownership of the heap event and deletes it after delivery; the message is moved
    // into it.
    QCoreApplication::postEvent(this, new MessageEvent(std::move(message)));
}

void CMessageWnd::SendMessage(Message message) { Dispatch(message); }

void CMessageWnd::OnMessage(uint32_t message, Handler handler) {
    // Registering the same number again replaces the earlier handler instead of adding a second
    // one.
    handlers_[message] = std::move(handler);
}

void CMessageWnd::OnUnhandledMessage(Message& message) {
    log("%s: %s (%ld, %ld) not handled here", objectName().toUtf8().constData(),
        MessageName(message.message).c_str(), static_cast<long>(message.wParam),
        static_cast<long>(message.lParam));
}

bool CMessageWnd::event(QEvent* event) {
    if (event->type() == MessageEvent::kType) {
        Dispatch(static_cast<MessageEvent*>(event)->message());
        // Returning true marks the event as consumed, so QWidget::event never sees this custom
        // type.
        return true;
    }
    return QWidget::event(event);
}

void CMessageWnd::Dispatch(Message& message) {
    auto it = handlers_.find(message.message);
    if (it != handlers_.end())
        it->second(message);
    else
        OnUnhandledMessage(message);
}

}  // namespace solvikar
