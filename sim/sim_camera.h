#pragma once
// One simulated camera: its identity, settings, cloud settings, memory card and live
// state, the HTTP answers of every endpoint, sessions and fault injection. Requests come
// from its HttpServer's connection threads; all state sits behind one mutex. Timed
// behaviour (recording time, self-timer, time-lapse, scans, the station switch) is read
// from the process clock, so tests drive it with a FakeClock.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sim/camera_documents.h"
#include "sim/fault_table.h"
#include "sim/file_store.h"
#include "sim/http_server.h"
#include "sim/live_stream.h"
#include "sim/rtsp_server.h"

namespace solvikar {

struct SimCameraConfig {
    std::string address = "127.0.0.1";
    uint16_t port = 8080;              // 0: any free port (tests)
    uint16_t rtspPort = 554;           // 0: any free port; kept when the camera moves
    double toneHz = 0;                 // its sound; 0: 1000 Hz + 200 Hz per camera before it
    std::string mac = "0A1B2C3D4E5F";  // 12 hex characters
    std::string name = "QRN-AB12";     // also its SSID; the name DEFAULT returns to
    std::string password;              // pass phrase; empty: an open network
    std::string cameraId;              // empty: name up to "-" plus the MAC's last six
    int quality = 80;                  // signal quality of its access point, 0-100
    int videos = 2;                    // made at start (any number up to the card's 9999 files)
    int photos = 3;
    bool hostile = false;              // lists and pictures that try to trick the PC (see SetLive)
    std::vector<std::string> importFiles;  // files of the PC listed as videos, never deleted
    std::string videoResolution = "FHD30";
    std::string videoMode = "VIDEO";
    std::string photoMode = "PHOTO";
    std::string sound = "ON";
    std::string tvSystem = "60HZ";
    uint64_t cardBytes = 8ull << 30;
    SimCloudSettings cloud = SimCloudSettings::Defaults();
};

// Waits of the camera's own, in milliseconds of the process clock.
struct SimTimings {
    uint32_t scanMs = 3000;            // "Scanning" after a rescan
    uint32_t stationSwitchMs = 6000;   // APtoStation until the camera answers as a station
    uint32_t restartMs = 1500;         // DIRECT_RESTART of a station until it is back home
    uint32_t holdMs = 15000;           // a session unused this long no longer blocks logins
    uint32_t selfTimerMs = 10000;
    uint32_t timeLapseMs = 5000;
    int videoSeconds = 2;              // length of the clips made
};

struct SimAudioClip {
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint16_t bitsPerSample = 0;
    uint32_t dataBytes = 0;
    std::string document;  // the whole RIFF/WAVE file as received
};

struct SimCameraState {
    std::string address;        // where it answers now
    uint16_t port = 0;
    std::string homeAddress;    // its own address on its own network
    std::string name;
    std::string password;
    bool open = true;
    std::string mac;
    std::string cameraId;
    std::string sessionKey;     // empty: nobody logged in
    std::string sessionHolder;  // peer address of the login
    std::string stream;         // StreamType
    bool recording = false;
    bool recordingPaused = false;
    uint32_t recordingSeconds = 0;
    bool loop = false;
    bool audio = true;
    bool inverter = false;
    bool led = false;
    bool timeLapse = false;
    bool selfTimerPending = false;
    std::string digitalZoom;
    std::string battery;
    std::string adaptor;
    bool sd = true;
    std::string videoResolution;
    std::string videoMode, photoMode, sound, tvSystem;
    std::string year, month, day, hour, minute;
    size_t videos = 0;
    size_t photos = 0;
    bool fileChanged = false;
    bool scanning = false;
    std::string stationOf;      // SSID of the network it joined as a station; empty: own AP
    std::string apToStationStatus;  // "Idle", "Connecting", "Connected" or the error number
    int goCloudStatus = 0;
    bool cloudMode = false;
    bool hostile = false;
    SimCloudSettings cloud;
    size_t audioClips = 0;
    uint64_t requests = 0;
    uint16_t rtspPort = 0;      // 0: no RTSP (the port could not be bound)
    LiveStreamState live;
};

// What a camera needs from the world around it (the simulator).
class SimCameraHost {
public:
    virtual ~SimCameraHost() = default;
    // Access points this camera sees (every network but its own).
    virtual std::vector<SimScanEntry> VisibleNetworks(const std::string& ownSsid) = 0;
    // The pass phrase of an ordinary network; nullopt when there is no such network.
    virtual std::optional<std::string> NetworkPassPhrase(const std::string& ssid) = 0;
    // A camera's network changed (name, pass phrase, left or rejoined).
    virtual void NetworksChanged() = 0;
};

class SimCamera {
public:
    SimCamera(SimCameraConfig config, SimTimings timings, std::string cardFolder);
    ~SimCamera();
    SimCamera(const SimCamera&) = delete;
    SimCamera& operator=(const SimCamera&) = delete;

