// The entry point of libsolvikar_media.so.

#include "media/media_module.h"

#include "app/demo_environment.h"
#include "live/h264_decoder.h"
#include "live/mp4_recorder.h"

namespace {

std::unique_ptr<solvikar::DemoWorld> CreateDemoWorld() { return std::make_unique<solvikar::DemoEnvironment>(); }

const solvikar::MediaModule kModule{solvikar::kMediaModuleVersion, &CreateDemoWorld,
                                    &solvikar::MakeFfmpegH264Decoder, &solvikar::MakeMp4Recorder};

}  // namespace

extern "C" __attribute__((visibility("default"))) const solvikar::MediaModule* solvikar_media_module() {
    return &kModule;
}
