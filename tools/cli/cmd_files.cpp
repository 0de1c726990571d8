// Commands on the camera's files: list, download, delete.

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "album/download_engine.h"
#include "camera/camera_service.h"
#include "camera/http_web_tool.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"

namespace solvikar {

namespace {

// Lists come in pages of six, numbered from 1.
constexpr int kListPage = 6;

// Needs exactly one of "videos" or "photos". A second kind word, even a repeat, fails the check on
// videos and becomes a usage error, while a repeated --no-header is harmless.
int List(CliContext& ctx, const std::vector<std::string>& a) {
    std::optional<bool> videos;
    bool header = true;
    for (const std::string& arg : a) {
        if (arg == "--no-header") header = false;
        else if ((arg == "videos" || arg == "photos") && !videos) videos = arg == "videos";
        else return ctx.Usage("ls wants videos or photos (got \"" + EscapeText(arg) + "\")");
    }
    if (!videos) return ctx.Usage("ls wants videos or photos");
    const std::string what = std::string("ls ") + (*videos ? "videos" : "photos");
    // The totals tell an empty card from a list page that failed: both read as no list.
    int rc = 0;
    // On failure, rc receives the camera's result code so that Fail can name it.
    auto totals = CameraService::getTotalFileNumber(ctx.Session(), &rc);
    if (!totals) return ctx.Fail(what + " (reading the totals)", rc);
    const int32_t count = *videos ? totals->TotalVideo : totals->TotalPhoto;
    // The header is printed before the count check, so an empty card still prints its header line.
    if (header) ctx.out << "TIME\tRESOLUTION\tSIZE\tLENGTH\tNAME\tURI\tTHUMBNAIL\n";
    // The count only decides whether to ask for any page. The loop below ends on each page's own
    // total.
    if (count <= 0) return kExitOk;
    int64_t shown = 0;
    // Pages are asked for as 1-based inclusive ranges: start 0, 6 and 12 ask for 1..6, 7..12 and
    // 13..18.
    for (int start = 0;; start += kListPage) {
        const std::string from = std::to_string(start + 1), to = std::to_string(start + kListPage);
        const std::string pageName = what + " page " + from + ".." + to;
        auto page = *videos ? CameraService::getVideoList(ctx.Session(), from, to, &rc) : CameraService::getPhotoList(ctx.Session(), from, to, &rc);
        if (!page) return ctx.Fail(pageName, rc);
        for (const FileListEntry& e : page->entries) {
            ctx.out << EscapeText(e.Time) << "\t" << EscapeText(e.Resolution) << "\t" << EscapeText(e.Size) << "\t"
                    << EscapeText(e.Length) << "\t" << EscapeText(e.Name) << "\t" << EscapeText(e.URI) << "\t"
                    << EscapeText(e.Thumbnail) << "\n";
        }
        shown += static_cast<int64_t>(page->entries.size());
        // With 14 files, shown grows 6, 12, 14 and the loop breaks after the third page, once it
        // reaches the page's reported total.
        if (shown >= page->total) break;
        // A page with no entries while the total is not yet reached would repeat forever, so it is
        // reported as a failure.
        if (page->entries.empty())
            return ctx.FailText(pageName + " failed: the page holds no files, but the camera counts " +
                                std::to_string(page->total));
    }
    return kExitOk;
}

// The folder downloads go into must exist and take new files.
std::string FolderProblem(const std::string& folder) {
    // The steps run in order and the first failure is returned as its strerror text. Write and
    // search permission on the folder are both needed to create a file in it.
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

// Gathers the options and URIs, checks every URI and the target folder before any transfer, then
// hands all the jobs to DownloadFiles. On a failure it still prints the saved paths before
// reporting the file that failed.
int Pull(CliContext& ctx, const std::vector<std::string>& a) {
    std::optional<std::string> folder;
    std::vector<DownloadJob> jobs;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--to" || a[i].rfind("--to=", 0) == 0) {
            if (a[i] == "--to" && i + 1 >= a.size()) return ctx.Usage("--to wants a folder");
            // When --to is given more than once, the last one wins. substr(5) drops the "--to="
            // prefix.
            folder = a[i] == "--to" ? a[++i] : a[i].substr(5);
            if (folder->empty()) return ctx.Usage("--to wants a folder (got an empty name)");
        } else if (!a[i].empty() && a[i][0] == '-') {
            return ctx.Usage("unknown option " + EscapeText(a[i]));
        } else {
            const std::string& uri = a[i];
            if (std::string problem = CheckUri(uri); !problem.empty()) return ctx.Usage(problem);
            // CheckUri has ensured a leading "/", so rfind always finds one: "/DCIM/A.MP4" gives
            // "A.MP4", while "/DCIM/" gives "" and is rejected.
            const std::string name = uri.substr(uri.rfind('/') + 1);
            if (name.empty()) return ctx.Usage("the URI \"" + EscapeText(uri) + "\" names a folder, not a file");
            jobs.push_back({name, uri});
        }
    }
    if (jobs.empty()) return ctx.Usage("pull wants at least one URI");
    const std::string into = folder.value_or(".");
    if (std::string problem = FolderProblem(into); !problem.empty())
        return ctx.FailText("cannot save into " + EscapeText(into) + ": " + problem);

