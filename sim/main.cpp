// solvikar-camsim: simulated cameras on loopback addresses, for the demo, tests and
// benchmarks. See --help.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/log.h"
#include "sim/camera_simulator.h"
#include "sim/control_api.h"

using namespace solvikar;

namespace {

// Written by the signal handler and read by the wait loop at the end of main; a volatile
// sig_atomic_t is the type a handler may store into while the main thread reads it.
volatile std::sig_atomic_t g_stop = 0;

// Only records the request: shutdown happens in main once the wait loop sees the flag, so the
// handler itself never touches the simulator.
void OnSignal(int) { g_stop = 1; }

// The two %s slots take the control interface's help and then the fault table's description, in
// that order. Literal percent signs in the text are written %% so that printf prints a single one.
void PrintHelp() {
    std::printf(
        "Usage: solvikar-camsim [options]\n"
        "\n"
        "Plays one or more Wi-Fi cameras over HTTP on loopback addresses: every CGI endpoint\n"
        "with its documents, sessions, live JPEG stills, photos and videos (made at start),\n"
        "the quad-view station switch, the Wi-Fi world file and fault injection.\n"
        "\n"
        "Cameras\n"
        "  (none given)              the demo set: QRN-A1C3 on 127.0.0.1, QRN-B2D4 on 127.0.0.2\n"
        "                            (WPA2, pass phrase \"camsim123\"), QRN-C3E5 on 127.0.0.3,\n"
        "                            QRN-D4F6 on 127.0.0.4, all open but the second, port 8080,\n"
        "                            plus the networks \"Office WiFi\" (WPA2, \"office-secret\")\n"
        "                            and \"Cafe Guest\" (open)\n"
        "  --camera SPEC             add a camera (repeatable); SPEC is NAME,ADDRESS[:PORT]\n"
        "                            followed by any of ,pass=PASSPHRASE (else open) ,mac=12HEX\n"
        "                            ,id=CAMERAID ,quality=0-100 ,videos=N ,photos=N ,import=FILE\n"
        "                            ,hostile (lists whose Thumbnail/URI point to @127.0.0.254/x,\n"
        "                            names \"../NAME\", JPEGs whose headers claim 65500 x 65500;\n"
        "                            also POST /cameras/N/live?hostile=1)\n"
        "                            NAME is the SSID: \"QRN-\" and 4-6 characters\n"
        "  --port N                  HTTP port of cameras given without one (default 8080;\n"
        "                            80 needs the right to bind it)\n"
        "  --network SSID:open[@Q]   an ordinary network of the world (repeatable), or\n"
        "  --network SSID:wpa2:PASSPHRASE[@Q]   with Q its signal quality 0-100\n"
        "  --files N                 every camera's card holds N videos and N photos (0-9999;\n"
        "                            the first four of each kind are made, the rest share\n"
        "                            their media, so large cards start fast)\n"
        "  --import FILE             list FILE as a video of the first camera (served from\n"
        "                            where it is, never deleted)\n"
        "  --card DIR                keep the cards' media in DIR (default: a temporary folder\n"
        "                            removed at exit)\n"
        "\n"
        "Ports and addresses\n"
        "  Each camera answers on its own 127.x.y.z address. A camera sent to station mode by\n"
        "  another (Quadview/APtoStation) leaves its network after --station-ms and answers\n"
        "  at the first free address .100-.105 of the sending camera's first three octets,\n"
        "  same ports (HTTP and RTSP); DIRECT_RESTART brings it back. Only 127.0.0.0/8 is\n"
        "  ever served.\n"
        "  --rtsp-port N              RTSP port of every camera (default 554, which needs the\n"
        "                            right to bind it; 0: any free port). A camera whose port\n"
        "                            cannot be bound serves HTTP without a live stream.\n"
        "\n"
        "Live stream (RTSP rtsp://ADDRESS:PORT/live, tracks /live/track1 and /live/track2)\n"
        "  The request URI's host is ignored. SETUP takes UDP unicast client ports; RTP\n"
        "  goes from the camera's address to the RTSP client's address at those ports until\n"
        "  TEARDOWN or the connection closes. Video: H.264 Main, 30 pictures a second, a\n"
        "  test pattern with the camera's name and the frame number (as text and as a code\n"
        "  row of black and white cells at the top), 432x240 (RTP_H264_WQVGA) or 1280x720\n"
        "  (STREAM_CHANGE to RTP_H264_HD), turned by 180 degrees while the inverter is on;\n"
        "  an IDR every second with SPS and PPS before it, single NAL or FU-A packets of at\n"
        "  most 1456 bytes. A stream change restarts the sequence numbers (1000 lower);\n"
        "  HTTP_JPEG_WQVGA stops RTP. Audio: AAC-LC 48 kHz stereo of a steady tone (1000 Hz\n"
        "  for the first camera, 200 Hz more for each next one). Nothing is encoded while no\n"
        "  client plays.\n"
        "\n"
        "World file\n"
        "  --world PATH              write the Wi-Fi world (INI: [World] Networks=n, then\n"
        "                            [NetworkK] SSID, Security=WPA2PSK|Open, PassPhrase,\n"
        "                            Quality, BssType, CameraHost) and rewrite it whenever a\n"
        "                            camera's network changes\n"
        "\n"
        "Camera behaviour and timings (milliseconds of the camera's clock)\n"
        "  --scan-ms N               ScanAP answers \"Scanning\" this long after ?Rescan (3000)\n"
        "  --station-ms N            APtoStation until the camera answers as a station (6000)\n"
        "  --restart-ms N            DIRECT_RESTART of a station until it is home again (1500)\n"
        "  --hold-ms N               a session unused this long no longer refuses other\n"
        "                            clients' logins with -9 (15000)\n"
        "  --self-timer-ms N         SELF_TIMER delay (10000)\n"
        "  --timelapse-ms N          photo time-lapse interval (5000)\n"
        "  Session requests without the current \"Session=\" cookie answer ErrorCode -4; file\n"
        "  downloads take the bare key as Cookie or no cookie at all (a wrong one: 403), and\n"
        "  honour Range (206); thumbnails and the still need none. A client that leaves in\n"
        "  the middle of a body is logged and the camera serves on.\n"
        "  Wrong login password -1; recording blocks PHOTO, FORMATSD, DEFAULT with -10;\n"
        "  no SD card -8; full card -6; unknown DELETE file -3; refused CameraSetup or\n"
        "  CloudmodeSetup -11; APtoStation to an unknown network -12 (in APtoStationStatus).\n"
        "  DEFAULT restores the factory name and makes the network WPA2 with the pass phrase\n"
        "  made from the MAC (last 8 characters, A-F as 0-5).\n"
        "\n"
        "Control interface (HTTP, the same calls exist in-process on CameraSimulator)\n"
        "  --control [ADDRESS:]PORT  where to serve it (default 127.0.0.1:8079)\n"
        "  --no-control              do not serve it\n"
        "%s"
        "\n"
        "Faults (kind=NAME; per camera, per endpoint, optionally for the next count requests)\n"
        "  endpoint: a path, a path with its query for one page only\n"
        "  (\"/CGI/VideoList?start=7&end=12\"), a prefix such as \"/DCIM/*\", or \"*\". RTSP and\n"
        "  RTP faults take /live, /live/track1 (video), /live/track2 (audio) or \"*\".\n"
        "  count: requests, or packets for the per-packet RTP kinds (0: until cleared); the\n"
        "  RTP event kinds (rtpwrap and below) happen count times, 0 meaning once.\n"
        "%s"
        "  Example: curl -X POST 'http://127.0.0.1:8079/cameras/1/faults?kind=status&\n"
        "           endpoint=/CGI/CameraStatus&value=204%%20No%%20Content&count=2'\n"
        "           curl -X POST 'http://127.0.0.1:8079/cameras/1/faults?kind=rtploss&\n"
        "           endpoint=/live/track1&value=0.02'   (2%% of the video packets lost)\n"
        "  A download cut halfway: kind=truncate&endpoint=/DCIM/*&count=1.\n"
        "\n"
        "  --help                    this text\n"
        "Diagnostic lines go to the log monitor; SOLVIKAR_LOG=stderr shows them here.\n",
        ControlApi::Help().c_str(), FaultTable::Describe().c_str());
}

// Upper bound shared by --files and by a camera's videos= and photos= options; it is also printed
// in the --files error message.
constexpr uint32_t kMaxCardFiles = 9999;

// Accepts only a whole decimal string. "8080" against 65535 sets out to 8080, while "70000", "12x"
// or an empty text fail and leave out untouched.
bool ParseUnsigned(const char* text, uint32_t max, uint32_t& out) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 10);
    // The *text check matters because strtoul on "" returns 0 with end pointing at the terminator,
    // so the empty string would otherwise pass as 0.
    if (*text == '\0' || *end != '\0' || v > max) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool SplitHostPort(const std::string& text, std::string& host, uint16_t& port, bool& hasPort) {
    size_t colon = text.rfind(':');
    hasPort = colon != std::string::npos;
    host = hasPort ? text.substr(0, colon) : text;
    if (!hasPort) return true;
    uint32_t p = 0;
    // Any value 0-65535 is accepted here, 0 included.
    if (!ParseUnsigned(text.substr(colon + 1).c_str(), 65535, p)) return false;
    port = static_cast<uint16_t>(p);
    return true;
}

