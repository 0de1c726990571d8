/*
 * Fetches camera files over HTTP into a local folder, one GET request per file. DownloadFiles
 * walks the jobs in order and calls DownloadOneFile for each one. DownloadOneFile sends the
 * request with the session key as cookie and accepts only a "200" answer. It then turns the
 * camera's name into a local one with SafeLocalName and writes to the first free path that
 * CopyCandidate yields. Both functions share one DownloadControl: its cancel flag and optional
 * stop event end a batch, its callbacks carry label and progress, and its last* fields describe
 * the most recent file.
 */
#include "album/download_engine.h"

#include <sys/stat.h>

#include <cerrno>

#include "camera/http_web_tool.h"
#include "platform/event.h"
#include "platform/log.h"

namespace solvikar {

namespace {

// lstat does not follow links, so a symbolic link counts as an existing path even when its target
// is missing, and the name is then skipped.
bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// snprintf cuts the text at 4095 characters, so a very long path only shortens the label and never
// overruns the buffer.
std::string Format(const char* fmt, int n, int total, const std::string& text) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, fmt, n, total, text.c_str());
    return buf;
}

// Send, end and the response information; the first failure's code.
int ReceiveAnswer(CHttpWebTool& tool, HttpResponseInfo& info) {
    // Each step runs only after the one before succeeds, and the first failing step's code is
    // returned unchanged, so callers see the transport's own code.
    int rc = tool.SendRequest(nullptr, 0);
    if (rc != WWW_SUCCESS) {
        log("_ThreadDownloadFile, SendRequest NG : %d", rc);
        return rc;
    }
    if ((rc = tool.EndRequest()) != WWW_SUCCESS) {
        log("_ThreadDownloadFile, EndRequest NG : %d", rc);
        return rc;
    }
    if ((rc = tool.QueryResponseInfo(info)) != WWW_SUCCESS) {
        log("_ThreadDownloadFile, GetHttpResponseInfo NG: %d", rc);
        return rc;
    }
    return WWW_SUCCESS;
}

}  // namespace

// Only the three exact names are refused. Any other name keeps its length, with each separator or
// control byte replaced by one "_". For example, "DCIM/x.jpg" becomes "DCIM_x.jpg" and "../a"
// becomes ".._a", and neither can leave the folder.
std::optional<std::string> SafeLocalName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string safe = name;
    for (char& c : safe)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    return safe;
}

// For example, "/d/IMG.JPG" with k = 2 gives "/d/IMG - Copy (2).JPG". For "/d.x/file" the last dot
// lies before the last slash, so k = 1 gives "/d.x/file - Copy".
std::string CopyCandidate(const std::string& targetPath, int k) {
    if (k <= 0) return targetPath;
    const std::string suffix = k == 1 ? " - Copy" : " - Copy (" + std::to_string(k) + ")";
    size_t slash = targetPath.rfind('/');
    size_t dot = targetPath.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return targetPath + suffix;
    return targetPath.substr(0, dot) + suffix + targetPath.substr(dot);
}

