#pragma once
// For tests of windows: spins the Qt event loop until a condition holds (real time,
// generously bounded), so that posted messages, timers and repaints run meanwhile.
// Header-only; the tests that include it link Qt themselves.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace solvikar::test {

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
