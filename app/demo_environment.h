#pragma once
// The demo: the program against simulated cameras and a simulated Wi-Fi adapter, all in
// this process and on loopback addresses only.

#include <cstdint>
#include <memory>
#include <string>

namespace solvikar {

class CameraSimulator;

// The demo cameras' RTSP port when the user named none.
inline constexpr uint16_t kDemoRtspPort = 8554;

class DemoEnvironment {
public:
    DemoEnvironment();
    ~DemoEnvironment();
    // Starts the cameras, writes their Wi-Fi world and puts the simulated adapter in place
    // of the real one.
    bool Start(std::string* error);
    void Stop();
    const std::string& WorldPath() const { return worldPath_; }
    // The network and pass phrase of the demo's secured camera.
    std::string SecuredSsid() const;
    std::string SecuredPassPhrase() const;
    // The running simulator (faults, state); null before Start.
    CameraSimulator* Simulator() const { return sim_.get(); }

private:
    std::unique_ptr<CameraSimulator> sim_;
    std::string worldPath_;
};

}  // namespace solvikar
