/*
 * Drives the download engine against a local HTTP fixture that plays the camera, and checks what
 * reaches disk. The tests cover the request's path and headers, free file names, and camera names
 * kept inside the target folder. They also cover batches ended by a cancel, a stop event or a
 * missing file, the refusal of answers that are not a whole file, URL encoding of paths, and
 * clean-up after a failed write or a stalled transfer. Most tests end by listing the target
 * folder, because a failed or cancelled file must leave nothing behind.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <future>

#include "album/download_engine.h"
#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/interrupt.h"
#include "tests/album/stalling_peer.h"
#include "tests/support/http_fixture.h"

namespace solvikar::test {
namespace {

class Download : public ::testing::Test {
protected:
    // The fixture serves the files_ body for a known path and 404 for any other; tests add or
    // replace entries before they download.
    void SetUp() override {
        camera_.SetHandler([this](const FixtureRequest& r) {
            auto it = files_.find(r.target);
            if (it == files_.end()) return FixtureReply::Http("404 Not Found", "");
            return FixtureReply::Http("200 OK", it->second);
        });
        // The second field is the session key, which the first test shows sent unchanged as the
        // Cookie header.
        target_ = {camera_.Address(), "K3Y", folder_.path()};
    }
    // A.MP4 is 300000 bytes, large enough for several progress reports, while the JPGs are small.
    std::map<std::string, std::string> files_ = {
        {"/DCIM/A.MP4", std::string(300000, 'a')},
        {"/DCIM/B.JPG", std::string(1000, 'b')},
        {"/DCIM/C.JPG", std::string(2000, 'c')},
    };
    HttpFixture camera_;
    TempFolder folder_;
    DownloadTarget target_;
};

TEST_F(Download, RequestCarriesTheBareKeyAndTheFileArrives) {
    DownloadControl control;
    std::vector<int> progress;
    control.onProgress = [&](int p) { progress.push_back(p); };
    std::string saved;
    EXPECT_EQ(DownloadOneFile(1, 1, {"A.MP4", "/DCIM/A.MP4"}, target_, control, &saved), 1);
    EXPECT_EQ(saved, folder_ / "A.MP4");
    EXPECT_EQ(ReadFile(saved), files_["/DCIM/A.MP4"]);
    const FixtureRequest r = camera_.Requests().at(0);
    EXPECT_EQ(r.target, "/DCIM/A.MP4");
    EXPECT_EQ(r.Header("Accept"), "*/*");
    EXPECT_EQ(r.Header("Cookie"), "K3Y");
    ASSERT_FALSE(progress.empty());
    // Progress is in percent: the first report is at least 10 and the last is exactly 100.
    EXPECT_GE(progress.front(), 10);
    EXPECT_EQ(progress.back(), 100);
}

TEST_F(Download, FreeNameRule) {
    struct Case {
        std::vector<std::string> existing;
        const char* name;
        const char* expected;
    } cases[] = {
        {{}, "A.MP4", "A.MP4"},
        {{"A.MP4"}, "A.MP4", "A - Copy.MP4"},
        {{"A.MP4", "A - Copy.MP4"}, "A.MP4", "A - Copy (2).MP4"},
        {{"A.MP4", "A - Copy.MP4", "A - Copy (2).MP4"}, "A.MP4", "A - Copy (3).MP4"},
        {{"README"}, "README", "README - Copy"},
    };
    // Each case gets a fresh folder holding its listed files with "old" in them. The camera serves
    // "new", so any overwrite would show in the reads at the end.
    for (const Case& c : cases) {
        TempFolder folder;
        for (const std::string& f : c.existing) WriteFile(folder / f, "old");
        files_["/DCIM/" + std::string(c.name)] = "new";
        DownloadControl control;
        std::string saved;
        DownloadTarget target{camera_.Address(), "K3Y", folder.path()};
        ASSERT_EQ(DownloadOneFile(1, 1, {c.name, "/DCIM/" + std::string(c.name)}, target, control, &saved), 1);
        EXPECT_EQ(saved, folder / c.expected);
        for (const std::string& f : c.existing) EXPECT_EQ(ReadFile(folder / f), "old") << "nothing overwritten";
    }
    // Only the last path component is searched for an extension: ".b" here belongs to a folder, so
    // the copy suffix goes at the very end.
    EXPECT_EQ(CopyCandidate("/a.b/FILE", 2), "/a.b/FILE - Copy (2)") << "a dot in a folder is not an extension";
}

