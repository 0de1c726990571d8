/*
 * Runs the command-line tool in-process against an HTTP fixture that imitates a camera. Answer
 * serves each CGI target, and the fixture's fields (videos_, pageFaults_, photoName_, status_) let
 * a test change those replies before calling Run. Run puts the fixture's address in front as
 * --camera, while RunBare passes the arguments unchanged; both clear out_ and err_ so each call is
 * checked on its own output. The tests expect exit 0 for success, 1 for a failure and 2 for wrong
 * usage, which must send no request. The last tests add a stalling peer, a fake clock and a real
 * child process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <csignal>
#include <future>
#include <sstream>

#include "camera/http_web_tool.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "tests/album/stalling_peer.h"
#include "tests/camera/test_env.h"
#include "tests/support/env_guard.h"
#include "tools/cli/cli.h"
#include "tools/cli/command.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wifi_cli.h"
#include "wifi/wlan_api.h"
#include "wifi/wlan_backend.h"

// Passed to posix_spawn so the child program inherits this process's environment, APPDATA
// included.
extern char** environ;

namespace solvikar::test {
namespace {

// A camera good enough for the companion: identity, login with one pass phrase, status,
// lists of eight videos, delete and files.
class Cli : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        // Every request the fixture receives goes through Answer.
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
            // Only this exact form body logs in. Any other pass phrase gets ErrorCode -1, which
            // the tool reports as result -1.
            if (r.body != "password=good pass") return FixtureReply::Http("200 OK", "<ErrorCode>-1</ErrorCode>");
            return FixtureReply::Http("200 OK", "<CameraID>ID42</CameraID>", "Set-Cookie: Session=S1\r\n");
        }
        // Finder and login pass without a session. Every other target needs the cookie as either
        // "Session=S1" or the bare key, and otherwise gets ErrorCode -2.
        if (r.Header("Cookie") != "Session=S1" && r.Header("Cookie") != "S1")
            return FixtureReply::Http("200 OK", "<ErrorCode>-2</ErrorCode>");
        if (t.rfind("/CGI/CameraStatus", 0) == 0)
            return FixtureReply::Http("200 OK", status_);
        // The video total follows videos_; the photo total is fixed at 1.
        if (t == "/CGI/TotalFileNumber")
            return FixtureReply::Http("200 OK", "<TotalVideo>" + std::to_string(videos_) + "</TotalVideo><TotalPhoto>1"
                                                "</TotalPhoto><FileChanged>0</FileChanged>");
        if (t.rfind("/CGI/PhotoList?", 0) == 0)
            return FixtureReply::Http("200 OK", "<PhotoList><TotalPhoto>1</TotalPhoto><1><Name>" + photoName_ +
                                                    "</Name><Size>1MB</Size><Resolution>12M</Resolution>"
                                                    "<Thumbnail>/T/P1.JPG</Thumbnail><URI>/DCIM/P1.JPG</URI>"
                                                    "<Time>2013,01,02,03,04,05</Time></1></PhotoList>");
        if (t.rfind("/CGI/VideoList?", 0) == 0) {
            // A fault registered for this exact target replaces the normal page.
            if (auto it = pageFaults_.find(t); it != pageFaults_.end()) return it->second;
            // The 1-based "start=" value becomes a 0-based index. "start=7&end=12" gives 6, and
            // the loop stops at 8, so that page holds only V7 and V8.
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
        // Remote control and station requests always succeed with ErrorCode 1.
        if (t == "/CGI/RemoteControl" || t == "/CGI/Quadview/APtoStation")
            return FixtureReply::Http("200 OK", "<ErrorCode>1</ErrorCode>");
        // Only V1.MP4 exists on this camera. Any other path falls through to 404.
        if (t == "/DCIM/V1.MP4") return FixtureReply::Http("200 OK", std::string(5000, 'v'));
        return FixtureReply::Http("404 Not Found", "");
    }
    int Run(std::vector<std::string> args, CliInterrupt* interrupt = nullptr) {
        args.insert(args.begin(), {"--camera", camera_.Address()});
        return RunBare(args, interrupt);
    }
    int RunBare(const std::vector<std::string>& args, CliInterrupt* interrupt = nullptr) {
        out_.str("");
        err_.str("");
        return RunCli(args, out_, err_, interrupt);
    }
    // The file where the tool remembers pass phrases per camera name.
    std::string Profile() const { return appData_ / "CameraProfile.ini"; }
    HttpFixture camera_;
    TempFolder appData_;
    int videos_ = 8;
    std::map<std::string, FixtureReply> pageFaults_;
    std::string photoName_ = "P1.JPG";
    // Only RSSI and Recording carry values, so every other status field is empty.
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
    // No profile entry exists yet, so the error must name the profile file.
    EXPECT_EQ(Run({"status"}), 1) << "no stored pass phrase";
    EXPECT_EQ(err_.str(), "solvikar: login to QRN-CLI1 failed: result -1 (Password is incorrect): no pass phrase for "
                          "QRN-CLI1 is remembered in " + Profile() + " (give --password)\n");
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-CLI1", std::string("old pass"), Profile()));
    EXPECT_EQ(Run({"status"}), 1);
    EXPECT_EQ(err_.str(), "solvikar: login to QRN-CLI1 failed: result -1 (Password is incorrect): the pass phrase "
                          "remembered for QRN-CLI1 in " + Profile() + " was refused (give --password)\n");
    EXPECT_EQ(Run({"status", "--password", "bad"}), 1);
    EXPECT_NE(err_.str().find(": the pass phrase given with --password was refused\n"), std::string::npos);
    ASSERT_TRUE(WritePrivateProfileString("CameraList", "QRN-CLI1", std::string("good pass"), Profile()));
    EXPECT_EQ(Run({"status"}), 0) << err_.str();
    // Counting requests shows that --session skips both the identity query and the login.
    const size_t before = camera_.RequestCount();
    EXPECT_EQ(Run({"--session", "S1", "status"}), 0);
    EXPECT_EQ(camera_.RequestCount() - before, 1u) << "a given key skips identity and login";
}

TEST_F(Cli, StatusFieldsInRecordOrder) {
    ASSERT_EQ(Run({"--session", "S1", "status", "--full"}), 0);
    std::string text = out_.str();
    // With --full, empty fields still print; the output starts with the record's first fields in
    // order.
    EXPECT_EQ(text.substr(0, 30), "ErrorCode=\nRSSI=80\nBattery=\nOp");
    EXPECT_NE(text.find("\nRecording=0\n"), std::string::npos);
    // The last 13 characters are the final status field, printed empty.
    EXPECT_EQ(text.substr(text.size() - 13), "DZoomEnable=\n");
    EXPECT_EQ(camera_.Requests().back().target, "/CGI/CameraStatus");
}

TEST_F(Cli, FailuresNameWhatFailedTheCodeAndWhy) {
    struct Case {
        std::vector<std::string> args;
        int exit;
        const char* err;
    } cases[] = {
        {{"--session", "WRONG", "status"}, 1,
         "solvikar: status failed: result -2 (Lost connection with WiFi camera !)\n"},
        {{"--session", "S1", "cloud"}, 1,
         "solvikar: cloud failed: result 24 (WWW_FAIL_BAD_RESPONSE): the camera answered 404 Not Found\n"},
        {{"frobnicate"}, 2, "solvikar: unknown command frobnicate\nTry 'solvikar --help'.\n"},
        {{"--frob", "status"}, 2, "solvikar: unknown option --frob\nTry 'solvikar --help'.\n"},
        {{"--session", "S1", "ls", "music"}, 2,
         "solvikar: ls wants videos or photos (got \"music\")\nTry 'solvikar ls --help'.\n"},
        {{"--session", "S1", "do", "ZOOM_INN"}, 2,
         "solvikar: unknown action \"ZOOM_INN\"; actions: ZOOM_IN ZOOM_OUT LED_LIGHT VIDEO_START VIDEO_STOP "
         "VIDEO_PAUSE PHOTO SELF_TIMER INVERTER_ON INVERTER_OFF LOOP_ON LOOP_OFF AUDIO_ON AUDIO_OFF "
         "PHOTO_TIMELAPSE_START PHOTO_TIMELAPSE_STOP STREAM_CHANGE DELETE FORMATSD DEFAULT GOCLOUD LOGOUT "
         "DIRECT_RESTART\nTry 'solvikar do --help'.\n"},
        {{"--session", "S1", "pull", "/DCIM/A\r\nX-Injected: 1"}, 2,
         "solvikar: the URI \"/DCIM/A\\r\\nX-Injected: 1\" holds a control character\nTry 'solvikar pull --help'.\n"},
        {{"--session", "S1", "rm", "/DCIM/A.MP4</File><File>/DCIM/B.MP4"}, 2,
         "solvikar: the URI \"/DCIM/A.MP4</File><File>/DCIM/B.MP4\" holds <, > or &, which the delete request "
         "cannot carry\nTry 'solvikar rm --help'.\n"},
        {{"--session", "S1", "pull", "--to", "", "/DCIM/V1.MP4"}, 2,
         "solvikar: --to wants a folder (got an empty name)\nTry 'solvikar pull --help'.\n"},
        {{"--session", "S1", "pull", "--to", "/nonexistent/dir", "/DCIM/V1.MP4"}, 1,
         "solvikar: cannot save into /nonexistent/dir: No such file or directory\n"},
        {{"--session", "S1", "pull", "--to", "/etc/hostname", "/DCIM/V1.MP4"}, 1,
         "solvikar: cannot save into /etc/hostname: Not a directory\n"},
        {{"--session", "S1", "pull", "/DCIM/"}, 2,
         "solvikar: the URI \"/DCIM/\" names a folder, not a file\nTry 'solvikar pull --help'.\n"},
        {{"--session", "S1", "live", "--seconds", "0"}, 2,
         "solvikar: --seconds wants a whole number from 1 to 86400, not \"0\"\nTry 'solvikar live --help'.\n"},
        {{"--session", "S1", "live", "--record"}, 2,
         "solvikar: --record wants a value\nTry 'solvikar live --help'.\n"},
        {{"--session", "S1", "live", "--fast"}, 2, "solvikar: unknown option --fast\nTry 'solvikar live --help'.\n"},
        {{"--session", "S1", "--timeout", "soon", "totals"}, 2,
         "solvikar: --timeout wants a number of seconds, such as 30 or 0.5\nTry 'solvikar totals --help'.\n"},
    };
    // Each case runs against the same fixture, and the request count is taken before the run.
    for (const Case& c : cases) {
        const size_t before = camera_.RequestCount();
        EXPECT_EQ(Run(c.args), c.exit) << c.args.back();
        EXPECT_EQ(err_.str(), c.err);
        // Exit 2 means wrong usage, which must be caught before anything reaches the camera.
        if (c.exit == 2) {
            EXPECT_EQ(camera_.RequestCount(), before) << "wrong usage sends nothing";
        }
    }
}

// Global options stand anywhere; an address the user named is used or refused, never
// swapped for the camera's own address.
TEST_F(Cli, OptionsAnywhereAndNoFallbackAddress) {
    // Restores SOLVIKAR_CAMERA when the test ends, whatever the cases set.
    EnvGuard env("SOLVIKAR_CAMERA");
    struct Case {
        const char* env;  // SOLVIKAR_CAMERA, nullptr: unset
        std::vector<std::string> args;
        int exit;
        const char* err;
    };
    const std::string here = camera_.Address();
    const std::vector<Case> cases = {
        {nullptr, {"totals", "--camera", here, "--session", "S1"}, 0, ""},
        {nullptr, {"--session=S1", "totals", "--camera=" + here}, 0, ""},
        {here.c_str(), {"--session", "S1", "totals"}, 0, ""},
        {"127.0.0.1:1", {"totals", "--session", "S1", "--camera", here}, 0, ""},
        {"camera.local", {"--session", "S1", "totals"}, 2,
         "solvikar: SOLVIKAR_CAMERA=\"camera.local\" is not HOST or HOST:PORT (an IPv4 address)\n"
         "Try 'solvikar totals --help'.\n"},
        {nullptr, {"totals", "--session", "S1", "--camera", "192.168.1.1:http"}, 2,
         "solvikar: --camera wants HOST or HOST:PORT (an IPv4 address), not \"192.168.1.1:http\"\n"
         "Try 'solvikar totals --help'.\n"},
    };
    for (const Case& c : cases) {
        ResetCameraState();
        // In the fourth case the variable names an unusable port, yet the explicit --camera wins.
        if (c.env != nullptr) ::setenv("SOLVIKAR_CAMERA", c.env, 1);
        else ::unsetenv("SOLVIKAR_CAMERA");
        EXPECT_EQ(RunBare(c.args), c.exit) << c.args[0] << " " << err_.str();
        EXPECT_EQ(err_.str(), c.err);
        // Every successful case prints the same totals from the fixture.
        if (c.exit == 0) {
            EXPECT_EQ(out_.str(), "TotalVideo=8\nTotalPhoto=1\nFileChanged=0\n");
        }
    }
}

// Every command answers --help and -h with its usage, whatever else is given, and sends
// nothing.
TEST_F(Cli, EveryCommandAnswersHelpAndSendsNothing) {
    // Asks every registered command for help in four ways, including help that follows unrelated
    // arguments and a file path.
    for (const CliCommand& c : CliCommands()) {
        for (const std::vector<std::string>& extra :
             std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"x", "--help", "y"}, {"/DCIM/V1.MP4", "-h"}}) {
            std::vector<std::string> args = {c.name};
            args.insert(args.end(), extra.begin(), extra.end());
            EXPECT_EQ(Run(args), 0) << c.name;
            // rfind at position 0 checks that the output starts with the usage line.
            EXPECT_EQ(out_.str().rfind(std::string("usage: solvikar [GLOBAL OPTIONS] ") + c.synopsis + "\n", 0), 0u)
                << out_.str();
            EXPECT_EQ(err_.str(), "");
        }
    }
    // Across every command and every help form, no request reached the camera.
    EXPECT_EQ(camera_.RequestCount(), 0u);
    TempFolder here;
    EXPECT_TRUE(ListFolder(here.path()).empty());
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_NE(out_.str().find("Exit status: 0 success; 1 failure"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), 0);
    EXPECT_EQ(out_.str(), "solvikar 0.1.0\n");
}

TEST_F(Cli, ListsPageBySixUntilTheTotal) {
    // Eight videos are fetched in pages of six: the totals first, then 1..6 and 7..12, and no
    // third page.
    ASSERT_EQ(Run({"--session", "S1", "ls", "videos"}), 0) << err_.str();
    std::vector<std::string> targets;
    for (const auto& r : camera_.Requests()) targets.push_back(r.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/CGI/TotalFileNumber", "/CGI/VideoList?start=1&end=6",
                                                 "/CGI/VideoList?start=7&end=12"}));
    std::istringstream lines(out_.str());
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    // One header row plus eight video rows.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "TIME\tRESOLUTION\tSIZE\tLENGTH\tNAME\tURI\tTHUMBNAIL");
    // The camera's comma-separated time is shown as "2013/01/02 03:04:00", and the columns follow
    // the header's order, not the order of the elements.
    EXPECT_EQ(rows[1], "2013/01/02 03:04:00\t1080P\t2MB\t10\tV1.MP4\t/DCIM/V1.MP4\t/T/V1.JPG");

    // Photos keep the URI in the same column; the camera's control characters arrive escaped.
    photoName_ = "a\tb\x1b[2Jc\\d\xC2\x9B" "e.JPG";
    ASSERT_EQ(Run({"--session", "S1", "ls", "photos", "--no-header"}), 0) << err_.str();
    EXPECT_EQ(out_.str(), "2013/01/02 03:04:05\t12M\t1MB\t\ta\\tb\\x1b[2Jc\\\\d\\u009be.JPG\t/DCIM/P1.JPG\t/T/P1.JPG\n");

    // With a total of zero, the listing prints nothing and still exits 0.
    videos_ = 0;
    EXPECT_EQ(Run({"--session", "S1", "ls", "videos", "--no-header"}), 0) << "an empty card lists nothing";
    EXPECT_EQ(out_.str(), "");
}

TEST_F(Cli, EveryFailedListPageFails) {
    // The page stops in the middle of an entry, so it cannot be read as a whole list.
    FixtureReply cut = FixtureReply::Http("200 OK", "<VideoList><TotalVideo>8</TotalVideo><7><Name>V7.MP4</Name>");
    struct Case {
        const char* name;
        FixtureReply page2;
        const char* err;
    };
    const std::vector<Case> cases = {
        {"404", FixtureReply::Http("404 Not Found", ""),
         "solvikar: ls videos page 7..12 failed: result 24 (WWW_FAIL_BAD_RESPONSE): the camera answered 404 Not Found\n"},
        {"500", FixtureReply::Http("500 Internal Server Error", "x"),
         "solvikar: ls videos page 7..12 failed: result 24 (WWW_FAIL_BAD_RESPONSE): the camera answered 500 Internal "
         "Server Error\n"},
        {"cut short", cut, "solvikar: ls videos page 7..12 failed: result 24 (WWW_FAIL_BAD_RESPONSE)\n"},
    };
    for (const Case& c : cases) {
        // Only the second page fails, so every error names the page range 7..12.
        pageFaults_ = {{"/CGI/VideoList?start=7&end=12", c.page2}};
        EXPECT_EQ(Run({"--session", "S1", "ls", "videos"}), 1) << c.name;
        EXPECT_EQ(err_.str(), c.err) << c.name;
    }
}

TEST_F(Cli, DeletePullAndActions) {
    // One DELETE request carries one File element per URI, in the order given.
    EXPECT_EQ(Run({"--session", "S1", "rm", "/DCIM/V1.MP4", "/DCIM/V2.MP4"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<RemoteControl><Action>DELETE</Action><File>/DCIM/V1.MP4</File>"
              "<File>/DCIM/V2.MP4</File></RemoteControl>");
    // The extra argument is placed verbatim after the Action element.
    EXPECT_EQ(Run({"--session", "S1", "do", "STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<RemoteControl><Action>STREAM_CHANGE</Action><STREAM>RTP_H264_HD</STREAM></RemoteControl>");
    // The station body puts Password before SSID, and the "&" arrives unchanged.
    EXPECT_EQ(Run({"--session", "S1", "station", "QRN-TWO", "p&ss"}), 0);
    EXPECT_EQ(camera_.Requests().back().body,
              "<APtoStation><Password>p&ss</Password><SSID>QRN-TWO</SSID></APtoStation>");
    EXPECT_EQ(Run({"--session", "S1", "station", "--", "QRN-TWO", "-v"}), 0) << "\"--\" ends the options";
    EXPECT_EQ(camera_.Requests().back().body, "<APtoStation><Password>-v</Password><SSID>QRN-TWO</SSID></APtoStation>");

    TempFolder to;
    EXPECT_EQ(Run({"--session", "S1", "pull", "--to", to.path(), "/DCIM/V1.MP4"}), 0) << err_.str();
    EXPECT_EQ(ReadFile(to / "V1.MP4"), std::string(5000, 'v'));
    // Pulls send the session as the bare key in the Cookie header.
    EXPECT_EQ(camera_.Requests().back().Header("Cookie"), "S1");
    // V1.MP4 already exists from the pull above, so the first URI is saved as "V1 - Copy.MP4".
    // NONE.MP4 fails, and the third URI is then reported as not downloaded.
    EXPECT_EQ(Run({"--session", "S1", "pull", "--to", to.path(), "/DCIM/V1.MP4", "/DCIM/NONE.MP4", "/DCIM/V1.MP4"}), 1);
    EXPECT_EQ(out_.str(), to / "V1 - Copy.MP4\n");
    EXPECT_EQ(err_.str(),
              "solvikar: pull /DCIM/NONE.MP4 failed: result 21 (WWW_FAIL_NOT_FOUND): the camera has no such file\n"
              "solvikar: 1 more file not downloaded\n");
    EXPECT_EQ(ListFolder(to.path()), (std::vector<std::string>{"V1 - Copy.MP4", "V1.MP4"}));
}

// The cloud pass phrases and keys of a cloud-setup document never reach the log.
TEST_F(Cli, CloudSetupKeepsSecretsOutOfTheLog) {
    const std::string xml =
        "<CloudSetting><ACCOUNT><USERNAME>me</USERNAME><PASSWORD>cl0ud-secret</PASSWORD>"
        "<ACCESS_TOKEN>t0ken-secret</ACCESS_TOKEN><FTP_PASSWORD>ftp-secret</FTP_PASSWORD></ACCOUNT>"
        "<AP><SSID>Home</SSID><PASSWORD>wifi-secret</PASSWORD></AP></CloudSetting>";
    // The exit code is not checked; only the log matters here.
    Run({"--session", "S1", "cloud-setup", xml});
    bool logged = false;
    for (const std::string& line : Lines()) {
        if (line.rfind("postXML, strXML: ", 0) != 0) continue;
        logged = true;
        // PASSWORD, ACCESS_TOKEN and FTP_PASSWORD are masked with eight asterisks, while USERNAME
        // and SSID stay readable.
        EXPECT_EQ(line, "postXML, strXML: <CloudSetting><ACCOUNT><USERNAME>me</USERNAME><PASSWORD>********</PASSWORD>"
                        "<ACCESS_TOKEN>********</ACCESS_TOKEN><FTP_PASSWORD>********</FTP_PASSWORD></ACCOUNT>"
                        "<AP><SSID>Home</SSID><PASSWORD>********</PASSWORD></AP></CloudSetting>");
    }
    EXPECT_TRUE(logged);
}

// A camera that trickles or stalls: Ctrl-C (the stop event) and --timeout end the command
// at once, name why, and leave no partial file.
TEST_F(Cli, InterruptAndDeadlineEndACommandAndLeaveNothing) {
    struct Case {
        const char* name;
        std::string head;  // what the camera sends before it stalls
        std::vector<std::string> command;
        bool signal;
        const char* err;
    };
    // The header promises 100000 bytes, but only a few follow, so a pull waits on the peer.
    const std::string fileHead = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome bytes";
    const std::vector<Case> cases = {
        {"Ctrl-C in a pull", fileHead, {"pull", "/DCIM/V1.MP4"}, true,
         "solvikar: pull /DCIM/V1.MP4 failed: result 19 (WWW_FAIL_CANCELLED): interrupted (SIGINT)\n"},
        {"deadline in a pull", fileHead, {"pull", "/DCIM/V1.MP4", "--timeout", "2"}, false,
         "solvikar: pull /DCIM/V1.MP4 failed: result 19 (WWW_FAIL_CANCELLED): timed out: the command did not end "
         "within --timeout 2 s\n"},
        {"Ctrl-C while the camera keeps silent", "", {"status"}, true,
         "solvikar: status failed: result 19 (WWW_FAIL_CANCELLED): interrupted (SIGINT)\n"},
    };
    for (const Case& c : cases) {
        StallingPeer peer(c.head);
        TempFolder to;
        // With the fake clock, the --timeout deadline passes only when the test calls Advance.
        FakeClock clock;
        ScopedClock scoped(clock);
        CliInterrupt interrupt;
        std::vector<std::string> args = {"--camera", peer.Address(), "--session", "S1"};
        args.insert(args.end(), c.command.begin(), c.command.end());
        // Pulls get the case's own folder, so any partial file would show up in the check at the
        // end.
        if (c.command[0] == "pull") args.insert(args.end(), {"--to", to.path()});
        // The command blocks on the peer, so it runs on another thread. The lambda captures this
        // loop's locals by reference, and get() below waits for it to finish.
        auto done = std::async(std::launch::async, [&] { return RunBare(args, &interrupt); });
        // Waiting until the peer has been served ensures the interrupt or deadline hits a request
        // that is already under way.
        ASSERT_TRUE(peer.WaitServed(5000)) << c.name;
        if (c.signal) {
            // The signal number is set before the stop event, so the message can name SIGINT.
            interrupt.signal = SIGINT;
            interrupt.stop.Set();
        } else {
            clock.Advance(2500);  // past the deadline, short of the transport's own time-out
        }
        // A real five-second bound, so a command that ignores the stop fails the test instead of
        // hanging it.
        ASSERT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready) << c.name;
        EXPECT_EQ(done.get(), 1) << c.name;
        EXPECT_EQ(err_.str(), c.err);
        EXPECT_TRUE(ListFolder(to.path()).empty()) << c.name;
    }
}

// On the simulated Wi-Fi a join outlives the command: the next command talks to the joined
// camera and can leave its network.
TEST_F(Cli, SimulatedWifiJoinReachesTheNextCommand) {
    TempFolder world;
    // A world with one open network, whose camera host is this fixture, and no association or DHCP
    // delay.
    WriteFile(world / "world.ini",
              "[World]\nNetworks=1\nAssociationDelayMs=0\nDhcpDelayMs=0\n[Network1]\nSSID=QRN-CLI1\nSecurity=Open\n"
              "Quality=80\nCameraHost=" + camera_.Address() + "\n");
    EnvGuard scenario(kWifiScenarioVariable);
    ::setenv(kWifiScenarioVariable, (world / "world.ini").c_str(), 1);
    FakeClock clock;
    ScopedClock scoped(clock);
    ASSERT_EQ(RunBare({"wifi", "join", "QRN-CLI1"}), 0) << err_.str();
    // The call to ResetCameraState stands in for the start of a new program, so the join must
    // reach the next command some other way.
    ResetCameraState();  // as in the next program
    EXPECT_EQ(RunBare({"--session", "S1", "totals"}), 0) << err_.str();
    EXPECT_EQ(camera_.Requests().back().target, "/CGI/TotalFileNumber");
    // A fresh Wi-Fi object built from the same world file, playing a later program.
    CWlanApi next(std::make_shared<SimulatedWlan>(world / "world.ini"));
    std::ostringstream out, err;
    EXPECT_EQ(RunWifiCommand(next, {"leave"}, out, err), 0);
    EXPECT_EQ(out.str(), "Left QRN-CLI1.\n");
    // A refused pass phrase exits with 1, not the usage code 2.
    EXPECT_EQ(RunBare({"wifi", "join", "QRN-CLI1", "--pass", "short"}), 1) << "a refused pass phrase is no usage error";
    EXPECT_EQ(err_.str(), "The length of password must be 8~32 characters\n");
}

// The program itself: SIGTERM and SIGINT end a stalled pull within a moment and leave
// nothing behind.
TEST_F(Cli, SignalsEndTheProgramCleanly) {
    // Runs the real built program, once for each signal.
    for (int sig : {SIGTERM, SIGINT}) {
        StallingPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nsome bytes");
        TempFolder to;
        std::vector<std::string> args = {SOLVIKAR_CLI_PATH, "--camera", peer.Address(), "--session", "S1", "pull",
                                         "--to", to.path(), "/DCIM/V1.MP4"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's stderr (descriptor 2) goes to a file beside the temporary folder rather than
        // inside it, so the emptiness check below still holds.
        posix_spawn_file_actions_addopen(&actions, 2, (to / "../stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, SOLVIKAR_CLI_PATH, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_TRUE(peer.WaitServed(5000));
        ::kill(pid, sig);
        int status = 0;
        // Polls for up to 300 × 10 ms, about three seconds. With WNOHANG, waitpid returns 0 while
        // the child is still running.
        for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The program must exit by itself with code 1 rather than be ended by the signal.
        ASSERT_TRUE(WIFEXITED(status)) << "still running or killed by the signal";
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(ReadFile(to / "../stderr").find(sig == SIGTERM ? "interrupted (SIGTERM)" : "interrupted (SIGINT)"),
                  std::string::npos);
        ::unlink((to / "../stderr").c_str());
        EXPECT_TRUE(ListFolder(to.path()).empty());
    }
}

}  // namespace
}  // namespace solvikar::test
