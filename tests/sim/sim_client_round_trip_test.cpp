// Our camera client against the simulator: every operation's round trip, and the
// transport's judgement of the answers fault injection bends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <iterator>

#include "album/download_engine.h"
#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "platform/log.h"
#include "sim/media_factory.h"
#include "tests/sim/sim_test_fixture.h"
#include "tests/support/env_guard.h"

namespace solvikar::simtest {
namespace {

// Each test gets its own runtime directory under the temp folder, named with the process id, and
// XDG_RUNTIME_DIR points at it before the log configuration is reloaded. The client's camera state
// is reset before the simulator starts and again after it stops, so no session crosses tests.
// runtimeGuard_ is built with the fixture, before SetUp changes the variable.
class SimRoundTripTest : public SimFixture {
protected:
    void SetUp() override {
        // The directory is made before the variable names it and the log configuration is read
        // again.
        std::filesystem::create_directories(Runtime());
        ::setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
        ReloadLogConfig();
        ResetCameraState();
        StartSim(23);
    }
    void TearDown() override {
        // The simulator's own teardown runs first; then the client state is cleared and the
        // directory removed.
        SimFixture::TearDown();
        ResetCameraState();
        // The error_code form of remove_all reports a failure without throwing from teardown.
        std::error_code ec;
        std::filesystem::remove_all(Runtime(), ec);
    }
    // The process id keeps test processes that run at the same time from sharing a directory.
    std::string Runtime() const {
        return (std::filesystem::temp_directory_path() / ("camsim-rt-" + std::to_string(getpid()))).string();
    }
    // Logs into a camera and makes it the current one, as the connection workflow does.
    void Connect(SimCamera& cam, const std::string& password = "") {
        ASSERT_EQ(CameraService::postLoginCamera(cam.HttpAddress(), password, true), 1);
        SetCurrentSession(SessionFor(cam.HttpAddress(), Session().loginSessionKey));
    }

    EnvGuard runtimeGuard_{"XDG_RUNTIME_DIR"};
};

TEST_F(SimRoundTripTest, FindAndLogIn) {
    // The finder's single line is split into the MAC and the name.
    auto identity = CameraService::getCameraMacAndId(A().HttpAddress(), 1000);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->mac, "02AB0000CD11");
    EXPECT_EQ(identity->name, "QRN-TA11");

    // The camera's ErrorCode -1 comes back as the return value. A successful login stores the
    // simulator's own session key and the CameraID from the login answer.
    EXPECT_EQ(CameraService::postLoginCamera(B().HttpAddress(), "not-it", true), -1);
    ASSERT_EQ(CameraService::postLoginCamera(B().HttpAddress(), "secret-pass1", false), 1);
    SessionState s = Session();
    EXPECT_EQ(s.loginSessionKey, B().State().sessionKey);
    EXPECT_EQ(s.cameraId, "QRN-00EF12");
    EXPECT_EQ(B().State().stream, "HTTP_JPEG_WQVGA");

