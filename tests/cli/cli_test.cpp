#include <gtest/gtest.h>

#include <sstream>

#include "platform/ini_file.h"
#include "tests/camera/test_env.h"
#include "tools/cli/cli.h"

namespace solvikar::test {
namespace {

// A camera good enough for the companion: identity, login with one pass phrase, status,
// lists of eight videos, delete and files.
class Cli : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        camera_.SetHandler([this](const FixtureRequest& r) { return Answer(r); });
    }
    void TearDown() override {
        ::unsetenv("APPDATA");
        CameraTest::TearDown();
    }
    FixtureReply Answer(const FixtureRequest& r) {
        const std::string t = r.target;
        if (t == "/CGI/Finder") return FixtureReply::Http("200 OK", "A0B1C2D3E4F5QRN-CLI1\r\n");
        if (t.rfind("/CGI/CameraLogin", 0) == 0) {
            if (r.body != "password=good pass") return FixtureReply::Http("200 OK", "<ErrorCode>-1</ErrorCode>");
            return FixtureReply::Http("200 OK", "<CameraID>ID42</CameraID>", "Set-Cookie: Session=S1\r\n");
        }
        if (r.Header("Cookie") != "Session=S1" && r.Header("Cookie") != "S1")
            return FixtureReply::Http("200 OK", "<ErrorCode>-2</ErrorCode>");
        if (t.rfind("/CGI/CameraStatus", 0) == 0)
            return FixtureReply::Http("200 OK", status_);
        if (t.rfind("/CGI/VideoList?", 0) == 0) {
            int start = std::atoi(t.c_str() + t.find("start=") + 6) - 1;
            std::string body = "<VideoList><TotalVideo>8</TotalVideo>";
            for (int i = start; i < std::min(start + 6, 8); ++i) {
                std::string n = std::to_string(i + 1);
                body += "<" + n + "><Name>V" + n + ".MP4</Name><Length>10</Length><Size>2MB</Size>"
                        "<Resolution>1080P</Resolution><Thumbnail>/T/V" + n + ".JPG</Thumbnail>"
                        "<URI>/DCIM/V" + n + ".MP4</URI><Time>2013,01,02,03,04,0" + std::to_string(i % 10) +
                        "</Time></" + n + ">";
            }
            return FixtureReply::Http("200 OK", body + "</VideoList>");
        }
        if (t == "/CGI/RemoteControl" || t == "/CGI/Quadview/APtoStation")
            return FixtureReply::Http("200 OK", "<ErrorCode>1</ErrorCode>");
        if (t == "/DCIM/V1.MP4") return FixtureReply::Http("200 OK", std::string(5000, 'v'));
        return FixtureReply::Http("404 Not Found", "");
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--camera", camera_.Address()});
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_);
    }
    HttpFixture camera_;
    TempFolder appData_;
    std::string status_ = "<CameraStatus><RSSI>80</RSSI><Recording>0</Recording></CameraStatus>";
    std::ostringstream out_, err_;
};

TEST_F(Cli, FindAndLogin) {
    EXPECT_EQ(Run({"find"}), 0);
    EXPECT_EQ(out_.str(), "mac=A0B1C2D3E4F5\nname=QRN-CLI1\n");
    EXPECT_EQ(Run({"--password", "good pass", "login"}), 0);
    EXPECT_EQ(out_.str(), "result=1\nsession=S1\ncamera_id=ID42\n");
    EXPECT_EQ(camera_.Requests().back().target, "/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA");
    EXPECT_EQ(Run({"--password", "good pass", "login", "--jpeg"}), 0);
    EXPECT_EQ(camera_.Requests().back().target, "/CGI/CameraLogin?Device=Computer&Stream=HTTP_JPEG_WQVGA");
}

