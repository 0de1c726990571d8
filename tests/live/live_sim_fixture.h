#pragma once
// One simulated camera streaming on loopback for the live view's tests (core and page):
// its HTTP and RTSP ports chosen by the system, a login, and the frame number read back
// from a decoded picture to match it with what the camera sent.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "live/picture_slot.h"
#include "sim/camera_simulator.h"
#include "sim/frame_code.h"
#include "tests/camera/test_env.h"

namespace solvikar::test {

class LiveSimTest : public CameraTest {
protected:
    // `net` picks 127.0.net.11 so that test programs running side by side differ.
    void StartCamera(int net, const std::function<void(SimCameraConfig&)>& adjust = {}) {
        SimulatorConfig config;
        SimCameraConfig camera;
        camera.address = "127.0." + std::to_string(net) + ".11";
        camera.port = 0;
        camera.rtspPort = 0;
        camera.name = "QRN-LV11";
        camera.videos = 0;
        camera.photos = 0;
        if (adjust) adjust(camera);
        config.cameras = {camera};
        config.cardFolder = card_.path();
        config.ticker = false;
        sim_ = std::make_unique<CameraSimulator>(config);
        std::string error;
        ASSERT_TRUE(sim_->Start(&error)) << error;
        // The current camera is the simulated one, on its ports; nothing else is reached.
        ASSERT_TRUE(SetCameraOverride(Cam().HttpAddress()));
        ASSERT_TRUE(SetRtspPortOverride(std::to_string(Cam().RtspPort())));
        LoginAnswer answer;
        ASSERT_EQ(CameraService::postLoginCamera(Cam().HttpAddress(), "", true, &answer), 1);
        session_ = SessionFor(Cam().HttpAddress(), answer.sessionKey);
        SetCurrentSession(session_);
    }
    void TearDown() override {
        if (sim_) sim_->Stop();
        sim_.reset();
        CameraTest::TearDown();
    }
    SimCamera& Cam() { return sim_->Camera(0); }
    int Remote(const std::string& action, const std::string& extra = {}) {
        return CameraService::postRemoteControl(session_, action, extra);
    }
    // The record of the frame the camera sent with that number, if any.
    std::optional<LiveFrameRecord> Sent(uint32_t number) {
        for (const LiveFrameRecord& f : Cam().LiveFrames(1024))
            if (f.number == number) return f;
        return std::nullopt;
    }
    static std::optional<FrameCode::Reading> Read(const LivePicture& p) {
        if (p.Empty()) return std::nullopt;
        return FrameCode::ReadPacked24(p.bgr.data(), p.width, p.height, p.width * 3);
    }
    // Real time, generously bounded: pictures take their own time to come.
    static bool WaitUntil(const std::function<bool()>& done, int ms = 15000) {
        for (int waited = 0; !done(); waited += 10) {
            if (waited > ms) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    TempFolder card_;
    std::unique_ptr<CameraSimulator> sim_;
    CameraSession session_;
};

}  // namespace solvikar::test
