/*
 * Turns an argument list into one command run. ParseArguments separates the global options from
 * the command's words. Run then checks them, prints help or the version, applies the timeout and
 * the camera address, and hands the remaining words to the chosen CliCommand. A command marked as
 * needing a session first gets one, either from --session or from LogIn, which reads the camera's
 * identity and logs in with the pass phrase from --password or CameraProfile.ini. A Deadline
 * worker is created before that login and sets the shared stop event when --timeout passes; RunCli
 * installs that same event as the calling thread's stop event.
 */
#include "tools/cli/cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/interrupt.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/worker.h"
#include "resources/string_table.h"
#include "tools/cli/command.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_backend.h"

namespace solvikar {

namespace {

constexpr const char* kVersion = "0.1.0";
// The camera's answer to a login with the wrong pass phrase.
constexpr int kWrongPassPhrase = -1;
// How often the deadline watcher looks at the process clock.
constexpr uint32_t kDeadlineSliceMs = 50;

// The optional fields stay empty unless their option was given. When an option is given twice, the
// later value replaces the earlier one.
struct Parsed {
    std::vector<std::string> words;  // the command and its arguments
    bool help = false;
    bool version = false;
    std::optional<std::string> camera;
    std::optional<std::string> rtspPort;
    std::optional<std::string> timeout;
};

// Global options may stand anywhere, before or after the command; "--" ends them, so
// that an argument such as a pass phrase may begin with "-". Returns the usage problem.
std::string ParseArguments(const std::vector<std::string>& args, CliOptions& options, Parsed& p) {
    // Once a "--" has been seen, every later argument is a word, even "--help".
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded) {
            p.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        // Uses the inline value if there is one; otherwise it consumes the next argument whatever
        // it looks like, a "-x" or "--" included, and moves i past it. Returns the usage problem,
        // or an empty string when a value was found.
        auto value = [&](std::optional<std::string>& into) -> std::string {
            if (inlineValue) {
                into = *inlineValue;
            } else if (i + 1 < args.size()) {
                into = args[++i];
            } else {
                return name + " wants a value";
            }
            return {};
        };
        std::string problem;
        if (arg == "-h" || arg == "--help") {
            p.help = true;
        } else if (arg == "--version") {
            p.version = true;
        } else if (arg == "-v" || arg == "--verbose") {
            options.verbose = true;
        } else if (name == "--camera") {
            problem = value(p.camera);
        } else if (name == "--rtsp-port") {
            problem = value(p.rtspPort);
        } else if (name == "--password") {
            problem = value(options.password);
        } else if (name == "--session") {
            problem = value(options.session);
        } else if (name == "--timeout") {
            problem = value(p.timeout);
        } else {
            // Unrecognized arguments, dashed ones included, keep their order among the words. Run
            // rejects a dash only when it is the first word.
            p.words.push_back(arg);  // the command's own options go to the command
        }
        // The first problem ends parsing, and the remaining arguments are never examined.
        if (!problem.empty()) return problem;
    }
    return {};
}

// Seconds as "12" or "0.5"; milliseconds, nullopt when not a positive number of them.
std::optional<uint32_t> ParseSeconds(const std::string& text) {
    // Only digits and dots pass, so signs, exponents, spaces, "inf" and "nan" are refused before
    // strtod sees them.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double s = std::strtod(text.c_str(), &end);
    // strtod must consume the whole text, which refuses "1.2.3" and "."; the upper bound is seven
    // days, 604800 seconds.
    if (end == nullptr || *end != '\0' || !(s > 0) || s > 86400.0 * 7) return std::nullopt;
    // Rounds to whole milliseconds: "0.5" gives 500, while "0.0004" gives 0 and is refused on the
    // next line.
    const auto ms = static_cast<uint32_t>(std::llround(s * 1000));
    return ms > 0 ? std::optional<uint32_t>(ms) : std::nullopt;
}

// The camera's address from the environment and the options. The user's choice is never
// replaced by the default: an address that cannot be used ends the command.
std::string ApplyAddress(const Parsed& p) {
    // The environment is applied first, so --camera and --rtsp-port, applied later, win when both
    // are given.
    for (const char* variable : {"SOLVIKAR_CAMERA", "SOLVIKAR_RTSP_PORT"}) {
        const char* value = std::getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        const bool ok = std::string(variable) == "SOLVIKAR_CAMERA" ? SetCameraOverride(value) : SetRtspPortOverride(value);
        if (!ok)
            return std::string(variable) + "=\"" + EscapeText(value) + "\" is not " +
                   (std::string(variable) == "SOLVIKAR_CAMERA" ? "HOST or HOST:PORT (an IPv4 address)" : "a port number");
    }
    // On the simulated Wi-Fi the camera network joined by an earlier command is where the
    // camera answers, as the camera's own address is on a real camera network.
    const char* named = std::getenv("SOLVIKAR_CAMERA");
    const char* world = std::getenv(kWifiScenarioVariable);
    // The simulated joined network's host is used only when a scenario is set and neither --camera
    // nor SOLVIKAR_CAMERA names a camera. An empty host leaves the address as it is.
    if (!p.camera && (named == nullptr || *named == '\0') && world != nullptr && *world != '\0') {
        const std::string host = SimulatedJoinedCameraHost(world);
        if (!host.empty() && !SetCameraOverride(host))
            return "the simulated camera network's CameraHost \"" + EscapeText(host) + "\" is not HOST:PORT";
    }
    if (p.camera && !SetCameraOverride(*p.camera))
        return "--camera wants HOST or HOST:PORT (an IPv4 address), not \"" + EscapeText(*p.camera) + "\"";
    if (p.rtspPort && !SetRtspPortOverride(*p.rtspPort))
        return "--rtsp-port wants a port number, not \"" + EscapeText(*p.rtspPort) + "\"";
    return {};
}

void PrintCommandHelp(std::ostream& out, const CliCommand& c) {
    std::string summary = c.summary;
    // Capitalizes only the first byte, so "the camera's status" prints as "The camera's status.".
    if (!summary.empty()) summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    out << "usage: solvikar [GLOBAL OPTIONS] " << c.synopsis << "\n\n" << summary << ".\n";
    // help is dereferenced without a null check, so every command entry must give a string, ""
    // when it has no help.
    if (*c.help != '\0') out << "\n" << c.help;
    if (c.needsSession)
        out << "\nLogs in first (see 'solvikar --help'), or uses the session given with --session KEY.\n";
    out << "\nGlobal options and exit statuses: see 'solvikar --help'.\n";
}

// Sets the stop event when the --timeout deadline passes on the process clock.
class Deadline {
public:
    // With no --timeout (timeoutMs 0) no worker is started. Otherwise the deadline counts from
    // construction, so it covers the login as well as the command.
    Deadline(CliContext& ctx, CliInterrupt& interrupt) : worker_("CliDeadline") {
        if (ctx.timeoutMs == 0) return;
        const uint64_t due = GetClock().NowMs() + ctx.timeoutMs;
        // The lambda holds references to ctx and interrupt, so the Deadline and its worker must
        // end before either of them does. Its place as a local inside Run gives that order.
        worker_.Start([&ctx, &interrupt, due](WorkerContext& w) {
            while (!w.StopRequested()) {
                const uint64_t now = GetClock().NowMs();
                if (now >= due) {
                    ctx.deadlinePassed = true;
                    interrupt.stop.Set();
                    return;
                }
                // Waits the shorter of the time left and kDeadlineSliceMs: with 120 ms left it
                // waits 50, 50, then 20. Waiting on the worker's stop event lets Stop cut a wait
                // short.
                w.StopEvent().Wait(static_cast<uint32_t>(std::min<uint64_t>(due - now, kDeadlineSliceMs)));
            }
        });
    }
    // Stops the watcher when Run returns, so a deadline that passes after the command has ended
    // sets nothing.
    ~Deadline() { worker_.Stop(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    Worker worker_;
};

int Run(CliContext& ctx, CliInterrupt& interrupt, const std::vector<std::string>& args) {
    Parsed p;
    // Usage problems end the run before the camera is contacted.
    if (std::string problem = ParseArguments(args, ctx.options, p); !problem.empty()) return ctx.Usage(problem);
    // A dashed first word is an option that no parser recognized; dashed words after the command
    // are left for the command to judge.
    if (!p.words.empty() && !p.words[0].empty() && p.words[0][0] == '-')
        return ctx.Usage("unknown option " + EscapeText(p.words[0]));
    const CliCommand* command = p.words.empty() ? nullptr : FindCliCommand(p.words[0]);
    if (!p.words.empty() && command == nullptr) return ctx.Usage("unknown command " + EscapeText(p.words[0]));
    // ctx.command names the command in later usage and failure texts, such as the NoArguments
    // message.
    if (command != nullptr) ctx.command = command->name;
    // Help and the version send nothing, whatever else was given.
    if (p.help) {
        if (command != nullptr)
            PrintCommandHelp(ctx.out, *command);
        else
            PrintUsage(ctx.out);
        return kExitOk;
    }
    if (p.version) {
        ctx.out << "solvikar " << kVersion << "\n";
        return kExitOk;
    }
    if (command == nullptr) return ctx.Usage("no command given");
    // The log mirror is switched on only after help and the version have had their chance to
    // return.
    if (ctx.options.verbose) SetLogMirror("stderr");
    if (p.timeout) {
        std::optional<uint32_t> ms = ParseSeconds(*p.timeout);
        if (!ms) return ctx.Usage("--timeout wants a number of seconds, such as 30 or 0.5");
        ctx.timeoutMs = *ms;
    }
    // Address problems are usage errors too, and are reported after any timeout problem.
    if (std::string problem = ApplyAddress(p); !problem.empty()) return ctx.Usage(problem);
    // Read only after ApplyAddress and before LogIn, which talks to ctx.camera.address.
    ctx.camera.address = DefaultCameraAddress();

    // command is non-null only when words is non-empty, so begin() + 1 is in range; rest drops the
    // command name.
    const std::vector<std::string> rest(p.words.begin() + 1, p.words.end());
    Deadline deadline(ctx, interrupt);
    // A key given with --session is used as it is, with no login. Otherwise LogIn asks for the
    // H.264 live picture, and a failing status from it becomes the run's status.
    if (command->needsSession) {
        if (ctx.options.session) {
            ctx.camera.sessionKey = *ctx.options.session;
        } else if (int rc = LogIn(ctx, true); rc != kExitOk) {
            return rc;
        }
    }
    // Binds the camera only once the session key is settled, just before the command runs.
    ctx.BindCamera();
    return command->run(ctx, rest);
}

}  // namespace

// The identity is read first because the remembered pass phrase is looked up under the camera's
// name. A failed read counts as cancelled when the thread's stop was requested; otherwise it is
// reported as no camera answering, with the exchange's reason when there is one.
int LogIn(CliContext& ctx, bool h264) {
    const std::string& address = ctx.camera.address;
    auto identity = CameraService::getCameraMacAndId(address, 0);
    if (!identity) {
        if (ThreadStopRequested()) return ctx.Fail("login", WWW_FAIL_CANCELLED);
        const std::string why = ctx.ExchangeReason(WWW_FAIL_SEND);
        return ctx.FailText("no camera answers at " + address + (why.empty() ? "" : ": " + why));
    }
    const std::string profile = AppDataFolder() + "/CameraProfile.ini";
    std::string password;
    if (ctx.options.password) {
        password = *ctx.options.password;
    } else {
        // Looks in section CameraList under the camera's name, with "" when there is no entry, so
        // an unknown camera is tried with an empty pass phrase.
        password = GetPrivateProfileString("CameraList", identity->name, "", profile);
    }
    LoginAnswer login;
    const int rc = CameraService::postLoginCamera(address, password, h264, &login);
    const std::string name = EscapeText(identity->name);
    // Only a refused pass phrase gets a tailored reason, naming where that pass phrase came from:
    // --password, no remembered entry, or a remembered one.
    if (rc == kWrongPassPhrase) {
        std::string why;
        if (ctx.options.password)
            why += "the pass phrase given with --password was refused";
        else if (password.empty())
            why += "no pass phrase for " + name + " is remembered in " + profile + " (give --password)";
        else
            why += "the pass phrase remembered for " + name + " in " + profile + " was refused (give --password)";
        return ctx.Fail("login to " + name, rc, why);
    }
    // Any other failing code is reported with the code alone.
    if (rc != WWW_SUCCESS) return ctx.Fail("login to " + name, rc);
    // This is the same field that Run fills from --session.
    ctx.camera.sessionKey = login.sessionKey;
    return kExitOk;
}

void PrintUsage(std::ostream& out) {
    out << "usage: solvikar [GLOBAL OPTIONS] COMMAND [ARGUMENTS]\n"
           "\n"
           "Talks to the camera at its own address (192.168.1.1), or at the address given\n"
           "with --camera or the environment variable SOLVIKAR_CAMERA; an address that cannot\n"
           "be used is an error, never a reason to use another. Commands that need a session\n"
           "read the camera's identity and log in first: the pass phrase comes from\n"
           "--password, else from CameraProfile.ini under the camera's name. Each login ends\n"
           "the camera's previous session: scripts that run commands side by side log in once\n"
           "('solvikar login') and give every command the printed key with --session KEY.\n"
           "\n"
           "Global options (before or after the command; \"--\" ends them):\n"
           "  --camera HOST[:PORT]  the camera's address (IPv4)\n"
           "  --rtsp-port N         the camera's RTSP port\n"
           "  --password PASS       the camera's pass phrase for the login\n"
           "  --session KEY         use this session instead of logging in\n"
           "  --timeout SECONDS     give up when the command has not ended by then\n"
           "  -v, --verbose         mirror the diagnostic log to stderr\n"
           "  -h, --help            this text; 'solvikar COMMAND --help' for a command\n"
           "  --version             the program's version\n"
           "\n"
           "Commands:\n";
    for (const CliCommand& c : CliCommands()) {
        std::string synopsis = c.synopsis;
        // Pads each synopsis to 30 columns so the summaries line up at column 32. A longer
        // synopsis puts its summary on the next line, indented 32 spaces to the same column.
        if (synopsis.size() < 30) synopsis.resize(30, ' ');
        else synopsis += "\n" + std::string(32, ' ');
        out << "  " << synopsis << c.summary << "\n";
    }
    out << "\n"
           "Output: name=value lines or tab-separated columns; control characters in the\n"
           "camera's texts are written as escapes (\\t, \\n, \\\\, \\xHH).\n"
           "\n"
           "Exit status: 0 success; 1 failure, with a line on stderr naming what failed, the\n"
           "result code and why; 2 wrong usage (nothing was sent). Ctrl-C and SIGTERM end a\n"
           "command at once and leave no partial file (exit 1). wifi join has its own codes\n"
           "(see 'solvikar wifi --help').\n";
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           CliInterrupt* interrupt, bool progressOnTerminal) {
    SetLanguage(Language::English);
    // Without a caller's interrupt, the private one lives until Run returns, and nothing outside
    // can set its stop.
    CliInterrupt own;
    CliInterrupt& in = interrupt != nullptr ? *interrupt : own;
    CliContext ctx(out, err);
    ctx.progress = progressOnTerminal;
    ctx.stop = &in.stop;
    ctx.stopSignal = &in.signal;
    // Makes in.stop the calling thread's stop event for the length of Run; the Deadline sets this
    // same event.
    ScopedThreadStopEvent scoped(&in.stop);
    return Run(ctx, in, args);
}

}  // namespace solvikar
