#include "tools/cli/cli.h"

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "album/download_engine.h"
#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "resources/string_table.h"
#include "wifi/wifi_cli.h"

namespace solvikar {

namespace {

struct Options {
    std::optional<std::string> password;
    std::optional<std::string> session;
    bool jpeg = false;  // login asking for the JPEG live picture
};

// A failure line names the code, and for the camera's own errors its message.
std::string DescribeResult(int code) {
    std::string text = "result " + std::to_string(code);
    if (code >= -13 && code <= -1) {
        text += " (" + CameraErrorMessage(code) + ")";
    } else if (const char* name = WwwResultName(code); *name != '\0') {
        text += " (" + std::string(name) + ")";
    }
    return text;
}

class Cli {
public:
    Cli(std::ostream& out, std::ostream& err, std::atomic<int>* cancel, bool progress)
        : out_(out), err_(err), cancel_(cancel), progress_(progress) {}

    int Run(std::vector<std::string> args);

private:
    using Handler = std::function<int(const std::vector<std::string>&)>;
    struct Command {
        bool needsSession;
        Handler run;
    };

    int Fail(const std::string& what, int code) {
        err_ << "solvikar: " << what << " failed: " << DescribeResult(code) << "\n";
        return kExitFailed;
    }
    int FailText(const std::string& text) {
        err_ << "solvikar: " << text << "\n";
        return kExitFailed;
    }
    int Usage(const std::string& text) {
        err_ << "solvikar: " << text << "\n";
        err_ << "Try 'solvikar --help'.\n";
        return kExitUsage;
    }
    int Done(const std::string& what, int result) {
        if (result != WWW_SUCCESS) return Fail(what, result);
        out_ << "result=" << result << "\n";
        return kExitOk;
    }
    int Session();
    std::optional<std::string> ReadArgumentText(const std::string& arg);

    int Find(const std::vector<std::string>& a);
    int Login(const std::vector<std::string>& a);
    int Status(const std::vector<std::string>& a);
    int Settings(const std::vector<std::string>& a);
    int Totals(const std::vector<std::string>& a);
    int Cloud(const std::vector<std::string>& a);
    int ScanAp(const std::vector<std::string>& a);
    int GoCloud(const std::vector<std::string>& a);
    int StationStatus(const std::vector<std::string>& a);
    int List(const std::vector<std::string>& a);
    int Pull(const std::vector<std::string>& a);
    int Remove(const std::vector<std::string>& a);
    int Do(const std::vector<std::string>& a);
    int Snap(const std::vector<std::string>& a);
    int PostDocument(const std::vector<std::string>& a, const char* what,
                     int (*post)(const CameraSession&, const std::string&));
    int Station(const std::vector<std::string>& a);
    int Audio(const std::vector<std::string>& a);

    void Field(const char* name, const std::string& value) { out_ << name << "=" << value << "\n"; }
    void Field(const char* name, int32_t value) { out_ << name << "=" << value << "\n"; }

