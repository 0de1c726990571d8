#pragma once
// FFmpeg has one log callback per process, while several of our decoders (and the
// simulator) use the library at once. The callback installed here hands each message to
// the object that registered the codec context's opaque pointer; messages of every other
// object go to FFmpeg's own handling.

namespace solvikar {

class FfmpegLogTarget {
public:
    virtual ~FfmpegLogTarget() = default;
    // `text` is one formatted message; called on whatever thread FFmpeg logs from.
    virtual void OnFfmpegMessage(int level, const char* text) = 0;
};

// Installs the dispatching callback (once per process) and registers `target`: messages of
// a codec context whose opaque is `target` reach it. Unregistering waits for a call in
// progress, so the target may be destroyed right after.
void RegisterFfmpegLogTarget(FfmpegLogTarget* target);
void UnregisterFfmpegLogTarget(FfmpegLogTarget* target);

}  // namespace solvikar