    // Makes the card's media and starts answering; false when the address cannot be bound.
    bool Start(SimCameraHost* host);
    void Stop();

    // Answers one request (the HTTP server's handler; callable directly in tests).
    HttpResponse Handle(const HttpRequest& request);

    SimCameraState State();
    std::string HttpAddress() const;  // "address:port" where it answers now
    std::string Address() const;
    uint16_t Port() const;
    uint16_t RtspPort() const;        // 0 when RTSP could not be bound
    // The last `count` pictures of the live stream (number, time of the last packet).
    std::vector<LiveFrameRecord> LiveFrames(size_t count);
    std::string Ssid();
    // Its access point for the Wi-Fi world; nullopt while it is a station.
    std::optional<SimScanEntry> AccessPoint(std::string* passPhrase);

    bool AddFault(FaultSpec fault, std::string* error = nullptr);
    void ClearFaults() { faults_.Clear(); }
    std::vector<FaultSpec> Faults() const { return faults_.List(); }
    std::vector<SimAudioClip> ReceivedAudio();
    // Live values a real camera would change by itself: "battery", "adaptor", "sd"
    // (0/1), "rssi", "videoresolution", "gocloudstatus"; and "hostile" (0/1): list entries
    // whose Thumbnail and URI point elsewhere ("@127.0.0.254/x", files 1, 4, 7...), whose
    // Name climbs out of a folder ("../NAME", files 2, 5, 8...), and JPEGs (thumbnails,
    // photos, the still) whose headers claim 65500 x 65500. False for an unknown key or value.
    bool SetLive(const std::string& key, const std::string& value);
    // Makes the camera look held by another client (peer address) with a fresh session.
    void HoldByOther(const std::string& peer);

    // Timed transitions due now; called by the simulator's ticker.
    void Advance();
    // A station request that is due: the SSID and pass phrase to hand to the other camera.
    struct StationRequest {
        std::string ssid;
        std::string passPhrase;
    };
    std::optional<StationRequest> TakeDueStationRequest();
    // Result of the station request: 0 joined, else the camera error code.
    void FinishStationRequest(int error);
    // Whether this camera lets `passPhrase` join its network (open, or the right phrase).
    bool AcceptsPassPhrase(const std::string& passPhrase);
    // Leaves its own network and answers at `address` as a station of `networkSsid`.
    bool JoinAsStation(const std::string& address, const std::string& networkSsid);
    // A restart of a station that is due: back on its own address and network.
    bool TakeDueRestart();
    bool ReturnHome();

    static std::string DefaultPassword(const std::string& mac);

    // Error codes that also come from the simulator's side of a station switch.
    static constexpr int kErrWrongPassword = -1;
    static constexpr int kErrNotFound = -12;

private:
    HttpResponse Route(const HttpRequest& request, bool statusError, int statusErrorCode);
    bool SessionValid(const HttpRequest& request, bool bareKey);
    HttpResponse Login(const HttpRequest& request, bool busy);
    HttpResponse Still();
    HttpResponse Status(const HttpRequest& request, bool withError, int errorCode);
    HttpResponse RemoteControl(const HttpRequest& request);
    HttpResponse FileList(const HttpRequest& request, bool video);
    HttpResponse Setting(const HttpRequest& request);
    HttpResponse Setup(const HttpRequest& request);
    HttpResponse CloudInfo();
    HttpResponse CloudSetup(const HttpRequest& request);
    HttpResponse ScanAP(const HttpRequest& request, bool quad);
    HttpResponse MobileAudio(const HttpRequest& request);
    HttpResponse APtoStation(const HttpRequest& request);
    HttpResponse APtoStationStatus();
    HttpResponse ServeFile(const HttpRequest& request);
    // Moves RTSP and RTP to `address` (start, station switch, home again).
    void MoveLive(const std::string& address);
    LiveLook Look();