    std::ostream& out_;
    std::ostream& err_;
    std::atomic<int>* cancel_;
    bool progress_;
    Options options_;
    std::unique_ptr<CameraIdentity> identity_;
};

int Cli::Run(std::vector<std::string> args) {
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* opt) -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            (void)opt;
            return args[++i];
        };
        if (a == "-h" || a == "--help") {
            PrintUsage(out_);
            return kExitOk;
        } else if (a == "-v" || a == "--verbose") {
            SetLogMirror("stderr");
        } else if (a == "--camera") {
            auto v = value("--camera");
            if (!v || !SetCameraOverride(*v)) return Usage("--camera wants HOST or HOST:PORT (an IPv4 address)");
        } else if (a == "--rtsp-port") {
            auto v = value("--rtsp-port");
            if (!v || !SetRtspPortOverride(*v)) return Usage("--rtsp-port wants a port number");
        } else if (a == "--password") {
            auto v = value("--password");
            if (!v) return Usage("--password wants a value");
            options_.password = *v;
        } else if (a == "--session") {
            auto v = value("--session");
            if (!v) return Usage("--session wants a key");
            options_.session = *v;
        } else if (!a.empty() && a[0] == '-') {
            return Usage("unknown option " + a);
        } else {
            break;
        }
    }
    if (i >= args.size()) return Usage("no command given");
    const std::string command = args[i];
    std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 1, args.end());

    if (command == "wifi") return RunWifiCommand(rest, out_, err_);

    const std::map<std::string, Command> commands = {
        {"find", {false, [this](auto& a) { return Find(a); }}},
        {"login", {false, [this](auto& a) { return Login(a); }}},
        {"status", {true, [this](auto& a) { return Status(a); }}},
        {"settings", {true, [this](auto& a) { return Settings(a); }}},
        {"totals", {true, [this](auto& a) { return Totals(a); }}},
        {"cloud", {true, [this](auto& a) { return Cloud(a); }}},
        {"scan-ap", {true, [this](auto& a) { return ScanAp(a); }}},
        {"gocloud-status", {true, [this](auto& a) { return GoCloud(a); }}},
        {"station-status", {true, [this](auto& a) { return StationStatus(a); }}},
        {"ls", {true, [this](auto& a) { return List(a); }}},
        {"pull", {true, [this](auto& a) { return Pull(a); }}},
        {"rm", {true, [this](auto& a) { return Remove(a); }}},
        {"do", {true, [this](auto& a) { return Do(a); }}},
        {"snap", {false, [this](auto& a) { return Snap(a); }}},
        {"setup", {true, [this](auto& a) { return PostDocument(a, "setup", &CameraService::postCameraSetup); }}},
        {"cloud-setup",
         {true, [this](auto& a) { return PostDocument(a, "cloud-setup", &CameraService::postCloudmodeSetup); }}},
        {"station", {true, [this](auto& a) { return Station(a); }}},
        {"audio", {true, [this](auto& a) { return Audio(a); }}},
    };
    auto it = commands.find(command);
    if (it == commands.end()) return Usage("unknown command " + command);
    if (it->second.needsSession) {
        if (int rc = Session(); rc != kExitOk) return rc;
    }
    return it->second.run(rest);
}

// The identity, then the login, then the current camera with its key; or the key given.
int Cli::Session() {
    const std::string address = DefaultCameraAddress();
    if (options_.session) {
        SetCurrentSession(SessionFor(address, *options_.session));
        return kExitOk;
    }
    identity_ = CameraService::getCameraMacAndId(address, 0);
    if (!identity_) return FailText("no camera answers at " + address);
    std::string password;
    if (options_.password) {
        password = *options_.password;
    } else {
        password = GetPrivateProfileString("CameraList", identity_->name, "",
                                           AppDataFolder() + "/CameraProfile.ini");
    }
    LoginAnswer login;
    int rc = CameraService::postLoginCamera(address, password, !options_.jpeg, &login);
    if (rc != WWW_SUCCESS) return Fail("login to " + identity_->name, rc);
    SetCurrentSession(SessionFor(address, login.sessionKey));
    return kExitOk;
}

