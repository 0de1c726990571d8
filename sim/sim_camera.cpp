/*
 * Simulates a camera for the PC. An HTTP server sends every request through Handle, which applies
 * injected faults and routes the CGI paths. A live stream and its RTSP server follow the camera's
 * current address, and a card folder holds generated media. mutex_ guards the settings, session,
 * clock, timers and file store, while serverMutex_ guards the HTTP, RTSP and live objects and the
 * address and ports; the methods here take the two locks one after the other, never nested. Timed
 * events are not driven by timers: AdvanceLocked fires whatever fell due whenever a request or
 * State reads the clock, and the host polls TakeDueStationRequest and TakeDueRestart.
 */
#include "sim/sim_camera.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "sim/media_factory.h"
#include "sim/scrambled_form.h"
#include "sim/sim_xml_reader.h"
#include "sim/test_pattern.h"

namespace solvikar {

namespace {

// Stills and recorded clips are 432x240, stored photos 1280x720, and thumbnails 160x90.
// NewFileLocked turns these sizes into each file's resolution text.
constexpr int kStillWidth = 432;
constexpr int kStillHeight = 240;
constexpr int kPhotoWidth = 1280;
constexpr int kPhotoHeight = 720;
constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 90;
// Frame rate of recorded clips. MakeVideoLocked multiplies the clamped length in seconds by it.
constexpr int kVideoFps = 10;
// Zoom is kept in tenths: 10 is 1.0, the cap of 40 is 4.0, and each ZOOM_IN or ZOOM_OUT moves 5
// tenths.
constexpr int kMaxZoomTenths = 40;
constexpr int kZoomStepTenths = 5;
// MobileAudio keeps only this many of the newest clips and drops the oldest.
constexpr size_t kMaxAudioClips = 8;
// Space the card must still have before a photo or a recording may start. Real sizes come from the
// files as written.
constexpr uint64_t kPhotoBytesEstimate = 200 * 1024;
constexpr uint64_t kVideoBytesEstimate = 2 * 1024 * 1024;
// While hostile_ is on, FileList gives this as the uri and thumbnail of every third listed file,
// starting with the first.
constexpr const char* kHostileUri = "@127.0.0.254/x";
constexpr uint16_t kHostileJpegSide = 65500;  // the largest size JPEG decoders take

// Camera error codes.
constexpr int kErrSession = -4;
constexpr int kErrInvalidFile = -3;
constexpr int kErrMemoryFull = -6;
constexpr int kErrNoSd = -8;
constexpr int kErrBusy = -9;
constexpr int kErrRecording = -10;
constexpr int kErrCannotSave = -11;

// The CameraStatus elements in document order. StatusElementsLocked fills them in this order, and
// a filtered query keeps it.
const char* const kStatusOrder[] = {
    "RSSI",        "Battery",      "OpticalZoom",     "OpticalZoomMax",  "DigitalZoom", "DigitalZoomMax",
    "LED",         "Space",        "Recording",       "DirectMode",      "SD",          "FormatStatus",
    "StreamType",  "RemainingTime", "RecordingTime",  "PhotoResolution", "VideoResolution", "Audio",
    "Inverter",    "Loop",         "Adaptor",         "PhotoTimeLapse",  "DZoomEnable"};

// The only values CameraSetup accepts for VIDEO_MODE and PHOTO_MODE, and the only streams a login
// or STREAM_CHANGE may choose.
const char* const kVideoModes[] = {"VIDEO", "ENDLESS_REC", "VIDEO_TIME_LAPSE", "VIDEO_EFFECTS", "VIDEO_PHOTO", "HIGH_SPEED"};
const char* const kPhotoModes[] = {"PHOTO", "BURST", "PHOTO_TIME_LAPSE"};
const char* const kStreams[] = {"HTTP_JPEG_WQVGA", "RTP_H264_WQVGA", "RTP_H264_HD"};

// Exact, case-sensitive comparison against each entry. N is deduced from the array, so a list
// needs no terminator.
template <size_t N>
bool OneOf(const std::string& value, const char* const (&list)[N]) {
    for (const char* item : list) {
        if (value == item) return true;
    }
    return false;
}

// Every camera document goes out as 200 OK, error documents included. Only malformed requests get
// a 400 with a plain-text reason.
HttpResponse Xml(std::string body) { return HttpResponse::Text("200 OK", std::move(body)); }
HttpResponse Error(int code) { return Xml(CameraDocuments::ErrorCode(code)); }
HttpResponse BadRequest(const std::string& why) {
    log("camsim: bad request: %s", why.c_str());
    return HttpResponse::Text("400 Bad Request", why + "\n", "text/plain");
}

// Accepts only a whole decimal number with nothing before or after it. "12" and "-3" pass; "", "
// 12", "+1", "12a" and values beyond long long fail.
bool ParseNumber(const std::string& text, long long& out) {
    if (text.empty()) return false;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

const char* Flag(bool b) { return b ? "1" : "0"; }

// The zoom factor as the status carries it: a plain number ("1.5"); the PC adds the "X".
std::string ZoomText(int tenths) { return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10); }

// Text the camera can carry as its SSID or pass phrase and write into its documents
// unchanged: printable ASCII without markup characters, within the length limits.
bool PlainText(const std::string& text, size_t minLength, size_t maxLength) {
    // Length is counted in bytes. Control characters, DEL, any byte of 0x80 or above (so every
    // non-ASCII UTF-8 byte) and the three markup characters are refused.
    if (text.size() < minLength || text.size() > maxLength) return false;
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f || c == '<' || c == '>' || c == '&') return false;
    }
    return true;
}

// A camera name takes 4 to 32 such characters, a pass phrase 8 to 32.
bool ValidName(const std::string& name) { return PlainText(name, 4, 32); }
bool ValidPassPhrase(const std::string& pass) { return PlainText(pass, 8, 32); }

// Checks a posted RIFF/WAVE document: the plain 44-byte PCM header and lengths that
// agree with what arrived.
std::optional<SimAudioClip> ReadWave(const std::string& doc, std::string& why) {
    // Little-endian readers at a byte offset. They are only called after the 44-byte check, and no
    // read goes past offset 43.
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(doc[at]) | (static_cast<uint8_t>(doc[at + 1]) << 8)); };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | (static_cast<uint32_t>(u16(at + 2)) << 16)); };
    if (doc.size() < 44) { why = "shorter than a WAVE header"; return std::nullopt; }
    // Fixed layout: "RIFF" at 0, its length at 4, "WAVEfmt " at 8, the fmt block from 16, "data"
    // at 36 and its length at 40. A header with any extra chunk between them is refused.
    if (doc.compare(0, 4, "RIFF") != 0 || doc.compare(8, 8, "WAVEfmt ") != 0 || doc.compare(36, 4, "data") != 0) {
        why = "not a RIFF/WAVE header";
        return std::nullopt;
    }
    SimAudioClip clip;
    uint32_t fmtLength = u32(16);
    uint16_t format = u16(20);
    clip.channels = u16(22);
    clip.sampleRate = u32(24);
    uint32_t byteRate = u32(28);
    uint16_t align = u16(32);
    clip.bitsPerSample = u16(34);
    clip.dataBytes = u32(40);
    // A fmt length of 16 with format tag 1 means plain PCM without an extension block.
    if (fmtLength != 16 || format != 1) { why = "not plain PCM"; return std::nullopt; }
    if (clip.channels == 0 || clip.sampleRate == 0 || (clip.bitsPerSample != 8 && clip.bitsPerSample != 16)) {
        why = "impossible format";
        return std::nullopt;
    }
    // For example, 2 channels of 16 bits need an align of 4, and at 44100 Hz a byte rate of
    // 176400.
    if (align != clip.channels * clip.bitsPerSample / 8 || byteRate != clip.sampleRate * align) {
        why = "block alignment or byte rate do not match the format";
        return std::nullopt;
    }
    // The RIFF length counts everything after its first 8 bytes, so it must be data+36. The data
    // must also end exactly where the posted body ends.
    if (u32(4) != clip.dataBytes + 36 || static_cast<uint64_t>(clip.dataBytes) + 44 != doc.size()) {
        why = "lengths do not match the document";
        return std::nullopt;
    }
    // With an align of 4, 1000 data bytes pass and 1002 fail.
    if (clip.dataBytes % align != 0) { why = "data is not whole samples"; return std::nullopt; }
    // The whole posted document is kept with the clip, for ReceivedAudio.
    clip.document = doc;
    return clip;
}

// Splits on ';', skips each part's leading spaces and returns what follows the first "Session=":
// "a=1; Session=K" gives "K". The result is empty when there is none. SessionValid never accepts
// an empty key, because it also needs a non-empty session_.
std::string CookieSession(const std::string& cookie) {
    // "Session=KEY", possibly among other cookies.
    size_t pos = 0;
    while (pos < cookie.size()) {
        size_t end = cookie.find(';', pos);
        if (end == std::string::npos) end = cookie.size();
        std::string part = cookie.substr(pos, end - pos);
        size_t first = part.find_first_not_of(' ');
        if (first != std::string::npos && part.compare(first, 8, "Session=") == 0) return part.substr(first + 8);
        pos = end + 1;
    }
    return {};
}

// Creates or truncates the file. The stream state reports a failure to open as well as a failed
// write.
bool WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

}  // namespace

// Takes the last eight characters of the MAC (all of it if shorter), upper-cases them and maps A-F
// to 0-5. "001122AABBCC" gives "22001122". Other characters, colons included, pass through
// unchanged.
std::string SimCamera::DefaultPassword(const std::string& mac) {
    std::string tail = mac.size() > 8 ? mac.substr(mac.size() - 8) : mac;
    for (char& c : tail) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c >= 'A' && c <= 'F') c = static_cast<char>('0' + (c - 'A'));
    }
    return tail;
}

