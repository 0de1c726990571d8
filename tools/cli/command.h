#pragma once
// What every command of `solvikar` is made of: an entry of the command table and the
// context it runs in. A command lives in its own source file and is listed once in
// commands.cpp; the driver (cli.cpp) parses the global options, answers --help, logs in
// when the command needs a session and then calls it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "camera/camera_endpoints.h"
#include <string_view>
#include <vector>

namespace solvikar {

class ManualResetEvent;

// The camera a command acts on, in one place: its HTTP address ("ip" or "ip:port") and,
// for commands that need one, the session key.
struct CliCamera {
    std::string address;
    std::string sessionKey;
};

struct CliOptions {
    std::optional<std::string> password;
    std::optional<std::string> session;
    bool verbose = false;
};

class CliContext {
public:
    CliContext(std::ostream& out, std::ostream& err) : out(out), err(err) {}

    std::ostream& out;
    std::ostream& err;
    CliOptions options;
    CliCamera camera;
    bool progress = false;                 // a terminal shows the download progress
    const ManualResetEvent* stop = nullptr;     // Ctrl-C, SIGTERM or the --timeout deadline
    const std::atomic<int>* stopSignal = nullptr;  // the signal that set it, 0 for none
    std::atomic<bool> deadlinePassed{false};
    uint32_t timeoutMs = 0;                     // --timeout, 0 for none
    std::string command;                   // the running command's name, for usage lines

    // "solvikar: TEXT" and "Try 'solvikar COMMAND --help'."; exit 2.
    int Usage(const std::string& text);
    // "solvikar: TEXT"; exit 1.
    int FailText(const std::string& text);
    // "solvikar: WHAT failed: result CODE (NAME)[: WHY]"; exit 1. Without `why` the reason
    // is taken from the thread's last exchange (its status, or what went wrong).
    int Fail(const std::string& what, int code, const std::string& why = {});
    // Why the last exchange of this thread ended as `code`, or "".
    std::string ExchangeReason(int code) const;
    // For code 19: what stopped the command ("interrupted (SIGINT)", "timed out ...").
    std::string StopReason() const;

    // "name=value" with the value escaped for the terminal.
    void Field(const char* name, const std::string& value);
    void Field(const char* name, int64_t value);
    // Success of an operation that returns only its code: "result=1", else Fail.
    int Done(const std::string& what, int result);
    // Makes `camera` the camera the camera operations talk to.
    void BindCamera() const;
    // The camera's session, for every session operation.
    CameraSession Session() const;
};

struct CliCommand {
    const char* name;
    const char* synopsis;  // "pull [--to DIR] URI..."
    const char* summary;   // one line for `solvikar --help`
    const char* help;      // the rest of `solvikar COMMAND --help`; may be empty
    bool needsSession;
    int (*run)(CliContext& ctx, const std::vector<std::string>& args);
};

// Reads the camera's identity and logs in (pass phrase from --password, else from
// CameraProfile.ini under the camera's name); fills ctx.camera. kExitOk or the failure.
int LogIn(CliContext& ctx, bool h264);

// Every command, in the order `solvikar --help` lists them.
const std::vector<CliCommand>& CliCommands();
const CliCommand* FindCliCommand(std::string_view name);

// Each command file's entries (commands.cpp joins them).
std::vector<CliCommand> CameraInfoCommands();
std::vector<CliCommand> FileCommands();
std::vector<CliCommand> ControlCommands();
std::vector<CliCommand> WifiCommands();
std::vector<CliCommand> MicCommands();

// Text from the camera or the user made safe for a line of output: "\\", tab, line
// breaks and every other control character (C1 ones too) become visible escapes
// ("\\\\", "\\t", "\\n", "\\r", "\\x1b", "\\u009b"), so they can neither break the columns
// nor drive the terminal.
std::string EscapeText(std::string_view text);

// A camera URI given on the command line: begins with "/", holds no control character.
// The problem for a usage line, or "" when fine.
std::string CheckUri(const std::string& uri);

}  // namespace solvikar
