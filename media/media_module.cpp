// The entry point of libsolvikar_media.so.

#include "media/media_module.h"

#include "app/demo_environment.h"

namespace {

std::unique_ptr<solvikar::DemoWorld> CreateDemoWorld() { return std::make_unique<solvikar::DemoEnvironment>(); }

const solvikar::MediaModule kModule{solvikar::kMediaModuleVersion, &CreateDemoWorld};

}  // namespace

extern "C" __attribute__((visibility("default"))) const solvikar::MediaModule* solvikar_media_module() {
    return &kModule;
}
