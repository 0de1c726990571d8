#pragma once
// The simulator of the sound's end-to-end tests and benchmark.

#include <string>

#include "sim/camera_simulator.h"

namespace solvikar::test {

// One camera at `address` with an empty card, any free HTTP and RTSP ports, its tone at
// `toneHz`, no timed transitions.
inline SimulatorConfig OneCamera(const std::string& address, const std::string& cardFolder, double toneHz = 1000) {
    SimulatorConfig config;
    SimCameraConfig camera;
    camera.address = address;
    camera.port = 0;
    camera.rtspPort = 0;
    camera.toneHz = toneHz;
    camera.videos = 0;
    camera.photos = 0;
    config.cameras = {camera};
    config.cardFolder = cardFolder;
    config.ticker = false;
    return config;
}

}  // namespace solvikar::test
