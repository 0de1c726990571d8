#pragma once
// Three simulated cameras on 127.0.N.21-23 (the first secured), an ordinary network, their
// Wi-Fi world file and a simulated adapter over it, a fake clock, and the cameras logged
// in and put into the quad-view slots as the connection workflow leaves them.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/camera_slots.h"
#include "platform/clock.h"
#include "sim/camera_simulator.h"
#include "tests/camera/test_env.h"
#include "tests/support/env_guard.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"

namespace solvikar::test {

inline constexpr const char* kMainPassPhrase = "camera-pass1";

class SettingsSimTest : public CameraTest {
protected:
    // `net` picks the /24, so test programs running side by side differ. `clock` replaces
    // the fake clock, which moves only when someone sleeps.
    void StartSim(int net, Clock* clock = nullptr) {
        SetClock(clock != nullptr ? clock : &clock_);
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        Cameras().Reset();
        SimulatorConfig config;
        const char* names[] = {"QRN-MAIN", "QRN-SIDE", "QRN-THIRD"};
        const char* macs[] = {"02AB0000CD21", "02AB0000CD22", "02AB0000CD23"};
        for (int i = 0; i < 3; ++i) {
            SimCameraConfig c;
            c.address = "127.0." + std::to_string(net) + "." + std::to_string(21 + i);
            c.port = 0;
            c.rtspPort = 0;
            c.name = names[i];
            c.mac = macs[i];
            c.password = i == 0 ? kMainPassPhrase : "";
            c.videos = 1;
            c.photos = 2;
            c.quality = 70 - 10 * i;
            config.cameras.push_back(c);
        }
        config.networks = {{"Office WiFi", "office-secret", 65}, {"Cafe", "", 40}};
        config.worldPath = world_;
        config.cardFolder = cards_.path();
        config.ticker = false;
        sim_ = std::make_unique<CameraSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        // The simulated adapter reads the world file at every scan, and starts on the main
        // camera's network as if the PC had joined it.
        WriteFile(SimulatedAdapterStatePath(world_), "[Adapter]\nConnectedTo=QRN-MAIN\n");
        wlan_ = std::make_unique<CWlanApi>(std::make_shared<SimulatedWlan>(world_));
        wlan_->IsConnectedToWirelessAP();
        SetCameraOverride(Main().HttpAddress());
    }

    void TearDown() override {
        wlan_.reset();
        if (sim_) sim_->Stop();
        sim_.reset();
        Cameras().Reset();
        ::unsetenv("APPDATA");
        CameraTest::TearDown();
        SetClock(nullptr);
    }

    // The network of that name in the world file as it is now (the simulator rewrites it).
    std::optional<SimulatedNetwork> WorldNetwork(const std::string& ssid) {
        SimulatedWorld world;
        EXPECT_TRUE(LoadSimulatedWorld(world_, world));
        for (const SimulatedNetwork& n : world.networks)
            if (n.ssid == ssid) return n;
        return std::nullopt;
    }

    SimCamera& Main() { return sim_->Camera(0); }

    // Logs into camera `index` and puts it into `slot`; `current` also makes it the camera
    // the requests go to, as the finder does for the connected camera.
    void Connect(size_t index, int slot, bool current) {
        SimCamera& cam = sim_->Camera(index);
        const SimCameraState state = cam.State();
        LoginAnswer login;
        ASSERT_EQ(CameraService::postLoginCamera(cam.HttpAddress(), state.password, true, &login), 1);
        CameraIdentity camera;
        camera.ip = cam.HttpAddress();
        camera.name = state.name;
        camera.mac = state.mac;
        camera.password = state.password;
        camera.cameraId = login.cameraId;
        camera.h264 = true;
        camera.alive = true;
        if (current)
            Cameras().MakeCurrent(camera, login.sessionKey, slot);
        else
            Cameras().SetSlot(slot, CameraSlot{camera, login.sessionKey});
    }

    FakeClock clock_{100000};
    TempFolder appData_;
    TempFolder cards_;
    TempFolder worldFolder_;
    std::string world_ = worldFolder_ / "world.ini";
    std::unique_ptr<CameraSimulator> sim_;
    std::unique_ptr<CWlanApi> wlan_;
    EnvGuard appDataGuard_{"APPDATA"};
};

}  // namespace solvikar::test
