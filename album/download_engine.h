#pragma once
// Downloading camera files into a folder on the PC: one GET per file with the bare
// session key as cookie, a collision-free local name (" - Copy", " - Copy (2)", ...),
// progress, cancel, and no partial file left behind. Core code: the command-line
// companion and the album page both drive it.

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace solvikar {

class ManualResetEvent;

struct DownloadJob {
    std::string name;  // the file's name as the camera lists it
    std::string uri;   // the file's path on the camera
};

struct DownloadTarget {
    std::string cameraAddress;  // "ip" or "ip:port" of the current camera
    std::string sessionKey;     // the bare key, sent as the whole Cookie value
    std::string folder;         // where the files go
};

// Shared between the worker that downloads and the thread that may cancel.
struct DownloadControl {
    std::atomic<int> cancelRequested{0};
    ManualResetEvent* stopEvent = nullptr;              // the worker's stop event, if any
    std::function<void(int percent)> onProgress;        // 0 at each file's start, then 10..100
    std::function<void(const std::string&)> onLabel;    // "(n/total) name", then the path
    int lastFileResult = 0;                             // DownloadOneFile's code for the last file
    std::string lastStatus;   // the camera's status line for the last file ("403 Forbidden"), if any
    std::string lastProblem;  // why the last file failed, for messages; empty on success
};

// The local name for a camera file name: path separators and control characters become
// "_" so the file stays inside the chosen folder; "", "." and ".." have no local name.
std::optional<std::string> SafeLocalName(const std::string& name);

// Candidate k for a target path: k = 0 the path itself, 1 " - Copy", k >= 2 " - Copy (k)",
// inserted before the file name's last "." (at the end when it has none).
std::string CopyCandidate(const std::string& targetPath, int k);

// Downloads one file. Only a "200" answer of exactly its Content-Length is saved. Returns
// 1, or the failure: the transport's codes (5 for a body cut short, too long, without a
// length, or that cannot be written), 21 for a file the camera does not have
// (cancelRequested is set then), 24 for any other status, 19 when cancelled or stopped
// (also by the thread's stop event), 15 for a URI with a control character or a name
// that cannot be stored. No file is left behind on failure. `savedPath` receives the
// file written.
int DownloadOneFile(int n, int total, const DownloadJob& job, const DownloadTarget& target,
                    DownloadControl& control, std::string* savedPath = nullptr);

// Downloads the jobs in order; stops at the first failure, a cancel or the stop event.
// Returns 1 when every file arrived, 19 when cancelled (a 404 counts as a cancel), else
// the failing file's code. Files already received stay.
int DownloadFiles(const std::vector<DownloadJob>& jobs, const DownloadTarget& target,
                  DownloadControl& control, std::vector<std::string>* savedPaths = nullptr);

}  // namespace solvikar