std::optional<std::string> Cli::ReadArgumentText(const std::string& arg) {
    if (!arg.empty() && arg[0] == '<') return arg;
    std::ifstream in(arg, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Cli::Find(const std::vector<std::string>& a) {
    if (!a.empty()) return Usage("find takes no arguments");
    const std::string address = DefaultCameraAddress();
    auto id = CameraService::getCameraMacAndId(address, 0);
    if (!id) return FailText("no camera answers at " + address);
    Field("mac", id->mac);
    Field("name", id->name);
    return kExitOk;
}

int Cli::Login(const std::vector<std::string>& a) {
    for (const std::string& arg : a) {
        if (arg != "--jpeg") return Usage("login takes only --jpeg");
        options_.jpeg = true;
    }
    options_.session.reset();
    if (int rc = Session(); rc != kExitOk) return rc;
    SessionState s = ::solvikar::Session();
    Field("result", WWW_SUCCESS);
    Field("session", s.loginSessionKey);
    Field("camera_id", s.cameraId);
    return kExitOk;
}

int Cli::Status(const std::vector<std::string>& a) {
    bool full = false;
    for (const std::string& arg : a) {
        if (arg != "--full") return Usage("status takes only --full");
        full = true;
    }
    int rc = 0;
    auto s = CameraService::getCameraStatus(CurrentSession(), full, &rc);
    if (!s) return Fail("status", rc);
    Field("ErrorCode", s->ErrorCode);
    Field("RSSI", s->RSSI);
    Field("Battery", s->Battery);
    Field("OpticalZoom", s->OpticalZoom);
    Field("OpticalZoomMax", s->OpticalZoomMax);
    Field("DigitalZoom", s->DigitalZoom);
    Field("DigitalZoomMax", s->DigitalZoomMax);
    Field("LED", s->LED);
    Field("Space", s->Space);
    Field("Recording", s->Recording);
    Field("DirectMode", s->DirectMode);
    Field("SD", s->SD);
    Field("FormatStatus", s->FormatStatus);
    Field("StreamType", s->StreamType);
    Field("RemainingTime", s->RemainingTime);
    Field("RecordingTime", s->RecordingTime);
    Field("PhotoResolution", s->PhotoResolution);
    Field("VideoResolution", s->VideoResolution);
    Field("Audio", s->Audio);
    Field("Inverter", s->Inverter);
    Field("Loop", s->Loop);
    Field("Adaptor", s->Adaptor);
    Field("PhotoTimeLapse", s->PhotoTimeLapse);
    Field("DZoomEnable", s->DZoomEnable);
    return kExitOk;
}

int Cli::Settings(const std::vector<std::string>& a) {
    bool view = false;
    for (const std::string& arg : a) {
        if (arg != "--view") return Usage("settings takes only --view");
        view = true;
    }
    int rc = 0;
    auto s = view ? CameraService::getCameraSettingView(CurrentSession(), &rc) : CameraService::getCameraSetting(CurrentSession(), &rc);
    if (!s) return Fail("settings", rc);
    Field("Year", s->Year);
    Field("Month", s->Month);
    Field("Day", s->Day);
    Field("Hour", s->Hour);
    Field("Minute", s->Minute);
    Field("Sound", s->Sound);
    Field("TVSystem", s->TVSystem);
    Field("VIDEO_MODE", s->VIDEO_MODE);
    Field("PHOTO_MODE", s->PHOTO_MODE);
    return kExitOk;
}

int Cli::Totals(const std::vector<std::string>& a) {
    if (!a.empty()) return Usage("totals takes no arguments");
    int rc = 0;
    auto t = CameraService::getTotalFileNumber(CurrentSession(), &rc);
    if (!t) return Fail("totals", rc);
    Field("TotalVideo", t->TotalVideo);
    Field("TotalPhoto", t->TotalPhoto);
    Field("FileChanged", t->FileChanged ? 1 : 0);
    return kExitOk;
}

int Cli::Cloud(const std::vector<std::string>& a) {
    if (!a.empty()) return Usage("cloud takes no arguments");
    int rc = 0;
    auto c = CameraService::getCloudmodeInfo(CurrentSession(), &rc);
    if (!c) return Fail("cloud", rc);
    Field("accountCount", c->accountCount);
    for (const CloudAccount& acc : c->accounts) {
        out_ << "\n";
        Field("USERNAME", acc.USERNAME);
        Field("PASSWORD", acc.PASSWORD);
        Field("ACCESS_TOKEN", acc.ACCESS_TOKEN);
        Field("MAC_KEY", acc.MAC_KEY);
        Field("CREATED_AT", acc.CREATED_AT);
        Field("name", acc.name);
        Field("CHANNEL_ID", acc.CHANNEL_ID);
        Field("FTP_URL", acc.FTP_URL);
        Field("FTP_USERNAME", acc.FTP_USERNAME);
        Field("FTP_PASSWORD", acc.FTP_PASSWORD);
        Field("ACTIVE", acc.ACTIVE);
        Field("NEW", acc.NEW);
        Field("STATUS", acc.STATUS);
        Field("EMAIL", acc.EMAIL);
        Field("TIME_ZONE", acc.TIME_ZONE);
    }
    out_ << "\n";
    Field("apCount", c->apCount);
    Field("STATUS", c->STATUS);
    for (const CloudAP& ap : c->aps) {
        out_ << "\n";
        Field("SSID", ap.SSID);
        Field("PASSWORD", ap.PASSWORD);
        Field("CIPHER", ap.CIPHER);
        Field("CloudACTIVE", ap.CloudACTIVE);
    }
    return kExitOk;
}

int Cli::ScanAp(const std::vector<std::string>& a) {
    bool quad = false, rescan = false;
    for (const std::string& arg : a) {
        if (arg == "--quad") quad = true;
        else if (arg == "--rescan") rescan = true;
        else return Usage("scan-ap takes --quad and --rescan");
    }
    if (rescan && !quad) return Usage("--rescan belongs to the quad-view scan (--quad)");
    int rc = 0;
    auto list = quad ? CameraService::getQuadViewScanAP(CurrentSession(), rescan, &rc) : CameraService::getScanAP(CurrentSession(), &rc);
    if (!list) return Fail("scan-ap", rc);
    bool first = true;
    for (const ScanApEntry& e : list->entries) {
        if (!first) out_ << "\n";
        first = false;
        Field("SSID", e.SSID);
        Field("RSSI", e.RSSI);
        Field("CIPHER", e.CIPHER);
        Field("MODE", e.MODE);
        Field("scanning", e.scanning ? 1 : 0);
    }
    return kExitOk;
}

int Cli::GoCloud(const std::vector<std::string>& a) {
    if (!a.empty()) return Usage("gocloud-status takes no arguments");
    int rc = 0;
    auto g = CameraService::getGoCloudStatus(CurrentSession(), &rc);
    if (!g) return Fail("gocloud-status", rc);
    Field("GoCloudStatus", g->value);
    return kExitOk;
}

int Cli::StationStatus(const std::vector<std::string>& a) {
    if (!a.empty()) return Usage("station-status takes no arguments");
    auto s = CameraService::getAPtoStationStatus(CurrentSession());
    if (!s) return Fail("station-status", WWW_FAIL_BAD_RESPONSE);
    Field("status", s->status);
    Field("error", s->error);
    return s->error == 0 ? kExitOk : Fail("station-status", s->error);
}

int Cli::List(const std::vector<std::string>& a) {
    if (a.size() != 1 || (a[0] != "videos" && a[0] != "photos")) return Usage("ls wants videos or photos");
    const bool videos = a[0] == "videos";
    // Pages of six (files are numbered from 1) until the camera's total is covered.
    size_t shown = 0;
    for (int start = 0;; start += 6) {
        const std::string from = std::to_string(start + 1), to = std::to_string(start + 6);
        int rc = 0;
        auto page = videos ? CameraService::getVideoList(CurrentSession(), from, to, &rc)
                           : CameraService::getPhotoList(CurrentSession(), from, to, &rc);
        if (!page) {
            // An empty card answers with a list that has no items, which reads as none.
            if (start == 0 && rc == WWW_FAIL_BAD_RESPONSE) return kExitOk;
            return Fail("ls " + from + ".." + to, rc);
        }
        for (const FileListEntry& e : page->entries) {
            out_ << e.Time << "\t" << e.Resolution << "\t" << e.Size << "\t";
            if (videos) out_ << e.Length << "\t";
            out_ << e.Name << "\t" << e.URI << "\t" << e.Thumbnail << "\n";
        }
        shown += page->entries.size();
        if (page->entries.empty() || shown >= static_cast<size_t>(std::max(page->total, 0))) break;
    }
    return kExitOk;
}

int Cli::Pull(const std::vector<std::string>& a) {
    std::string folder = ".";
    std::vector<DownloadJob> jobs;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--to") {
            if (i + 1 >= a.size()) return Usage("--to wants a folder");
            folder = a[++i];
        } else {
            const std::string& uri = a[i];
            if (uri.empty() || uri[0] != '/') return Usage("a camera file is named by its URI, such as /DCIM/100MEDIA/FILE0001.MP4");
            jobs.push_back({uri.substr(uri.rfind('/') + 1), uri});
        }
    }
    if (jobs.empty()) return Usage("pull wants at least one URI");
    DownloadTarget target{Endpoints().host, SessionKey(), folder};
    DownloadControl control;
    std::string label;
    if (progress_) {
        control.onLabel = [&](const std::string& l) { label = l; };
        control.onProgress = [&](int percent) {
            const int width = 30;
            int filled = percent * width / 100;
            err_ << "\r[" << std::string(static_cast<size_t>(filled), '#')
                 << std::string(static_cast<size_t>(width - filled), ' ') << "] " << percent << "% "
                 << label << "\033[K" << std::flush;
        };
    }
    if (cancel_ != nullptr) {
        // Ctrl-C reaches the transfer through the shared cancel flag.
        auto forward = control.onProgress;
        control.onProgress = [&, forward](int p) {
            if (cancel_->load() != 0) control.cancelRequested = 1;
            if (forward) forward(p);
        };
    }
    std::vector<std::string> saved;
    int rc = DownloadFiles(jobs, target, control, &saved);
    if (progress_) err_ << "\r\033[K" << std::flush;
    for (const std::string& path : saved) out_ << path << "\n";
    if (control.lastFileResult == WWW_FAIL_NOT_FOUND)
        return FailText(jobs[saved.size()].uri + ": the camera has no such file (404); download cancelled");
    if (rc == WWW_FAIL_CANCELLED) return FailText("download cancelled");
    if (rc != WWW_SUCCESS) return Fail("download", rc);
    return kExitOk;
}