// On success cam holds a fresh SimCameraConfig built from spec, and portGiven tells whether the
// address carried its own port. error is written only on failure.
bool ParseCamera(const std::string& spec, uint16_t defaultPort, SimCameraConfig& cam, bool& portGiven,
                 std::string& error) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= spec.size()) {
        size_t comma = spec.find(',', pos);
        if (comma == std::string::npos) comma = spec.size();
        parts.push_back(spec.substr(pos, comma - pos));
        pos = comma + 1;
    }
    // A spec with no comma, such as "QRN-A1C3", is a single part and ends here.
    if (parts.size() < 2) {
        error = "--camera needs NAME,ADDRESS[:PORT]";
        return false;
    }
    // Resets cam so that nothing left from an earlier spec carries over into this camera.
    cam = SimCameraConfig();
    cam.name = parts[0];
    cam.port = defaultPort;
    // rfind at position 0 only tests the prefix. Since "QRN-" has 4 characters, a total of 8-10
    // leaves 4-6 after it: "QRN-A1C3" passes, while "QRN-A1" fails.
    if (cam.name.rfind("QRN-", 0) != 0 || cam.name.size() < 8 || cam.name.size() > 10) {
        error = "camera name must be \"QRN-\" and 4-6 characters: " + cam.name;
        return false;
    }
    if (!SplitHostPort(parts[1], cam.address, cam.port, portGiven)) {
        error = "bad address: " + parts[1];
        return false;
    }
    if (!portGiven) cam.port = defaultPort;
    // Each later piece is KEY=VALUE, and a key without '=' gets an empty value. Of the keys, only
    // hostile accepts an empty value.
    for (size_t i = 2; i < parts.size(); ++i) {
        size_t eq = parts[i].find('=');
        std::string key = parts[i].substr(0, eq);
        std::string value = eq == std::string::npos ? std::string() : parts[i].substr(eq + 1);
        uint32_t n = 0;
        if (key == "pass") {
            cam.password = value;
            // The length test follows the assignment, but a failure makes main exit, so the stored
            // value is not used. "pass=short1" (6 characters) fails here.
            if (value.size() < 8 || value.size() > 32) {
                error = "a pass phrase has 8-32 characters";
                return false;
            }
        } else if (key == "mac" && value.size() == 12 && value.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos) {
            // Reached only for exactly 12 hex digits in either case. Any other value falls through
            // to the bad-option error rather than being ignored.
            cam.mac = value;
        } else if (key == "id" && !value.empty()) {
            cam.cameraId = value;
        } else if (key == "quality" && ParseUnsigned(value.c_str(), 100, n)) {
            // quality must parse within 0-100, so "quality=101" is reported as a bad camera
            // option.
            cam.quality = static_cast<int>(n);
        } else if (key == "videos" && ParseUnsigned(value.c_str(), kMaxCardFiles, n)) {
            // Both counts share the 9999 cap with --files, and main overwrites both for every
            // camera when --files is given.
            cam.videos = static_cast<int>(n);
        } else if (key == "photos" && ParseUnsigned(value.c_str(), kMaxCardFiles, n)) {
            cam.photos = static_cast<int>(n);
        } else if (key == "hostile" && (value.empty() || value == "1")) {
            // Both "hostile" and "hostile=1" turn it on. "hostile=0" or any other value is a bad
            // option, not a way to turn it off.
            cam.hostile = true;
        } else if (key == "import" && !value.empty()) {
            // Repeatable, with each import= appended in order. Global --import files are appended
            // after these, and only to the first camera.
            cam.importFiles.push_back(value);
        } else {
            // Unknown keys and known keys with invalid values both end here, and the message names
            // the whole offending piece.
            error = "bad camera option: " + parts[i];
            return false;
        }
    }
    return true;
}

}  // namespace

