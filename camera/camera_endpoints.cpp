/*
 * Keeps one process-wide State behind a mutex. It holds the camera's IP, HTTP and RTSP ports, the
 * current CameraSession and what the last login left behind. Loaded() reads the environment lazily
 * on first access. Session() and the login setters use S() directly and never trigger that read.
 * Setters parse their text before taking the lock, so bad input changes nothing. The current
 * session is rebuilt from the IP and ports whenever currentBuilt is cleared, and SetCurrentSession
 * replaces it whole.
 */
#include "camera/camera_endpoints.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <mutex>

#include "platform/log.h"

namespace solvikar {

namespace {

struct State {
    std::mutex mutex;
    bool envLoaded = false;
    std::string ip = kDefaultCameraIp;
    uint16_t httpPort = kDefaultCameraHttpPort;
    uint16_t rtspPort = kDefaultCameraRtspPort;
    // The current camera; built for the default camera at first use.
    CameraSession current;
    // False means current must be refilled from ip, httpPort and rtspPort at the next
    // CurrentLocked call.
    bool currentBuilt = false;
    SessionState session;
};

State& S() {
    // A function-local static is initialised once, even when several threads reach it together.
    static State s;
    return s;
}

bool ParsePort(const std::string& text, uint16_t& port) {
    // Rejects empty text, more than five characters and anything but digits, including signs and
    // spaces. "65536" passes this check but fails the range check below, and "0" is refused;
    // "00080" is accepted as 80.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (v == 0 || v > 65535) return false;
    port = static_cast<uint16_t>(v);
    return true;
}

bool IsIpv4(const std::string& text) {
    in_addr a;
    // Only dotted IPv4 text passes; host names such as "localhost" are refused.
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool ParseHostPort(const std::string& hostPort, std::string& ip, uint16_t& port) {
    std::string host = hostPort;
    port = kDefaultCameraHttpPort;
    if (size_t colon = hostPort.rfind(':'); colon != std::string::npos) {
        host = hostPort.substr(0, colon);
        if (!ParsePort(hostPort.substr(colon + 1), port)) return false;
    }
    if (!IsIpv4(host)) return false;
    ip = host;
    return true;
}

// Caller holds the mutex.
void LoadEnvLocked(State& s) {
    // Set first, so even refused values are read only once.
    s.envLoaded = true;
    if (const char* cam = std::getenv("SOLVIKAR_CAMERA"); cam != nullptr && *cam != '\0') {
        std::string ip;
        uint16_t port;
        if (ParseHostPort(cam, ip, port)) {
            s.ip = ip;
            s.httpPort = port;
        } else {
            log("SOLVIKAR_CAMERA=%s is not an address (host or host:port); ignored", cam);
        }
    }
    if (const char* rtsp = std::getenv("SOLVIKAR_RTSP_PORT"); rtsp != nullptr && *rtsp != '\0') {
        uint16_t port;
        if (ParsePort(rtsp, port))
            s.rtspPort = port;
        else
            log("SOLVIKAR_RTSP_PORT=%s is not a port; ignored", rtsp);
    }
}

State& Loaded() {
    State& s = S();
    // std::mutex is not recursive. Callers lock again after Loaded() returns and must never call
    // it while holding the mutex.
    std::lock_guard lock(s.mutex);
    if (!s.envLoaded) LoadEnvLocked(s);
    return s;
}

std::string HttpAddressLocked(const State& s, const std::string& ip) {
    return s.httpPort == kDefaultCameraHttpPort ? ip : ip + ":" + std::to_string(s.httpPort);
}

CameraSession& CurrentLocked(State& s) {
    // A rebuild replaces only the address and RTSP port; key and slot keep their earlier values.
    if (!s.currentBuilt) {
        s.current.address = HttpAddressLocked(s, s.ip);
        s.current.rtspPort = s.rtspPort;
        s.currentBuilt = true;
    }
    return s.current;
}

}  // namespace

CameraEndpoints CameraEndpoints::For(const std::string& host) {
    CameraEndpoints e;
    e.host = host;
    e.base = std::string(kScheme) + host + kCgiPrefix;
    e.shortStatusUrl = e.base + "/CameraStatus?RSSI&FormatStatus&Recording&VideoResolution";
    e.statusUrl = e.base + "/CameraStatus";
    e.remoteControlUrl = e.base + "/RemoteControl";
    e.totalFileNumberUrl = e.base + "/TotalFileNumber";
    e.videoListUrl = e.base + "/VideoList";
    e.photoListUrl = e.base + "/PhotoList";
    e.cloudmodeInfoUrl = e.base + "/CloudmodeInfo";
    e.cloudmodeSetupUrl = e.base + "/CloudmodeSetup";
    e.cameraSettingUrl = e.base + "/CameraSetting?TIME&SOUND&VIDEO_MODE&PHOTO_MODE";
    e.cameraSettingViewUrl = e.base + "/CameraSetting?VIDEO_MODE&PHOTO_MODE";
    e.cameraSetupUrl = e.base + "/CameraSetup";
    e.scanApUrl = e.base + "/ScanAP";
    e.quadScanApUrl = e.base + "/Quadview/ScanAP";
    e.mobileAudioUrl = e.base + "/MobileAudio";
    e.goCloudStatusUrl = e.base + "/GoCloudStatus";
    e.apToStationUrl = e.base + "/Quadview/APtoStation";
    e.apToStationStatusUrl = e.base + "/Quadview/APtoStationStatus";
    return e;
}

void LoadCameraOverrideFromEnvironment() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Reads again without resetting, so a variable that is now unset leaves its current value in
    // place.
    LoadEnvLocked(s);
    s.currentBuilt = false;
}

bool SetCameraOverride(const std::string& hostPort) {
    std::string ip;
    uint16_t port;
    if (!ParseHostPort(hostPort, ip, port)) return false;
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    s.ip = ip;
    s.httpPort = port;
    // The current session is rebuilt on next use, keeping its key.
    s.currentBuilt = false;
    return true;
}

bool SetRtspPortOverride(const std::string& port) {
    uint16_t p;
    if (!ParsePort(port, p)) return false;
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    s.rtspPort = p;
    // Patches the current session in place, so its address and key stay.
    s.current.rtspPort = p;
    return true;
}

std::string CameraDefaultIp() {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return s.ip;
}

uint16_t CameraHttpPort() {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return s.httpPort;
}

uint16_t CameraRtspPort() {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return s.rtspPort;
}

std::string CameraHttpAddress(const std::string& ip) {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return HttpAddressLocked(s, ip);
}

std::string DefaultCameraAddress() {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return HttpAddressLocked(s, s.ip);
}

std::string DerivedCameraIp(int lastOctet) {
    std::string ip = CameraDefaultIp();
    return ip.substr(0, ip.rfind('.') + 1) + std::to_string(lastOctet);
}

std::string FillTemplate(const std::string& tmpl, const std::string& address) {
    std::string out = tmpl;
    // pos skips past the inserted address, so it is never scanned for "###" again.
    for (size_t pos = 0; (pos = out.find("###", pos)) != std::string::npos; pos += address.size())
        out.replace(pos, 3, address);
    return out;
}

std::string CameraSession::Ip() const {
    const size_t colon = address.rfind(':');
    return colon == std::string::npos ? address : address.substr(0, colon);
}

CameraSession SessionFor(const std::string& address, const std::string& key, int slot) {
    // The RTSP port is fixed when the session is created; later overrides do not change it.
    return CameraSession{address, key, CameraRtspPort(), slot};
}

CameraSession CurrentSession() {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    return CurrentLocked(s);
}

void SetCurrentSession(const CameraSession& session) {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    s.current = session;
    s.currentBuilt = true;
}

CameraEndpoints Endpoints() { return CurrentSession().Endpoints(); }

void SetCameraHost(const std::string& address) {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    // Builds the current session first if needed, then replaces only the address.
    CurrentLocked(s).address = address;
}

SessionState Session() {
    // Does not go through Loaded(), so it never reads the environment.
    State& s = S();
    std::lock_guard lock(s.mutex);
    return s.session;
}

std::string SessionKey() { return CurrentSession().key; }

void SetSessionKey(const std::string& key) {
    State& s = Loaded();
    std::lock_guard lock(s.mutex);
    CurrentLocked(s).key = key;
}

void SetLoginSessionKey(const std::string& key) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.session.loginSessionKey = key;
}

void SetCameraIdValue(const std::string& id) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.session.cameraId = id;
}

void SetOldJpegOnlyFirmware(bool value) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.session.oldJpegOnlyFirmware = value;
}

void ResetCameraState() {
    State& s = S();
    std::lock_guard lock(s.mutex);
    s.ip = kDefaultCameraIp;
    s.httpPort = kDefaultCameraHttpPort;
    s.rtspPort = kDefaultCameraRtspPort;
    // The environment is not read again after this reset.
    s.envLoaded = true;  // tests start from the constants, whatever the environment says
    s.current = CameraSession{};
    s.currentBuilt = false;
    s.session = SessionState{};
}

}  // namespace solvikar
