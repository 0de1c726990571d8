// The live view without a window: the same RTSP session, receiver and decoder as the View
// page, for a number of seconds, with its figures, pictures and recording.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "camera/camera_endpoints.h"
#include "camera/http_web_tool.h"
#include "live/live_session.h"
#include "platform/event.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// Used when --seconds is not given.
constexpr uint32_t kDefaultLiveSeconds = 10;
constexpr uint32_t kMaxLiveSeconds = 24 * 3600;

// A whole number of seconds, 1 to a day.
std::optional<uint32_t> ParseLiveSeconds(const std::string& text) {
    // Six digits at most keep the value below 1000000, so the accumulation cannot overflow
    // uint32_t. Leading zeros pass, so "010" gives 10, while "90000" exceeds the day and "0" is
    // rejected.
    if (text.empty() || text.size() > 6) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
    }
    if (value == 0 || value > kMaxLiveSeconds) return std::nullopt;
    return value;
}

// Parses the options, makes the dump folder, then runs one blocking LiveSession that ctx.stop can
// end early. It prints the figures and the decoded count, then checks for failure in a fixed
// order: stop, session error, no pictures, dump error and record error.
int Live(CliContext& ctx, const std::vector<std::string>& a) {
    LiveOptions options;  // the bound camera's address and RTSP port
    options.seconds = kDefaultLiveSeconds;
    bool stats = false;
    for (size_t i = 0; i < a.size(); ++i) {
        const std::string& arg = a[i];
        // "--name VALUE" or "--name=VALUE".
        auto value = [&](const char* name, std::string& out) -> std::string {
            const std::string n = name;
            if (arg.rfind(n + "=", 0) == 0) {
                out = arg.substr(n.size() + 1);
            } else if (i + 1 < a.size()) {
                out = a[++i];
            } else {
                return n + " wants a value";
            }
            return out.empty() ? n + " wants a value (got an empty one)" : std::string();
        };
        // Matches the exact option or its "=" form; --hd and --stats are compared only exactly.
        auto is = [&](const char* name) { return arg == name || arg.rfind(std::string(name) + "=", 0) == 0; };
        std::string text;
        if (is("--seconds")) {
            if (std::string problem = value("--seconds", text); !problem.empty()) return ctx.Usage(problem);
            const std::optional<uint32_t> seconds = ParseLiveSeconds(text);
            if (!seconds)
                return ctx.Usage("--seconds wants a whole number from 1 to 86400, not \"" + EscapeText(text) + "\"");
            options.seconds = *seconds;
        } else if (arg == "--hd") {
            options.hd = true;
        } else if (arg == "--stats") {
            stats = true;
        } else if (is("--dump")) {
            if (std::string problem = value("--dump", options.dumpDir); !problem.empty()) return ctx.Usage(problem);
        } else if (is("--record")) {
            if (std::string problem = value("--record", options.recordPath); !problem.empty())
                return ctx.Usage(problem);
        } else {
            return ctx.Usage((!arg.empty() && arg[0] == '-' ? "unknown option " : "unexpected argument ") +
                             EscapeText(arg));
        }
    }
    // Only the last folder level is created, with mode 0755, and a folder that already exists is
    // accepted.
    if (!options.dumpDir.empty() && ::mkdir(options.dumpDir.c_str(), 0755) != 0 && errno != EEXIST)
        return ctx.FailText("cannot make the folder " + EscapeText(options.dumpDir) + ": " + std::strerror(errno));

    // Blocks until the seconds have run out or the stop event is set.
    const LiveReport r = LiveSession(options).Run(ctx.stop);
    if (stats) ctx.out << FormatLiveStats(r);
    // decoded= is printed even when the command then fails, so a script can still read the count.
    ctx.out << "decoded=" << r.pictures << "\n";

    const std::string where = EscapeText(options.rtsp.ip + ":" + std::to_string(options.rtsp.rtspPort));
    // The stop event is checked first, so an interrupted run reports cancellation rather than
    // whatever the session saw.
    if (ctx.stop != nullptr && ctx.stop->IsSet()) return ctx.Fail("live view from " + where, WWW_FAIL_CANCELLED);
    if (!r.ok) return ctx.FailText("live view from " + where + " failed: " + r.error);
    if (r.pictures == 0) {
        const RtpUdpReceiver::Counters& udp = r.figures.udp;
        // The UDP counters tell the cases apart: nothing arrived, only datagrams from a foreign
        // address arrived, or datagrams arrived and none decoded into a picture.
        const char* why = udp.datagrams == 0 && udp.foreign == 0
                              ? "the camera sent no video to UDP port 1504"
                          : udp.datagrams == 0 ? "the video came from another address than the camera's"
                                               : "no picture could be decoded from what the camera sent (see -v)";
        return ctx.FailText("live view from " + where + " failed: no picture in " + std::to_string(options.seconds) +
                            " s: " + why);
    }
    // Dump and record errors are reported only after at least one picture was decoded.
    if (!r.dumpError.empty())
        return ctx.FailText("saving pictures in " + EscapeText(options.dumpDir) + " failed: " + r.dumpError);
    if (!r.recordError.empty())
        return ctx.FailText("recording " + EscapeText(options.recordPath) + " failed: " + r.recordError);
    return kExitOk;
}

}  // namespace

// Needs a session, so the driver logs in before Live runs.
std::vector<CliCommand> LiveCommands() {
    return {
        {"live", "live [--seconds N] [--hd] [--stats] [--dump DIR] [--record FILE.mp4]",
         "receive and decode the live stream for a while",
         "Opens the camera's RTSP session and receives and decodes its H.264 video like the\n"
         "View page, for N seconds (default 10), then sends TEARDOWN. It prints decoded=N,\n"
         "the number of pictures decoded; it fails when none was.\n"
         "  --seconds N       how long to receive (1 to 86400)\n"
         "  --hd              ask the camera for its HD stream first (it is given 5 of the N\n"
         "                    seconds to switch), and for the normal one afterwards\n"
         "  --stats           also print dropped=, waiting_for_i= and the latency from a\n"
         "                    frame's last packet to its picture (median and p95, in ms)\n"
         "  --dump DIR        save every tenth picture as PNG in DIR (made when missing)\n"
         "  --record FILE     write the received H.264 into an MP4 file without re-encoding;\n"
         "                    after a lost packet it goes on at the next I frame\n"
         "The RTP video arrives on UDP port 1504 of this PC. The whole command ends at most\n"
         "N + 20 seconds after it started, also when the camera sends nothing.\n",
         true, &Live},
    };
}

}  // namespace solvikar