int Cli::Remove(const std::vector<std::string>& a) {
    if (a.empty()) return Usage("rm wants at least one URI");
    std::string files;
    for (const std::string& uri : a) files += "<File>" + uri + "</File>";
    return Done("delete", CameraService::postRemoteControl(CurrentSession(), "DELETE", files));
}

int Cli::Do(const std::vector<std::string>& a) {
    if (a.empty() || a.size() > 2) return Usage("do wants ACTION [EXTRA]");
    return Done(a[0], CameraService::postRemoteControl(CurrentSession(), a[0], a.size() > 1 ? a[1] : std::string()));
}

int Cli::Snap(const std::vector<std::string>& a) {
    if (a.size() != 1) return Usage("snap wants a file name");
    uint32_t size = 0;
    auto block = CameraService::getJpeg(DefaultCameraAddress(), size);
    if (!block) return FailText("the camera sent no live picture (see -v for the reason)");
    std::ofstream file(a[0], std::ios::binary);
    file.write(reinterpret_cast<const char*>(block->data()), size);
    file.close();
    if (!file) return FailText("cannot write " + a[0]);
    out_ << a[0] << " (" << size << " bytes)\n";
    return kExitOk;
}

int Cli::PostDocument(const std::vector<std::string>& a, const char* what,
                      int (*post)(const CameraSession&, const std::string&)) {
    if (a.size() != 1) return Usage(std::string(what) + " wants an XML text or the file holding it");
    auto xml = ReadArgumentText(a[0]);
    if (!xml) return FailText("cannot read " + a[0]);
    return Done(what, post(CurrentSession(), *xml));
}

