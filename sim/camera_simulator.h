#pragma once
// The simulated cameras of one run, the Wi-Fi world they make, and the control interface.
//
//   SimulatorConfig config = SimulatorConfig::Demo();   // or build your own
//   CameraSimulator sim(config);
//   sim.Start();                                        // media made, cameras answering
//   sim.Camera(0).State();                              // read a camera
//   sim.Camera(1).AddFault({FaultKind::kSilence, "/CGI/CameraStatus", "", 3});
//   sim.Stop();
//
// A ticker worker carries out timed transitions (station switch, restarts, self-timer,
// time-lapse) from the process clock; tests with a FakeClock call Tick() themselves.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/worker.h"
#include "sim/sim_camera.h"

namespace solvikar {

// An ordinary (non-camera) network of the world.
struct SimNetworkConfig {
    std::string ssid;
    std::string passPhrase;  // empty: open
    int quality = 60;
};

// One network of the Wi-Fi world as the simulated Wi-Fi adapter reads it.
struct WorldNetwork {
    std::string ssid;
    bool secured = false;
    std::string passPhrase;
    int quality = 0;
    std::string cameraHost;  // "address:port" of its camera; empty for ordinary networks
};

struct SimulatorConfig {
    std::vector<SimCameraConfig> cameras;
    std::vector<SimNetworkConfig> networks;
    SimTimings timings;
    std::string worldPath;    // rewritten whenever the networks change; empty: none
    std::string cardFolder;   // where the cards' media go; empty: a temporary folder
    bool control = false;     // serve the control interface over HTTP
    std::string controlAddress = "127.0.0.1";
    uint16_t controlPort = 8079;  // 0: any free port
    bool ticker = true;       // run timed transitions in the background

    // Four cameras on 127.0.0.1-127.0.0.4 port 8080 (the second secured with the pass
    // phrase "camsim123"), each with videos and photos, and two ordinary networks.
    static SimulatorConfig Demo();
    // Parses "SSID:open@QUALITY" or "SSID:wpa2:PASSPHRASE@QUALITY" ("@QUALITY" optional).
    static std::optional<SimNetworkConfig> ParseNetwork(const std::string& text, std::string* error);
};

class CameraSimulator final : public SimCameraHost {
public:
    explicit CameraSimulator(SimulatorConfig config);
    ~CameraSimulator() override;
    CameraSimulator(const CameraSimulator&) = delete;
    CameraSimulator& operator=(const CameraSimulator&) = delete;

    // Makes every camera's media and starts them (and the control port when asked).
    bool Start(std::string* error = nullptr);
    void Stop();

    size_t CameraCount() const { return cameras_.size(); }
    SimCamera& Camera(size_t index) { return *cameras_.at(index); }
    // By name (SSID), home address or current address; nullptr when none.
    SimCamera* FindCamera(const std::string& key);

    std::vector<WorldNetwork> Networks();
    std::string WorldText();
    bool WriteWorld(const std::string& path);
    // Runs the timed transitions that are due.
    void Tick();
    // The control interface's port (0 when it is not served).
    uint16_t ControlPort() const;
    // Set by the control interface's "/quit".
    ManualResetEvent& QuitRequested() { return quit_; }

    // SimCameraHost
    std::vector<SimScanEntry> VisibleNetworks(const std::string& ownSsid) override;
    std::optional<std::string> NetworkPassPhrase(const std::string& ssid) override;
    void NetworksChanged() override;

private:
    std::string StationAddressFor(const std::string& mainAddress);

    SimulatorConfig config_;
    std::string cardRoot_;
    bool ownCardRoot_ = false;
    std::vector<std::unique_ptr<SimCamera>> cameras_;
    std::unique_ptr<HttpServer> control_;
    Worker ticker_;
    std::mutex worldMutex_;
    std::mutex tickMutex_;
    ManualResetEvent quit_;
    bool started_ = false;
};

}  // namespace solvikar
