// Commands that make the camera do something: remote actions, a still, setup documents,
// the station switch, sound for its speaker.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "platform/file_io.h"
#include "platform/interrupt.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// The action words the camera knows.
constexpr const char* kActions[] = {
    "ZOOM_IN",     "ZOOM_OUT",     "LED_LIGHT",  "VIDEO_START",    "VIDEO_STOP", "VIDEO_PAUSE",
    "PHOTO",       "SELF_TIMER",   "INVERTER_ON", "INVERTER_OFF",  "LOOP_ON",    "LOOP_OFF",
    "AUDIO_ON",    "AUDIO_OFF",    "PHOTO_TIMELAPSE_START", "PHOTO_TIMELAPSE_STOP", "STREAM_CHANGE",
    "DELETE",      "FORMATSD",     "DEFAULT",    "GOCLOUD",        "LOGOUT",     "DIRECT_RESTART",
};

// Joins the action words with spaces in table order, for the usage texts.
std::string ActionList() {
    std::string list;
    for (const char* a : kActions) list += (list.empty() ? "" : " ") + std::string(a);
    return list;
}

// The file's whole content, or the system's reason it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::string* problem) {
    // Binary mode keeps the bytes unchanged, which the WAVE check and the audio upload rely on.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "cannot read " + EscapeText(path) + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int Do(CliContext& ctx, const std::vector<std::string>& a) {
    // Takes one or two arguments; EXTRA is sent as an empty string when it is absent.
    if (a.empty() || a.size() > 2) return ctx.Usage("do wants ACTION [EXTRA]; actions: " + ActionList());
    bool known = false;
    // The match against kActions is exact and case-sensitive, so "photo" is refused.
    for (const char* action : kActions) known = known || a[0] == action;
    if (!known)
        return ctx.Usage("unknown action \"" + EscapeText(a[0]) + "\"; actions: " + ActionList());
    return ctx.Done(a[0], CameraService::postRemoteControl(ctx.Session(), a[0], a.size() > 1 ? a[1] : std::string()));
}

int Snap(CliContext& ctx, const std::vector<std::string>& a) {
    if (a.size() != 1) return ctx.Usage("snap wants a file name");
    // Run rejects a dash only as the command word, so a dashed file name is refused here as an
    // option.
    if (!a[0].empty() && a[0][0] == '-') return ctx.Usage("unknown option " + EscapeText(a[0]));
    uint32_t size = 0;
    // Fetches from the address with no session, which matches the entry's false session flag; size
    // receives the picture's byte count.
    auto block = CameraService::getJpeg(ctx.camera.address, size);
    if (!block) {
        if (ThreadStopRequested()) return ctx.Fail("snap", WWW_FAIL_CANCELLED);
        const std::string why = ctx.ExchangeReason(WWW_FAIL_BAD_RESPONSE);
        return ctx.FailText("the camera sent no live picture" + (why.empty() ? std::string(" (see -v)") : ": " + why));
    }
    const std::string& path = a[0];
    // The file is truncated on open, so an existing file is replaced; a new one gets mode 0644.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return ctx.FailText("cannot write " + EscapeText(path) + ": " + std::strerror(errno));
    const bool written = WriteAll(fd, block->data(), size);
    // errno is saved at once because close may overwrite it.
    const int writeErrno = errno;
    if (::close(fd) != 0 || !written) {
        // If writing worked, it was close that failed, so close's errno is the reason. The file is
        // removed in either case, leaving no partial picture.
        const int err = written ? errno : writeErrno;
        ::unlink(path.c_str());
        return ctx.FailText("cannot write " + EscapeText(path) + ": " + std::strerror(err));
    }
    ctx.out << EscapeText(path) << " (" << size << " bytes)\n";
    return kExitOk;
}

