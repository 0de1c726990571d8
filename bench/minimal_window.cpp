// The yardstick of the start-up benchmark: a plain Qt Widgets window of the main window's
// size, with a label, that prints when it first painted and quits.

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

namespace {

class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), QColor(24, 26, 30));
        if (painted_) return;
        painted_ = true;
        QTimer::singleShot(0, [] {
            timespec cpu{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            std::printf("first paint at %lld ms, cpu %ld ms\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                        static_cast<long>(cpu.tv_sec * 1000 + cpu.tv_nsec / 1000000));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

private:
    bool painted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setFixedSize(500, 600);
    auto* label = new QLabel(QStringLiteral("SOLVIKAR sync."), &window);
    label->move(42, 10);
    window.show();
    return app.exec();
}
