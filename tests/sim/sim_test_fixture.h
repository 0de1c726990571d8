/*
 * Sets up a test fixture that starts a CameraSimulator with two loopback cameras: A is open and B
 * has a password. It keeps the simulator's world file and cards in a per-process temporary folder.
 * Tests call StartSim first, then talk to the cameras through helpers that send one request on a
 * new connection each. Login reads the session key from Set-Cookie, and Get, Post and Action send
 * it back as "Session=<key>". A fake clock stays installed for the fixture's lifetime, and
 * TearDown stops the simulator and deletes the folder.
 */
#pragma once
// A small simulator for tests: two cameras of their own /24 on loopback (any free port),
// one open and one secured, an ordinary network, a fake clock and a world file.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "sim/camera_simulator.h"
#include "tests/sim/sim_raw_http.h"

namespace solvikar::simtest {

class SimFixture : public ::testing::Test {
protected:
    // `net` picks the /24 (127.0.net.x), so test programs running side by side differ.
    // `adjust` changes the configuration before the start.
    void StartSim(int net, int photosA = 3, const std::function<void(SimulatorConfig&)>& adjust = {}) {
        // The pid and net in the name keep parallel test programs apart.
        folder_ = std::filesystem::temp_directory_path() /
                  ("camsim-test-" + std::to_string(getpid()) + "-" + std::to_string(net));
        std::filesystem::create_directories(folder_);
        SimulatorConfig config;
        SimCameraConfig a;
        a.address = "127.0." + std::to_string(net) + ".11";
        // Port 0 lets each camera take any free port, so tests read the real address back through
        // HttpAddress().
        a.port = 0;
        a.name = "QRN-TA11";
        a.mac = "02AB0000CD11";
        a.videos = 1;
        a.photos = photosA;
        // B starts as a copy of A, so it shares A's settings apart from the fields changed below.
        SimCameraConfig b = a;
        b.address = "127.0." + std::to_string(net) + ".12";
        b.name = "QRN-TB12";
        b.mac = "02AB0000EF12";
        b.password = "secret-pass1";
        b.photos = 1;
        config.cameras = {a, b};
        config.networks = {{"Office WiFi", "office-secret", 70}};
        config.worldPath = (folder_ / "world.ini").string();
        config.cardFolder = (folder_ / "cards").string();
        config.ticker = false;
        // `adjust` runs last, so it can override any value set above.
        if (adjust) adjust(config);
        sim_ = std::make_unique<CameraSimulator>(config);
        std::string error;
        // ASSERT in a void helper returns only from StartSim, so the calling test goes on unless
        // it checks for the failure.
        ASSERT_TRUE(sim_->Start(&error)) << error;
    }

    void TearDown() override {
        if (sim_) sim_->Stop();
        sim_.reset();
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

    SimCamera& A() { return sim_->Camera(0); }
    SimCamera& B() { return sim_->Camera(1); }

    RawAnswer Send(SimCamera& cam, const std::string& method, const std::string& target,
                   const std::vector<std::string>& headers = {}, const std::string& body = "") {
        auto [host, port] = HostPort(cam.HttpAddress());
        return Exchange(host, port, BuildRequest(method, target, headers, body));
    }
    std::string Login(SimCamera& cam, const std::string& password = "") {
        RawAnswer a = Send(cam, "POST", "/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA", {},
                           "password=" + password);
        std::string cookie = a.Header("Set-Cookie");
        // Takes the text after "Session=" when the header starts with it, e.g. "Session=abc" gives
        // "abc". Otherwise it returns "", so a refused login gives an empty key.
        return cookie.rfind("Session=", 0) == 0 ? cookie.substr(8) : std::string();
    }
    RawAnswer Get(SimCamera& cam, const std::string& target, const std::string& key) {
        return Send(cam, "GET", target, {"Cookie: Session=" + key});
    }
    RawAnswer Post(SimCamera& cam, const std::string& target, const std::string& key, const std::string& body) {
        return Send(cam, "POST", target, {"Cookie: Session=" + key}, body);
    }
    RawAnswer Action(SimCamera& cam, const std::string& key, const std::string& action,
                     const std::string& extra = "") {
        return Post(cam, "/CGI/RemoteControl", key,
                    "<RemoteControl><Action>" + action + "</Action>" + extra + "</RemoteControl>");
    }
    IniFile World() {
        IniFile ini;
        ini.Load((folder_ / "world.ini").string());
        return ini;
    }
    // Index of the world's network with that SSID, or 0.
    int WorldIndex(const std::string& ssid) {
        IniFile world = World();
        // Networks are numbered sections from 1 to the World/Networks count, so 0 is free to mean
        // not found.
        int n = std::stoi(world.Get("World", "Networks", "0"));
        for (int i = 1; i <= n; ++i) {
            if (world.Get("Network" + std::to_string(i), "SSID", "") == ssid) return i;
        }
        return 0;
    }

    FakeClock clock_;
    // Declared after clock_, so clock_ exists when this is built. Members are destroyed in reverse
    // order, so sim_ goes first while the fake clock is still in place.
    ScopedClock scoped_{clock_};
    std::filesystem::path folder_;
    std::unique_ptr<CameraSimulator> sim_;
};

// The text between <name> and </name>, or "(none)".
inline std::string Element(const std::string& doc, const std::string& name) {
    size_t start = doc.find("<" + name + ">");
    if (start == std::string::npos) return "(none)";
    // Skips the opening tag, e.g. 5 characters for "<URI>".
    start += name.size() + 2;
    size_t end = doc.find("</" + name + ">", start);
    return end == std::string::npos ? "(none)" : doc.substr(start, end - start);
}

}  // namespace solvikar::simtest
