/*
 * Gives the live benchmarks a monotonic microsecond clock, a median and p95 summary of a sample
 * vector with a one-line printer, and a camera fixture. BenchCamera makes a scratch card folder
 * and starts one simulated camera with no videos or photos. It points the shared camera and RTSP
 * overrides at that camera, logs in and stores the login as the current session. Its destructor
 * stops the simulator before deleting the folder. Cam() needs Ready() to be true first.
 */
#pragma once
// What the live benchmarks share: one simulated camera streaming on a loopback address,
// logged in and made the current camera, and the figures they print.

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "sim/camera_simulator.h"

namespace solvikar::bench {

// CLOCK_MONOTONIC, the clock of the camera's send times.
inline int64_t MonotonicUs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Example: 3 s and 250,000,000 ns give 3,250,000 µs.
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Figures {
    size_t samples = 0;
    double median = 0;
    double p95 = 0;
};

inline Figures Summarise(std::vector<double> v) {
    Figures f;
    f.samples = v.size();
    // An empty vector gives zero samples and zero figures.
    if (v.empty()) return f;
    std::sort(v.begin(), v.end());
    // With an even count this takes the upper middle and does not average: four samples give index
    // 2, the third smallest.
    f.median = v[v.size() / 2];
    // The index is the floor of n × 0.95: 10 samples give 9, 20 give 19, and 1 gives 0.
    f.p95 = v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * 0.95))];
    return f;
}

inline void Print(const char* what, const Figures& f) {
    std::printf("%-46s median %8.3f ms   p95 %8.3f ms   (%zu)\n", what, f.median, f.p95, f.samples);
}

// The camera at `address` (HTTP and RTSP on ports the system picks), logged in, current.
class BenchCamera {
public:
    // Each failure returns early with sim_ null, so Ready() is how callers find out. mkdtemp
    // rewrites the XXXXXX in place; when it fails, folder_ stays empty and the destructor deletes
    // nothing.
    explicit BenchCamera(const std::string& address) {
        char folder[] = "/tmp/bench-camera-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        SimulatorConfig config;
        SimCameraConfig camera;
        camera.address = address;
        camera.port = 0;
        camera.rtspPort = 0;
        camera.videos = 0;
        camera.photos = 0;
        config.cameras = {camera};
        config.cardFolder = folder_;
        config.ticker = false;
        sim_ = std::make_unique<CameraSimulator>(config);
        std::string error;
        if (!sim_->Start(&error)) {
            std::fprintf(stderr, "the simulator did not start: %s\n", error.c_str());
            sim_.reset();
            return;
        }
        SimCamera& cam = sim_->Camera(0);
        // The overrides must be in place before SessionFor below, which copies CameraRtspPort()
        // into the session.
        SetCameraOverride(cam.HttpAddress());
        SetRtspPortOverride(std::to_string(cam.RtspPort()));
        LoginAnswer login;
        // An empty password and the H.264 stream query are used. Any result other than 1 counts as
        // a failed login.
        if (CameraService::postLoginCamera(cam.HttpAddress(), "", true, &login) != 1) {
            std::fprintf(stderr, "no login to the simulated camera\n");
            sim_.reset();
            return;
        }
        session_ = SessionFor(cam.HttpAddress(), login.sessionKey);
        SetCurrentSession(session_);
    }
    ~BenchCamera() {
        // The simulator stops before its card folder is removed.
        if (sim_) sim_->Stop();
        sim_.reset();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    BenchCamera(const BenchCamera&) = delete;
    BenchCamera& operator=(const BenchCamera&) = delete;

    bool Ready() const { return sim_ != nullptr; }
    // Only valid when Ready(); otherwise sim_ is null.
    SimCamera& Cam() { return sim_->Camera(0); }
    const CameraSession& Session() const { return session_; }

private:
    std::string folder_;
    std::unique_ptr<CameraSimulator> sim_;
    CameraSession session_;
};

}  // namespace solvikar::bench
