/*
 * Routes FFmpeg's process-wide log callback to the objects that asked for messages. Dispatch is
 * installed on the first registration and looks up the codec context's opaque pointer in a set
 * guarded by g_mutex. It formats the message for that target, and anything it cannot match goes to
 * FFmpeg's default callback.
 */
#include "live/ffmpeg_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <set>

namespace solvikar {

namespace {

std::mutex g_mutex;
std::once_flag g_install;

// Under g_mutex.
std::set<FfmpegLogTarget*>& Targets() {
    static std::set<FfmpegLogTarget*> targets;
    return targets;
}

// FFmpeg's logging objects start with an AVClass pointer, so comparing it with the codec class
// comes before the cast to AVCodecContext. An opaque pointer not in the set, never registered or
// already unregistered, gets no message.
FfmpegLogTarget* TargetOf(void* avcl) {
    if (avcl == nullptr) return nullptr;
    const AVClass* cls = *static_cast<const AVClass* const*>(avcl);
    if (cls != avcodec_get_class()) return nullptr;
    auto* target = static_cast<FfmpegLogTarget*>(static_cast<AVCodecContext*>(avcl)->opaque);
    if (target == nullptr || Targets().count(target) == 0) return nullptr;
    return target;
}

void Dispatch(void* avcl, int level, const char* fmt, va_list args) {
    {
        // The lock is held across OnFfmpegMessage, which is what makes UnregisterFfmpegLogTarget
        // wait for a delivery in progress.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (FfmpegLogTarget* target = TargetOf(avcl)) {
            // A matched message above av_log_get_level() is dropped here and does not reach the
            // default callback either.
            if (level > av_log_get_level()) return;
            char line[8192];
            va_list copy;
            // vsnprintf consumes its va_list, so it works on a copy; messages longer than 8191
            // characters are cut.
            va_copy(copy, args);
            vsnprintf(line, sizeof line, fmt, copy);
            va_end(copy);
            target->OnFfmpegMessage(level, line);
            return;
        }
    }
    // Reached only after the lock is released, so FFmpeg's own handling does not run under
    // g_mutex.
    av_log_default_callback(avcl, level, fmt, args);
}

}  // namespace

void RegisterFfmpegLogTarget(FfmpegLogTarget* target) {
    std::call_once(g_install, [] { av_log_set_callback(Dispatch); });
    std::lock_guard<std::mutex> lock(g_mutex);
    Targets().insert(target);
}

void UnregisterFfmpegLogTarget(FfmpegLogTarget* target) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Targets().erase(target);
}

}  // namespace solvikar
