/*
 * Builds a CameraAudio for a headless live view, with FFmpeg decoding and SDL playback, and hooks
 * it into the live options.
 */
#include "audio/live_audio.h"

#include "audio/ffmpeg_aac_decoder.h"
#include "audio/sdl_wave_device.h"

namespace solvikar {

std::unique_ptr<CameraAudio> AttachLiveAudio(LiveOptions& options, bool mute) {
    CameraAudioOptions o;
    o.cameraIp = options.rtsp.ip;
    o.mute = mute;
    o.decoder = MakeFfmpegAacDecoder;
    o.device = MakeSdlWaveOut;
    o.lines = options.lines;
    auto audio = std::make_unique<CameraAudio>(std::move(o));
    // The options keep only a raw pointer, so the returned object must outlive the session's use
    // of it.
    options.audio = audio.get();
    return audio;
}

}  // namespace solvikar
