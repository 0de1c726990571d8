/*
 * Drives the main window through a scripted tour on a 100 ms timer, saving a picture at each stop:
 * wait for the camera list, join a camera, wait for the View page, optionally measure idle CPU,
 * zoom, switch full screen on and off, visit Album and Setup, then exit. Step is a state machine:
 * state_ numbers the step and stateSince_ marks when it began, so each case waits on time spent in
 * its step or on the window's state. Start must follow construction. A step that overruns the
 * patience limit ends the tour through Fail.
 */
#include "app/ui/demo_tour.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>

#include <sys/resource.h>

#include <cstdio>

#include "app/ui/list_camera_ap_ctrl.h"
#include "app/ui/main_window.h"
#include "platform/log.h"

namespace solvikar {

namespace {
constexpr int kStepMs = 100;
constexpr qint64 kPatienceMs = 90000;  // a scan round takes 6 s, joining a few more

// User plus system CPU time of the whole process in seconds; 1 s 500000 µs user and 0 s 250000 µs
// system give 1.75.
double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
}  // namespace

DemoTour::DemoTour(COrvanePcMFCDlg& window, std::function<bool()> viewReady, const QString& folder,
                   const QString& preferredSsid)
    : window_(window), viewReady_(std::move(viewReady)), folder_(folder), preferredSsid_(preferredSsid) {
    // Creates the folder and any missing parents; if that fails, each Shoot only logs that it
    // cannot save.
    folder_.mkpath(".");
    timer_.setInterval(kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Step(); });
}

void DemoTour::Start() {
    stateSince_ = QDateTime::currentMSecsSinceEpoch();
    timer_.start();
}

void DemoTour::Shoot(const QString& name) {
    QPixmap shot;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && window_.screen() != nullptr) {
        // The real screen, so that dialogs over the window are in the picture too.
        const QRect r = window_.frameGeometry();
        shot = window_.screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height());
    } else {
        // Other platforms, or a window without a screen, get the window's own rendering, without
        // separate top-level dialogs.
        shot = window_.grab();
    }
    const QString path = folder_.filePath(name + QStringLiteral(".png"));
    // A failed save is only logged; shots_ lists just the pictures actually written.
    if (shot.save(path)) {
        shots_ << path;
        log("tour: saved %s", path.toUtf8().constData());
    } else {
        log("tour: cannot save %s", path.toUtf8().constData());
    }
}

void DemoTour::Fail(const QString& why) {
    failed_ = true;
    log("tour: %s", why.toUtf8().constData());
    // The failure picture is taken before the timer stops and the exit begins, so it shows the
    // state that timed out.
    Shoot(QStringLiteral("99-failure"));
    timer_.stop();
    window_.StartExiting(false);
}