TEST_F(Cli, PassPhraseSources) {
    EXPECT_EQ(Run({"status"}), 1) << "no stored pass phrase";
    EXPECT_EQ(err_.str(), "solvikar: login to QRN-CLI1 failed: result -1 (Password is incorrect)\n");
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-CLI1", std::string("good pass"),
                                          appData_ / "CameraProfile.ini"));
    EXPECT_EQ(Run({"status"}), 0) << err_.str();
    const size_t before = camera_.RequestCount();
    EXPECT_EQ(Run({"--session", "S1", "status"}), 0);
    EXPECT_EQ(camera_.RequestCount() - before, 1u) << "a given key skips identity and login";
}

TEST_F(Cli, StatusFieldsInRecordOrder) {
    ASSERT_EQ(Run({"--session", "S1", "status", "--full"}), 0);
    std::string text = out_.str();
    EXPECT_EQ(text.substr(0, 30), "ErrorCode=\nRSSI=80\nBattery=\nOp");
    EXPECT_NE(text.find("\nRecording=0\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 13), "DZoomEnable=\n");
    EXPECT_EQ(camera_.Requests().back().target, "/CGI/CameraStatus");
}

TEST_F(Cli, FailuresNameTheCode) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* err;
    } cases[] = {
        {{"--session", "WRONG", "status"}, 1,
         "solvikar: status failed: result -2 (Lost connection with WiFi camera !)\n"},
        {{"--session", "S1", "totals"}, 1, "solvikar: totals failed: result 24 (WWW_FAIL_BAD_RESPONSE)\n"},
        {{"frobnicate"}, 2, "solvikar: unknown command frobnicate\nTry 'solvikar --help'.\n"},
        {{"--session", "S1", "ls", "music"}, 2, "solvikar: ls wants videos or photos\nTry 'solvikar --help'.\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.args), c.exit) << c.args.back();
        EXPECT_EQ(err_.str(), c.err);
    }
}

TEST_F(Cli, ListsPageBySixUntilTheTotal) {
    ASSERT_EQ(Run({"--session", "S1", "ls", "videos"}), 0) << err_.str();
    std::vector<std::string> targets;
    for (const auto& r : camera_.Requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/CGI/VideoList?start=1&end=6", "/CGI/VideoList?start=7&end=12"}));
    std::istringstream lines(out_.str());
    std::string line, first;
    int count = 0;
    while (std::getline(lines, line)) {
        if (count++ == 0) first = line;
    }
    EXPECT_EQ(count, 8);
    EXPECT_EQ(first, "2013/01/02 03:04:00\t1080P\t2MB\t10\tV1.MP4\t/DCIM/V1.MP4\t/T/V1.JPG");
}

TEST_F(Cli, DeletePullAndActions) {
    EXPECT_EQ(Run({"--session", "S1", "rm", "/DCIM/V1.MP4", "/DCIM/V2.MP4"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<RemoteControl><Action>DELETE</Action><File>/DCIM/V1.MP4</File>"
              "<File>/DCIM/V2.MP4</File></RemoteControl>");
    EXPECT_EQ(Run({"--session", "S1", "do", "STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<RemoteControl><Action>STREAM_CHANGE</Action><STREAM>RTP_H264_HD</STREAM></RemoteControl>");
    EXPECT_EQ(Run({"--session", "S1", "station", "QRN-TWO", "p&ss"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<APtoStation><Password>p&ss</Password><SSID>QRN-TWO</SSID></APtoStation>");

    TempFolder to;
    EXPECT_EQ(Run({"--session", "S1", "pull", "--to", to.path(), "/DCIM/V1.MP4"}), 0) << err_.str();
    EXPECT_EQ(ReadFile(to / "V1.MP4"), std::string(5000, 'v'));
    EXPECT_EQ(camera_.Requests().back().Header("Cookie"), "S1");
    EXPECT_EQ(Run({"--session", "S1", "pull", "--to", to.path(), "/DCIM/NONE.MP4"}), 1);
    EXPECT_EQ(err_.str(), "solvikar: /DCIM/NONE.MP4: the camera has no such file (404); download cancelled\n");
    EXPECT_EQ(ListFolder(to.path()), std::vector<std::string>{"V1.MP4"});
}

}  // namespace
}  // namespace solvikar::test