// Reads every option first, then builds the camera list, starts the simulator, prints where each
// camera answers, and waits for a signal or a quit request before stopping it. Exit code 2 marks a
// usage error and 1 a failed start.
int main(int argc, char** argv) {
    SimulatorConfig config;
    // The control interface stays on unless --no-control appears anywhere on the line.
    config.control = true;
    uint16_t defaultPort = 8080;
    uint16_t rtspPort = 554;
    // -1 means --files was not given, so each camera keeps its own video and photo counts.
    int files = -1;
    std::vector<std::string> cameraSpecs;
    std::vector<std::string> imports;
    bool networksGiven = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Consumes the following argument. An option given last without its value ends the process
        // with code 2 from inside the lambda.
        auto next = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "solvikar-camsim: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        uint32_t n = 0;
        // Shared by the six --*-ms options: it accepts 0 to 3600000 milliseconds (one hour) and
        // stores the value through the shared n.
        auto timing = [&](uint32_t& field) {
            if (!ParseUnsigned(next(), 3600000, n)) {
                std::fprintf(stderr, "solvikar-camsim: %s takes milliseconds\n", arg.c_str());
                std::exit(2);
            }
            field = n;
        };
        // Prints help and exits 0 as soon as it is reached; arguments after it are never checked.
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return 0;
        } else if (arg == "--camera") {
            cameraSpecs.push_back(next());
        } else if (arg == "--port") {
            // Affects only cameras without their own port and the demo cameras. Cameras are built
            // after this loop, so --port may come before or after --camera.
            if (!ParseUnsigned(next(), 65535, n)) {
                std::fprintf(stderr, "solvikar-camsim: --port takes a port number\n");
                return 2;
            }
            defaultPort = static_cast<uint16_t>(n);
        } else if (arg == "--rtsp-port") {
            // 0 is accepted and passed on unchanged to every camera.
            if (!ParseUnsigned(next(), 65535, n)) {
                std::fprintf(stderr, "solvikar-camsim: --rtsp-port takes a port number\n");
                return 2;
            }
            rtspPort = static_cast<uint16_t>(n);
        } else if (arg == "--network") {
            std::string error;
            std::optional<SimNetworkConfig> net = SimulatorConfig::ParseNetwork(next(), &error);
            if (!net) {
                std::fprintf(stderr, "solvikar-camsim: --network: %s\n", error.c_str());
                return 2;
            }
            config.networks.push_back(*net);
            networksGiven = true;
        } else if (arg == "--files") {
            if (!ParseUnsigned(next(), kMaxCardFiles, n)) {
                std::fprintf(stderr, "solvikar-camsim: --files takes 0-%u\n", kMaxCardFiles);
                return 2;
            }
            files = static_cast<int>(n);
        } else if (arg == "--import") {
            imports.push_back(next());
        } else if (arg == "--card") {
            config.cardFolder = next();
        } else if (arg == "--world") {
            config.worldPath = next();
        } else if (arg == "--control") {
            bool hasPort = false;
            std::string text = next();
            std::string host;
            if (!SplitHostPort(text, host, config.controlPort, hasPort)) {
                std::fprintf(stderr, "solvikar-camsim: bad --control %s\n", text.c_str());
                return 2;
            }
            if (!hasPort) {
                // A bare number is the port.
                if (!ParseUnsigned(text.c_str(), 65535, n)) {
                    std::fprintf(stderr, "solvikar-camsim: bad --control %s\n", text.c_str());
                    return 2;
                }
                config.controlPort = static_cast<uint16_t>(n);
            } else {
                config.controlAddress = host;
            }
        } else if (arg == "--no-control") {
            config.control = false;
        } else if (arg == "--scan-ms") {
            timing(config.timings.scanMs);
        } else if (arg == "--station-ms") {
            timing(config.timings.stationSwitchMs);
        } else if (arg == "--restart-ms") {
            timing(config.timings.restartMs);
        } else if (arg == "--hold-ms") {
            timing(config.timings.holdMs);
        } else if (arg == "--self-timer-ms") {
            timing(config.timings.selfTimerMs);
        } else if (arg == "--timelapse-ms") {
            timing(config.timings.timeLapseMs);
        } else {
            std::fprintf(stderr, "solvikar-camsim: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }

    // Without --camera the demo set is used, with every demo camera put on --port's value (8080 by
    // default). The demo networks are added only when no --network was given.
    if (cameraSpecs.empty()) {
        SimulatorConfig demo = SimulatorConfig::Demo();
        config.cameras = demo.cameras;
        for (auto& cam : config.cameras) cam.port = defaultPort;
        if (!networksGiven) config.networks = demo.networks;
    } else {
        // The first bad spec ends the process with code 2 before anything starts.
        for (const auto& spec : cameraSpecs) {
            SimCameraConfig cam;
            bool portGiven = false;
            std::string error;
            if (!ParseCamera(spec, defaultPort, cam, portGiven, error)) {
                std::fprintf(stderr, "solvikar-camsim: %s\n", error.c_str());
                return 2;
            }
            config.cameras.push_back(cam);
        }
    }
    // Every --import file goes to the first camera of the final list, after any import= files from
    // its own spec.
    for (const auto& file : imports) config.cameras.front().importFiles.push_back(file);
    // --rtsp-port applies to every camera. --files, when given, replaces both counts, including
    // values from videos= and photos=.
    for (auto& cam : config.cameras) {
        cam.rtspPort = rtspPort;
        if (files >= 0) cam.videos = cam.photos = files;
    }

    // SIGINT and SIGTERM only set g_stop, so either one ends in the orderly simulator.Stop below
    // rather than killing the process.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Clients leave in the middle of bodies (time-outs, Ctrl-C, "| head"): that is no
    // reason to end every camera.
    std::signal(SIGPIPE, SIG_IGN);

    // When Start fails, its message arrives in error and main exits with code 1.
    CameraSimulator simulator(config);
    std::string error;
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "solvikar-camsim: %s\n", error.c_str());
        return 1;
    }
    // One line per camera. An RTSP port of 0 in the state means it could not be bound, so a
    // warning naming the requested port goes to stderr. For WPA2 the temporary string's c_str
    // stays valid until the printf call completes.
    for (size_t i = 0; i < simulator.CameraCount(); ++i) {
        SimCameraState s = simulator.Camera(i).State();
        std::printf("camera %zu: %s at %s:%u, %s, MAC %s, ", i + 1, s.name.c_str(), s.address.c_str(),
                    static_cast<unsigned>(s.port), s.open ? "open" : ("WPA2 \"" + s.password + "\"").c_str(),
                    s.mac.c_str());
        if (s.rtspPort != 0) {
            std::printf("rtsp://%s:%u/live\n", s.address.c_str(), static_cast<unsigned>(s.rtspPort));
        } else {
            std::printf("no live stream\n");
            std::fprintf(stderr, "solvikar-camsim: camera %zu: RTSP port %u cannot be bound on %s (use --rtsp-port)\n",
                         i + 1, static_cast<unsigned>(rtspPort), s.address.c_str());
        }
    }
    // A control port of 0 is taken as no control interface, and no URL is printed.
    if (simulator.ControlPort() != 0)
        std::printf("control: http://%s:%u/\n", config.controlAddress.c_str(),
                    static_cast<unsigned>(simulator.ControlPort()));
    if (!config.worldPath.empty()) std::printf("world: %s\n", config.worldPath.c_str());
    // stdout is fully buffered when it is not a terminal. Flushing lets a parent reading through a
    // pipe see the addresses before the loop below blocks.
    std::fflush(stdout);
    // Ends on either a signal or the simulator's quit request. Each Wait is given 200, so g_stop
    // is checked again between waits.
    while (g_stop == 0 && !simulator.QuitRequested().Wait(200)) {
    }
    // Runs whichever way the loop ended, and main then returns 0.
    simulator.Stop();
    return 0;
}
