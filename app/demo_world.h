#pragma once
// The demo's world as the program sees it: simulated cameras on loopback addresses and the
// Wi-Fi world file that the simulated adapter reads. The program gets one from the media
// module (the simulator and its encoders load there, after the window is up); tests and
// benchmarks make a DemoEnvironment directly.

#include <cstdint>
#include <string>

namespace solvikar {

// The demo cameras' RTSP port when the user named none (the camera's own 554 needs root).
inline constexpr uint16_t kDemoRtspPort = 8554;

class DemoWorld {
public:
    virtual ~DemoWorld() = default;
    // Starts the cameras, RTSP on `rtspPort`, and writes their Wi-Fi world into
    // `runtimeFolder`. False with a reason when they cannot start.
    virtual bool Start(uint16_t rtspPort, const std::string& runtimeFolder, std::string* error) = 0;
    virtual void Stop() = 0;
    // The world file for the simulated Wi-Fi adapter.
    virtual std::string WorldPath() const = 0;
    // The network and pass phrase of the demo's secured camera.
    virtual std::string SecuredSsid() const = 0;
    virtual std::string SecuredPassPhrase() const = 0;
};

}  // namespace solvikar