void DemoTour::Step() {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 inState = now - stateSince_;
    // next() restarts the step clock at this tick's time, so the new step's inState starts near
    // zero.
    auto next = [&] {
        ++state_;
        stateSince_ = now;
    };
    // Step 5 waits idleSeconds_ on purpose, so the limit grows by it: 30 idle seconds give 120 s.
    // Step 11 and later are exempt, so the exit is never reported as a failure.
    if (inState > kPatienceMs + idleSeconds_ * 1000 && state_ < 11)
        return Fail(QStringLiteral("step %1 took too long").arg(state_));
    CListCameraAPCtrl* list = window_.CameraList();
    switch (state_) {
        case 0:  // the searching screen, then the list
            // With 100 ms ticks, the open interval from 300 to 400 ms usually holds a single tick,
            // so this picture is taken once, or not at all if a tick is late.
            if (inState > 300 && inState < 400) Shoot(QStringLiteral("01-searching"));
            if (list->isVisible() && list->RowCount() > 0) next();
            break;
        case 1:
            // Lets the list settle for 500 ms before the picture.
            if (inState < 500) break;
            Shoot(QStringLiteral("02-camera-list"));
            next();
            break;
        case 2: {
            // The preferred SSID wins; failing that, the first row with YES in column 4 and NO in
            // column 5. An empty list, or no such row, fails the tour.
            int row = -1;
            for (int i = 0; i < list->RowCount() && row < 0; ++i)
                if (list->ItemText(i, 0) == preferredSsid_) row = i;
            for (int i = 0; i < list->RowCount() && row < 0; ++i)
                if (list->ItemText(i, 4) == QLatin1String("YES") && list->ItemText(i, 5) == QLatin1String("NO"))
                    row = i;
            if (row < 0) return Fail(QStringLiteral("no open camera in the list"));
            log("tour: joining %s", list->ItemText(row, 0).toUtf8().constData());
            window_.OnNMDblclkCameraApList(row);
            next();
            break;
        }
        case 3:
            if (inState >= 700) {
                Shoot(QStringLiteral("03-joining"));
                next();
            }
            break;
        case 4:  // logged in, the live picture and the first status shown
            // Page 2 is kPageView. An empty viewReady_ never reports ready, so this step then
            // waits until the patience limit.
            if (window_.Page() == 2 && viewReady_ && viewReady_() &&
                !window_.WaitingShown()) {
                Shoot(QStringLiteral("04-view"));
                // The CPU baseline is taken as the View page settles, so step 5 measures only the
                // idle time that follows.
                idleCpuStart_ = CpuSeconds();
                next();
            }
            break;
        case 5:  // connected and left alone: the live picture and the status poll run
            if (inState >= idleSeconds_ * 1000LL) {
                if (idleSeconds_ > 0) {
                    // Percent of one core is CPU seconds over elapsed milliseconds, times 1000
                    // times 100; 0.6 s of CPU over 30000 ms prints 2.00%. With idleSeconds_ at 0
                    // nothing is printed and the step passes on its next tick.
                    const double cpu = CpuSeconds() - idleCpuStart_;
                    std::printf("idle: %.2f%% of one core over %lld s on the View page (live picture and status polling)\n",
                                100.0 * cpu * 1000.0 / static_cast<double>(inState),
                                static_cast<long long>(inState / 1000));
                    std::fflush(stdout);
                }
                // Zoomed in, so that the full screen shows the zoom over the picture.
                if (auto* tele = window_.findChild<QAbstractButton*>(QStringLiteral("ViewButton1023"))) tele->click();
                next();
            }
            break;
        case 6:  // a double click on the picture: full screen, where the camera sends HD
            if (inState >= 1500) {
                window_.ToggleFullScreen();
                next();
            }
            break;
        case 7:
            if (inState >= 5000) {
                Shoot(QStringLiteral("04b-view-full-screen"));
                // Full screen is switched off again before the page tour, so the Album and Setup
                // pictures show the normal window.
                window_.ToggleFullScreen();
                next();
            }
            break;
        case 8:
            if (inState >= 600) {
                // wParam carries the page number: 3 (Album) here, 4 (Setup) and then 2 (View) in
                // the next steps, matching kPageAlbum, kPageSetup and kPageView. Each picture is
                // taken 600 ms after its page was selected in the step before.
                window_.SendMessage(Message(UWM_SELECT_PAGE, 3));
                next();
            }
            break;
        case 9:
            if (inState >= 600) {
                Shoot(QStringLiteral("05-album"));
                window_.SendMessage(Message(UWM_SELECT_PAGE, 4));
                next();
            }
            break;
        case 10:
            if (inState >= 600) {
                Shoot(QStringLiteral("06-setup"));
                window_.SendMessage(Message(UWM_SELECT_PAGE, 2));
                next();
            }
            break;
        case 11:
            if (inState >= 300) {
                // The timer stops before the exit begins, and next() moves to state 12, which the
                // default case ignores.
                timer_.stop();
                log("tour: done, exiting");
                window_.StartExiting(false);
                next();
            }
            break;
        default:
            break;
    }
}

}  // namespace solvikar