    // The transfer uses the bound camera's address and session key directly, together with the
    // checked folder.
    DownloadTarget target{ctx.camera.address, ctx.camera.sessionKey, into};
    DownloadControl control;
    std::string label;
    if (ctx.progress) {
        // onLabel and onProgress both capture label by reference, so each bar shows the label most
        // recently announced.
        control.onLabel = [&](const std::string& l) { label = l; };
        control.onProgress = [&](int percent) {
            const int width = 30;
            // At 50 percent, 50 * 30 / 100 gives 15 '#' and 15 spaces. The trailing \033[K clears
            // what a longer earlier line left behind.
            int filled = percent * width / 100;
            ctx.err << "\r[" << std::string(static_cast<size_t>(filled), '#')
                    << std::string(static_cast<size_t>(width - filled), ' ') << "] " << percent << "% "
                    << EscapeText(label) << "\033[K" << std::flush;
        };
    }
    // Ctrl-C, SIGTERM and --timeout reach the transfer through the thread's stop event.
    std::vector<std::string> saved;
    int rc = DownloadFiles(jobs, target, control, &saved);
    // The bar is erased before the saved paths go to out, so no partial bar stays on the terminal.
    if (ctx.progress) ctx.err << "\r\033[K" << std::flush;
    for (const std::string& path : saved) ctx.out << EscapeText(path) << "\n";
    if (rc == WWW_SUCCESS) return kExitOk;

    // Transfers stop at the first failure, so the number saved is the index of the failed job.
    // With three jobs and one saved, job 1 is named. The min keeps the index inside the list.
    const DownloadJob& failed = jobs.at(std::min(saved.size(), jobs.size() - 1));
    // A per-file result that is neither success nor 0 is more precise than the overall rc, so it
    // is preferred.
    const int code = control.lastFileResult != WWW_SUCCESS && control.lastFileResult != 0 ? control.lastFileResult : rc;
    std::string why = code == WWW_FAIL_CANCELLED ? ctx.StopReason() : EscapeText(control.lastProblem);
    // A status starting with "403" gets the shared-session hint added.
    if (control.lastStatus.rfind("403", 0) == 0)
        why += " (another login may have ended this session: commands that share one camera share one "
               "session with --session KEY, see 'solvikar login --help')";
    ctx.Fail("pull " + EscapeText(failed.uri), code, why);
    // These are the jobs after the failed one: with three jobs and one saved, one more file is
    // reported as not downloaded.
    const size_t skipped = jobs.size() - saved.size() - 1;
    if (skipped > 0) ctx.err << "solvikar: " << skipped << " more file" << (skipped == 1 ? "" : "s") << " not downloaded\n";
    return kExitFailed;
}

// Every argument must be a valid URI, and any bad one aborts before a request is sent. All files
// then go in one DELETE request, and Done prints its result.
int Remove(CliContext& ctx, const std::vector<std::string>& a) {
    if (a.empty()) return ctx.Usage("rm wants at least one URI");
    std::string files;
    for (const std::string& uri : a) {
        if (!uri.empty() && uri[0] == '-') return ctx.Usage("unknown option " + EscapeText(uri));
        if (std::string problem = CheckUri(uri); !problem.empty()) return ctx.Usage(problem);
        // The list travels as markup the camera reads as it stands.
        if (uri.find_first_of("<>&") != std::string::npos)
            return ctx.Usage("the URI \"" + EscapeText(uri) + "\" holds <, > or &, which the delete request cannot carry");
        files += "<File>" + uri + "</File>";
    }
    return ctx.Done("delete", CameraService::postRemoteControl(ctx.Session(), "DELETE", files));
}

}  // namespace

// All three commands need a session, so the driver logs in before calling them.
std::vector<CliCommand> FileCommands() {
    return {
        {"ls", "ls videos|photos [--no-header]", "the file list, one tab-separated line per file",
         "Prints a header line, then one line per file with the columns\n"
         "  TIME  RESOLUTION  SIZE  LENGTH  NAME  URI  THUMBNAIL\n"
         "separated by tabs (LENGTH is empty for photos). A tab, line break, backslash or other\n"
         "control character in a camera's text is written as \\t, \\n, \\\\ or \\xHH. A list page\n"
         "the camera fails to give is a failure.\n",
         true, &List},
        {"pull", "pull [--to DIR] URI...", "download files (Ctrl-C cancels)",
         "Downloads each URI into DIR (default: the current folder), which must exist, under the\n"
         "file's name; an existing file is never overwritten (\" - Copy\", \" - Copy (2)\", ...).\n"
         "Prints each saved path. Stops at the first failure: a file the camera does not\n"
         "have, refuses or cuts short leaves nothing behind; files already saved stay.\n"
         "Each login ends the camera's previous session, so parallel pulls must share one:\n"
         "  key=$(solvikar login | sed -n 's/^session=//p')\n"
         "  solvikar --session \"$key\" pull /DCIM/A.MP4 & solvikar --session \"$key\" pull /DCIM/B.MP4\n",
         true, &Pull},
        {"rm", "rm URI...", "delete files on the camera", "", true, &Remove},
    };
}

}  // namespace solvikar
