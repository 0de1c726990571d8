/*
 * Runs the demo set of simulated cameras through a CameraSimulator it owns, every camera serving
 * RTSP on the one port given, and remembers the world file's path so that Stop can delete it. The
 * queries need Start first: before it, after a failed Start and after Stop they return empty
 * strings.
 */
#include "app/demo_environment.h"

#include <unistd.h>

#include "platform/log.h"
#include "sim/camera_simulator.h"

namespace solvikar {

DemoEnvironment::DemoEnvironment() = default;

DemoEnvironment::~DemoEnvironment() { Stop(); }

bool DemoEnvironment::Start(uint16_t rtspPort, const std::string& runtimeFolder, std::string* error) {
    SimulatorConfig config = SimulatorConfig::Demo();
    for (SimCameraConfig& camera : config.cameras) camera.rtspPort = rtspPort;
    // The process id keeps two demo processes that share a runtime folder from using the same
    // file; pid 4242 gives "<folder>/demo-world-4242.ini".
    worldPath_ = runtimeFolder + "/demo-world-" + std::to_string(::getpid()) + ".ini";
    config.worldPath = worldPath_;
    sim_ = std::make_unique<CameraSimulator>(config);
    if (!sim_->Start(error)) {
        // Dropping the simulator keeps Simulator() null after a failure, while worldPath_ stays
        // set so that Stop still unlinks the path.
        sim_.reset();
        return false;
    }
    log("demo: %zu simulated cameras, world %s", sim_->CameraCount(), worldPath_.c_str());
    return true;
}

void DemoEnvironment::Stop() {
    if (sim_) sim_->Stop();
    sim_.reset();
    // The destructor calls Stop as well, so it may run twice; the second unlink fails and its
    // result is ignored.
    if (!worldPath_.empty()) ::unlink(worldPath_.c_str());
}

std::string DemoEnvironment::SecuredSsid() const {
    if (!sim_) return {};
    // Both queries apply the same test to Networks() in the same order, so while that list is
    // unchanged the name and the pass phrase belong to one network.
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
