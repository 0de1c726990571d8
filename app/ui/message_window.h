#pragma once
// The message layer of the windows: a posted event carries one Message (number, wParam,
// lParam and the record it hands over); each window keeps a table of handlers by number.
// PostMessage may be called from any thread; the handler runs on the window's thread.

#include <QEvent>
#include <QWidget>

#include <functional>
#include <unordered_map>

#include "app/messages.h"

namespace solvikar {

class MessageEvent : public QEvent {
public:
    static const QEvent::Type kType;
    explicit MessageEvent(Message message) : QEvent(kType), message_(std::move(message)) {}
    Message& message() { return message_; }

private:
    Message message_;
};

class CMessageWnd : public QWidget {
    Q_OBJECT
public:
    using Handler = std::function<void(Message&)>;

    explicit CMessageWnd(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Thread-safe: queues the message for this window.
    void PostMessage(Message message);
    // Runs the handler at once (the caller is on the window's thread).
    void SendMessage(Message message);

protected:
    void OnMessage(uint32_t message, Handler handler);
    // Messages without a handler arrive here; the default only logs them.
    virtual void OnUnhandledMessage(Message& message);
    bool event(QEvent* event) override;

private:
    void Dispatch(Message& message);
    std::unordered_map<uint32_t, Handler> handlers_;
};

}  // namespace solvikar