SimCamera::SimCamera(SimCameraConfig config, SimTimings timings, std::string cardFolder)
    : config_(std::move(config)), timings_(timings), address_(config_.address), port_(config_.port),
      random_(std::random_device{}()), store_(std::move(cardFolder)) {
    name_ = config_.name;
    password_ = config_.password;
    // An empty configured password makes the camera open.
    open_ = config_.password.empty();
    quality_ = config_.quality;
    videoResolution_ = config_.videoResolution;
    videoMode_ = config_.videoMode;
    photoMode_ = config_.photoMode;
    sound_ = config_.sound;
    tvSystem_ = config_.tvSystem;
    cloud_ = config_.cloud;
    hostile_ = config_.hostile;
    // The camera's clock starts at the PC's local time.
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_gmtoff folds the local offset into the epoch count, so the camera keeps local wall time
    // in a UTC-style number. Every reader turns it back with gmtime_r. At UTC+2, 12:00 UTC is
    // stored as 14:00 and shown as 14:00.
    clockBase_ = static_cast<int64_t>(now) + local.tm_gmtoff;
    // Camera time is clockBase_ plus the whole seconds passed on the program clock since this
    // moment. CameraSetup's Time resets both values.
    clockStartMs_ = GetClock().NowMs();
}

SimCamera::~SimCamera() { Stop(); }

// Builds the card contents, then the HTTP server, then the live stream, and finally the RTSP
// server through MoveLive. It returns false at the first step that fails.
bool SimCamera::Start(SimCameraHost* host) {
    host_ = host;
    {
        std::lock_guard lock(mutex_);
        // The folder is created with owner-only permissions.
        if (!MakeDirs(store_.Folder(), 0700)) {
            log("camsim %s: cannot create %s", config_.name.c_str(), store_.Folder().c_str());
            return false;
        }
        // The first files of each kind are made for real; later ones share their media.
        constexpr int kMadeFiles = 4;
        std::vector<SimFile> made;
        for (int i = 0; i < config_.videos; ++i) {
            auto length = static_cast<uint32_t>(timings_.videoSeconds + i);
            // Lengths grow by one second per file. From the fifth video on, each file hard-links
            // one of the first four (i % 4) and reuses its size. A size of 0 marks failure from
            // either maker.
            SimFile f = i < kMadeFiles ? MakeVideoLocked(length) : CopyMediaLocked(made[static_cast<size_t>(i % kMadeFiles)], length);
            if (f.size == 0) return false;
            if (i < kMadeFiles) made.push_back(f);
            store_.Add(std::move(f));
        }
        // Cleared so that later photos copy photos, not videos.
        made.clear();
        for (int i = 0; i < config_.photos; ++i) {
            // Of every four photos two were taken upside down: one says so in its
            // thumbnail's EXIF, the other through its thumbnail's name (".RTH").
            bool turned = i % 4 == 1 || i % 4 == 2;
            // By i % 4: 0 is upright with a .THM, 1 is turned with an EXIF-tagged .THM, 2 is
            // turned with a bare .RTH, and 3 is upright.
            SimFile f = i < kMadeFiles ? MakePhotoLocked(turned ? 3 : 1, i % 4 == 2)
                                       : CopyMediaLocked(made[static_cast<size_t>(i % kMadeFiles)], 0);
            if (f.size == 0) return false;
            if (i < kMadeFiles) made.push_back(f);
            store_.Add(std::move(f));
        }
        // Imported files keep their own path, name and size, and are not owned. A throwaway video
        // is made only to get a fresh number, time and thumbnail, and its MP4 is then removed.
        for (const auto& path : config_.importFiles) {
            struct stat st {};
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
                log("camsim %s: cannot import %s", config_.name.c_str(), path.c_str());
                return false;
            }
            SimFile f = MakeVideoLocked(1);
            if (f.size == 0) return false;
            unlink(f.path.c_str());
            // For a path without '/', find_last_of returns npos, and npos + 1 wraps to 0, so the
            // whole path becomes the name.
            std::string base = path.substr(path.find_last_of('/') + 1);
            f.name = base;
            f.uri = std::string(FileStore::kFolderUri) + base;
            f.path = path;
            f.size = static_cast<uint64_t>(st.st_size);
            f.owned = false;
            store_.Add(std::move(f));
        }
        // Consumes the changed mark left by the additions above, so the starting card is not
        // reported as a change.
        store_.TakeChanged();
    }
    // Every HTTP request on this server goes through Handle.
    auto server = std::make_unique<HttpServer>([this](const HttpRequest& r) { return Handle(r); },
                                               HttpServerOptions{{}, 64, 15000, "camsim " + config_.name});
    if (!server->Start(config_.address, config_.port)) return false;
    {
        std::lock_guard lock(serverMutex_);
        address_ = config_.address;
        // address_ and port_ are set only once the server runs; the stored port is the one the
        // server reports.
        port_ = server->Port();
        server_ = std::move(server);
        // The live stream reads the name, inverter and stream through Look, which takes mutex_.
        // The tone is 1000 Hz unless one is configured.
        live_ = std::make_unique<LiveStream>(config_.name, [this] { return Look(); }, faults_,
                                             config_.toneHz > 0 ? config_.toneHz : 1000.0);
    }
    // Called after serverMutex_ is released, because MoveLive takes that lock itself.
    MoveLive(config_.address);
    return true;
}

// The objects are moved out under the lock and stopped only after it is released, since request
// handlers such as Still and State take serverMutex_. A second Stop finds null pointers and does
// nothing.
void SimCamera::Stop() {
    std::unique_ptr<HttpServer> server;
    std::unique_ptr<RtspServer> rtsp;
    std::unique_ptr<LiveStream> live;
    {
        std::lock_guard lock(serverMutex_);
        server = std::move(server_);
        rtsp = std::move(rtsp_);
        live = std::move(live_);
        // With the port cleared, a later MoveLive falls back to the configured RTSP port.
        rtspPort_ = 0;
    }
    if (server) server->Stop();
    if (rtsp) rtsp->Stop();
    if (live) live->Stop();
}

LiveLook SimCamera::Look() {
    std::lock_guard lock(mutex_);
    return LiveLook{name_, inverter_, stream_};
}

// Moves RTSP to a new address. The old server is stopped first so its port is free, then the live
// stream is rebound and a new server started on the same port. Without a live stream, as before
// Start or after Stop, only the old server is stopped.
void SimCamera::MoveLive(const std::string& address) {
    std::unique_ptr<RtspServer> old;
    LiveStream* live = nullptr;
    uint16_t port = config_.rtspPort;
    {
        std::lock_guard lock(serverMutex_);
        old = std::move(rtsp_);
        live = live_.get();
        if (rtspPort_ != 0) port = rtspPort_;  // the same port wherever the camera goes
        // Stays 0 until the new server runs, so RtspPort reports 0 in between and after a failed
        // start.
        rtspPort_ = 0;
    }
    if (old) old->Stop();
    if (live == nullptr) return;
    live->Bind(address);
    auto rtsp = std::make_unique<RtspServer>(*live, faults_, "camsim " + config_.name);
    // On failure the camera keeps running without RTSP. rtspPort_ stays 0, so the next move tries
    // the configured port again.
    if (!rtsp->Start(address, port)) {
        log("camsim %s: no RTSP on %s:%u (the port cannot be bound; --rtsp-port picks another)", config_.name.c_str(),
            address.c_str(), static_cast<unsigned>(port));
        return;
    }
    std::lock_guard lock(serverMutex_);
    rtspPort_ = rtsp->Port();
    rtsp_ = std::move(rtsp);
}

uint16_t SimCamera::RtspPort() const {
    std::lock_guard lock(serverMutex_);
    return rtspPort_;
}

std::vector<LiveFrameRecord> SimCamera::LiveFrames(size_t count) {
    std::lock_guard lock(serverMutex_);
    return live_ ? live_->Frames(count) : std::vector<LiveFrameRecord>{};
}

std::string SimCamera::HttpAddress() const {
    std::lock_guard lock(serverMutex_);
    return address_ + ":" + std::to_string(port_);
}

std::string SimCamera::Address() const {
    std::lock_guard lock(serverMutex_);
    return address_;
}

uint16_t SimCamera::Port() const {
    std::lock_guard lock(serverMutex_);
    return port_;
}

std::string SimCamera::Ssid() {
    std::lock_guard lock(mutex_);
    return name_;
}

// While the camera is joined to another network as a station, it is not offered as an access
// point. An open camera reports an empty pass phrase.
std::optional<SimScanEntry> SimCamera::AccessPoint(std::string* passPhrase) {
    std::lock_guard lock(mutex_);
    if (!stationOf_.empty()) return std::nullopt;
    if (passPhrase != nullptr) *passPhrase = open_ ? std::string() : password_;
    return SimScanEntry{name_, quality_, !open_};
}

// Handle acts on kBusy only for the login path, so a catch-all busy fault is narrowed to that path
// before it is stored.
bool SimCamera::AddFault(FaultSpec fault, std::string* error) {
    // A busy camera shows it at the login.
    if (fault.kind == FaultKind::kBusy && fault.endpoint == "*") fault.endpoint = "/CGI/CameraLogin";
    return faults_.Add(fault, error);
}

std::vector<SimAudioClip> SimCamera::ReceivedAudio() {
    std::lock_guard lock(mutex_);
    return audioClips_;
}

