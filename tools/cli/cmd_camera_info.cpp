// Commands that read the camera: identity, login, status, settings, totals, cloud,
// access points, station state.

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "platform/interrupt.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// Commands without arguments refuse any.
bool NoArguments(CliContext& ctx, const std::vector<std::string>& a, int* rc) {
    // With no arguments this passes. Otherwise only the first extra argument is named, and rc
    // receives the usage status for the caller to return.
    if (a.empty()) return true;
    *rc = ctx.Usage(ctx.command + " takes no arguments (got \"" + EscapeText(a[0]) + "\")");
    return false;
}

// The single optional flag of a command; false (with the usage line) for anything else.
bool OneFlag(CliContext& ctx, const std::vector<std::string>& a, const char* flag, bool* set, int* rc) {
    // Every argument must be the flag itself, and repeating it is allowed. Anything else fails at
    // the first mismatch, and set stays untouched when the flag is absent.
    for (const std::string& arg : a) {
        if (arg != flag) {
            *rc = ctx.Usage(ctx.command + " takes only " + flag + " (got \"" + EscapeText(arg) + "\")");
            return false;
        }
        *set = true;
    }
    return true;
}

// Reads the identity straight from the address without a session (its entry marks none as needed),
// and reports failures the same way LogIn does.
int Find(CliContext& ctx, const std::vector<std::string>& a) {
    int rc = 0;
    if (!NoArguments(ctx, a, &rc)) return rc;
    auto id = CameraService::getCameraMacAndId(ctx.camera.address, 0);
    if (!id) {
        if (ThreadStopRequested()) return ctx.Fail("find", WWW_FAIL_CANCELLED);
        const std::string why = ctx.ExchangeReason(WWW_FAIL_SEND);
        return ctx.FailText("no camera answers at " + ctx.camera.address + (why.empty() ? "" : ": " + why));
    }
    ctx.Field("mac", id->mac);
    ctx.Field("name", id->name);
    return kExitOk;
}

int Login(CliContext& ctx, const std::vector<std::string>& a) {
    bool jpeg = false;
    int rc = 0;
    if (!OneFlag(ctx, a, "--jpeg", &jpeg, &rc)) return rc;
    // LogIn always makes a new session, which would end the one given with --session.
    if (ctx.options.session) return ctx.Usage("login makes a new session; it takes no --session");
    // The picture type is H.264 unless --jpeg was given.
    if ((rc = LogIn(ctx, !jpeg)) != kExitOk) return rc;
    // The printed key and id come from Session(), not from ctx.camera.sessionKey.
    SessionState s = Session();
    ctx.Field("result", WWW_SUCCESS);
    ctx.Field("session", s.loginSessionKey);
    ctx.Field("camera_id", s.cameraId);
    return kExitOk;
}

int Status(CliContext& ctx, const std::vector<std::string>& a) {
    bool full = false;
    int rc = 0;
    if (!OneFlag(ctx, a, "--full", &full, &rc)) return rc;
    // rc is the out-parameter for the failure code; it is read only when no status came back.
    auto s = CameraService::getCameraStatus(ctx.Session(), full, &rc);
    if (!s) return ctx.Fail("status", rc);
    // Pointers into *s, listed in output order. They stay valid while s lives, which covers the
    // loop below.
    const std::pair<const char*, const std::string*> fields[] = {
        {"ErrorCode", &s->ErrorCode},         {"RSSI", &s->RSSI},
        {"Battery", &s->Battery},             {"OpticalZoom", &s->OpticalZoom},
        {"OpticalZoomMax", &s->OpticalZoomMax}, {"DigitalZoom", &s->DigitalZoom},
        {"DigitalZoomMax", &s->DigitalZoomMax}, {"LED", &s->LED},
        {"Space", &s->Space},                 {"Recording", &s->Recording},
        {"DirectMode", &s->DirectMode},       {"SD", &s->SD},
        {"FormatStatus", &s->FormatStatus},   {"StreamType", &s->StreamType},
        {"RemainingTime", &s->RemainingTime}, {"RecordingTime", &s->RecordingTime},
        {"PhotoResolution", &s->PhotoResolution}, {"VideoResolution", &s->VideoResolution},
        {"Audio", &s->Audio},                 {"Inverter", &s->Inverter},
        {"Loop", &s->Loop},                   {"Adaptor", &s->Adaptor},
        {"PhotoTimeLapse", &s->PhotoTimeLapse}, {"DZoomEnable", &s->DZoomEnable},
    };
    for (const auto& [name, value] : fields) ctx.Field(name, *value);
    return kExitOk;
}

