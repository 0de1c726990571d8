/*
 * Starts the program. It parses the options and applies the camera address and RTSP port
 * overrides, claims the single instance, builds the program window, then ties the optional
 * behaviours to the window's first paint before entering the event loop: the screenshot tour, the
 * start-up probe, media module preloading and the demo cameras. Work that would delay the first
 * paint runs on workers after firstPainted. The demo path hands its result back to the window's
 * thread, which installs the simulated Wi-Fi backend and only then starts the scanner; that is why
 * Start is told not to scan in demo mode.
 */
#include "app/ui/orvane_app.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QTimer>

#include <ctime>
#include <iostream>

#include "app/demo_world.h"
#include "app/ui/demo_tour.h"
#include "app/ui/main_window.h"
#include "app/ui/program_window.h"
#include "app/ui/single_instance.h"
#include "camera/camera_endpoints.h"
#include "live/ui/view_page.h"
#include "media/media_module.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/worker.h"
#include "resources/string_table.h"
#include "widgets/theme.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"

namespace solvikar {

namespace {

// CPU time this process has used so far (user and system), for the start-up benchmark.
long ProcessCpuMs() {
    // Zero-initialised, so a failed clock_gettime yields 0 rather than an indeterminate value.
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Whole seconds become milliseconds and the nanosecond remainder is truncated to whole
    // milliseconds; for example, 2 s and 345678901 ns give 2000 + 345 = 2345.
    return static_cast<long>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

int COrvanePcMFCApp::Run(int argc, char** argv) {
    // The QApplication must exist before the parser processes its arguments and before any widget
    // is built.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("solvikar-sync"));
    QApplication::setApplicationDisplayName(QString::fromStdString(LoadString(kStrProductName)));
    QApplication::setApplicationVersion(QStringLiteral("0.1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "SOLVIKAR sync.: the desktop companion of the Wi-Fi action camera.\n"
        "Without --demo it scans for camera networks through NetworkManager and talks to the\n"
        "camera at 192.168.1.1 (or the address of --camera / SOLVIKAR_CAMERA)."));
    parser.addHelpOption();
    parser.addVersionOption();
    QCommandLineOption demo(QStringLiteral("demo"),
                            QStringLiteral("Run against four simulated cameras and a simulated Wi-Fi adapter."));
    QCommandLineOption tour(QStringLiteral("tour"),
                            QStringLiteral("Walk through the program by itself and save a screenshot of each step in <folder>, then exit."),
                            QStringLiteral("folder"));
    QCommandLineOption camera(QStringLiteral("camera"), QStringLiteral("The camera's address."),
                              QStringLiteral("host[:port]"));
    QCommandLineOption rtsp(QStringLiteral("rtsp-port"), QStringLiteral("The camera's RTSP port."),
                            QStringLiteral("port"));
    QCommandLineOption verbose(QStringList{QStringLiteral("verbose")},
                               QStringLiteral("Mirror the diagnostic log to stderr."));
    QCommandLineOption tourIdle(QStringLiteral("tour-idle"),
                                QStringLiteral("With --tour: stay <seconds> on the View page and print the CPU used there."),
                                QStringLiteral("seconds"));
    QCommandLineOption startupProbe(QStringLiteral("startup-probe"),
                                    QStringLiteral("Print the wall-clock time of the first painted window and quit (benchmarks)."));
    parser.addOptions({demo, tour, tourIdle, camera, rtsp, verbose, startupProbe});
    // process() handles --help and --version itself and exits on an unknown option, so the code
    // below only runs with valid options.
    parser.process(app);

    if (parser.isSet(verbose)) SetLogMirror("stderr");
    // A malformed address or port ends the program with code 2, before the single-instance claim
    // and before any window exists.
    if (parser.isSet(camera) && !SetCameraOverride(parser.value(camera).toStdString())) {
        std::cerr << "solvikar-sync: --camera wants HOST or HOST:PORT (an IPv4 address)\n";
        return 2;
    }
    if (parser.isSet(rtsp) && !SetRtspPortOverride(parser.value(rtsp).toStdString())) {
        std::cerr << "solvikar-sync: --rtsp-port wants a port number\n";
        return 2;
    }

    SingleInstance instance;
    // If the claim fails, this start returns 1 without building a window.
    if (!instance.Claim()) return 1;

    ApplyDarkTheme(app);
    const bool demoMode = parser.isSet(demo);
    // A port anyone may bind for the demo cameras' RTSP, unless the user named one.
    if (demoMode && CameraRtspPort() == kDefaultCameraRtspPort) SetRtspPortOverride(std::to_string(kDemoRtspPort));
    // Declared before the window: the demo cameras outlive every worker that talks to them.
    std::shared_ptr<DemoWorld> demoWorld;

    // ProgramWindow owns the main window; the reference below stays valid while `program` lives on
    // this stack frame, which covers all of exec().
    ProgramWindow program(CWlanApi::Instance());
    COrvanePcMFCDlg& window = program.Window();
    // The window is the context object, so the connection ends if the window is destroyed.
    QObject::connect(&instance, &SingleInstance::showRequested, &window, [&window] {
        window.showNormal();
        window.raise();
        window.activateWindow();
        log("a second start asked this window to show itself");
    });

    std::unique_ptr<DemoTour> walk;
    if (parser.isSet(tour)) {
        // The tour's readiness test: the View page exists, shows at least one picture and has
        // applied a camera status.
        walk = std::make_unique<DemoTour>(
            window,
            [&program] {
                CViewPage* view = program.View();
                return view != nullptr && view->PicturesShown() > 0 && view->State().statusApplied;
            },
            parser.value(tour));
        // Without --tour-idle the value is empty, and toInt() of an empty string gives 0.
        walk->SetIdleSeconds(parser.value(tourIdle).toInt());
        // The zero-delay timer defers the tour until the event loop runs, which is after
        // window.Start below.
        QTimer::singleShot(0, walk.get(), [&walk] { walk->Start(); });
    }
    if (parser.isSet(startupProbe)) {
        // Prints the wall-clock milliseconds since the epoch and the process CPU milliseconds at
        // the first paint, then ends the event loop with code 0.
        QObject::connect(&window, &COrvanePcMFCDlg::firstPainted, &app, [] {
            std::cout << "first paint at " << QDateTime::currentMSecsSinceEpoch() << " ms, cpu "
                      << ProcessCpuMs() << " ms\n"
                      << std::flush;
            QCoreApplication::exit(0);
        });
    }
    // Decoders come from the media module, loaded as soon as the window is up (or by the
    // first decoder that needs it).
    UseMediaModuleDecoders();
    // The worker lives in this frame for all of exec(); the lambda below captures it by reference.
    Worker mediaPreload("MediaPreload");
    QObject::connect(&window, &COrvanePcMFCDlg::firstPainted, &app, [&] {
        // In demo mode the demo start loads the module itself, so no separate preload runs.
        if (!demoMode) mediaPreload.Start([](WorkerContext&) { LoadMediaModule(); });
    });

    // The demo cameras come from the media module, loaded once the window is up so that
    // their libraries do not delay it; the scanner starts when they answer.
    Worker demoStart("DemoStart");
    if (demoMode) {
        QObject::connect(&window, &COrvanePcMFCDlg::firstPainted, &app, [&] {
            demoStart.Start([&](WorkerContext& ctx) {
                std::string error;
                std::shared_ptr<DemoWorld> world;
                // A failed module load or a failed world Start leaves `world` null and `error`
                // set; the window's thread turns that into exit code 1.
                if (const MediaModule* media = LoadMediaModule(&error)) {
                    world = media->createDemoWorld();
                    if (!world->Start(CameraRtspPort(), RuntimeFolder(), &error)) world.reset();
                }
                // `world` and `error` are captured by value. The queued invokeMethod runs the rest
                // on the window's thread, where demoWorld and the Wi-Fi backend are set.
                ctx.Post([&, world, error] {
                    QMetaObject::invokeMethod(&window, [&, world, error]() mutable {
                        if (!world) {
                            std::cerr << "solvikar-sync: the demo cameras did not start: " << error << "\n";
                            QCoreApplication::exit(1);
                            return;
                        }
                        demoWorld = std::move(world);
                        // The simulated adapter replaces the backend before the scanner starts, so
                        // the first scan already goes through it.
                        CWlanApi::Instance().SetBackend(std::make_shared<SimulatedWlan>(demoWorld->WorldPath()));
                        std::cout << "Demo: four simulated cameras; the secured one is " << demoWorld->SecuredSsid()
                                  << " with the pass phrase " << demoWorld->SecuredPassPhrase() << "\n"
                                  << std::flush;
                        window.Workflow().StartCameraAPScanner();
                    }, Qt::QueuedConnection);
                });
            });
        });
    }
    // In demo mode Start does not scan; the demo path above starts the scanner once the cameras
    // answer.
    window.Start(!demoMode);
    int rc = app.exec();
    // A failed tour replaces whatever exec() returned with exit code 3.
    if (walk && walk->Failed()) rc = 3;
    return rc;
}

}  // namespace solvikar
