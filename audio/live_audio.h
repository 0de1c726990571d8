#pragma once
// The camera's sound for a headless live view (the companion's `live`): FFmpeg's AAC
// decoder and SDL's playback device, or no device with `mute`. One call:
//
//   LiveOptions options;  ...                     // rtsp and lines set first
//   auto audio = AttachLiveAudio(options, mute);  // keep it until Run has returned
//   LiveReport report = LiveSession(options).Run(stop);
//   out << FormatAudioStats(audio->GetFigures());

#include <memory>

#include "audio/camera_audio.h"
#include "live/live_session.h"

namespace solvikar {

std::unique_ptr<CameraAudio> AttachLiveAudio(LiveOptions& options, bool mute);

}  // namespace solvikar
