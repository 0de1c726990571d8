#pragma once
// The demo's world: the demo set of simulated cameras, in this process and on loopback
// addresses only, and the Wi-Fi world file they make.

#include <memory>
#include <string>

#include "app/demo_world.h"

namespace solvikar {

class CameraSimulator;

class DemoEnvironment final : public DemoWorld {
public:
    DemoEnvironment();
    ~DemoEnvironment() override;
    bool Start(uint16_t rtspPort, const std::string& runtimeFolder, std::string* error) override;
    void Stop() override;
    std::string WorldPath() const override { return worldPath_; }
    std::string SecuredSsid() const override;
    std::string SecuredPassPhrase() const override;
    // The running simulator (faults, state); null before Start.
    CameraSimulator* Simulator() const { return sim_.get(); }

private:
    std::unique_ptr<CameraSimulator> sim_;
    std::string worldPath_;
};

}  // namespace solvikar