// Changes a live reading from outside. An unknown key or an out-of-range value returns false and
// changes nothing. battery and rssi take 0 to 100, gocloudstatus -100 to 100, and the flags 0 or
// 1, so "rssi"="101" is refused.
bool SimCamera::SetLive(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex_);
    long long n = 0;
    if (key == "battery" && ParseNumber(value, n) && n >= 0 && n <= 100) {
        battery_ = value;
    } else if (key == "adaptor" && (value == "0" || value == "1")) {
        adaptor_ = value;
    } else if (key == "sd" && (value == "0" || value == "1")) {
        sd_ = value == "1";
    } else if (key == "rssi" && ParseNumber(value, n) && n >= 0 && n <= 100) {
        quality_ = static_cast<int>(n);
    } else if (key == "videoresolution" && PlainText(value, 1, 16)) {
        videoResolution_ = value;
    } else if (key == "gocloudstatus" && ParseNumber(value, n) && n >= -100 && n <= 100) {
        goCloudStatus_ = static_cast<int>(n);
    } else if (key == "hostile" && (value == "0" || value == "1")) {
        hostile_ = value == "1";
    } else {
        return false;
    }
    // Of these keys, only rssi marks the networks as changed.
    if (key == "rssi") MarkNetworkChanged();
    return true;
}

// Gives the session to another peer under a fresh key. Logins from anyone else then get busy until
// holdMs passes without that session being used.
void SimCamera::HoldByOther(const std::string& peer) {
    std::lock_guard lock(mutex_);
    session_ = NewSessionKeyLocked();
    sessionHolder_ = peer;
    sessionUsedMs_ = GetClock().NowMs();
}

// --- time --------------------------------------------------------------------------------

int64_t SimCamera::CameraSecondsLocked() const {
    // Counts whole seconds only: 1999 ms after the base still reads as base+1.
    return clockBase_ + static_cast<int64_t>((GetClock().NowMs() - clockStartMs_) / 1000);
}

