/*
 * Registers FFmpeg's AAC decoder and SDL's output and input devices as the process-wide default
 * factories; a later registration replaces them.
 */
#include "audio/media_audio.h"

#include "audio/ffmpeg_aac_decoder.h"
#include "audio/sdl_wave_device.h"

namespace solvikar {

void UseMediaAudio() {
    SetDefaultAacDecoderFactory(MakeFfmpegAacDecoder);
    SetDefaultWaveOutFactory(MakeSdlWaveOut);
    SetDefaultWaveInFactory(MakeSdlWaveIn);
}

}  // namespace solvikar