    // The fault makes the next answer on any path a busy one, used once; the client reports it as
    // -9.
    ASSERT_TRUE(A().AddFault({FaultKind::kBusy, "*", "", 1}));
    EXPECT_EQ(CameraService::postLoginCamera(A().HttpAddress(), "", true), -9);
}

TEST_F(SimRoundTripTest, StatusAndRemoteControl) {
    Connect(A());
    // The short form (false) asks only for some elements, so the fields not asked for stay empty.
    auto shortStatus = CameraService::getCameraStatus(CurrentSession(), false);
    ASSERT_TRUE(shortStatus);
    EXPECT_EQ(shortStatus->RSSI, "80");
    EXPECT_EQ(shortStatus->Recording, "0");
    EXPECT_EQ(shortStatus->VideoResolution, "FHD30");
    EXPECT_EQ(shortStatus->Battery, "");  // not asked for

    // field points to the CameraStatus member each case checks, so one loop can test any field.
    struct Case {
        const char* action;
        const char* extra;
        std::string CameraStatus::*field;
        const char* value;
    };
    const Case cases[] = {
        {"VIDEO_START", "", &CameraStatus::Recording, "1"},
        {"VIDEO_STOP", "", &CameraStatus::Recording, "0"},
        {"INVERTER_ON", "", &CameraStatus::Inverter, "1"},
        {"LOOP_ON", "", &CameraStatus::Loop, "1"},
        {"LOOP_OFF", "", &CameraStatus::Loop, "0"},
        {"AUDIO_OFF", "", &CameraStatus::Audio, "0"},
        {"ZOOM_IN", "", &CameraStatus::DigitalZoom, "1.5"},
        {"PHOTO_TIMELAPSE_START", "", &CameraStatus::PhotoTimeLapse, "1"},
        {"PHOTO_TIMELAPSE_STOP", "", &CameraStatus::PhotoTimeLapse, "0"},
        {"STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>", &CameraStatus::StreamType, "RTP_H264_HD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameraService::postRemoteControl(CurrentSession(), c.action, c.extra), 1) << c.action;
        auto full = CameraService::getCameraStatus(CurrentSession(), true);
        ASSERT_TRUE(full) << c.action;
        EXPECT_EQ((*full).*(c.field), c.value) << c.action;
        // A normal status fills no ErrorCode.
        EXPECT_EQ(full->ErrorCode, "");
    }
    // Logging in again gives a new current session for the recording checks. The -10 the camera
    // sends for a photo during a recording becomes the call's return value.
    Connect(A());
    CameraService::postRemoteControl(CurrentSession(), "VIDEO_START");
    EXPECT_EQ(CameraService::postRemoteControl(CurrentSession(), "PHOTO"), -10);
    clock_.Advance(4200);
    // 4200 ms shows as 4 whole seconds.
    EXPECT_EQ(CameraService::getCameraStatus(CurrentSession(), true)->RecordingTime, "4");

    // A status carrying ErrorCode 1 reaches the record; a plain ErrorCode answer fails it.
    ASSERT_TRUE(A().AddFault({FaultKind::kStatusError, "/CGI/CameraStatus", "", 1}));
    auto withError = CameraService::getCameraStatus(CurrentSession(), false);
    ASSERT_TRUE(withError);
    EXPECT_EQ(withError->ErrorCode, "1");
    EXPECT_EQ(withError->RSSI, "80");
    ASSERT_TRUE(A().AddFault({FaultKind::kErrorCode, "/CGI/CameraStatus", "-7", 1}));
    int result = 0;
    EXPECT_FALSE(CameraService::getCameraStatus(CurrentSession(), false, &result));
    EXPECT_EQ(result, -7);

    // Another PC's camera: status and dismissal with its own session value.
    std::string keyB;
    // The other camera's calls take the address and key directly, not the current session; LOGOUT
    // through postDismiss4in1 clears the simulator's session key.
    ASSERT_EQ(CameraService::postLoginCamera(B().HttpAddress(), "secret-pass1", true), 1);
    keyB = Session().loginSessionKey;
    auto statusB = CameraService::getCameraStatus4in1(B().HttpAddress(), keyB, false);
    ASSERT_TRUE(statusB);
    EXPECT_EQ(statusB->FormatStatus, "0");
    EXPECT_EQ(CameraService::postDismiss4in1(B().HttpAddress(), keyB, "LOGOUT"), 1);
    EXPECT_EQ(B().State().sessionKey, "");
}

TEST_F(SimRoundTripTest, TransportJudgesTheStatusLinesTheCameraSends) {
    Connect(A());
    struct Case {
        const char* statusLine;
        bool accepted;
    };
    // 200 and 201 are both accepted whatever the reason phrase says; 204 and 500 are refused, and
    // the call reports 24.
    const Case cases[] = {{"201 Created", true}, {"200 Created", true}, {"201 OK", true},
                          {"204 No Content", false}, {"500 Internal Server Error", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(A().AddFault({FaultKind::kStatus, "/CGI/TotalFileNumber", c.statusLine, 1}));
        int result = 0;
        auto totals = CameraService::getTotalFileNumber(CurrentSession(), &result);
        EXPECT_EQ(totals != nullptr, c.accepted) << c.statusLine;
        EXPECT_EQ(result, c.accepted ? 1 : 24) << c.statusLine;
    }
    // A camera that says nothing costs the status poll its second (of the fake clock,
    // which a helper moves on while the client waits).
    ASSERT_TRUE(A().AddFault({FaultKind::kSilence, "/CGI/CameraStatus", "", 1}));
    int result = 0;
    uint64_t before = clock_.NowMs();
    {
        std::atomic<bool> done{false};
        std::thread mover([&] {
            while (!done) {
                clock_.Advance(50);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        EXPECT_FALSE(CameraService::getCameraStatus(CurrentSession(), false, &result));
        done = true;
        mover.join();
    }
    // A silent camera gives result 3 after at least 1000 ms of clock_.
    EXPECT_EQ(result, 3);
    EXPECT_GE(clock_.NowMs() - before, 1000u);
    // A truncated document does not make a record.
    ASSERT_TRUE(A().AddFault({FaultKind::kTruncate, "/CGI/CameraStatus", "", 1}));
    EXPECT_FALSE(CameraService::getCameraStatus(CurrentSession(), true));
    EXPECT_TRUE(CameraService::getCameraStatus(CurrentSession(), true));
}

TEST_F(SimRoundTripTest, AlbumListsThumbnailsStillsDeleteAndDownload) {
    Connect(A());
    // Five photos on top of the three on the card make 8, and the card also holds one video. The
    // first read reports FileChanged; the second no longer does.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(CameraService::postRemoteControl(CurrentSession(), "PHOTO"), 1);
    auto totals = CameraService::getTotalFileNumber(CurrentSession());
    ASSERT_TRUE(totals);
    EXPECT_EQ(totals->TotalVideo, 1);
    EXPECT_EQ(totals->TotalPhoto, 8);
    EXPECT_TRUE(totals->FileChanged);
    EXPECT_FALSE(CameraService::getTotalFileNumber(CurrentSession())->FileChanged);

    auto page1 = CameraService::getPhotoList(CurrentSession(), "1", "6");
    auto page2 = CameraService::getPhotoList(CurrentSession(), "7", "12");
    ASSERT_TRUE(page1);
    ASSERT_TRUE(page2);
    EXPECT_EQ(page1->total, 8);
    ASSERT_EQ(page1->entries.size(), 6u);
    ASSERT_EQ(page2->entries.size(), 2u);
    // The second item on page 2 is the eighth on the card.
    EXPECT_EQ(page2->entries[1].Name, "IMG_0009.JPG");
    // The simulator sends Time as six comma-separated numbers, while the client's entry holds a
    // 19-character text with a slash at index 4, so the client rewrites it; photos get an empty
    // Length.
    EXPECT_EQ(page1->entries[0].Time.size(), 19u);  // "2013/01/02 03:04:05"
    EXPECT_EQ(page1->entries[0].Time[4], '/');
    EXPECT_EQ(page1->entries[0].Length, "");
    auto videos = CameraService::getVideoList(CurrentSession(), "1", "6");
    ASSERT_TRUE(videos);
    ASSERT_EQ(videos->entries.size(), 1u);
    // The starting video is two seconds long.
    EXPECT_EQ(videos->entries[0].Length, "00:00:02");

    // Thumbnails: the second photo's by EXIF, the third's by its name.
    uint32_t size = 0;
    // Only the first size bytes of the returned buffer are read.
    auto thumb = CameraService::getByteByUrl("http://" + A().HttpAddress() + page1->entries[1].Thumbnail, size);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(MediaFactory::ExifOrientation(std::string(thumb->begin(), thumb->begin() + size)), 3);
    // The second photo's thumbnail carries EXIF orientation 3, and the third photo's thumbnail
    // name ends in RTH.
    EXPECT_EQ(page1->entries[2].Thumbnail.substr(page1->entries[2].Thumbnail.size() - 3), "RTH");

    // getJpeg fetches a live still from the camera's address; it measures 432 by 240.
    auto still = CameraService::getJpeg(A().HttpAddress(), size);
    ASSERT_TRUE(still);
    int w = 0, h = 0;
    ASSERT_TRUE(MediaFactory::JpegSize(std::string(still->begin(), still->begin() + size), w, h));
    EXPECT_EQ(w, 432);
    EXPECT_EQ(h, 240);

    // Download: the same bytes as on the card; a body shorter or longer than announced, or
    // one without a length, leaves nothing behind.
    std::string folder = (folder_ / "downloads").string();
    std::filesystem::create_directories(folder);
    // DownloadTarget bundles the address, the session key and the folder. A good download returns
    // 1 and reports the saved path through the last argument.
    DownloadTarget target{A().HttpAddress(), SessionKey(), folder};
    DownloadControl control;
    std::string saved;
    const FileListEntry& photo = page1->entries[0];
    ASSERT_EQ(DownloadOneFile(1, 1, {photo.Name, photo.URI}, target, control, &saved), 1);
    std::ifstream in(saved, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved file has the size the list announced and EXIF orientation 1, unlike the second
    // photo.
    EXPECT_EQ(std::to_string(got.size()), photo.Size);
    EXPECT_EQ(MediaFactory::ExifOrientation(got), 1);
    // A short body, a body with no Content-Length and one longer than announced each return 5 and
    // leave no file; a 404 returns 21.
    for (FaultKind kind : {FaultKind::kTruncate, FaultKind::kNoLength, FaultKind::kOverlong}) {
        ASSERT_TRUE(A().AddFault({kind, photo.URI, "", 1}));
        DownloadControl c;
        EXPECT_EQ(DownloadOneFile(1, 1, {"again.jpg", photo.URI}, target, c), 5) << FaultTable::KindName(kind);
        EXPECT_FALSE(std::filesystem::exists(folder + "/again.jpg")) << FaultTable::KindName(kind);
    }
    ASSERT_TRUE(A().AddFault({FaultKind::kNotFound, photo.URI, "", 1}));
    DownloadControl c404;
    EXPECT_EQ(DownloadOneFile(1, 1, {"gone.jpg", photo.URI}, target, c404), 21);

    // Deleting through the remote control drops the total to 7, and deleting the same path again
    // returns the camera's -3.
    EXPECT_EQ(CameraService::postRemoteControl(CurrentSession(), "DELETE", "<File>" + photo.URI + "</File>"), 1);
    EXPECT_EQ(CameraService::getTotalFileNumber(CurrentSession())->TotalPhoto, 7);
    EXPECT_EQ(CameraService::postRemoteControl(CurrentSession(), "DELETE", "<File>" + photo.URI + "</File>"), -3);
}

TEST_F(SimRoundTripTest, SettingsCloudAndAudio) {
    Connect(A());
    // The ID stays the same while the password becomes password8.
    ASSERT_EQ(CameraService::postCameraSetup(CurrentSession(), 
                  "<CameraSetup><IDPassword><ID>QRN-TA11</ID><Password>password8</Password></IDPassword>"
                  "<VIDEO_MODE>VIDEO_PHOTO</VIDEO_MODE><PHOTO_MODE>BURST</PHOTO_MODE><Time><Year>2014</Year>"
                  "<Month>7</Month><Day>9</Day><Hour>13</Hour><Minute>5</Minute></Time><Sound>OFF</Sound>"
                  "<TVSystem>50HZ</TVSystem></CameraSetup>"),
              1);
    auto setting = CameraService::getCameraSetting(CurrentSession());
    ASSERT_TRUE(setting);
    EXPECT_EQ(setting->Year, "2014");
    EXPECT_EQ(setting->Month, "7");
    EXPECT_EQ(setting->Hour, "13");
    EXPECT_EQ(setting->Sound, "OFF");
    EXPECT_EQ(setting->TVSystem, "50HZ");
    // The view form fills the modes but not the clock fields.
    auto view = CameraService::getCameraSettingView(CurrentSession());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->VIDEO_MODE, "VIDEO_PHOTO");
    EXPECT_EQ(view->Year, "");
    // A two-letter ID is refused with -11, and the password set before stays.
    EXPECT_EQ(CameraService::postCameraSetup(CurrentSession(), "<CameraSetup><IDPassword><ID>QR</ID><Password>password8</Password>"
                                             "</IDPassword></CameraSetup>"),
              -11);
    EXPECT_EQ(A().State().password, "password8");

    auto cloud = CameraService::getCloudmodeInfo(CurrentSession());
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->accountCount, 3);  // Ustream, YouTube, padded with an empty one
    EXPECT_EQ(cloud->apCount, 0);
    // The simulator refuses an unencoded cloud document with -11, so the 1 here shows that
    // postCloudmodeSetup encodes the body before sending it.
    ASSERT_EQ(CameraService::postCloudmodeSetup(CurrentSession(), 
                  "<CloudSetting><Ustream><NEW>0</NEW><EMAIL>x@y.z</EMAIL><STATUS>0</STATUS><USERNAME>u</USERNAME>"
                  "<PASSWORD>Pw1234567</PASSWORD>\t\t\t\t\t\t\t<ACCESS_TOKEN></ACCESS_TOKEN><MAC_KEY></MAC_KEY>"
                  "<CREATED_AT></CREATED_AT><CHANNEL_ID></CHANNEL_ID><CHANNEL_NAME>ch</CHANNEL_NAME>\t\t\t\t\t\t\t"
                  "<ACTIVE>1</ACTIVE></Ustream><Youtube><STATUS>0</STATUS><USERNAME>yt</USERNAME><PASSWORD>p"
                  "</PASSWORD></Youtube><APList><STATUS>0</STATUS><AP><SSID>Office WiFi</SSID><PASSWORD>"
                  "office-secret</PASSWORD><CIPHER>AES</CIPHER><CloudACTIVE>1</CloudACTIVE></AP></APList>"
                  "</CloudSetting>"),
              1);
    cloud = CameraService::getCloudmodeInfo(CurrentSession());
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->accounts[0].USERNAME, "u");
    // The first account's name comes from its CHANNEL_NAME.
    EXPECT_EQ(cloud->accounts[0].name, "ch");
    EXPECT_EQ(cloud->accounts[1].USERNAME, "yt");
    ASSERT_EQ(cloud->apCount, 1);
    EXPECT_EQ(cloud->aps[0].CloudACTIVE, "1");

    // Before any GOCLOUD the value is 0.
    auto go = CameraService::getGoCloudStatus(CurrentSession());
    ASSERT_TRUE(go);
    EXPECT_EQ(go->value, 0);

    // Three seconds of 12 kHz mono: one document of 44 + 72000 bytes.
    std::string wave = "RIFF";
    // put32 and put16 write little-endian. The header matches the Wave helper's: a RIFF length of
    // 72000 + 36, a byte rate of 12000 × 2 and a block alignment of 2.
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    auto put16 = [&](uint16_t v) { for (int i = 0; i < 2; ++i) wave.push_back(static_cast<char>((v >> (8 * i)) & 0xff)); };
    put32(72036);
    wave += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(12000);
    put32(24000);
    put16(2);
    put16(16);
    wave += "data";
    put32(72000);
    wave.append(72000, '\0');
    // The document reaches the camera byte for byte. Only its first 100 bytes, which still
    // announce 72000 data bytes, are refused with -3.
    EXPECT_EQ(CameraService::postPcAudio(CurrentSession(), reinterpret_cast<const uint8_t*>(wave.data()), static_cast<uint32_t>(wave.size())), 1);
    ASSERT_EQ(A().ReceivedAudio().size(), 1u);
    EXPECT_EQ(A().ReceivedAudio()[0].document, wave);
    EXPECT_EQ(CameraService::postPcAudio(CurrentSession(), reinterpret_cast<const uint8_t*>(wave.data()), 100), -3);
}

TEST_F(SimRoundTripTest, QuadViewScanStationSwitchAndFinder) {
    Connect(A());
    auto list = CameraService::getScanAP(CurrentSession());
    ASSERT_TRUE(list);
    // The scan lists the other camera's network first, then the office network; plain scan entries
    // are not marked scanning.
    ASSERT_EQ(list->entries.size(), 2u);
    EXPECT_EQ(list->entries[0].SSID, "QRN-TB12");
    EXPECT_EQ(list->entries[0].CIPHER, "AES");
    EXPECT_FALSE(list->entries[0].scanning);

    // A rescan returns a single entry marked scanning; 3000 ms later the full list is back.
    auto scanning = CameraService::getQuadViewScanAP(CurrentSession(), true);
    ASSERT_TRUE(scanning);
    ASSERT_EQ(scanning->entries.size(), 1u);
    EXPECT_TRUE(scanning->entries[0].scanning);
    clock_.Advance(3000);
    auto scanned = CameraService::getQuadViewScanAP(CurrentSession(), false);
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->entries.size(), 2u);

    // A wrong pass phrase comes back as -1 from the status.
    ASSERT_EQ(CameraService::postAPtoStation(CurrentSession(), CameraService::APtoStationBody("bad-pass-1", "QRN-TB12")), 1);
    clock_.Advance(6000);
    sim_->Tick();
    EXPECT_EQ(CameraService::getAPtoStationStatus(CurrentSession())->error, -1);

    ASSERT_EQ(CameraService::postAPtoStation(CurrentSession(), CameraService::APtoStationBody("secret-pass1", "QRN-TB12")), 1);
    // Right after a good request the status reads Connecting with error 0; after 6000 ms and a
    // Tick it reads Connected.
    auto status = CameraService::getAPtoStationStatus(CurrentSession());
    EXPECT_EQ(status->status, "Connecting");
    EXPECT_EQ(status->error, 0);
    clock_.Advance(6000);
    sim_->Tick();
    EXPECT_EQ(CameraService::getAPtoStationStatus(CurrentSession())->status, "Connected");

    // The finder's range: the station answers at .100 with its name.
    std::string station = "127.0.23.100:" + std::to_string(B().Port());
    auto found = CameraService::getCameraMacAndId(station, 1000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "QRN-TB12");
    EXPECT_EQ(CameraService::postLoginCamera(station, "secret-pass1", true), 1);
    EXPECT_EQ(CameraService::postDismiss4in1(station, Session().loginSessionKey, "DIRECT_RESTART"), 1);
    clock_.Advance(1500);
    sim_->Tick();
    EXPECT_EQ(B().Address(), "127.0.23.12");
}

}  // namespace
}  // namespace solvikar::simtest
