// How long the window's event loop ever stops turning during a scripted session of the
// demo: a scan, a double-click while the next scan runs, the connection, remote actions
// sent while one is still in flight at a slow camera, page changes and the exit. A
// 1 ms timer on the window's thread records every gap between its turns; the longest
// gap is what a user would feel as a freeze.
//
//   unshare -n -- sh -c 'ip link set lo up && xvfb-run -a build/bench/ui_stall'

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/demo_environment.h"
#include "camera/camera_endpoints.h"
#include "app/ui/list_camera_ap_ctrl.h"
#include "app/ui/main_window.h"
#include "app/ui/program_window.h"
#include "sim/camera_simulator.h"
#include "platform/paths.h"
#include "widgets/theme.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"

using namespace solvikar;

namespace {

struct Gap {
    double ms;
    std::string step;
};

class StallProbe {
public:
    StallProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Turn(); });
    }
    void Start() {
        clock_.start();
        last_ = clock_.nsecsElapsed();
        timer_.start();
    }
    void Stop() { timer_.stop(); }
    void SetStep(std::string step) { step_ = std::move(step); }
    const std::vector<Gap>& Gaps() const { return gaps_; }

private:
    void Turn() {
        const qint64 now = clock_.nsecsElapsed();
        gaps_.push_back({static_cast<double>(now - last_) / 1e6, step_});
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    std::string step_ = "start";
    std::vector<Gap> gaps_;
};

// Steps run one after another; each waits (without blocking) for its condition.
struct Step {
    std::string name;
    std::function<bool()> ready;  // the step may run
    std::function<void()> run;
};

int RowOf(COrvanePcMFCDlg& w, const QString& ssid) {
    for (int row = 0; row < w.CameraList()->RowCount(); ++row)
        if (w.CameraList()->ItemText(row, CListCameraAPCtrl::kColumnSsid) == ssid) return row;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyDarkTheme(app);
    DemoEnvironment demo;
    std::string error;
    SetRtspPortOverride(std::to_string(kDemoRtspPort));
    if (!demo.Start(kDemoRtspPort, RuntimeFolder(), &error)) {
        std::fprintf(stderr, "ui_stall: the demo cameras did not start: %s\n", error.c_str());
        return 1;
    }
    CWlanApi::Instance().SetBackend(std::make_shared<SimulatedWlan>(demo.WorldPath()));
    ProgramWindow program(CWlanApi::Instance());
    COrvanePcMFCDlg& w = program.Window();
    StallProbe probe;
    QElapsedTimer since;
    auto after = [&since](int ms) { return [&since, ms] { return since.elapsed() >= ms; }; };
    auto page = [&w](int n) { return [&w, n] { w.PostMessage(Message(UWM_SELECT_PAGE, n)); }; };

    const std::vector<Step> steps = {
        {"first scan", [&] { return !w.SearchingShown() && w.CameraList()->RowCount() > 0; }, [] {}},
        {"double-click while the next scan runs",
         [&] { return w.Workflow().ScannerRunning() && RowOf(w, "QRN-A1C3") >= 0; },
         [&] { w.OnNMDblclkCameraApList(RowOf(w, "QRN-A1C3")); }},
        {"connection", [&] { return w.Page() == kPageView; }, [] {}},
        {"remote actions at a slow camera", after(1000),
         [&] {
             demo.Simulator()->Camera(0).AddFault({FaultKind::kSlow, "/CGI/RemoteControl", "1500", 2});
             w.StartRemoteControl("PHOTO", "");
             QTimer::singleShot(100, &w, [&w] { w.StartRemoteControl("INVERTER_ON", ""); });
             QTimer::singleShot(200, &w, [&w] { w.StartRemoteControl("INVERTER_OFF", ""); });
         }},
        {"album page", after(500), page(kPageAlbum)},
        {"setup page", after(1500), page(kPageSetup)},
        {"view page", after(1500), page(kPageView)},
        {"album page again", after(1500), page(kPageAlbum)},
        {"view page again", after(1500), page(kPageView)},
        {"exit", after(2000), [&] { w.StartExiting(false); }},
        {"closing", [&] { return !w.isVisible(); }, [&] { QCoreApplication::quit(); }},
    };

    size_t next = 0;
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (next >= steps.size() || !steps[next].ready()) return;
        probe.SetStep(steps[next].name);
        steps[next].run();
        since.restart();
        ++next;
    });
    // The session starts once the window is up: the start-up itself is another benchmark's.
    QObject::connect(&w, &COrvanePcMFCDlg::firstPainted, [&] {
        since.start();
        probe.Start();
        driver.start();
    });
    QTimer::singleShot(120000, [&] {
        std::fprintf(stderr, "ui_stall: the session did not finish (stuck at '%s')\n",
                     next < steps.size() ? steps[next].name.c_str() : "the end");
        QCoreApplication::exit(2);
    });
    w.Start();
    const int rc = app.exec();
    probe.Stop();
    if (rc != 0) return rc;

    std::vector<Gap> gaps = probe.Gaps();
    if (gaps.empty()) return 2;
    const Gap worst = *std::max_element(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.ms < b.ms; });
    std::vector<double> ms;
    for (const Gap& g : gaps) ms.push_back(g.ms);
    std::sort(ms.begin(), ms.end());
    const double p99 = ms[ms.size() * 99 / 100];
    const size_t over16 = static_cast<size_t>(std::count_if(ms.begin(), ms.end(), [](double v) { return v > 16.0; }));
    std::printf("event loop turns: %zu\n", ms.size());
    std::printf("longest stall: %.1f ms (during: %s)\n", worst.ms, worst.step.c_str());
    std::printf("p99 gap: %.2f ms; gaps over 16 ms: %zu\n", p99, over16);
    std::printf("target: at most 16 ms -> %s\n", worst.ms <= 16.0 ? "met" : "missed");
    return 0;
}