// Six zero-padded, comma-separated fields: year, month, day, hour, minute, second. gmtime_r undoes
// nothing here but the epoch; the local offset is already in clockBase_.
std::string SimCamera::FileTimeLocked() const {
    time_t t = static_cast<time_t>(CameraSecondsLocked());
    tm parts{};
    gmtime_r(&t, &parts);
    char text[96];
    snprintf(text, sizeof text, "%04d,%02d,%02d,%02d,%02d,%02d", parts.tm_year + 1900, parts.tm_mon + 1,
             parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

// Paused time is excluded. recAccumMs_ holds the finished stretches, and the running one is added
// only while not paused. 2500 ms before a pause plus 1200 ms after resuming gives 3 seconds.
uint32_t SimCamera::RecordingSecondsLocked(uint64_t now) const {
    if (!recording_) return 0;
    uint64_t ms = recAccumMs_ + (paused_ ? 0 : now - recStartMs_);
    return static_cast<uint32_t>(ms / 1000);
}

// Fires what fell due by the caller's clock reading. If the card has no room, the self-timer shot
// is dropped silently and time lapse ends.
void SimCamera::AdvanceLocked(uint64_t now) {
    if (selfTimerAtMs_ != 0 && now >= selfTimerAtMs_) {
        selfTimerAtMs_ = 0;
        if (CheckCardLocked(kPhotoBytesEstimate) == 0) TakePhotoLocked();
    }
    if (timeLapse_ && now >= nextLapseMs_) {
        // A long jump of the clock counts as missed shots, not as hundreds of photos.
        uint64_t interval = std::max<uint32_t>(timings_.timeLapseMs, 1);
        // With an interval of 1000 and a clock 60 s past due, nextLapseMs_ moves to now-2000, and
        // the loop takes three photos, due at now-2000, now-1000 and now.
        if (now - nextLapseMs_ > 10 * interval) nextLapseMs_ = now - 2 * interval;
        // Each shot moves the due time by exactly one interval, so shots keep their spacing
        // instead of drifting to the times of the polls.
        while (now >= nextLapseMs_) {
            if (CheckCardLocked(kPhotoBytesEstimate) != 0) {
                timeLapse_ = false;
                break;
            }
            TakePhotoLocked();
            nextLapseMs_ += interval;
        }
    }
}

// Lets a caller that does not hold the lock fire due events.
void SimCamera::Advance() {
    std::lock_guard lock(mutex_);
    AdvanceLocked(GetClock().NowMs());
}

// --- the station switch --------------------------------------------------------------------

std::optional<SimCamera::StationRequest> SimCamera::TakeDueStationRequest() {
    // Hands out the pending APtoStation request once its delay has passed, and only once: zeroing
    // stationDueMs_ makes the next poll get nothing.
    std::lock_guard lock(mutex_);
    if (stationDueMs_ == 0 || GetClock().NowMs() < stationDueMs_) return std::nullopt;
    stationDueMs_ = 0;
    return StationRequest{stationSsid_, stationPass_};
}

// The host reports the outcome. 0 becomes the status "Connected"; any other value is shown as the
// number, and APtoStationStatus answers it as an error document.
void SimCamera::FinishStationRequest(int error) {
    std::lock_guard lock(mutex_);
    stationError_ = error;
    stationStatus_ = error == 0 ? "Connected" : std::to_string(error);
    log("camsim %s: station switch of %s: %s", name_.c_str(), stationSsid_.c_str(), stationStatus_.c_str());
}

bool SimCamera::AcceptsPassPhrase(const std::string& passPhrase) {
    std::lock_guard lock(mutex_);
    // An open camera accepts any pass phrase.
    return open_ || passPhrase == password_;
}

// The new server is started on the station address before the old one stops, keeping the HTTP
// port. The session is dropped, so the PC must log in again at the new address.
bool SimCamera::JoinAsStation(const std::string& address, const std::string& networkSsid) {
    uint16_t port = Port();
    auto server = std::make_unique<HttpServer>([this](const HttpRequest& r) { return Handle(r); },
                                               HttpServerOptions{{}, 64, 15000, "camsim " + config_.name});
    // If binding fails, nothing changes and the camera stays on its old address.
    if (!server->Start(address, port)) return false;
    std::unique_ptr<HttpServer> old;
    {
        std::lock_guard lock(serverMutex_);
        old = std::move(server_);
        server_ = std::move(server);
        address_ = address;
    }
    if (old) old->Stop();
    MoveLive(address);
    {
        std::lock_guard lock(mutex_);
        stationOf_ = networkSsid;
        session_.clear();
    }
    log("camsim %s: joined %s as a station at %s:%u", config_.name.c_str(), networkSsid.c_str(),
        address.c_str(), static_cast<unsigned>(port));
    MarkNetworkChanged();
    return true;
}

// True once, when the restart scheduled by DIRECT_RESTART falls due.
bool SimCamera::TakeDueRestart() {
    std::lock_guard lock(mutex_);
    if (restartDueMs_ == 0 || GetClock().NowMs() < restartDueMs_) return false;
    restartDueMs_ = 0;
    return true;
}

// Unlike JoinAsStation, the old server stops before the new one binds, because home uses the same
// port. If the bind then fails, the camera has no HTTP server and ok is false, yet RTSP, station
// and session still move home.
bool SimCamera::ReturnHome() {
    uint16_t port = Port();
    auto server = std::make_unique<HttpServer>([this](const HttpRequest& r) { return Handle(r); },
                                               HttpServerOptions{{}, 64, 15000, "camsim " + config_.name});
    std::unique_ptr<HttpServer> old;
    {
        std::lock_guard lock(serverMutex_);
        old = std::move(server_);
    }
    if (old) old->Stop();  // free the port before binding home (same port)
    bool ok = server->Start(config_.address, port);
    {
        std::lock_guard lock(serverMutex_);
        if (ok) {
            server_ = std::move(server);
            address_ = config_.address;
        }
    }
    MoveLive(config_.address);
    {
        std::lock_guard lock(mutex_);
        stationOf_.clear();
        session_.clear();
    }
    MarkNetworkChanged();
    log("camsim %s: back on its own network at %s", config_.name.c_str(), config_.address.c_str());
    return ok;
}

// --- state -------------------------------------------------------------------------------

SimCameraState SimCamera::State() {
    // Fills the snapshot under serverMutex_ and then under mutex_, one after the other. Reading it
    // also fires due timed events, so a State call can take photos.
    SimCameraState s;
    {
        std::lock_guard lock(serverMutex_);
        s.address = address_;
        s.port = port_;
        if (server_) s.requests = server_->RequestCount();
        s.rtspPort = rtspPort_;
        if (live_) s.live = live_->State();
    }
    std::lock_guard lock(mutex_);
    uint64_t now = GetClock().NowMs();
    AdvanceLocked(now);
    s.homeAddress = config_.address;
    s.name = name_;
    s.password = password_;
    s.open = open_;
    s.mac = config_.mac;
    s.cameraId = CameraIdLocked();
    s.sessionKey = session_;
    s.sessionHolder = sessionHolder_;
    s.stream = stream_;
    s.recording = recording_;
    s.recordingPaused = paused_;
    s.recordingSeconds = RecordingSecondsLocked(now);
    s.loop = loop_;
    s.audio = audio_;
    s.inverter = inverter_;
    s.led = led_;
    s.timeLapse = timeLapse_;
    s.selfTimerPending = selfTimerAtMs_ != 0;
    s.digitalZoom = ZoomText(zoomTenths_);
    s.battery = battery_;
    s.adaptor = adaptor_;
    s.sd = sd_;
    s.videoResolution = videoResolution_;
    s.videoMode = videoMode_;
    s.photoMode = photoMode_;
    s.sound = sound_;
    s.tvSystem = tvSystem_;
    time_t t = static_cast<time_t>(CameraSecondsLocked());
    tm parts{};
    gmtime_r(&t, &parts);
    s.year = std::to_string(parts.tm_year + 1900);
    s.month = std::to_string(parts.tm_mon + 1);
    s.day = std::to_string(parts.tm_mday);
    s.hour = std::to_string(parts.tm_hour);
    s.minute = std::to_string(parts.tm_min);
    s.videos = store_.Videos().size();
    s.photos = store_.Photos().size();
    s.fileChanged = store_.Changed();
    // Scanning lasts scanMs after a Rescan request.
    s.scanning = now < scanUntilMs_;
    s.stationOf = stationOf_;
    s.apToStationStatus = stationStatus_;
    s.goCloudStatus = goCloudStatus_;
    s.cloudMode = cloudMode_;
    s.hostile = hostile_;
    s.cloud = cloud_;
    s.audioClips = audioClips_.size();
    return s;
}

// A configured id wins. Otherwise the id is the name up to and including its first '-' plus the
// MAC's last six characters: "CAM-Home" with "001122AABBCC" gives "CAM-AABBCC". A name without '-'
// gives only the six characters.
std::string SimCamera::CameraIdLocked() const {
    if (!config_.cameraId.empty()) return config_.cameraId;
    size_t dash = name_.find('-');
    std::string prefix = dash == std::string::npos ? std::string() : name_.substr(0, dash + 1);
    return prefix + (config_.mac.size() >= 6 ? config_.mac.substr(config_.mac.size() - 6) : config_.mac);
}

std::string SimCamera::NewSessionKeyLocked() {
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // sizeof counts the terminating NUL, so 37 - 2 = 35 is the last letter-or-digit index.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof kChars) - 2);
    std::string key;
    for (int i = 0; i < 8; ++i) key.push_back(kChars[pick(random_)]);
    return key;
}

// --- media -------------------------------------------------------------------------------

SimFile SimCamera::NewFileLocked(bool video, const char* thumbnailExtension, int width, int height,
                                 std::string& base) {
    // Takes the next number from the store and derives every name from it. Number 7 gives
    // VID_0007.MP4 with VID_0007.THM, or IMG_0007.JPG with the given thumbnail extension. base
    // returns the stem for labels, and the time comes from the camera's clock.
    SimFile f;
    f.number = store_.NextNumber();
    f.video = video;
    char text[32];
    // Numbers above 9999 are written in full, for example VID_12345.
    snprintf(text, sizeof text, video ? "VID_%04u" : "IMG_%04u", f.number);
    base = text;
    f.name = base + (video ? ".MP4" : ".JPG");
    f.uri = std::string(FileStore::kFolderUri) + f.name;
    f.thumbnail = std::string(FileStore::kFolderUri) + base + thumbnailExtension;
    f.resolution = std::to_string(width) + "x" + std::to_string(height);
    f.time = FileTimeLocked();
    f.path = store_.Folder() + "/" + f.name;
    f.thumbnailPath = store_.Folder() + "/" + base + thumbnailExtension;
    return f;
}

SimFile SimCamera::MakeVideoLocked(uint32_t lengthSeconds) {
    std::string base;
    SimFile f = NewFileLocked(true, ".THM", kStillWidth, kStillHeight, base);
    f.lengthSeconds = std::max<uint32_t>(lengthSeconds, 1);
    // The clip itself stays short whatever was recorded; its Length tells the duration.
    int frames = std::clamp(static_cast<int>(f.lengthSeconds), 1, std::max(1, timings_.videoSeconds)) * kVideoFps;
    std::string label = name_ + " " + base;
    bool ok = MediaFactory::WriteMp4(f.path, kStillWidth, kStillHeight, frames, kVideoFps, [&](int i) {
        return TestPattern::Render(kStillWidth, kStillHeight, static_cast<uint32_t>(i), {label, "FRAME " + std::to_string(i)});
    });
    // The thumbnail is frame 0 of the pattern, labelled with the stem.
    std::string thumb = MediaFactory::EncodeJpeg(TestPattern::Render(kThumbWidth, kThumbHeight, 0, {base}), kThumbWidth, kThumbHeight);
    struct stat st {};
    // Any failure returns an empty SimFile, whose size of 0 callers treat as failure.
    if (!ok || thumb.empty() || !WriteFile(f.thumbnailPath, thumb) || stat(f.path.c_str(), &st) != 0) {
        log("camsim %s: cannot make the video %s", name_.c_str(), f.path.c_str());
        return SimFile{};
    }
    // The size is read back from disk, since WriteMp4 writes straight to the path.
    f.size = static_cast<uint64_t>(st.st_size);
    return f;
}

SimFile SimCamera::MakePhotoLocked(int orientation, bool turnedThumbnail) {
    std::string base;
    SimFile f = NewFileLocked(false, turnedThumbnail ? ".RTH" : ".THM", kPhotoWidth, kPhotoHeight, base);
    // These are EXIF orientation values: 1 is upright and 3 is turned 180 degrees. The callers
    // here pass only these two.
    f.orientation = orientation;

    // The photo shows the camera name, the stem and the file time. The thumbnail shows only the
    // stem.
    std::vector<std::string> lines = {name_ + " " + base, f.time};
    std::vector<uint8_t> rgb = TestPattern::Render(kPhotoWidth, kPhotoHeight, f.number, lines);
    std::vector<uint8_t> thumbRgb = TestPattern::Render(kThumbWidth, kThumbHeight, f.number, {base});
    if (orientation == 3) {
        // The sensor was upside down: the stored pixels are turned, the tag says so.
        TestPattern::Turn180(rgb, kPhotoWidth, kPhotoHeight);
        TestPattern::Turn180(thumbRgb, kThumbWidth, kThumbHeight);
    }
    std::string photo = MediaFactory::WithExifOrientation(MediaFactory::EncodeJpeg(rgb, kPhotoWidth, kPhotoHeight), orientation);
    std::string thumb = MediaFactory::EncodeJpeg(thumbRgb, kThumbWidth, kThumbHeight);
    // An ".RTH" thumbnail carries no EXIF: its name alone says it is turned.
    if (!turnedThumbnail) thumb = MediaFactory::WithExifOrientation(thumb, orientation);
    if (photo.empty() || thumb.empty() || !WriteFile(f.path, photo) || !WriteFile(f.thumbnailPath, thumb)) {
        log("camsim %s: cannot make the photo %s", name_.c_str(), f.path.c_str());
        return SimFile{};
    }
    // The size of the JPEG as encoded, EXIF included.
    f.size = photo.size();
    return f;
}

// Hard-links the existing media under the new name, so content and size are shared. Only a fresh
// thumbnail is drawn, with the new stem and the same turn, and the source's thumbnail extension
// (.THM or .RTH) is kept.
SimFile SimCamera::CopyMediaLocked(const SimFile& like, uint32_t lengthSeconds) {
    std::string base;
    std::string extension = like.thumbnail.substr(like.thumbnail.rfind('.'));
    int width = 0;
    int height = 0;
    // The resolution is read back from its "WxH" text. The numbers only label the new file.
    sscanf(like.resolution.c_str(), "%dx%d", &width, &height);
    SimFile f = NewFileLocked(like.video, extension.c_str(), width, height, base);
    f.lengthSeconds = lengthSeconds;
    f.orientation = like.orientation;
    f.size = like.size;
    std::vector<uint8_t> rgb = TestPattern::Render(kThumbWidth, kThumbHeight, f.number, {base});
    if (like.orientation == 3) TestPattern::Turn180(rgb, kThumbWidth, kThumbHeight);
    std::string thumb = MediaFactory::EncodeJpeg(rgb, kThumbWidth, kThumbHeight);
    if (!like.video && extension != ".RTH") thumb = MediaFactory::WithExifOrientation(thumb, like.orientation);
    // link needs the new name on the same file system as the source, and it fails if that name
    // already exists.
    if (link(like.path.c_str(), f.path.c_str()) != 0 || thumb.empty() || !WriteFile(f.thumbnailPath, thumb)) {
        log("camsim %s: cannot make %s: %s", name_.c_str(), f.path.c_str(), strerror(errno));
        return SimFile{};
    }
    return f;
}

// While the inverter is on, a new photo is turned and gets a .RTH thumbnail without EXIF. A failed
// photo is dropped without an error.
void SimCamera::TakePhotoLocked() {
    SimFile f = MakePhotoLocked(inverter_ ? 3 : 1, inverter_);
    if (f.size > 0) store_.Add(std::move(f));
}

// Returns 0 when the card can take needBytes more. A missing card is reported before a full one.
int SimCamera::CheckCardLocked(uint64_t needBytes) const {
    if (!sd_) return kErrNoSd;
    if (store_.Full() || store_.UsedBytes() + needBytes > config_.cardBytes) return kErrMemoryFull;
    return 0;
}

// Stopping saves the clip with the recorded length. Stopping while not recording does nothing.
void SimCamera::StopRecordingLocked(uint64_t now) {
    if (!recording_) return;
    uint32_t seconds = RecordingSecondsLocked(now);
    recording_ = false;
    paused_ = false;
    SimFile f = MakeVideoLocked(seconds);
    if (f.size > 0) store_.Add(std::move(f));
}

void SimCamera::RestoreDefaultsLocked() {
    // The networks are marked as changed only when name, openness or pass phrase really differ.
    // Card, stream, clock and session are not reset.
    if (name_ != config_.name || open_ || password_ != DefaultPassword(config_.mac)) MarkNetworkChanged();
    name_ = config_.name;
    password_ = DefaultPassword(config_.mac);
    open_ = false;
    videoMode_ = "VIDEO";
    photoMode_ = "PHOTO";
    sound_ = "ON";
    tvSystem_ = "60HZ";
    loop_ = false;
    audio_ = true;
    inverter_ = false;
    led_ = false;
    zoomTenths_ = 10;
    timeLapse_ = false;
    selfTimerAtMs_ = 0;
    cloud_ = SimCloudSettings::Defaults();
}

// --- requests ----------------------------------------------------------------------------

HttpResponse SimCamera::Handle(const HttpRequest& request) {
    // Faults matching the path and query are taken from the table first. In the first loop, the
    // first of not-found, error code or busy login replaces the answer; a silence fault marks the
    // response silent and blocks later replacements; a status-error fault only adds an ErrorCode
    // to CameraStatus. Otherwise Route answers, and the second loop then changes delay, length and
    // status on whatever response there is.
    std::vector<FaultSpec> hits = faults_.Take(request.path, request.query);
    HttpResponse response;
    bool handled = false;
    bool statusError = false;
    int statusErrorCode = 1;
    for (const auto& f : hits) {
        long long n = 0;
        switch (f.kind) {
            case FaultKind::kSilence:
                response.silent = true;
                handled = true;
                break;
            case FaultKind::kNotFound:
                if (!handled) response = HttpResponse::Text("404 Not Found", "", "");
                handled = true;
                break;
            case FaultKind::kErrorCode:
                // An unreadable value reports error -1.
                if (!handled) response = Error(ParseNumber(f.value, n) ? static_cast<int>(n) : -1);
                handled = true;
                break;
            case FaultKind::kBusy:
                if (!handled && request.path == "/CGI/CameraLogin") {
                    response = Login(request, true);
                    handled = true;
                }
                break;
            case FaultKind::kStatusError:
                statusError = true;
                statusErrorCode = ParseNumber(f.value, n) ? static_cast<int>(n) : 1;
                break;
            default:
                break;
        }
    }
    if (!handled) response = Route(request, statusError, statusErrorCode);
    for (const auto& f : hits) {
        long long n = 0;
        bool number = ParseNumber(f.value, n);
        switch (f.kind) {
            case FaultKind::kSlow:
                // Defaults apply when the value is not a number: a 2000 ms delay, half the body
                // for a truncation (a 1000-byte body is cut to 500), and 16 extra bytes.
                response.delayMs = number ? static_cast<uint32_t>(n) : 2000;
                break;
            case FaultKind::kTruncate:
                response.cutBodyTo = number ? n : static_cast<int64_t>(response.BodySize() / 2);
                break;
            case FaultKind::kOverlong:
                response.extraBytes = number ? static_cast<uint64_t>(n) : 16;
                break;
            case FaultKind::kNoLength:
                response.omitContentLength = true;
                break;
            case FaultKind::kStatus:
                // The status line is replaced as given, whatever the route answered.
                response.status = f.value;
                break;
            default:
                break;
        }
    }
    // exchange reads and clears in one step, so a change is reported to the host by only one
    // request, even when several run at once.
    if (networkChanged_.exchange(false) && host_ != nullptr) host_->NetworksChanged();
    return response;
}

// With bareKey set, the whole Cookie header is the key; otherwise the Session= part is used. A
// match also refreshes sessionUsedMs_, which keeps Login's hold on other peers alive.
bool SimCamera::SessionValid(const HttpRequest& request, bool bareKey) {
    const std::string* cookie = request.Header("Cookie");
    if (cookie == nullptr) return false;
    std::string key = bareKey ? *cookie : CookieSession(*cookie);
    std::lock_guard lock(mutex_);
    if (session_.empty() || key != session_) return false;
    sessionUsedMs_ = GetClock().NowMs();
    return true;
}

// Finder, login and the still need no session. The table's paths need the right method and a valid
// cookie. Anything under the card folder goes to ServeFile, which checks its own key.
HttpResponse SimCamera::Route(const HttpRequest& request, bool statusError, int statusErrorCode) {
    const std::string& path = request.path;
    // HEAD is answered the same way as GET.
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    auto wrongMethod = [] { return HttpResponse::Text("405 Method Not Allowed", "", ""); };

    if (path == "/CGI/Finder") {
        if (!get) return wrongMethod();
        std::lock_guard lock(mutex_);
        return HttpResponse::Text("200 OK", CameraDocuments::FinderLine(config_.mac, name_), "text/plain");
    }
    if (path == "/CGI/CameraLogin") return post ? Login(request, false) : wrongMethod();
    if (path == "/mjpeg/amba.jpg") return get ? Still() : wrongMethod();

    struct Route {
        const char* path;
        bool post;
    };
    static const Route kSessionRoutes[] = {
        {"/CGI/CameraStatus", false},   {"/CGI/RemoteControl", true},    {"/CGI/TotalFileNumber", false},
        {"/CGI/VideoList", false},      {"/CGI/PhotoList", false},       {"/CGI/CloudmodeInfo", false},
        {"/CGI/CloudmodeSetup", true},  {"/CGI/CameraSetting", false},   {"/CGI/CameraSetup", true},
        {"/CGI/ScanAP", false},         {"/CGI/Quadview/ScanAP", false}, {"/CGI/MobileAudio", true},
        {"/CGI/GoCloudStatus", false},  {"/CGI/Quadview/APtoStation", true},
        {"/CGI/Quadview/APtoStationStatus", false}};
    for (const auto& route : kSessionRoutes) {
        if (path != route.path) continue;
        // A wrong method is refused before the session check, so it never refreshes the session's
        // use time.
        if (route.post ? !post : !get) return wrongMethod();
        if (!SessionValid(request, false)) {
            log("camsim %s: %s without the session cookie", config_.name.c_str(), path.c_str());
            return Error(kErrSession);
        }
        if (path == "/CGI/CameraStatus") return Status(request, statusError, statusErrorCode);
        if (path == "/CGI/RemoteControl") return RemoteControl(request);
        if (path == "/CGI/TotalFileNumber") {
            std::lock_guard lock(mutex_);
            AdvanceLocked(GetClock().NowMs());
            // Reading the total consumes the changed flag: the next call reports no change unless
            // files came or went in between.
            bool changed = store_.TakeChanged();
            return Xml(CameraDocuments::TotalFileNumber(store_.Videos().size(), store_.Photos().size(), changed));
        }
        if (path == "/CGI/VideoList") return FileList(request, true);
        if (path == "/CGI/PhotoList") return FileList(request, false);
        if (path == "/CGI/CloudmodeInfo") return CloudInfo();
        if (path == "/CGI/CloudmodeSetup") return CloudSetup(request);
        if (path == "/CGI/CameraSetting") return Setting(request);
        if (path == "/CGI/CameraSetup") return Setup(request);
        if (path == "/CGI/ScanAP") return ScanAP(request, false);
        if (path == "/CGI/Quadview/ScanAP") return ScanAP(request, true);
        if (path == "/CGI/MobileAudio") return MobileAudio(request);
        if (path == "/CGI/GoCloudStatus") {
            std::lock_guard lock(mutex_);
            return Xml(CameraDocuments::GoCloudStatus(goCloudStatus_));
        }
        if (path == "/CGI/Quadview/APtoStation") return APtoStation(request);
        // The only table entry left is APtoStationStatus.
        return APtoStationStatus();
    }
    // rfind at position 0 tests for the folder prefix.
    if (path.rfind(FileStore::kFolderUri, 0) == 0) {
        return get ? ServeFile(request) : wrongMethod();
    }
    return HttpResponse::Text("404 Not Found", "", "");
}

// The body must start with "password="; the rest is taken as it is, with no URL decoding. An
// unknown Stream query is refused before any state is read.
HttpResponse SimCamera::Login(const HttpRequest& request, bool busy) {
    std::string stream;
    for (const auto& [key, value] : SplitQuery(request.query)) {
        if (key == "Stream") stream = value;
    }
    if (!stream.empty() && !OneOf(stream, kStreams)) return BadRequest("unknown stream " + stream);
    if (request.body.rfind("password=", 0) != 0) return BadRequest("login without password=");
    std::string password = request.body.substr(9);

    std::lock_guard lock(mutex_);
    uint64_t now = GetClock().NowMs();
    // The camera counts as held when a different peer's session was used within holdMs; the same
    // peer may log in again at once. With holdMs at 30000, a login from elsewhere 10 s after the
    // holder's last request is refused.
    bool held = !session_.empty() && sessionHolder_ != request.peerAddress && now - sessionUsedMs_ < timings_.holdMs;
    if (busy || held) {
        log("camsim %s: login from %s refused, camera held by %s", name_.c_str(), request.peerAddress.c_str(),
            busy ? "(fault)" : sessionHolder_.c_str());
        return Error(kErrBusy);
    }
    // Busy is checked before the password, so a second PC with a wrong password still gets busy.
    if (!open_ && password != password_) {
        log("camsim %s: login from %s with a wrong password", name_.c_str(), request.peerAddress.c_str());
        return Error(SimCamera::kErrWrongPassword);
    }
    // Each login makes a new key, so the previous holder's cookie stops working.
    session_ = NewSessionKeyLocked();
    sessionHolder_ = request.peerAddress;
    sessionUsedMs_ = now;
    // A login without Stream keeps the current stream.
    if (!stream.empty()) stream_ = stream;
    HttpResponse response = Xml(CameraDocuments::Login(CameraIdLocked()));
    response.headers.emplace_back("Set-Cookie", "Session=" + session_);
    return response;
}

HttpResponse SimCamera::Still() {
    // The live pattern with the camera's name; a still is never turned here, since the PC
    // turns stills itself while the inverter is on.
    uint32_t frame = 0;
    {
        std::lock_guard lock(serverMutex_);
        // A CurrentFrame of 0 is taken to mean no stream is running.
        if (live_) frame = live_->CurrentFrame();
    }
    std::string name;
    {
        std::lock_guard lock(mutex_);
        name = name_;
        // Between streams the picture still moves, with the time.
        if (frame == 0) frame = static_cast<uint32_t>(GetClock().NowMs() / (1000 / LiveStream::kFps));
    }
    std::vector<uint8_t> rgb = TestPattern::RenderLive(kStillWidth, kStillHeight, frame, name);
    std::string jpeg = MediaFactory::EncodeJpeg(rgb, kStillWidth, kStillHeight, 75);
    if (jpeg.empty()) return HttpResponse::Text("500 Internal Server Error", "", "");
    // hostile_ is read under a second, short lock, so mutex_ is not held while the JPEG is
    // encoded.
    bool hostile = false;
    {
        std::lock_guard lock(mutex_);
        hostile = hostile_;
    }
    // Only the size in the frame header changes; the pixels stay 432x240.
    if (hostile) jpeg = MediaFactory::WithClaimedSize(std::move(jpeg), kHostileJpegSide, kHostileJpegSide);
    return HttpResponse::Text("200 OK", std::move(jpeg), "image/jpeg");
}

ElementList SimCamera::StatusElementsLocked(uint64_t now) {
    const std::string zoom = ZoomText(zoomTenths_);
    const std::string zoomMax = ZoomText(kMaxZoomTenths);
    uint64_t used = store_.UsedBytes();
    // Free space is reported in whole MiB, and as 0 with no card or a card at or over its size. An
    // 8 GiB card with 100 MiB used gives 8092.
    uint64_t freeMb = used >= config_.cardBytes || !sd_ ? 0 : (config_.cardBytes - used) >> 20;
    ElementList e;
    e.reserve(std::size(kStatusOrder));
    for (const char* name : kStatusOrder) {
        std::string n = name;
        std::string v;
        if (n == "RSSI") v = std::to_string(quality_);
        else if (n == "Battery") v = battery_;
        else if (n == "OpticalZoom" || n == "OpticalZoomMax") v = "1.0X";
        else if (n == "DigitalZoom") v = zoom;
        else if (n == "DigitalZoomMax") v = zoomMax;
        else if (n == "LED") v = Flag(led_);
        else if (n == "Space") v = std::to_string(freeMb);
        else if (n == "Recording") v = Flag(recording_);
        else if (n == "DirectMode") v = "0";
        else if (n == "SD") v = Flag(sd_);
        else if (n == "FormatStatus") v = "0";
        else if (n == "StreamType") v = stream_;
        else if (n == "RemainingTime") v = std::to_string(freeMb / 60);  // minutes at about 8 Mbit/s
        else if (n == "RecordingTime") v = std::to_string(RecordingSecondsLocked(now));
        else if (n == "PhotoResolution") v = std::to_string(kPhotoWidth) + "x" + std::to_string(kPhotoHeight);
        else if (n == "VideoResolution") v = videoResolution_;
        else if (n == "Audio") v = Flag(audio_);
        else if (n == "Inverter") v = Flag(inverter_);
        else if (n == "Loop") v = Flag(loop_);
        else if (n == "Adaptor") v = adaptor_;
        else if (n == "PhotoTimeLapse") v = Flag(timeLapse_);
        else if (n == "DZoomEnable") v = "1";
        e.emplace_back(std::move(n), std::move(v));
    }
    return e;
}

HttpResponse SimCamera::Status(const HttpRequest& request, bool withError, int errorCode) {
    std::lock_guard lock(mutex_);
    uint64_t now = GetClock().NowMs();
    AdvanceLocked(now);
    ElementList all = StatusElementsLocked(now);
    ElementList chosen;
    // The error element comes first, ahead of the chosen ones.
    if (withError) chosen.emplace_back("ErrorCode", std::to_string(errorCode));
    // No query and an empty query both return every element.
    if (!request.hasQuery || request.query.empty()) {
        chosen.insert(chosen.end(), all.begin(), all.end());
    } else {
        // The query's bare key names pick the elements; the document keeps its own order.
        std::vector<std::string> wanted;
        for (const auto& [key, value] : SplitQuery(request.query)) wanted.push_back(key);
        for (const auto& element : all) {
            // Unknown names are ignored, so a query of only unknown names gives an empty status.
            // "?Battery&RSSI" still lists RSSI first.
            if (std::find(wanted.begin(), wanted.end(), element.first) != wanted.end()) chosen.push_back(element);
        }
    }
    return Xml(CameraDocuments::Status(chosen));
}

HttpResponse SimCamera::RemoteControl(const HttpRequest& request) {
    std::optional<SimXmlElement> doc = SimXmlReader::Parse(request.body);
    if (!doc || doc->name != "RemoteControl") return BadRequest("RemoteControl body expected");
    std::optional<std::string> actionText = doc->ChildText("Action");
    if (!actionText) return BadRequest("RemoteControl without Action");
    const std::string action = *actionText;

    // What the cloud attempt needs from the world, fetched before taking our lock.
    std::optional<std::string> cloudApPass;
    std::string cloudApSsid;
    // The host lookup runs without mutex_ held. The last active access point in the list is the
    // one tried.
    if (action == "GOCLOUD" && host_ != nullptr) {
        {
            std::lock_guard lock(mutex_);
            for (const auto& ap : cloud_.aps) {
                if (ap.active == "1") cloudApSsid = ap.ssid;
            }
        }
        // nullopt when the host does not know that network.
        if (!cloudApSsid.empty()) cloudApPass = host_->NetworkPassPhrase(cloudApSsid);
    }

    std::lock_guard lock(mutex_);
    uint64_t now = GetClock().NowMs();
    // Due events fire first, so a time-lapse shot that fell due is taken before a DELETE or
    // FORMATSD acts.
    AdvanceLocked(now);
    int result = 0;
    if (action == "ZOOM_IN") {
        // ZOOM_IN from 3.5 stops at 4.0, and ZOOM_OUT never goes below 1.0.
        zoomTenths_ = std::min(kMaxZoomTenths, zoomTenths_ + kZoomStepTenths);
    } else if (action == "ZOOM_OUT") {
        zoomTenths_ = std::max(10, zoomTenths_ - kZoomStepTenths);
    } else if (action == "LED_LIGHT") {
        led_ = !led_;
    } else if (action == "VIDEO_START" || action == "LOOP_ON") {
        // Starting while already recording is not an error, and LOOP_ON then only sets loop. A
        // card without room refuses both the recording and loop.
        if (!recording_) {
            result = CheckCardLocked(kVideoBytesEstimate);
            if (result == 0) {
                recording_ = true;
                paused_ = false;
                recStartMs_ = now;
                recAccumMs_ = 0;
            }
        }
        if (result == 0 && action == "LOOP_ON") loop_ = true;
    } else if (action == "VIDEO_STOP" || action == "LOOP_OFF") {
        StopRecordingLocked(now);
        if (action == "LOOP_OFF") loop_ = false;
    } else if (action == "VIDEO_PAUSE") {
        // Pausing banks the running stretch, and resuming restarts the stretch clock, so paused
        // time never counts. The action is ignored when not recording.
        if (recording_) {
            if (paused_) {
                recStartMs_ = now;
            } else {
                recAccumMs_ += now - recStartMs_;
            }
            paused_ = !paused_;
        }
    } else if (action == "PHOTO") {
        // Photos are refused while recording.
        result = recording_ ? kErrRecording : CheckCardLocked(kPhotoBytesEstimate);
        if (result == 0) TakePhotoLocked();
    } else if (action == "SELF_TIMER") {
        result = recording_ ? kErrRecording : CheckCardLocked(kPhotoBytesEstimate);
        // The shot itself happens later in AdvanceLocked, which checks the card again.
        if (result == 0) selfTimerAtMs_ = now + std::max<uint32_t>(timings_.selfTimerMs, 1);
    } else if (action == "INVERTER_ON" || action == "INVERTER_OFF") {
        inverter_ = action == "INVERTER_ON";
    } else if (action == "AUDIO_ON" || action == "AUDIO_OFF") {
        audio_ = action == "AUDIO_ON";
    } else if (action == "PHOTO_TIMELAPSE_START") {
        result = CheckCardLocked(kPhotoBytesEstimate);
        // Starting again while time lapse runs keeps the original schedule.
        if (result == 0 && !timeLapse_) {
            timeLapse_ = true;
            nextLapseMs_ = now + std::max<uint32_t>(timings_.timeLapseMs, 1);
        }
    } else if (action == "PHOTO_TIMELAPSE_STOP") {
        timeLapse_ = false;
    } else if (action == "STREAM_CHANGE") {
        std::optional<std::string> stream = doc->ChildText("STREAM");
        if (!stream || !OneOf(*stream, kStreams)) return BadRequest("STREAM_CHANGE needs a known STREAM");
        stream_ = *stream;
    } else if (action == "DELETE") {
        std::vector<std::string> uris;
        for (const auto& child : doc->children) {
            if (child.name == "File") uris.push_back(child.text);
        }
        if (uris.empty()) return BadRequest("DELETE without File");
        // A false from Remove is reported as an invalid file.
        if (!store_.Remove(uris)) result = kErrInvalidFile;
    } else if (action == "FORMATSD") {
        // Formatting needs a card and no recording.
        result = recording_ ? kErrRecording : (sd_ ? 0 : kErrNoSd);
        if (result == 0) store_.Clear();
    } else if (action == "DEFAULT") {
        result = recording_ ? kErrRecording : 0;
        if (result == 0) RestoreDefaultsLocked();
    } else if (action == "GOCLOUD") {
        // There is no Internet in here: the best a camera can report is that its cloud
        // access point worked but the cloud server did not answer.
        if (cloudApSsid.empty() || !cloudApPass) {
            goCloudStatus_ = -1;
        } else {
            std::string given;
            for (const auto& ap : cloud_.aps) {
                if (ap.ssid == cloudApSsid) given = ap.password;
            }
            // -2 when the host's pass phrase for the active access point is empty or equals the
            // one stored in the cloud settings, -1 otherwise. In every case the camera enters
            // cloud mode and drops its session.
            goCloudStatus_ = (cloudApPass->empty() || *cloudApPass == given) ? -2 : -1;
        }
        cloudMode_ = true;
        session_.clear();
    } else if (action == "LOGOUT") {
        session_.clear();
    } else if (action == "DIRECT_RESTART") {
        // The session always ends. A restart is scheduled only while joined as a station, for
        // TakeDueRestart to pick up.
        session_.clear();
        StopRecordingLocked(now);
        if (!stationOf_.empty()) restartDueMs_ = now + std::max<uint32_t>(timings_.restartMs, 1);
    } else {
        return BadRequest("unknown action " + action);
    }
    log("camsim %s: RemoteControl %s -> %d", name_.c_str(), action.c_str(), result);
    // An action that got this far answers Done, or the error document when its result is not zero.
    if (result != 0) return Error(result);
    return Xml(CameraDocuments::Done("RemoteControl"));
}

HttpResponse SimCamera::FileList(const HttpRequest& request, bool video) {
    long long start = 0;
    long long end = 0;
    bool haveStart = false;
    bool haveEnd = false;
    for (const auto& [key, value] : SplitQuery(request.query)) {
        if (key == "start") haveStart = ParseNumber(value, start);
        if (key == "end") haveEnd = ParseNumber(value, end);
    }
    // start and end are 1-based and inclusive.
    if (!haveStart || !haveEnd || start < 1 || end < start || end > 1000000)
        return BadRequest("list needs start and end, 1 <= start <= end");
    // Six items at most per request, as the camera pages its lists.
    end = std::min(end, start + 5);
    std::lock_guard lock(mutex_);
    AdvanceLocked(GetClock().NowMs());
    // A copy, so the hostile edits below never touch the store.
    std::vector<SimFile> files = video ? store_.Videos() : store_.Photos();
    std::vector<SimFile> page;
    // Indexes past the last file are skipped, so a start beyond the list gives an empty page. With
    // start 5, end 20 and 7 files, end becomes 10 and files 5 to 7 are listed.
    for (long long i = start; i <= end && i <= static_cast<long long>(files.size()); ++i) {
        page.push_back(files[static_cast<size_t>(i - 1)]);
        if (!hostile_) continue;
        SimFile& f = page.back();
        // Hostile lists change positions 1, 4, 7, ... and 2, 5, 8, ..., and leave every third file
        // unchanged.
        if (i % 3 == 1) {
            // "http://" + camera + this would reach another host.
            f.thumbnail = kHostileUri;
            f.uri = kHostileUri;
        } else if (i % 3 == 2) {
            f.name = "../" + f.name;  // a file name that leaves the chosen folder
        }
    }
    // The total is the size of the whole list, not of the page.
    return Xml(CameraDocuments::FileList(video, files.size(), page, static_cast<size_t>(start)));
}

HttpResponse SimCamera::Setting(const HttpRequest& request) {
    // An empty query returns every group; otherwise only the named groups TIME, SOUND, VIDEO_MODE
    // and PHOTO_MODE are returned.
    bool all = request.query.empty();
    std::vector<std::string> wanted;
    for (const auto& [key, value] : SplitQuery(request.query)) wanted.push_back(key);
    auto want = [&](const char* key) { return all || std::find(wanted.begin(), wanted.end(), key) != wanted.end(); };
    std::lock_guard lock(mutex_);
    ElementList e;
    if (want("TIME")) {
        time_t t = static_cast<time_t>(CameraSecondsLocked());
        tm parts{};
        gmtime_r(&t, &parts);
        // Assigned rather than appended: TIME is the first group, so e is still empty here.
        e = {{"Year", std::to_string(parts.tm_year + 1900)}, {"Month", std::to_string(parts.tm_mon + 1)},
             {"Day", std::to_string(parts.tm_mday)},          {"Hour", std::to_string(parts.tm_hour)},
             {"Minute", std::to_string(parts.tm_min)}};
    }
    // The operation sound and the TV system are read together.
    if (want("SOUND")) {
        e.emplace_back("Sound", sound_);
        e.emplace_back("TVSystem", tvSystem_);
    }
    if (want("VIDEO_MODE")) e.emplace_back("VIDEO_MODE", videoMode_);
    if (want("PHOTO_MODE")) e.emplace_back("PHOTO_MODE", photoMode_);
    return Xml(CameraDocuments::Setting(e));
}

HttpResponse SimCamera::Setup(const HttpRequest& request) {
    std::optional<SimXmlElement> doc = SimXmlReader::Parse(request.body);
    if (!doc || doc->name != "CameraSetup") return BadRequest("CameraSetup body expected");
    auto refuse = [&](const char* why) {
        log("camsim: CameraSetup refused: %s", why);
        return Error(kErrCannotSave);
    };
    std::lock_guard lock(mutex_);
    // Check everything first, so a refused setup changes nothing.
    std::string name = name_;
    std::string password = password_;
    bool open = open_;
    if (const SimXmlElement* id = doc->Child("IDPassword")) {
        std::optional<std::string> newName = id->ChildText("ID");
        std::optional<std::string> newPass = id->ChildText("Password");
        if (newName) {
            if (!ValidName(*newName)) return refuse("name must be 4-32 plain characters");
            name = *newName;
        }
        if (newPass) {
            if (newPass->empty() && open_) {
                // An open camera stays open.
            } else if (!ValidPassPhrase(*newPass)) {
                return refuse("password must be 8-32 plain characters");
            } else {
                // Setting any valid pass phrase closes an open camera.
                password = *newPass;
                open = false;
            }
        }
    }
    std::string videoMode = doc->ChildText("VIDEO_MODE").value_or(videoMode_);
    std::string photoMode = doc->ChildText("PHOTO_MODE").value_or(photoMode_);
    std::string sound = doc->ChildText("Sound").value_or(sound_);
    std::string tv = doc->ChildText("TVSystem").value_or(tvSystem_);
    if (!OneOf(videoMode, kVideoModes)) return refuse("unknown VIDEO_MODE");
    if (!OneOf(photoMode, kPhotoModes)) return refuse("unknown PHOTO_MODE");
    if (sound != "ON" && sound != "OFF") return refuse("Sound is ON or OFF");
    if (tv != "50HZ" && tv != "60HZ") return refuse("TVSystem is 50HZ or 60HZ");
    // The check uses the current video resolution, which only SetLive changes.
    if (videoMode == "ENDLESS_REC" && (videoResolution_ == "FHD50" || videoResolution_ == "FHD60"))
        return refuse("no endless recording at FHD50/60");
    std::optional<int64_t> newClock;
    if (const SimXmlElement* t = doc->Child("Time")) {
        // All five fields must be present and whole numbers. The day is checked against its month
        // below.
        long long y = 0, mo = 0, d = 0, h = 0, mi = 0;
        if (!ParseNumber(t->ChildText("Year").value_or(""), y) || !ParseNumber(t->ChildText("Month").value_or(""), mo) ||
            !ParseNumber(t->ChildText("Day").value_or(""), d) || !ParseNumber(t->ChildText("Hour").value_or(""), h) ||
            !ParseNumber(t->ChildText("Minute").value_or(""), mi) || y < 1970 || y > 2099 || mo < 1 || mo > 12 ||
            d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59)
            return refuse("Time out of range");
        tm parts{};
        parts.tm_year = static_cast<int>(y - 1900);
        parts.tm_mon = static_cast<int>(mo - 1);
        parts.tm_mday = static_cast<int>(d);
        parts.tm_hour = static_cast<int>(h);
        parts.tm_min = static_cast<int>(mi);
        time_t t2 = timegm(&parts);  // normalises parts: 30 February becomes 2 March
        // timegm rewrote parts, so a day that moved means the date does not exist: 31 April
        // becomes 1 May and is refused.
        if (parts.tm_mday != d) return refuse("no such day");
        newClock = static_cast<int64_t>(t2);
    }
    // Compared before the old values are overwritten, so only a real change of name, pass phrase
    // or openness marks the networks as changed.
    if (name != name_ || password != password_ || open != open_) MarkNetworkChanged();
    name_ = name;
    password_ = password;
    open_ = open;
    videoMode_ = videoMode;
    photoMode_ = photoMode;
    sound_ = sound;
    tvSystem_ = tv;
    if (newClock) {
        // The clock restarts at the given minute, with seconds at 0, in the same local-as-UTC form
        // the constructor uses.
        clockBase_ = *newClock;
        clockStartMs_ = GetClock().NowMs();
    }
    log("camsim %s: CameraSetup saved", name_.c_str());
    return Xml(CameraDocuments::Done("CameraSetup"));
}

HttpResponse SimCamera::CloudInfo() {
    std::lock_guard lock(mutex_);
    HttpResponse response = Xml(ScrambledForm::EncodeAnswer(CameraDocuments::CloudSetting(cloud_)));
    // The body is scrambled bytes, so the content type set by Xml is replaced.
    response.SetHeader("Content-Type", "application/octet-stream");
    return response;
}

HttpResponse SimCamera::CloudSetup(const HttpRequest& request) {
    // Only the settings travel scrambled; the answer to a setup is a plain document, so
    // that a refusal reaches the PC as an ErrorCode it can read.
    auto answer = [](const std::string& plain) { return Xml(plain); };
    // The body must carry the sum of the plain bytes, as the PC computes it. A bad sum changes
    // nothing.
    std::optional<std::string> plain = ScrambledForm::DecodeRequest(request.body);
    if (!plain) {
        log("camsim: CloudmodeSetup with a wrong check sum");
        return answer(CameraDocuments::ErrorCode(kErrCannotSave));
    }
    std::optional<SimXmlElement> doc = SimXmlReader::Parse(*plain);
    if (!doc || doc->name != "CloudSetting") {
        log("camsim: CloudmodeSetup without a CloudSetting document");
        return answer(CameraDocuments::ErrorCode(kErrCannotSave));
    }
    std::lock_guard lock(mutex_);
    // Changes are built on a copy and stored only at the end, so any refusal keeps the old
    // settings.
    SimCloudSettings next = cloud_;
    for (const auto& child : doc->children) {
        // An APList replaces the whole list. STATUS keeps its old value when missing or
        // unreadable.
        if (child.name == "APList") {
            long long status = 0;
            if (std::optional<std::string> s = child.ChildText("STATUS"); s && ParseNumber(*s, status))
                next.apStatus = static_cast<int>(status);
            next.aps.clear();
            for (const auto& ap : child.children) {
                if (ap.name != "AP") continue;
                // A seventeenth AP refuses the whole setup.
                if (next.aps.size() >= 16) return answer(CameraDocuments::ErrorCode(kErrCannotSave));
                next.aps.push_back({ap.ChildText("SSID").value_or(""), ap.ChildText("PASSWORD").value_or(""),
                                    ap.ChildText("CIPHER").value_or(""), ap.ChildText("CloudACTIVE").value_or("")});
            }
            continue;
        }
        // Other elements are ignored; only these four services become accounts.
        if (child.name != "Ustream" && child.name != "Youtube" && child.name != "Sensr" && child.name != "Yoics")
            continue;
        auto it = std::find_if(next.accounts.begin(), next.accounts.end(),
                               [&](const SimCloudAccount& a) { return a.service == child.name; });
        // A service not yet known gets a new account, which the fields below then fill.
        if (it == next.accounts.end()) {
            next.accounts.push_back(SimCloudAccount{child.name, {}});
            it = next.accounts.end() - 1;
        }
        for (const auto& field : child.children) it->SetField(field.name, field.text);
    }
    cloud_ = std::move(next);
    log("camsim %s: CloudmodeSetup saved, %zu access points", name_.c_str(), cloud_.aps.size());
    return answer(CameraDocuments::Done("CloudSetting"));
}

HttpResponse SimCamera::ScanAP(const HttpRequest& request, bool quad) {
    bool rescan = false;
    if (quad) {
        for (const auto& [key, value] : SplitQuery(request.query)) {
            if (key == "Rescan") rescan = true;
        }
    }
    // Ssid locks and releases mutex_, so the host call runs without it.
    std::string own = Ssid();
    std::vector<SimScanEntry> seen = host_ != nullptr ? host_->VisibleNetworks(own) : std::vector<SimScanEntry>{};
    std::lock_guard lock(mutex_);
    uint64_t now = GetClock().NowMs();
    // Only the Quadview path with a Rescan key starts a scan. While the scan runs, both paths
    // answer with the scanning text.
    if (rescan) scanUntilMs_ = now + timings_.scanMs;
    if (now < scanUntilMs_) return HttpResponse::Text("200 OK", CameraDocuments::kScanning, "text/plain");
    return Xml(CameraDocuments::ScanAP(seen));
}

HttpResponse SimCamera::MobileAudio(const HttpRequest& request) {
    std::string why;
    std::optional<SimAudioClip> clip = ReadWave(request.body, why);
    if (!clip) {
        log("camsim %s: MobileAudio refused: %s (%zu bytes)", config_.name.c_str(), why.c_str(), request.body.size());
        return Error(kErrInvalidFile);
    }
    std::lock_guard lock(mutex_);
    log("camsim %s: MobileAudio %u Hz, %u channel(s), %u bits, %u bytes", name_.c_str(), clip->sampleRate,
        clip->channels, clip->bitsPerSample, clip->dataBytes);
    audioClips_.push_back(std::move(*clip));
    // Only the newest kMaxAudioClips are kept.
    if (audioClips_.size() > kMaxAudioClips) audioClips_.erase(audioClips_.begin());
    return Xml(CameraDocuments::Done("MobileAudio"));
}

HttpResponse SimCamera::APtoStation(const HttpRequest& request) {
    std::optional<SimXmlElement> doc = SimXmlReader::Parse(request.body);
    if (!doc || doc->name != "APtoStation") return BadRequest("APtoStation body expected");
    std::optional<std::string> ssid = doc->ChildText("SSID");
    std::optional<std::string> pass = doc->ChildText("Password");
    if (!ssid || ssid->empty() || !pass) return BadRequest("APtoStation needs SSID and Password");
    std::lock_guard lock(mutex_);
    stationSsid_ = *ssid;
    stationPass_ = *pass;
    // The switch is only scheduled here. The host takes it with TakeDueStationRequest and reports
    // back through FinishStationRequest. An empty password is accepted.
    stationDueMs_ = GetClock().NowMs() + std::max<uint32_t>(timings_.stationSwitchMs, 1);
    stationStatus_ = "Connecting";
    stationError_ = 0;
    log("camsim %s: APtoStation %s", name_.c_str(), ssid->c_str());
    return Xml(CameraDocuments::Done("APtoStation"));
}

HttpResponse SimCamera::APtoStationStatus() {
    std::lock_guard lock(mutex_);
    // A failed switch keeps answering its error until the next APtoStation clears it.
    if (stationError_ != 0) return Error(stationError_);
    return Xml(CameraDocuments::APtoStationStatus(stationStatus_));
}

namespace {

// "bytes=FIRST-LAST", "bytes=FIRST-" or "bytes=-SUFFIX" of a file of `size` bytes. nullopt:
// no usable single range (the whole file is sent); first > last: not satisfiable.
std::optional<std::pair<uint64_t, uint64_t>> ByteRange(const std::string& header, uint64_t size) {
    // For a 1000-byte file: "bytes=0-99" gives 0..99; "bytes=900-" and "bytes=-100" give 900..999;
    // "bytes=-2000" gives 0..999; "bytes=1000-" and "bytes=-0" are not satisfiable; "bytes=5-2"
    // and "bytes=0-5,7-9" give nullopt.
    if (header.rfind("bytes=", 0) != 0 || header.find(',') != std::string::npos) return std::nullopt;
    std::string spec = header.substr(6);
    size_t dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    long long first = 0;
    long long last = 0;
    bool hasFirst = ParseNumber(spec.substr(0, dash), first);
    bool hasLast = ParseNumber(spec.substr(dash + 1), last);
    if (!hasFirst && !hasLast) return std::nullopt;
    if (!hasFirst) {
        if (last <= 0) return std::make_pair(uint64_t{1}, uint64_t{0});
        uint64_t suffix = std::min<uint64_t>(static_cast<uint64_t>(last), size);
        return std::make_pair(size - suffix, size - 1);
    }
    if (first < 0 || (hasLast && last < first)) return std::nullopt;
    if (static_cast<uint64_t>(first) >= size) return std::make_pair(uint64_t{1}, uint64_t{0});
    // A last byte past the end is clipped to size-1. The check above already returned for any
    // first at or past the end, an empty file included.
    uint64_t end = hasLast ? std::min<uint64_t>(static_cast<uint64_t>(last), size - 1) : size - 1;
    return std::make_pair(static_cast<uint64_t>(first), end);
}

// A hostile camera's JPEG, read into memory with the frame header claiming a huge size.
bool ServeClaimingHugeSize(HttpResponse& r) {
    // Switches the response from streaming the file to an in-memory body. An unreadable or empty
    // file gives false, which callers answer with 404.
    std::ifstream in(r.filePath, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (jpeg.empty()) return false;
    r.body = MediaFactory::WithClaimedSize(std::move(jpeg), kHostileJpegSide, kHostileJpegSide);
    r.filePath.clear();
    r.fileSize = 0;
    return true;
}

}  // namespace

HttpResponse SimCamera::ServeFile(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    // Thumbnail paths are matched first and served with no session check.
    if (const SimFile* f = store_.FindThumbnail(request.path)) {
        // Thumbnails come without any cookie.
        HttpResponse r = HttpResponse::Text("200 OK", "", "image/jpeg");
        struct stat st {};
        if (stat(f->thumbnailPath.c_str(), &st) != 0) return HttpResponse::Text("404 Not Found", "", "");
        r.filePath = f->thumbnailPath;
        r.fileSize = static_cast<uint64_t>(st.st_size);
        // hostile_ serves every thumbnail, .THM and .RTH alike, with the oversized header.
        if (hostile_ && !ServeClaimingHugeSize(r)) return HttpResponse::Text("404 Not Found", "", "");
        return r;
    }
    const SimFile* f = store_.FindUri(request.path);
    if (f == nullptr) return HttpResponse::Text("404 Not Found", "", "");
    // A download carries the bare session key as its whole Cookie header; a browser that
    // opens a photo sends none and is served too. A wrong key is refused.
    const std::string* cookie = request.Header("Cookie");
    // A request without a Cookie is let through. A Cookie that is present must equal the whole
    // session key, and any Cookie is refused while there is no session.
    if (cookie != nullptr && (session_.empty() || *cookie != session_)) {
        log("camsim %s: download of %s with a wrong session key", name_.c_str(), request.path.c_str());
        return HttpResponse::Text("403 Forbidden", CameraDocuments::ErrorCode(kErrSession));
    }
    // Only a download that carries the key keeps the session's hold alive.
    if (cookie != nullptr) sessionUsedMs_ = GetClock().NowMs();
    HttpResponse r = HttpResponse::Text("200 OK", "", f->video ? "video/mp4" : "image/jpeg");
    r.filePath = f->path;
    r.fileSize = f->size;
    // Hostile photos are served from memory, which leaves filePath empty, so the Range handling
    // below is skipped for them.
    if (hostile_ && !f->video && !ServeClaimingHugeSize(r)) return HttpResponse::Text("404 Not Found", "", "");
    r.SetHeader("Accept-Ranges", "bytes");
    const std::string* rangeHeader = request.Header("Range");
    // Without a Range header the whole file is sent, with Accept-Ranges advertised.
    if (rangeHeader == nullptr || r.filePath.empty()) return r;
    std::optional<std::pair<uint64_t, uint64_t>> range = ByteRange(*rangeHeader, f->size);
    if (!range) return r;
    if (range->first > range->second) {
        HttpResponse refused = HttpResponse::Text("416 Range Not Satisfiable", "", "");
        refused.SetHeader("Content-Range", "bytes */" + std::to_string(f->size));
        return refused;
    }
    // For "bytes=100-199" of a 1000-byte file: offset 100, 100 bytes, and "Content-Range: bytes
    // 100-199/1000".
    r.status = "206 Partial Content";
    r.fileOffset = range->first;
    r.fileSize = range->second - range->first + 1;
    r.SetHeader("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(range->second) + "/" +
                                     std::to_string(f->size));
    return r;
}

}  // namespace solvikar