TEST_F(Download, CameraNamesNeverLeaveTheFolder) {
    struct Case {
        const char* name;
        const char* local;  // nullptr: refused
    } cases[] = {
        {"../evil.MP4", ".._evil.MP4"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\..\\b.JPG", "a_.._b.JPG"},
        {"line\nbreak.JPG", "line_break.JPG"},
        {"..", nullptr},
        {".", nullptr},
        {"", nullptr},
    };
    // The test never creates inside; the final listing shows that the download made it and that no
    // cleaned name landed beside it in parent.
    TempFolder parent;
    const std::string inside = parent / "inside";
    for (const Case& c : cases) {
        // Every case fetches the same /DCIM/X; only the local name changes.
        files_["/DCIM/X"] = "payload";
        DownloadControl control;
        std::string saved;
        DownloadTarget target{camera_.Address(), "K3Y", inside};
        int rc = DownloadOneFile(1, 1, {c.name, "/DCIM/X"}, target, control, &saved);
        if (c.local == nullptr) {
            EXPECT_EQ(rc, WWW_FAIL_BAD_ARGUMENT) << c.name;
            continue;
        }
        EXPECT_EQ(rc, 1) << c.name;
        EXPECT_EQ(saved, inside + "/" + c.local);
    }
    EXPECT_EQ(ListFolder(parent.path()), std::vector<std::string>{"inside"});
}

TEST_F(Download, BatchStopsAndKeepsWhatArrived) {
    struct Case {
        const char* name;
        std::vector<DownloadJob> jobs;
        std::function<void(DownloadControl&, int)> onProgress;
        int expected;
        std::vector<std::string> kept;
    };
    std::vector<Case> cases = {
        {"all", {{"B.JPG", "/DCIM/B.JPG"}, {"C.JPG", "/DCIM/C.JPG"}}, nullptr, 1, {"B.JPG", "C.JPG"}},
        {"404 ends as cancelled",
         {{"B.JPG", "/DCIM/B.JPG"}, {"GONE.JPG", "/DCIM/GONE.JPG"}, {"C.JPG", "/DCIM/C.JPG"}}, nullptr,
         19, {"B.JPG"}},
        {"cancel inside the second file",
         {{"B.JPG", "/DCIM/B.JPG"}, {"A.MP4", "/DCIM/A.MP4"}, {"C.JPG", "/DCIM/C.JPG"}},
         [](DownloadControl& c, int p) {
             // Sets the cancel flag on the same control the engine is reading, from inside the
             // engine's own progress callback.
             if (p > 10 && p < 100) c.cancelRequested = 1;
         },
         19, {"B.JPG"}},
    };
    for (Case& c : cases) {
        TempFolder folder;
        DownloadTarget target{camera_.Address(), "K3Y", folder.path()};
        DownloadControl control;
        // The wrapper captures control by reference, so the case's callback changes the object
        // DownloadFiles is using; both c and control outlive the call.
        if (c.onProgress) control.onProgress = [&](int p) { c.onProgress(control, p); };
        // The 404 case ends with the same 19 as a cancel, and C.JPG, after the missing file, is
        // never saved.
        EXPECT_EQ(DownloadFiles(c.jobs, target, control), c.expected) << c.name;
        EXPECT_EQ(ListFolder(folder.path()), c.kept) << c.name;
    }
}

TEST_F(Download, StopEventEndsTheBatch) {
    ManualResetEvent stop;
    DownloadControl control;
    control.stopEvent = &stop;
    control.onLabel = [&](const std::string& label) {
        // Sets the stop event as soon as the first file's label appears, before its body is saved,
        // so not even B.JPG is kept.
        if (label.find("(1/2) B.JPG") != std::string::npos) stop.Set();
    };
    EXPECT_EQ(DownloadFiles({{"B.JPG", "/DCIM/B.JPG"}, {"C.JPG", "/DCIM/C.JPG"}}, target_, control), 19);
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
    // The engine records the stop event as the cancel flag on control.
    EXPECT_EQ(control.cancelRequested, 1);
}

// Only the camera's file itself is saved: any other answer fails and leaves nothing.
TEST_F(Download, OnlyAWholeFileAnswerIsSaved) {
    struct Case {
        const char* name;
        FixtureReply reply;
        int expected;
        const char* problem;
    };
    // 4294967396 is 2^32 + 100; cut to 32 bits it would match the 100-byte body, so the file is
    // refused only if the full announced length is compared.
    FixtureReply wrapped = FixtureReply::Http("200 OK", std::string(100, 'w'), "Content-Length: 4294967396\r\n", false);
    const std::vector<Case> cases = {
        {"refused session", FixtureReply::Http("403 Forbidden", "<ErrorCode>-2</ErrorCode>"), 24,
         "the camera answered 403 Forbidden"},
        {"server error", FixtureReply::Http("500 Internal Server Error", "oops"), 24,
         "the camera answered 500 Internal Server Error"},
        {"created is no file", FixtureReply::Http("201 Created", "x"), 24, "the camera answered 201 Created"},
        {"missing", FixtureReply::Http("404 Not Found", ""), 21, "the camera has no such file"},
        {"empty without length", FixtureReply::Http("200 OK", "", "", false), 5, "the camera announced no length"},
        {"body without length", FixtureReply::Http("200 OK", "data", "", false), 5, "the camera announced no length"},
        {"length past 32 bits", wrapped, 5, "the camera sent 100 of the 4294967396 bytes it announced"},
    };
    for (const Case& c : cases) {
        // The queued reply answers this download in place of the files_ handler.
        camera_.Queue(c.reply);
        DownloadControl control;
        EXPECT_EQ(DownloadOneFile(1, 1, {"VID_0001.MP4", "/DCIM/VID_0001.MP4"}, target_, control), c.expected)
            << c.name;
        EXPECT_EQ(control.lastProblem, c.problem) << c.name;
        EXPECT_TRUE(ListFolder(folder_.path()).empty()) << c.name;
    }
}

TEST_F(Download, UrisAreSentAsUrlPaths) {
    struct Case {
        const char* uri;
        const char* sent;  // nullptr: refused before anything is sent
    } cases[] = {
        {"/DCIM/A.MP4", "/DCIM/A.MP4"},
        {"/DCIM/My Clip #1 100%.MP4", "/DCIM/My%20Clip%20%231%20100%25.MP4"},
        {"/DCIM/a?b\"<c>.JPG", "/DCIM/a%3Fb%22%3Cc%3E.JPG"},
        {"/DCIM/\xC3\xA9t\xC3\xA9.JPG", "/DCIM/%C3%A9t%C3%A9.JPG"},
        {"/DCIM/A.MP4 HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /x", nullptr},
        {"/DCIM/tab\there.MP4", nullptr},
    };
    for (const Case& c : cases) {
        // The file exists only under the expected encoded path, so a request sent in any other
        // form gets 404 and fails the rc check. Refused cases register "/none", which is never
        // asked for.
        files_[c.sent != nullptr ? c.sent : "/none"] = "data";
        const size_t before = camera_.RequestCount();
        DownloadControl control;
        const int rc = DownloadOneFile(1, 1, {"F.MP4", c.uri}, target_, control);
        if (c.sent == nullptr) {
            EXPECT_EQ(rc, WWW_FAIL_BAD_ARGUMENT) << c.uri;
            EXPECT_EQ(camera_.RequestCount(), before) << c.uri;
            continue;
        }
        EXPECT_EQ(rc, 1) << c.uri;
        ASSERT_EQ(camera_.RequestCount(), before + 1);
        // The unlink after this check frees F.MP4 again; otherwise, by the free-name rule, the
        // next case would be saved as "F - Copy.MP4".
        EXPECT_EQ(camera_.Requests().back().target, c.sent);
        ::unlink((folder_ / "F.MP4").c_str());
    }
}

// A write that fails (the disk full, a file-size limit) ends the file with 5, names the
// path and the system's reason, and removes what was written.
TEST_F(Download, FailedWriteLeavesNoFile) {
    files_["/DCIM/BIG.MP4"] = std::string(64 * 1024, 'b');
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    // With SIGXFSZ ignored, a write past the file-size limit fails with EFBIG ("File too large")
    // instead of ending the test process.
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // 4096 bytes is well under the 64 KiB body, so the write fails after part of the file is
    // already on disk.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    DownloadControl control;
    const int rc = DownloadOneFile(1, 1, {"BIG.MP4", "/DCIM/BIG.MP4"}, target_, control);
    // The limit and the signal handling are restored straight after the call, before the checks,
    // so later tests run under the usual limits.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);
    EXPECT_EQ(rc, WWW_FAIL_INCOMPLETE);
    EXPECT_EQ(control.lastProblem, "cannot write " + (folder_ / "BIG.MP4") + ": File too large");
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
}

// A camera that stops sending mid-file: the transport's time-out (on the process clock)
// fails it, and the thread's stop event ends it at once; neither leaves a file.
TEST_F(Download, StalledFileTimesOutOrStops) {
    // The peer announces 100000 bytes, sends 10 and then holds the connection open without sending
    // more.
    StallingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(10, 's'));
    DownloadTarget target{peer.Address(), "K3Y", folder_.path()};
    // In the first pass the time-out ends the file; in the second, the stop event does.
    for (const bool stopIt : {false, true}) {
        FakeClock clock;
        ScopedClock scoped(clock);
        ManualResetEvent stop, receiving;
        DownloadControl control;
        control.onLabel = [&](const std::string& label) {
            // A label naming the local path is the sign that the file is being received.
            if (label.find(folder_.path()) != std::string::npos) receiving.Set();
        };
        auto done = std::async(std::launch::async, [&] {
            // The stop event is installed inside the worker thread, since it belongs to the thread
            // that runs DownloadOneFile.
            ScopedThreadStopEvent threadStop(&stop);
            return DownloadOneFile(1, 1, {"S.MP4", "/DCIM/S.MP4"}, target, control);
        });
        ASSERT_TRUE(receiving.Wait(5000));
        if (stopIt) stop.Set();
        // Bytes that arrive late count as activity: move the clock on until it gives up.
        for (int i = 0; i < 200 && done.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i)
            clock.Advance(1000);
        // The loop offers up to 200 steps of 1000 ms on the fake clock, one per 10 ms of real
        // waiting. The time-out needs 5000 ms without data, so at least five steps must follow the
        // last byte.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
        EXPECT_EQ(done.get(), stopIt ? WWW_FAIL_CANCELLED : WWW_FAIL_INCOMPLETE);
        EXPECT_EQ(control.lastProblem, stopIt ? "cancelled" : "timed out: no data from the camera in 5000 ms");
        EXPECT_TRUE(ListFolder(folder_.path()).empty());
    }
}

}  // namespace
}  // namespace solvikar::test
