// The PC's microphone on the camera's speaker: `mic`.

#include <mutex>

#include "audio/media_audio.h"
#include "audio/pc_audio_uplink.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// The upper limit of --seconds, one hour.
constexpr uint32_t kMaxSeconds = 3600;
// A piece may take a post's time-out beyond its recording.
constexpr uint32_t kGraceMs = 6000;
// How often the wait loop wakes to print new pieces and test its end conditions.
constexpr uint32_t kPollMs = 50;

// Starts the uplink for a whole number of pieces, then prints each piece as its post is observed
// until all pieces are posted, the uplink stops, the deadline passes or a stop is signalled. After
// that it checks for failure in order: recording, the first refused piece, cancellation and too
// few pieces.
int Mic(CliContext& ctx, const std::vector<std::string>& a) {
    uint32_t seconds = 9;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only the two-argument form is accepted, so "--seconds=5" falls through to "unknown
        // option".
        if (a[i] == "--seconds" && i + 1 < a.size()) {
            const std::string& v = a[++i];
            char* end = nullptr;
            // For an empty value or a leading '-', end stays null and the check below rejects it;
            // "5x" leaves end on 'x' and is rejected too.
            const unsigned long n = v.empty() || v[0] == '-' ? 0 : std::strtoul(v.c_str(), &end, 10);
            if (end == nullptr || *end != '\0' || n < 1 || n > kMaxSeconds)
                return ctx.Usage("--seconds wants a number from 1 to " + std::to_string(kMaxSeconds) + " (got \"" +
                                 EscapeText(v) + "\")");
            seconds = static_cast<uint32_t>(n);
        } else if (a[i] == "--seconds") {
            return ctx.Usage("--seconds wants a number");
        } else {
            return ctx.Usage("unknown option " + EscapeText(a[i]));
        }
    }
    UseMediaAudio();
    // Rounds up to whole pieces, so a time that does not fill the last piece still sends it
    // complete.
    const uint32_t pieces = (seconds * 1000 + kPcmIntervalMs - 1) / kPcmIntervalMs;

    std::mutex mutex;
    std::vector<PcAudioUplink::Post> posts;
    PcAudioUplink uplink;
    // The observer may be called from the uplink's own thread, so posts is only touched under the
    // mutex.
    uplink.SetPostObserver([&](const PcAudioUplink::Post& p) {
        std::lock_guard lock(mutex);
        posts.push_back(p);
    });
    size_t shown = 0;
    // Prints only the posts that arrived since its last call and returns how many there are in
    // all.
    const auto show = [&] {
        std::lock_guard lock(mutex);
        for (; shown < posts.size(); ++shown) {
            const PcAudioUplink::Post& p = posts[shown];
            ctx.out << "piece=" << shown + 1 << " bytes=" << p.bytes << " result=" << p.result << " ms=" << p.ms << "\n";
        }
        return posts.size();
    };

    if (!uplink.Start(ctx.Session(), pieces)) return ctx.FailText("mic failed: the recording could not start");
    // Every piece's recording time plus kGraceMs, so the last post still has time to finish.
    const uint64_t deadline = GetClock().NowMs() + static_cast<uint64_t>(pieces) * kPcmIntervalMs + kGraceMs;
    // When there is no stop event, this event is never set, so Wait only paces the loop.
    ManualResetEvent never;
    const ManualResetEvent& wait = ctx.stop != nullptr ? *ctx.stop : never;
    bool stopped = false;
    while (show() < pieces && uplink.Running() && GetClock().NowMs() < deadline) {
        if (wait.Wait(kPollMs)) {
            stopped = true;
            break;
        }
    }
    // Stop comes before the last show so that posts arriving while the uplink winds down are still
    // printed and counted.
    uplink.Stop();
    const size_t made = show();

    // A microphone failure outranks every piece result.
    switch (uplink.LastEnd()) {
        case PcAudioUplink::End::kFormat:
        case PcAudioUplink::End::kOpen:
        case PcAudioUplink::End::kRecord:
            return ctx.FailText("mic failed: cannot record from the microphone: " + uplink.LastError());
        default:
            break;
    }
    // The first piece the camera did not accept decides the failure.
    for (size_t i = 0; i < made; ++i) {
        if (posts[i].result != WWW_SUCCESS) return ctx.Fail("mic piece " + std::to_string(i + 1), posts[i].result);
    }
    if (stopped) return ctx.Fail("mic", WWW_FAIL_CANCELLED);
    if (made < pieces) {
        return ctx.FailText("mic failed: the microphone gave " + std::to_string(made) + " of " + std::to_string(pieces) +
                            " pieces of 3 s in time");
    }
    // Printed only when every piece was made and accepted.
    ctx.Field("pieces", static_cast<int64_t>(made));
    return kExitOk;
}

}  // namespace

std::vector<CliCommand> MicCommands() {
    return {
        {"mic", "mic [--seconds N]", "send the PC's microphone to the camera's speaker",
         "Records the default microphone (mono, 16 bits, 12000 samples a second) and sends it\n"
         "to the camera in pieces of 3 seconds, each a RIFF/WAVE document, until N seconds\n"
         "(default 9) are sent, rounded up to whole pieces. Prints a line per piece\n"
         "(piece=K bytes=B result=R ms=T) and pieces=K at the end. Fails when the microphone\n"
         "cannot be opened or a piece is refused.\n",
         true, &Mic},
    };
}

}  // namespace solvikar
