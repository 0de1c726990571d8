#include <gtest/gtest.h>

#include "album/download_engine.h"
#include "camera/http_web_tool.h"
#include "platform/event.h"
#include "tests/support/http_fixture.h"

namespace solvikar::test {
namespace {

class Download : public ::testing::Test {
protected:
    void SetUp() override {
        camera_.SetHandler([this](const FixtureRequest& r) {
            auto it = files_.find(r.target);
            if (it == files_.end()) return FixtureReply::Http("404 Not Found", "");
            return FixtureReply::Http("200 OK", it->second);
        });
        target_ = {camera_.Address(), "K3Y", folder_.path()};
    }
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
    TempFolder parent;
    const std::string inside = parent / "inside";
    for (const Case& c : cases) {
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
             if (p > 10 && p < 100) c.cancelRequested = 1;
         },
         19, {"B.JPG"}},
    };
    for (Case& c : cases) {
        TempFolder folder;
        DownloadTarget target{camera_.Address(), "K3Y", folder.path()};
        DownloadControl control;
        if (c.onProgress) control.onProgress = [&](int p) { c.onProgress(control, p); };
        EXPECT_EQ(DownloadFiles(c.jobs, target, control), c.expected) << c.name;
        EXPECT_EQ(ListFolder(folder.path()), c.kept) << c.name;
    }
}

TEST_F(Download, StopEventEndsTheBatch) {
    ManualResetEvent stop;
    DownloadControl control;
    control.stopEvent = &stop;
    control.onLabel = [&](const std::string& label) {
        if (label.find("(1/2) B.JPG") != std::string::npos) stop.Set();
    };
    EXPECT_EQ(DownloadFiles({{"B.JPG", "/DCIM/B.JPG"}, {"C.JPG", "/DCIM/C.JPG"}}, target_, control), 19);
    EXPECT_TRUE(ListFolder(folder_.path()).empty());
    EXPECT_EQ(control.cancelRequested, 1);
}

}  // namespace
}  // namespace solvikar::test