    // All below with mutex_ held.
    void AdvanceLocked(uint64_t now);
    ElementList StatusElementsLocked(uint64_t now);
    uint32_t RecordingSecondsLocked(uint64_t now) const;
    int CheckCardLocked(uint64_t needBytes) const;
    void StopRecordingLocked(uint64_t now);
    void TakePhotoLocked();
    // A card entry with the next number, names and paths; `base` gets "VID_0001".
    SimFile NewFileLocked(bool video, const char* thumbnailExtension, int width, int height,
                          std::string& base);
    SimFile MakeVideoLocked(uint32_t lengthSeconds);
    SimFile MakePhotoLocked(int orientation, bool turnedThumbnail);
    // A file of the card made at start that shares its media with `like` (hard link), so
    // that cards of hundreds of files start fast; only the thumbnail is drawn anew.
    SimFile CopyMediaLocked(const SimFile& like, uint32_t lengthSeconds);
    std::string FileTimeLocked() const;
    std::string CameraIdLocked() const;
    int64_t CameraSecondsLocked() const;
    std::string NewSessionKeyLocked();
    void RestoreDefaultsLocked();
    void MarkNetworkChanged() { networkChanged_ = true; }

    const SimCameraConfig config_;
    const SimTimings timings_;
    SimCameraHost* host_ = nullptr;
    FaultTable faults_;
    std::atomic<bool> networkChanged_{false};

    mutable std::mutex serverMutex_;  // the listener and where it is
    std::unique_ptr<HttpServer> server_;
    std::string address_;
    uint16_t port_ = 0;
    std::unique_ptr<LiveStream> live_;
    std::unique_ptr<RtspServer> rtsp_;
    uint16_t rtspPort_ = 0;

    std::mutex mutex_;
    std::mt19937 random_;
    FileStore store_;
    std::string name_;
    std::string password_;
    bool open_ = true;
    std::string session_;
    std::string sessionHolder_;
    uint64_t sessionUsedMs_ = 0;
    std::string stream_ = "RTP_H264_WQVGA";
    bool recording_ = false;
    bool paused_ = false;
    uint64_t recStartMs_ = 0;
    uint64_t recAccumMs_ = 0;
    bool loop_ = false;
    bool audio_ = true;
    bool inverter_ = false;
    bool led_ = false;
    int zoomTenths_ = 10;
    bool timeLapse_ = false;
    uint64_t nextLapseMs_ = 0;
    uint64_t selfTimerAtMs_ = 0;
    std::string battery_ = "3";
    std::string adaptor_ = "0";
    bool sd_ = true;
    int quality_ = 80;
    std::string videoResolution_;
    std::string videoMode_, photoMode_, sound_, tvSystem_;
    int64_t clockBase_ = 0;      // camera time (seconds, naive) at clockStartMs_
    uint64_t clockStartMs_ = 0;
    uint64_t scanUntilMs_ = 0;
    SimCloudSettings cloud_;
    int goCloudStatus_ = 0;
    bool cloudMode_ = false;
    bool hostile_ = false;
    std::vector<SimAudioClip> audioClips_;
    // Station switch, as the camera asked (the main camera).
    std::string stationSsid_;
    std::string stationPass_;
    uint64_t stationDueMs_ = 0;
    std::string stationStatus_ = "Idle";
    int stationError_ = 0;
    // As the camera that joined another network.
    std::string stationOf_;
    uint64_t restartDueMs_ = 0;
};

}  // namespace solvikar
