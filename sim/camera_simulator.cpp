/*
 * Builds a run of simulated cameras from a SimulatorConfig, starts them with their card folders,
 * and keeps a Wi-Fi world file listing each camera access point next to the configured ordinary
 * networks. CameraSimulator is also the SimCameraHost its cameras call back into: they ask which
 * networks they can see and which pass phrase a network takes, and report network changes so the
 * world file is rewritten. Start must come before the cameras are read. Tick, run by the ticker
 * worker or the control interface, advances every camera and settles station switches and restarts
 * between them. Stop undoes Start and also runs from the destructor.
 */
#include "sim/camera_simulator.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/control_api.h"

namespace solvikar {

SimulatorConfig SimulatorConfig::Demo() {
    SimulatorConfig config;
    struct Cam {
        const char* name;
        const char* mac;
        const char* password;
        int quality;
        int videos;
        int photos;
    };
    static const Cam kCams[] = {
        {"QRN-A1C3", "02C0FFEEA1C3", "", 86, 3, 4},
        {"QRN-B2D4", "02C0FFEEB2D4", "camsim123", 74, 2, 3},
        {"QRN-C3E5", "02C0FFEEC3E5", "", 63, 2, 3},
        {"QRN-D4F6", "02C0FFEED4F6", "", 51, 1, 2},
    };
    int n = 1;
    for (const auto& c : kCams) {
        SimCameraConfig cam;
        cam.address = "127.0.0." + std::to_string(n++);
        cam.port = 8080;
        cam.name = c.name;
        cam.mac = c.mac;
        cam.password = c.password;
        cam.quality = c.quality;
        cam.videos = c.videos;
        cam.photos = c.photos;
        config.cameras.push_back(cam);
    }
    // The first camera already knows the office network for its cloud mode.
    config.cameras[0].cloud.aps.push_back({"Office WiFi", "office-secret", "AES", "1"});
    // The qualities 70 and 42 are the signal levels that Networks and VisibleNetworks report for
    // these two ordinary networks.
    config.networks = {{"Office WiFi", "office-secret", 70}, {"Cafe Guest", "", 42}};
    return config;
}

// Parses from the end: an optional @QUALITY first, then SSID and security split at the first
// colon. For example "Cafe:wpa2:longphrase@55" gives quality 55, SSID "Cafe" and pass phrase
// "longphrase", while "Cafe:open" keeps the default quality. On failure it writes the reason to
// error when given and returns nothing.
std::optional<SimNetworkConfig> SimulatorConfig::ParseNetwork(const std::string& text, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<SimNetworkConfig> {
        if (error != nullptr) *error = why;
        return std::nullopt;
    };
    SimNetworkConfig net;
    std::string rest = text;
    // The last @ is taken, so a pass phrase containing @ parses only when an explicit @QUALITY
    // follows it; otherwise the text after its @ is read as a quality and rejected.
    size_t at = rest.rfind('@');
    if (at != std::string::npos) {
        std::string q = rest.substr(at + 1);
        char* end = nullptr;
        long value = strtol(q.c_str(), &end, 10);
        // An empty quality, trailing characters after the digits or a value outside 0-100 all
        // fail.
        if (q.empty() || *end != '\0' || value < 0 || value > 100) return fail("quality must be 0-100");
        net.quality = static_cast<int>(value);
        rest = rest.substr(0, at);
    }
    // The first colon ends the SSID, so an SSID cannot contain a colon while a pass phrase can.
    size_t colon = rest.find(':');
    if (colon == std::string::npos) return fail("expected SSID:open or SSID:wpa2:PASSPHRASE");
    net.ssid = rest.substr(0, colon);
    std::string kind = rest.substr(colon + 1);
    // An open network leaves passPhrase empty, which Networks later reads as unsecured.
    if (kind == "open") {
    } else if (kind.rfind("wpa2:", 0) == 0) {
        net.passPhrase = kind.substr(5);
        if (net.passPhrase.size() < 8 || net.passPhrase.size() > 63) return fail("a WPA2 pass phrase has 8-63 characters");
    } else {
        return fail("security must be open or wpa2:PASSPHRASE");
    }
    // The length and character checks run after the security part, so a malformed security is the
    // error reported first.
    if (net.ssid.empty() || net.ssid.size() > 32) return fail("an SSID has 1-32 characters");
    // Checks the SSID and pass phrase together; any byte below 0x20 in either rejects the whole
    // text.
    for (char c : net.ssid + net.passPhrase) {
        if (static_cast<unsigned char>(c) < 0x20) return fail("control characters are not allowed");
    }
    return net;
}

CameraSimulator::CameraSimulator(SimulatorConfig config)
    : config_(std::move(config)), ticker_("CamsimTicker") {}

// Stop releases the ticker, the control server, the cameras and an owned temporary folder, so
// destruction without an explicit Stop leaves none of them behind.
CameraSimulator::~CameraSimulator() { Stop(); }

// Every failure goes through fail, which logs, reports the reason and calls Stop, so a
// half-started simulator is torn down and can be started again.
bool CameraSimulator::Start(std::string* error) {
    auto fail = [&](const std::string& why) {
        log("camsim: %s", why.c_str());
        if (error != nullptr) *error = why;
        Stop();
        return false;
    };
    // A second Start while running does nothing; started_ is set before any step so the Stop
    // inside fail clears it again.
    if (started_) return true;
    started_ = true;
    // With no card folder configured, a fresh temporary directory is made and owned, and Stop
    // deletes it; a configured folder is created if needed and kept.
    if (config_.cardFolder.empty()) {
        // mkdtemp rewrites the XXXXXX in place, which is why it gets the string's own buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "camsim-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return fail("cannot make a temporary card folder");
        cardRoot_ = pattern;
        ownCardRoot_ = true;
    } else {
        cardRoot_ = config_.cardFolder;
        if (!MakeDirs(cardRoot_, 0700)) return fail("cannot create " + cardRoot_);
    }
    auto loopback = [](const std::string& address) {
        in_addr addr{};
        return inet_pton(AF_INET, address.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
    };
    if (config_.control && !loopback(config_.controlAddress))
        return fail("the control interface serves loopback addresses only, not " + config_.controlAddress);
    // All cameras are built and checked before any starts, so an address outside loopback fails
    // before a single camera is listening.
    for (size_t i = 0; i < config_.cameras.size(); ++i) {
        const SimCameraConfig& c = config_.cameras[i];
        if (!loopback(c.address))
            return fail("camera " + c.name + ": the simulator serves loopback addresses only, not " + c.address);
        // Camera folders are numbered from 1 in config order: camera1, camera2 and so on.
        std::string folder = cardRoot_ + "/camera" + std::to_string(i + 1);
        SimCameraConfig camera = c;
        // Each camera's sound has a pitch of its own: 1000 Hz, 1200 Hz, 1400 Hz...
        if (camera.toneHz <= 0) camera.toneHz = 1000.0 + 200.0 * static_cast<double>(i);
        cameras_.push_back(std::make_unique<SimCamera>(camera, config_.timings, folder));
    }
    // Each camera gets this simulator as its host, so from here on it may call VisibleNetworks,
    // NetworkPassPhrase and NetworksChanged.
    for (auto& camera : cameras_) {
        if (!camera->Start(this)) return fail("camera " + camera->Ssid() + " did not start");
    }
    // The control server hands every request to ControlApi::Handle with this simulator; it starts
    // after the cameras so its routes find them.
    if (config_.control) {
        control_ = std::make_unique<HttpServer>(
            [this](const HttpRequest& r) { return ControlApi::Handle(*this, r); },
            HttpServerOptions{{}, 16, 15000, "camsim control"});
        if (!control_->Start(config_.controlAddress, config_.controlPort))
            return fail("the control interface cannot listen on " + config_.controlAddress + ":" +
                        std::to_string(config_.controlPort));
    }
    // Writes the world file once at start, so it exists before any network changes.
    NetworksChanged();
    // With the ticker off, timed transitions happen only when Tick is called directly or through
    // POST /tick.
    if (config_.ticker) {
        ticker_.Start([this](WorkerContext& ctx) {
            while (!ctx.StopRequested()) {
                Tick();
                // Real time on purpose: the ticker only samples the (maybe fake) clock.
                ctx.StopEvent().Wait(50);
            }
        });
    }
    return true;
}

// Stops the ticker first so Tick no longer walks the cameras, then the control server so no
// request reaches them, and only then stops and destroys the cameras.
void CameraSimulator::Stop() {
    ticker_.Stop();
    if (control_) control_->Stop();
    control_.reset();
    for (auto& camera : cameras_) camera->Stop();
    cameras_.clear();
    // Only a folder made by Start is deleted; errors from the removal are ignored.
    if (ownCardRoot_ && !cardRoot_.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(cardRoot_, ec);
        ownCardRoot_ = false;
    }
    started_ = false;
}

// Compares the key with each camera's name, home address, current address and HTTP address; the
// first camera in config order that matches wins.
SimCamera* CameraSimulator::FindCamera(const std::string& key) {
    for (auto& camera : cameras_) {
        SimCameraState s = camera->State();
        if (s.name == key || s.homeAddress == key || s.address == key || camera->HttpAddress() == key)
            return camera.get();
    }
    return nullptr;
}

uint16_t CameraSimulator::ControlPort() const { return control_ ? control_->Port() : 0; }

// Lists the access points that cameras currently offer, each with its camera's HTTP address,
// followed by the configured ordinary networks; a camera reporting no access point contributes
// nothing.
std::vector<WorldNetwork> CameraSimulator::Networks() {
    std::vector<WorldNetwork> out;
    for (auto& camera : cameras_) {
        std::string pass;
        std::optional<SimScanEntry> ap = camera->AccessPoint(&pass);
        if (!ap) continue;
        out.push_back({ap->ssid, ap->secured, pass, ap->quality, camera->HttpAddress()});
    }
    // An ordinary network counts as secured exactly when it has a pass phrase.
    for (const auto& n : config_.networks) out.push_back({n.ssid, !n.passPhrase.empty(), n.passPhrase, n.quality, ""});
    return out;
}

// Renders the networks as INI text: a World section with their count and one section per network,
// Network1 onward, in the order Networks returns them.
std::string CameraSimulator::WorldText() {
    std::vector<WorldNetwork> networks = Networks();
    IniFile ini;
    ini.Set("World", "Networks", std::to_string(networks.size()));
    for (size_t i = 0; i < networks.size(); ++i) {
        std::string section = "Network" + std::to_string(i + 1);
        const WorldNetwork& n = networks[i];
        ini.Set(section, "SSID", n.ssid);
        ini.Set(section, "Security", n.secured ? "WPA2PSK" : "Open");
        ini.Set(section, "PassPhrase", n.passPhrase);
        ini.Set(section, "Quality", std::to_string(n.quality));
        ini.Set(section, "BssType", "Infrastructure");
        ini.Set(section, "CameraHost", n.cameraHost);
    }
    return ini.ToText();
}

// Round-trips the text through IniFile so it is saved with mode 0600; on a failed save it logs and
// returns false.
bool CameraSimulator::WriteWorld(const std::string& path) {
    IniFile ini = IniFile::Parse(WorldText());
    // Pass phrases inside: private to the user.
    bool ok = ini.Save(path, 0600);
    if (!ok) log("camsim: cannot write the world file %s", path.c_str());
    return ok;
}

// Does nothing without a world path; otherwise worldMutex_ keeps two callers from writing the file
// at the same time.
void CameraSimulator::NetworksChanged() {
    if (config_.worldPath.empty()) return;
    std::lock_guard lock(worldMutex_);
    WriteWorld(config_.worldPath);
}

// Shows a camera every network except the one with its own SSID, with quality and security but no
// pass phrase.
std::vector<SimScanEntry> CameraSimulator::VisibleNetworks(const std::string& ownSsid) {
    std::vector<SimScanEntry> out;
    for (const auto& n : Networks()) {
        if (n.ssid != ownSsid) out.push_back({n.ssid, n.quality, n.secured});
    }
    return out;
}

// Looks only at the configured ordinary networks, not at camera access points; nothing when no
// network has that SSID.
std::optional<std::string> CameraSimulator::NetworkPassPhrase(const std::string& ssid) {
    for (const auto& n : config_.networks) {
        if (n.ssid == ssid) return n.passPhrase;
    }
    return std::nullopt;
}

std::string CameraSimulator::StationAddressFor(const std::string& mainAddress) {
    // The main camera's first three octets, last octet 100-105: the first one unused.
    std::string prefix = mainAddress.substr(0, mainAddress.rfind('.') + 1);
    for (int last = 100; last <= 105; ++last) {
        std::string candidate = prefix + std::to_string(last);
        bool used = false;
        for (auto& camera : cameras_) {
            if (camera->Address() == candidate) used = true;
        }
        if (!used) return candidate;
    }
    return {};
}

// tickMutex_ serializes Tick between the ticker worker and the control interface's /tick.
void CameraSimulator::Tick() {
    std::lock_guard lock(tickMutex_);
    // All cameras advance first, so station requests and restarts that became due in this tick are
    // seen by the loops below.
    for (auto& camera : cameras_) camera->Advance();
    for (auto& camera : cameras_) {
        std::optional<SimCamera::StationRequest> request = camera->TakeDueStationRequest();
        if (!request) continue;
        SimCamera* target = nullptr;
        // The target is another camera offering an access point with the requested SSID; when
        // several match, the last in config order is taken.
        for (auto& other : cameras_) {
            if (other.get() != camera.get() && other->AccessPoint(nullptr) && other->Ssid() == request->ssid)
                target = other.get();
        }
        // No target gives kErrNotFound, a rejected pass phrase kErrWrongPassword, and a failed
        // join or no free station address also kErrNotFound; only a successful join rewrites the
        // world file.
        if (target == nullptr) {
            camera->FinishStationRequest(SimCamera::kErrNotFound);
        } else if (!target->AcceptsPassPhrase(request->passPhrase)) {
            camera->FinishStationRequest(SimCamera::kErrWrongPassword);
        } else {
            std::string address = StationAddressFor(camera->Address());
            bool joined = !address.empty() && target->JoinAsStation(address, camera->Ssid());
            camera->FinishStationRequest(joined ? 0 : SimCamera::kErrNotFound);
            if (joined) NetworksChanged();
        }
    }
    // Restarts are handled after station requests; each camera whose restart is due gets
    // ReturnHome and the world file is rewritten.
    for (auto& camera : cameras_) {
        if (camera->TakeDueRestart()) {
            camera->ReturnHome();
            NetworksChanged();
        }
    }
}

}  // namespace solvikar
