/*
 * Implements the reporting helpers of CliContext and the two text checks every command shares.
 * Usage, FailText and Fail each write one "solvikar: " line to err and return the exit status for
 * the command to pass on. Fail takes its reason from the caller or from ExchangeReason, which uses
 * StopReason for a cancelled exchange and this thread's last exchange report otherwise. Field and
 * Done write "name=value" lines to out. EscapeText is applied to camera or user text before it is
 * printed, and CheckUri is applied to a URI before it is put into a request.
 */
#include <csignal>
#include <cstdio>
#include <cstring>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "resources/string_table.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// Only the three signals the watcher blocks get a name; any other number reads as "a signal".
const char* SignalName(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace

int CliContext::Usage(const std::string& text) {
    err << "solvikar: " << text << "\n";
    // With no command name set, the hint becomes "Try 'solvikar --help'.".
    err << "Try 'solvikar " << (command.empty() ? "" : command + " ") << "--help'.\n";
    return kExitUsage;
}

int CliContext::FailText(const std::string& text) {
    err << "solvikar: " << text << "\n";
    return kExitFailed;
}

// A recorded signal wins over the deadline, and the deadline wins over a bare "cancelled". For the
// deadline, whole seconds come first, then three decimals with trailing zeros cut: 2500 ms gives
// "2" + ".500" and then "2.5", 1050 ms gives "1.05", and 3000 ms stays "3".
std::string CliContext::StopReason() const {
    if (stopSignal != nullptr && stopSignal->load() != 0)
        return std::string("interrupted (") + SignalName(stopSignal->load()) + ")";
    if (deadlinePassed.load()) {
        std::string seconds = std::to_string(timeoutMs / 1000);
        if (timeoutMs % 1000 != 0) {
            char frac[8];
            // The remainder is below 1000, so ".%03u" writes at most four characters plus the
            // terminator into the eight bytes.
            std::snprintf(frac, sizeof frac, ".%03u", timeoutMs % 1000);
            seconds += frac;
            while (seconds.back() == '0') seconds.pop_back();
        }
        return "timed out: the command did not end within --timeout " + seconds + " s";
    }
    return "cancelled";
}

std::string CliContext::ExchangeReason(int code) const {
    if (code == WWW_FAIL_CANCELLED) return StopReason();
    const ExchangeReport report = LastExchangeReport();
    // A bad response is blamed on the HTTP status only when one was recorded and it starts with
    // neither 200 nor 201; otherwise the report's problem text is used, which may be empty.
    if (code == WWW_FAIL_BAD_RESPONSE && !report.status.empty() && report.status.rfind("200", 0) != 0 &&
        report.status.rfind("201", 0) != 0)
        return "the camera answered " + EscapeText(report.status);
    return EscapeText(report.problem);
}

int CliContext::Fail(const std::string& what, int code, const std::string& why) {
    std::string text = "result " + std::to_string(code);
    // Codes -1 to -13 get the camera's own error message. Any other code gets WwwResultName's
    // name, or no name when that name is empty.
    if (code >= -13 && code <= -1) {
        text += " (" + CameraErrorMessage(code) + ")";
    } else if (const char* name = WwwResultName(code); *name != '\0') {
        text += " (" + std::string(name) + ")";
    }
    const std::string reason = why.empty() ? ExchangeReason(code) : why;
    err << "solvikar: " << what << " failed: " << text << (reason.empty() ? "" : ": " + reason) << "\n";
    return kExitFailed;
}

void CliContext::Field(const char* name, const std::string& value) {
    out << name << "=" << EscapeText(value) << "\n";
}

void CliContext::Field(const char* name, int64_t value) { out << name << "=" << value << "\n"; }

int CliContext::Done(const std::string& what, int result) {
    if (result != WWW_SUCCESS) return Fail(what, result);
    out << "result=" << result << "\n";
    return kExitOk;
}

CameraSession CliContext::Session() const { return SessionFor(camera.address, camera.sessionKey); }

void CliContext::BindCamera() const { SetCurrentSession(Session()); }

std::string EscapeText(std::string_view text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F: the C1 controls, which some terminals obey (CSI among them).
            const unsigned char d = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[d >> 4];
            out += kHex[d & 0xF];
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string CheckUri(const std::string& uri) {
    if (uri.empty() || uri[0] != '/')
        return "a camera file is named by its URI, such as /DCIM/100MEDIA/FILE0001.MP4 (not \"" +
               EscapeText(uri) + "\")";
    // A control byte anywhere in the URI rejects it. The leading "/" checked above is what lets
    // callers split off the file name after the last slash.
    for (unsigned char c : uri)
        if (c < 0x20 || c == 0x7F) return "the URI \"" + EscapeText(uri) + "\" holds a control character";
    return {};
}

}  // namespace solvikar
