// The View page's live picture against the simulated camera: the time from showing the
// page to its first painted picture (the camera's settings read, the RTSP session set
// up, the wait for an I frame, decoding, painting), and the time from the camera sending a
// frame's last packet to the page having painted that frame (told by its frame code).
//
// Run inside a private network namespace, on a virtual display:
//   unshare -n -- sh -c 'ip link set lo up && xvfb-run -a build/bench/bench_view_picture [shows] [seconds]'

#include <QApplication>
#include <QElapsedTimer>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include "bench/live_bench_camera.h"
#include "live/h264_decoder.h"
#include "live/ui/live_preview.h"
#include "live/ui/view_page.h"
#include "sim/frame_code.h"
#include "widgets/theme.h"

namespace {

using namespace solvikar;
using namespace solvikar::bench;

void Spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyDarkTheme(app);
    const int shows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    UseFfmpegDecoders();

    BenchCamera camera("127.0.78.1");
    if (!camera.Ready()) return 1;
    SimCamera& cam = camera.Cam();

    std::vector<double> firstPicture;
    std::map<uint32_t, int64_t> painted;
    {
        CViewPage page;
        bool any = false;
        page.Preview()->SetPaintedHook([&](const LivePicture& p) {
            any = true;
            const int64_t now = MonotonicUs();
            if (const auto code = FrameCode::ReadPacked24(p.bgr.data(), p.width, p.height, p.width * 3))
                painted.emplace(code->number, now);
        });
        for (int i = 0; i < shows; ++i) {
            any = false;
            QElapsedTimer shown;
            shown.start();
            page.show();
            Spin([&] { return any; }, 10000);
            if (any) firstPicture.push_back(static_cast<double>(shown.nsecsElapsed()) / 1e6);
            if (i + 1 < shows) {
                page.hide();
                Spin([] { return false; }, 300);
            }
        }
        Spin([] { return false; }, seconds * 1000);
        page.hide();
    }
    std::vector<double> latency;
    for (const LiveFrameRecord& f : cam.LiveFrames(1024)) {
        auto it = painted.find(f.number);
        if (it != painted.end()) latency.push_back(static_cast<double>(std::max<int64_t>(0, it->second - f.sentUs)) / 1000.0);
    }
    std::printf("View page, %s platform, 432x240 at 30 pictures a second\n",
                QGuiApplication::platformName().toUtf8().constData());
    Print("page shown -> first picture painted", Summarise(firstPicture));
    Print("last packet sent -> picture painted", Summarise(latency));
    return firstPicture.empty() ? 1 : 0;
}