int Settings(CliContext& ctx, const std::vector<std::string>& a) {
    bool view = false;
    int rc = 0;
    if (!OneFlag(ctx, a, "--view", &view, &rc)) return rc;
    // --view selects the view endpoint; either answer fills the same nine fields.
    auto s = view ? CameraService::getCameraSettingView(ctx.Session(), &rc) : CameraService::getCameraSetting(ctx.Session(), &rc);
    if (!s) return ctx.Fail("settings", rc);
    const std::pair<const char*, const std::string*> fields[] = {
        {"Year", &s->Year},   {"Month", &s->Month},       {"Day", &s->Day},
        {"Hour", &s->Hour},   {"Minute", &s->Minute},     {"Sound", &s->Sound},
        {"TVSystem", &s->TVSystem}, {"VIDEO_MODE", &s->VIDEO_MODE}, {"PHOTO_MODE", &s->PHOTO_MODE},
    };
    for (const auto& [name, value] : fields) ctx.Field(name, *value);
    return kExitOk;
}

int Totals(CliContext& ctx, const std::vector<std::string>& a) {
    int rc = 0;
    if (!NoArguments(ctx, a, &rc)) return rc;
    auto t = CameraService::getTotalFileNumber(ctx.Session(), &rc);
    if (!t) return ctx.Fail("totals", rc);
    ctx.Field("TotalVideo", t->TotalVideo);
    ctx.Field("TotalPhoto", t->TotalPhoto);
    // The flag prints as 1 or 0 rather than as a word.
    ctx.Field("FileChanged", t->FileChanged ? 1 : 0);
    return kExitOk;
}

int Cloud(CliContext& ctx, const std::vector<std::string>& a) {
    int rc = 0;
    if (!NoArguments(ctx, a, &rc)) return rc;
    auto c = CameraService::getCloudmodeInfo(ctx.Session(), &rc);
    if (!c) return ctx.Fail("cloud", rc);
    ctx.Field("accountCount", c->accountCount);
    // A blank line comes before each account, before the AP counts and before each AP, so a script
    // can split the blocks. Pass phrases and tokens are printed like every other field.
    for (const CloudAccount& acc : c->accounts) {
        ctx.out << "\n";
        const std::pair<const char*, const std::string*> fields[] = {
            {"USERNAME", &acc.USERNAME},   {"PASSWORD", &acc.PASSWORD},   {"ACCESS_TOKEN", &acc.ACCESS_TOKEN},
            {"MAC_KEY", &acc.MAC_KEY},     {"CREATED_AT", &acc.CREATED_AT}, {"name", &acc.name},
            {"CHANNEL_ID", &acc.CHANNEL_ID}, {"FTP_URL", &acc.FTP_URL},   {"FTP_USERNAME", &acc.FTP_USERNAME},
            {"FTP_PASSWORD", &acc.FTP_PASSWORD}, {"ACTIVE", &acc.ACTIVE}, {"NEW", &acc.NEW},
            {"STATUS", &acc.STATUS},       {"EMAIL", &acc.EMAIL},         {"TIME_ZONE", &acc.TIME_ZONE},
        };
        for (const auto& [name, value] : fields) ctx.Field(name, *value);
    }
    ctx.out << "\n";
    ctx.Field("apCount", c->apCount);
    ctx.Field("STATUS", c->STATUS);
    for (const CloudAP& ap : c->aps) {
        ctx.out << "\n";
        ctx.Field("SSID", ap.SSID);
        ctx.Field("PASSWORD", ap.PASSWORD);
        ctx.Field("CIPHER", ap.CIPHER);
        ctx.Field("CloudACTIVE", ap.CloudACTIVE);
    }
    return kExitOk;
}

