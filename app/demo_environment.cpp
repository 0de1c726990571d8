#include "app/demo_environment.h"

#include <unistd.h>

#include "camera/camera_endpoints.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/camera_simulator.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"

namespace solvikar {

DemoEnvironment::DemoEnvironment() = default;

DemoEnvironment::~DemoEnvironment() { Stop(); }

bool DemoEnvironment::Start(std::string* error) {
    SimulatorConfig config = SimulatorConfig::Demo();
    // A port anyone may bind, unless the user named one: the camera's own 554 needs root.
    if (CameraRtspPort() == kDefaultCameraRtspPort) SetRtspPortOverride(std::to_string(kDemoRtspPort));
    for (SimCameraConfig& camera : config.cameras) camera.rtspPort = CameraRtspPort();
    worldPath_ = RuntimeFolder() + "/demo-world-" + std::to_string(::getpid()) + ".ini";
    config.worldPath = worldPath_;
    sim_ = std::make_unique<CameraSimulator>(config);
    if (!sim_->Start(error)) {
        sim_.reset();
        return false;
    }
    CWlanApi::Instance().SetBackend(std::make_shared<SimulatedWlan>(worldPath_));
    log("demo: %zu simulated cameras, world %s", sim_->CameraCount(), worldPath_.c_str());
    return true;
}

void DemoEnvironment::Stop() {
    if (sim_) sim_->Stop();
    sim_.reset();
    if (!worldPath_.empty()) ::unlink(worldPath_.c_str());
}

std::string DemoEnvironment::SecuredSsid() const {
    if (!sim_) return {};
    for (const WorldNetwork& n : sim_->Networks())
        if (n.secured && !n.cameraHost.empty()) return n.ssid;
    return {};
}

std::string DemoEnvironment::SecuredPassPhrase() const {
    if (!sim_) return {};
    for (const WorldNetwork& n : sim_->Networks())
        if (n.secured && !n.cameraHost.empty()) return n.passPhrase;
    return {};
}

}  // namespace solvikar