// post is one of the document endpoints, and its result code goes to Done under the command's
// name.
int PostDocument(CliContext& ctx, const std::vector<std::string>& a, int (*post)(const CameraSession&, const std::string&)) {
    if (a.size() != 1) return ctx.Usage(ctx.command + " wants an XML text or the file holding it");
    std::string xml = a[0];
    // A leading '<' means inline XML. Anything else, an empty argument included, is treated as a
    // file path.
    if (xml.empty() || xml[0] != '<') {
        std::string problem;
        std::optional<std::string> text = ReadWholeFile(a[0], &problem);
        if (!text) return ctx.FailText(problem);
        xml = *text;
    }
    return ctx.Done(ctx.command, post(ctx.Session(), xml));
}

int Setup(CliContext& ctx, const std::vector<std::string>& a) {
    return PostDocument(ctx, a, &CameraService::postCameraSetup);
}

int CloudSetup(CliContext& ctx, const std::vector<std::string>& a) {
    return PostDocument(ctx, a, &CameraService::postCloudmodeSetup);
}

int Station(CliContext& ctx, const std::vector<std::string>& a) {
    // Takes exactly two words, SSID then PASS.
    if (a.size() != 2) return ctx.Usage("station wants SSID and PASS");
    return ctx.Done("station", CameraService::postAPtoStation(ctx.Session(), CameraService::APtoStationBody(a[1], a[0])));
}

int Audio(CliContext& ctx, const std::vector<std::string>& a) {
    if (a.size() != 1) return ctx.Usage("audio wants a .wav file");
    std::string problem;
    std::optional<std::string> text = ReadWholeFile(a[0], &problem);
    if (!text) return ctx.FailText(problem);
    const std::string& data = *text;
    // Checks only the "RIFF" tag at offset 0 and "WAVE" at offset 8, so 12 bytes is the minimum.
    // The whole file, header included, is sent.
    if (data.size() < 12 || data.compare(0, 4, "RIFF") != 0 || data.compare(8, 4, "WAVE") != 0)
        return ctx.FailText(EscapeText(a[0]) + " is not a RIFF/WAVE file");
    return ctx.Done("audio", CameraService::postPcAudio(ctx.Session(), reinterpret_cast<const uint8_t*>(data.data()),
                                                        static_cast<uint32_t>(data.size())));
}

}  // namespace

// snap is the only entry here that needs no session.
std::vector<CliCommand> ControlCommands() {
    return {
        {"do", "do ACTION [EXTRA]", "a remote action (see 'solvikar do --help')",
         "Sends one remote action; EXTRA is markup sent after the action word, such as\n"
         "<STREAM>RTP_H264_HD</STREAM> for STREAM_CHANGE. The actions:\n"
         "  ZOOM_IN ZOOM_OUT LED_LIGHT VIDEO_START VIDEO_STOP VIDEO_PAUSE PHOTO SELF_TIMER\n"
         "  INVERTER_ON INVERTER_OFF LOOP_ON LOOP_OFF AUDIO_ON AUDIO_OFF\n"
         "  PHOTO_TIMELAPSE_START PHOTO_TIMELAPSE_STOP STREAM_CHANGE DELETE FORMATSD DEFAULT\n"
         "  GOCLOUD LOGOUT DIRECT_RESTART\n",
         true, &Do},
        {"snap", "snap FILE", "save a live still as JPEG", "", false, &Snap},
        {"setup", "setup XML", "post a CameraSetup document (text or file)",
         "XML is the document itself when it begins with \"<\", else the file holding it.\n", true, &Setup},
        {"cloud-setup", "cloud-setup XML", "post a CloudSetting document (text or file)",
         "XML is the document itself when it begins with \"<\", else the file holding it.\n", true,
         &CloudSetup},
        {"station", "station SSID PASS", "ask the camera to fetch another camera", "", true, &Station},
        {"audio", "audio FILE.wav", "send a RIFF/WAVE document to the camera's speaker", "", true, &Audio},
    };
}

}  // namespace solvikar
