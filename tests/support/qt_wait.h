#pragma once
// Waiting in Qt tests: the event loop turns until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace solvikar::test {

// Spins the event loop until `done` holds (real time, generously bounded).
inline bool Until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace solvikar::test
