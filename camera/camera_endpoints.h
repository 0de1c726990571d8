#pragma once
// The camera's URLs and the login session. The camera lives at 192.168.1.1, HTTP port 80,
// RTSP port 554 on its own network; one override (--camera HOST[:PORT], --rtsp-port N,
// or SOLVIKAR_CAMERA / SOLVIKAR_RTSP_PORT) moves it, which tests and the demo use to reach
// simulated cameras on loopback. All state here is shared by every request thread and
// guarded; readers get copies.

#include <cstdint>
#include <string>

namespace solvikar {

// Fixed pieces of every camera URL.
inline constexpr const char* kDefaultCameraIp = "192.168.1.1";
inline constexpr uint16_t kDefaultCameraHttpPort = 80;
inline constexpr uint16_t kDefaultCameraRtspPort = 554;
inline constexpr const char* kScheme = "http://";
inline constexpr const char* kCgiPrefix = "/CGI";
inline constexpr const char* kFinderPath = "/CGI/Finder";
inline constexpr const char* kLoginPath = "/CGI/CameraLogin";
inline constexpr const char* kJpegStreamQuery = "?Device=Computer&Stream=HTTP_JPEG_WQVGA";
inline constexpr const char* kH264StreamQuery = "?Device=Computer&Stream=RTP_H264_WQVGA";
inline constexpr const char* kStillPath = "/mjpeg/amba.jpg";
inline constexpr const char* kStatusTemplate = "http://###/CGI/CameraStatus";
inline constexpr const char* kShortStatusTemplate = "http://###/CGI/CameraStatus?FormatStatus";
inline constexpr const char* kRemoteControlTemplate = "http://###/CGI/RemoteControl";
inline constexpr const char* kRescanQuery = "?Rescan";

struct CameraEndpoints {
    std::string host;
    std::string base;
    std::string shortStatusUrl;
    std::string statusUrl;
    std::string remoteControlUrl;
    std::string totalFileNumberUrl;
    std::string videoListUrl;
    std::string photoListUrl;
    std::string cloudmodeInfoUrl;
    std::string cloudmodeSetupUrl;
    std::string cameraSettingUrl;
    std::string cameraSettingViewUrl;
    std::string cameraSetupUrl;
    std::string scanApUrl;
    std::string quadScanApUrl;
    std::string mobileAudioUrl;
    std::string goCloudStatusUrl;
    std::string apToStationUrl;
    std::string apToStationStatusUrl;

    // Every field for a camera at `host` ("address" or "address:port").
    static CameraEndpoints For(const std::string& host);
};

// --- The address override -------------------------------------------------------------

// Reads SOLVIKAR_CAMERA and SOLVIKAR_RTSP_PORT (done once at first use, and again here).
void LoadCameraOverrideFromEnvironment();
// "host" or "host:port"; false (and nothing changed) when the text is not such an address.
bool SetCameraOverride(const std::string& hostPort);
bool SetRtspPortOverride(const std::string& port);
// The camera's own address: "192.168.1.1" or the override's host, without port.
std::string CameraDefaultIp();
uint16_t CameraHttpPort();
uint16_t CameraRtspPort();
// What HTTP operations take as a camera address: ip, plus ":port" when the HTTP port is
// not 80 (so a simulated camera on 127.0.0.2:8080 is reached on its port).
std::string CameraHttpAddress(const std::string& ip);
// The default camera as an HTTP address: CameraHttpAddress(CameraDefaultIp()).
std::string DefaultCameraAddress();
// An address in the camera's network: the first three octets of CameraDefaultIp() and
// `lastOctet` (quad-view finder range, station addresses).
std::string DerivedCameraIp(int lastOctet);
// Replaces every "###" of a template by the address.
std::string FillTemplate(const std::string& tmpl, const std::string& address);

// --- The session of a camera and the current camera ----------------------------------

// What every session request to one camera needs, taken as one value: a request never
// pairs one camera's address with another's key, and several cameras can be driven at
// once (the quad view, parallel thumbnail fetches) without switching shared state.
struct CameraSession {
    std::string address;  // HTTP address: "ip" or "ip:port"
    std::string key;      // the "Session=" value of its login; empty before one
    uint16_t rtspPort = kDefaultCameraRtspPort;
    int slot = -1;        // quad-view slot, -1 when it is in none

    // The address without its port.
    std::string Ip() const;
    CameraEndpoints Endpoints() const { return CameraEndpoints::For(address); }
    bool operator==(const CameraSession&) const = default;
};

// A session for the camera at `address`, on the configured RTSP port.
CameraSession SessionFor(const std::string& address, const std::string& key, int slot = -1);

// The current camera as one snapshot (the default camera with no key until a login).
CameraSession CurrentSession();
// Makes `session` the current camera in one step.
void SetCurrentSession(const CameraSession& session);
// The current camera's endpoint set.
CameraEndpoints Endpoints();
// Makes `address` ("ip" or "ip:port") the current camera's host and rebuilds every URL;
// the key stays.
void SetCameraHost(const std::string& address);

// What the last successful login left behind.
struct SessionState {
    std::string loginSessionKey;
    std::string cameraId;
    bool oldJpegOnlyFirmware = false;
};

SessionState Session();
// The current camera's key.
std::string SessionKey();
void SetSessionKey(const std::string& key);
void SetLoginSessionKey(const std::string& key);
void SetCameraIdValue(const std::string& id);
void SetOldJpegOnlyFirmware(bool value);
// Back to the state at process start (tests).
void ResetCameraState();

}  // namespace solvikar
