// The entry point of libsolvikar_media.so.

#include "media/media_module.h"

#include "app/demo_environment.h"
#include "audio/ffmpeg_aac_decoder.h"
#include "audio/sdl_wave_device.h"
#include "live/h264_decoder.h"
#include "live/mp4_recorder.h"
#include "platform/interrupt.h"
#include "platform/log.h"

namespace {

// Returned as a DemoWorld, so the program needs only that interface.
std::unique_ptr<solvikar::DemoWorld> CreateDemoWorld() { return std::make_unique<solvikar::DemoEnvironment>(); }

void Announce() {
    solvikar::log("media module in use (stop event of the loading thread: %s)",
                  solvikar::ThreadStopEvent() != nullptr ? "seen" : "none");
}

// Aggregate initialisation is positional: the entries must follow MediaModule's field order, from
// version through makeFrameRecorder.
const solvikar::MediaModule kModule{solvikar::kMediaModuleVersion, &CreateDemoWorld,
                                    &solvikar::MakeFfmpegH264Decoder, &Announce,
                                    &solvikar::MakeFfmpegAacDecoder,  &solvikar::MakeSdlWaveOut,
                                    &solvikar::MakeSdlWaveIn, &solvikar::MakeMp4Recorder};

}  // namespace

// extern "C" with default visibility, so dlsym finds it under the unmangled name the loader asks
// for; it returns the address of a static object.
extern "C" __attribute__((visibility("default"))) const solvikar::MediaModule* solvikar_media_module() {
    return &kModule;
}