int Cli::Station(const std::vector<std::string>& a) {
    if (a.size() != 2) return Usage("station wants SSID and PASS");
    return Done("station", CameraService::postAPtoStation(CurrentSession(), CameraService::APtoStationBody(a[1], a[0])));
}

int Cli::Audio(const std::vector<std::string>& a) {
    if (a.size() != 1) return Usage("audio wants a .wav file");
    std::ifstream in(a[0], std::ios::binary);
    if (!in) return FailText("cannot read " + a[0]);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 12 || std::string(data.begin(), data.begin() + 4) != "RIFF" ||
        std::string(data.begin() + 8, data.begin() + 12) != "WAVE")
        return FailText(a[0] + " is not a RIFF/WAVE file");
    return Done("audio", CameraService::postPcAudio(CurrentSession(), data.data(), static_cast<uint32_t>(data.size())));
}

}  // namespace

void PrintUsage(std::ostream& out) {
    out << "usage: solvikar [--camera HOST[:PORT]] [--password PASS] [--session KEY] [-v] COMMAND ...\n"
           "\n"
           "Talks to the camera at its own address (192.168.1.1), or at the address given\n"
           "with --camera or the environment variable SOLVIKAR_CAMERA. Commands that need a\n"
           "session read the camera's identity and log in first: the pass phrase comes from\n"
           "--password, else from CameraProfile.ini under the camera's name; --session KEY\n"
           "skips both and uses that key. -v mirrors the diagnostic log to stderr.\n"
           "\n"
           "Commands:\n"
           "  find                     the camera's MAC address and name\n"
           "  login [--jpeg]           log in (H.264 live picture unless --jpeg)\n"
           "  status [--full]          the camera's status\n"
           "  settings [--view]        the camera's settings\n"
           "  totals                   numbers of videos and photos\n"
           "  cloud                    the cloud settings\n"
           "  scan-ap [--quad] [--rescan]  access points the camera sees\n"
           "  gocloud-status           the go-cloud state\n"
           "  station-status           the quad-view station switch state\n"
           "  ls videos|photos         the file list, one tab-separated line per file\n"
           "  pull [--to DIR] URI...   download files (Ctrl-C cancels)\n"
           "  rm URI...                delete files on the camera\n"
           "  do ACTION [EXTRA]        any remote action (VIDEO_START, PHOTO, ZOOM_IN, ...)\n"
           "  snap FILE                save a live still as JPEG\n"
           "  setup XML                post a CameraSetup document (text or file)\n"
           "  cloud-setup XML          post a CloudSetting document (text or file)\n"
           "  station SSID PASS        ask the camera to fetch another camera\n"
           "  audio FILE.wav           send a RIFF/WAVE document to the camera's speaker\n"
           "  wifi list|join|leave     the camera networks around this PC (see 'solvikar wifi --help')\n"
           "\n"
           "Exit status: 0 success, 1 failure (the line on stderr names the result code),\n"
           "2 wrong usage; wifi join has its own codes (see 'solvikar wifi --help').\n";
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
           std::atomic<int>* cancel, bool progressOnTerminal) {
    SetLanguage(Language::English);
    return Cli(out, err, cancel, progressOnTerminal).Run(args);
}

}  // namespace solvikar
