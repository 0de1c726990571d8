#pragma once
// The parts of the desktop program that need FFmpeg, SDL or the simulator's encoders live
// in a module of their own, libsolvikar_media.so: the program loads it once its window is
// up, so that the hundred libraries behind them do not delay the first picture. The
// command-line companion, the tests and the benchmarks link those parts directly.
//
// The module keeps its own copies of the core's process-wide state (log sink, clock); what
// crosses the boundary are objects behind interfaces, made by the factories below.

#include <memory>
#include <string>

#include "audio/aac_decoder.h"
#include "audio/wave_device.h"
#include "live/frame_recorder.h"
#include "live/video_decoder.h"

namespace solvikar {

class DemoWorld;

inline constexpr unsigned kMediaModuleVersion = 5;

struct MediaModule {
    unsigned version;
    // The demo's simulated cameras.
    std::unique_ptr<DemoWorld> (*createDemoWorld)();
    // FFmpeg's H.264 decoder with its colour conversion.
    std::unique_ptr<VideoDecoder> (*makeH264Decoder)(const LineSink& lines);
    // Logs that the module is in use, through the program's log, saying whether it sees
    // the loading thread's stop event (it does when it shares the program's core).
    void (*announce)();
    // FFmpeg's AAC decoder (16-bit stereo PCM at 48 kHz out).
    std::unique_ptr<AacDecoder> (*makeAacDecoder)(const LineSink& lines);
    // SDL's default playback and capture devices.
    std::unique_ptr<WaveOutDevice> (*makeWaveOut)();
    std::unique_ptr<WaveInDevice> (*makeWaveIn)();
    // Records the received H.264 into an MP4 file without re-encoding.
    std::unique_ptr<FrameRecorder> (*makeFrameRecorder)(const std::string& path, const LineSink& lines);
};

// Loads the module once (any thread; later calls return the same). Null, with the reason
// in `error`, when it cannot be loaded. Looked for in $SOLVIKAR_MEDIA_MODULE, next to the
// program, then in the folder it was installed to.
const MediaModule* LoadMediaModule(std::string* error = nullptr);

// Makes the module's decoders and sound devices the process's default ones, the module
// itself being loaded by the first of them that is needed (on that worker's thread) unless
// it was already.
void UseMediaModuleDecoders();

// A recorder made by the module; null, with the reason in `error`, when it cannot be loaded.
std::unique_ptr<FrameRecorder> MakeMediaModuleRecorder(const std::string& path, const LineSink& lines,
                                                       std::string* error = nullptr);

}  // namespace solvikar

// The module's one entry point.
extern "C" const solvikar::MediaModule* solvikar_media_module();