int DownloadOneFile(int n, int total, const DownloadJob& job, const DownloadTarget& target,
                    DownloadControl& control, std::string* savedPath) {
    // Cleared first so that messages about an earlier file never appear for this one.
    control.lastStatus.clear();
    control.lastProblem.clear();
    // The camera's URI as it lists it; the request line wants it as a URL path.
    const std::optional<std::string> path = EncodeUrlPath(job.uri);
    if (!path) {
        log("_ThreadDownloadFile, control character in the uri, not requested");
        control.lastProblem = "the URI holds a control character";
        return WWW_FAIL_BAD_ARGUMENT;
    }
    CHttpWebTool tool;
    const std::string headers = "Accept: */*\r\nCookie: " + target.sessionKey + "\r\n";
    int rc = tool.CreateRequest(kHttpAgent, "GET", target.cameraAddress, *path, headers, 0, false);
    if (rc != WWW_SUCCESS) {
        log("_ThreadDownloadFile, Create NG : %d", rc);
        control.lastProblem = LastExchangeReport().problem;
        return rc;
    }
    HttpResponseInfo info;
    rc = ReceiveAnswer(tool, info);
    if (rc != WWW_SUCCESS) {
        control.lastProblem = LastExchangeReport().problem;
        return rc;
    }
    // Set as soon as an answer is read, so each later failure for this file can still report the
    // camera's status line.
    control.lastStatus = LastExchangeReport().status;
    if (info.statusCode == "404") {
        // The flag makes DownloadFiles end the whole batch as cancelled, not just skip this file.
        control.cancelRequested = 1;
        control.lastProblem = "the camera has no such file";
        log("_ThreadDownloadFile, 404 not found, cancel downloading");
        return WWW_FAIL_NOT_FOUND;
    }
    // Anything but the file itself (a refused session's ErrorCode document, a server
    // error page) is no file of the camera's and must not be saved as one.
    if (info.statusCode != "200") {
        control.lastProblem = "the camera answered " + control.lastStatus;
        log("_ThreadDownloadFile, status %s, not saved", control.lastStatus.c_str());
        return WWW_FAIL_BAD_RESPONSE;
    }
    // Checked after the answer but before any local file is created. Setting cancelRequested also
    // ends the batch in DownloadFiles.
    if (control.stopEvent != nullptr && control.stopEvent->IsSet()) {
        control.stopEvent->Reset();
        control.cancelRequested = 1;
        log("_ThreadDownloadFile, cancel downloading");
        return WWW_FAIL_CANCELLED;
    }
    // The name comes from the camera: it must never lead outside the chosen folder.
    std::optional<std::string> local = SafeLocalName(job.name);
    if (!local) {
        log("_ThreadDownloadFile, unusable file name \"%s\", not saved", job.name.c_str());
        control.lastProblem = "the file name cannot be stored";
        return WWW_FAIL_BAD_ARGUMENT;
    }
    const std::string targetPath = target.folder + "/" + *local;
    log("Go download file: %s", targetPath.c_str());
    // The callback holds control by reference; the tool is local to this call, so it never
    // outlives control.
    tool.SetProgress([&control](int percent) {
        if (control.onProgress) control.onProgress(percent);
    });
    // k = 0 tries the plain path, and each existing candidate moves on to the next copy name. An
    // EEXIST from the exclusive create means the file appeared between check and open, so the next
    // k is tried. Any other failure ends the loop with that code.
    for (int k = 0;; ++k) {
        const std::string candidate = CopyCandidate(targetPath, k);
        if (PathExists(candidate)) continue;
        if (control.onLabel) control.onLabel(Format("(%d/%d) %s", n, total, candidate));
        // Created exclusively: a file that appeared since the check is never overwritten.
        rc = tool.DownloadToFile(candidate, &control.cancelRequested, true);
        if (rc == WWW_FAIL_FILE && tool.lastOpenErrno() == EEXIST) continue;
        if (rc != WWW_SUCCESS) {
            control.lastProblem = LastExchangeReport().problem;
            return rc;
        }
        if (savedPath != nullptr) *savedPath = candidate;
        log("OK");
        return WWW_SUCCESS;
    }
}

int DownloadFiles(const std::vector<DownloadJob>& jobs, const DownloadTarget& target,
                  DownloadControl& control, std::vector<std::string>* savedPaths) {
    log("Start _ThreadDownloadFile()");
    // Reset at the start so a cancel left over from an earlier batch does not stop this one.
    control.cancelRequested = 0;
    const int total = static_cast<int>(jobs.size());
    int n = 0;
    for (const DownloadJob& job : jobs) {
        ++n;
        // The label first shows the camera's name; DownloadOneFile later replaces it with the
        // chosen path.
        if (control.onLabel) control.onLabel(Format("(%d/%d) %s", n, total, job.name));
        if (control.onProgress) control.onProgress(0);
        std::string saved;
        int rc = DownloadOneFile(n, total, job, target, control, &saved);
        control.lastFileResult = rc;
        if (rc == WWW_SUCCESS && savedPaths != nullptr) savedPaths->push_back(saved);
        // Checked before rc, so a 404 (which sets the flag) returns WWW_FAIL_CANCELLED rather than
        // WWW_FAIL_NOT_FOUND.
        if (control.cancelRequested != 0) return WWW_FAIL_CANCELLED;
        // A stop that arrives while the last file was written still returns cancelled, although
        // that file was saved and appended to savedPaths.
        if (control.stopEvent != nullptr && control.stopEvent->IsSet()) {
            control.cancelRequested = 1;
            control.stopEvent->Reset();
            return WWW_FAIL_CANCELLED;
        }
        if (rc != WWW_SUCCESS) return rc;
    }
    log("End _ThreadDownloadFile");
    return WWW_SUCCESS;
}

}  // namespace solvikar