int ScanAp(CliContext& ctx, const std::vector<std::string>& a) {
    bool quad = false, rescan = false;
    for (const std::string& arg : a) {
        if (arg == "--quad") quad = true;
        else if (arg == "--rescan") rescan = true;
        else return ctx.Usage("scan-ap takes --quad and --rescan (got \"" + EscapeText(arg) + "\")");
    }
    // The flags may come in either order. --rescan without --quad is a usage error rather than
    // being ignored.
    if (rescan && !quad) return ctx.Usage("--rescan belongs to the quad-view scan (--quad)");
    int rc = 0;
    auto list = quad ? CameraService::getQuadViewScanAP(ctx.Session(), rescan, &rc) : CameraService::getScanAP(ctx.Session(), &rc);
    if (!list) return ctx.Fail("scan-ap", rc);
    bool first = true;
    // Blank lines go only between entries, so an empty list prints nothing and still exits with
    // kExitOk.
    for (const ScanApEntry& e : list->entries) {
        if (!first) ctx.out << "\n";
        first = false;
        ctx.Field("SSID", e.SSID);
        ctx.Field("RSSI", e.RSSI);
        ctx.Field("CIPHER", e.CIPHER);
        ctx.Field("MODE", e.MODE);
        ctx.Field("scanning", e.scanning ? 1 : 0);
    }
    return kExitOk;
}

int GoCloud(CliContext& ctx, const std::vector<std::string>& a) {
    int rc = 0;
    if (!NoArguments(ctx, a, &rc)) return rc;
    auto g = CameraService::getGoCloudStatus(ctx.Session(), &rc);
    if (!g) return ctx.Fail("gocloud-status", rc);
    ctx.Field("GoCloudStatus", g->value);
    return kExitOk;
}

int StationStatus(CliContext& ctx, const std::vector<std::string>& a) {
    int rc = 0;
    if (!NoArguments(ctx, a, &rc)) return rc;
    // This call has no code out-parameter, so a missing answer is reported as a bad response.
    auto s = CameraService::getAPtoStationStatus(ctx.Session());
    if (!s) return ctx.Fail("station-status", WWW_FAIL_BAD_RESPONSE);
    ctx.Field("status", s->status);
    ctx.Field("error", s->error);
    // Both fields are printed first; a nonzero error then makes the command fail with that error
    // as its code.
    return s->error == 0 ? kExitOk : ctx.Fail("station-status", s->error);
}

}  // namespace

// Each entry gives the name, synopsis, summary, help, whether a session is needed, and the
// function. find needs no session, and login makes its own, so both are false.
std::vector<CliCommand> CameraInfoCommands() {
    return {
        {"find", "find", "the camera's MAC address and name", "Reads the camera's identity; needs no session.\n",
         false, &Find},
        {"login", "login [--jpeg]", "log in and print the session key",
         "Logs in (H.264 live picture, or JPEG with --jpeg) and prints result=, session= and\n"
         "camera_id=. Each login ends the camera's previous session: give the printed key\n"
         "to later commands with --session KEY so that they share this one.\n",
         false, &Login},
        {"status", "status [--full]", "the camera's status", "", true, &Status},
        {"settings", "settings [--view]", "the camera's settings", "", true, &Settings},
        {"totals", "totals", "numbers of videos and photos", "", true, &Totals},
        {"cloud", "cloud", "the cloud settings", "", true, &Cloud},
        {"scan-ap", "scan-ap [--quad [--rescan]]", "access points the camera sees", "", true, &ScanAp},
        {"gocloud-status", "gocloud-status", "the go-cloud state", "", true, &GoCloud},
        {"station-status", "station-status", "the quad-view station switch state", "", true, &StationStatus},
    };
}

}  // namespace solvikar
