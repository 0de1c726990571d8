// One simulated camera over plain sockets: identity, login and session rules, status,
// remote actions, lists, setup, cloud settings, scans, the station switch and audio.

#include <gtest/gtest.h>

#include "sim/media_factory.h"
#include "sim/scrambled_form.h"
#include "tests/sim/sim_test_fixture.h"

namespace solvikar::simtest {
namespace {

// Each test runs SetUp anew, so every test begins from the simulator's starting state. The counts
// the tests rely on come from that, such as the three photos on the card. A() and B() are the two
// cameras it serves.
class SimCameraTest : public SimFixture {
protected:
    void SetUp() override { StartSim(21); }
};

TEST_F(SimCameraTest, FinderAndLoginFollowTheCamerasRules) {
    // The finder needs no login and answers on one line with the MAC, the network name and a CRLF;
    // the client test reads the same two values out of it.
    RawAnswer finder = Send(A(), "GET", "/CGI/Finder");
    EXPECT_EQ(finder.status, "200 OK");
    EXPECT_EQ(finder.body, "02AB0000CD11QRN-TA11\r\n");

    // The secured camera: wrong password -1, then the right one.
    RawAnswer wrong = Send(B(), "POST", "/CGI/CameraLogin?Device=Computer&Stream=HTTP_JPEG_WQVGA", {},
                           "password=nope");
    // A failed login answers with ErrorCode -1 and sets no cookie, so a client that gets it has no
    // key to reuse.
    EXPECT_EQ(wrong.body, "<ErrorCode>-1</ErrorCode>");
    EXPECT_FALSE(wrong.HasHeader("Set-Cookie"));
    RawAnswer right = Send(B(), "POST", "/CGI/CameraLogin?Device=Computer&Stream=HTTP_JPEG_WQVGA", {},
                           "password=secret-pass1");
    std::string cookie = right.Header("Set-Cookie");
    ASSERT_EQ(cookie.size(), 16u) << cookie;  // "Session=" and 8 characters, nothing after
    EXPECT_EQ(cookie.substr(0, 8), "Session=");
    // The CameraID in the login answer differs from QRN-TB12, the network name this same camera
    // shows in the finder and in scans.
    EXPECT_EQ(Element(right.body, "CameraID"), "QRN-00EF12");
    // The Stream query parameter of the login becomes the camera's stream, as State() shows.
    EXPECT_EQ(B().State().stream, "HTTP_JPEG_WQVGA");

    // Another client (another peer address) is refused while the session is in use...
    auto [host, port] = HostPort(A().HttpAddress());
    // This opens the session from the fixture's usual peer; it is the session the second client
    // runs into.
    std::string key = Login(A());
    ASSERT_FALSE(key.empty());
    // The same login is sent from both connections; its empty password is one A accepts, as the
    // cookie further down shows.
    const std::string login = BuildRequest("POST", "/CGI/CameraLogin?Device=Computer&Stream=RTP_H264_WQVGA",
                                           {}, "password=");
    {
        // The third argument gives the connection another loopback source address, so the
        // simulator sees a second peer while A's session is still fresh, and answers -9.
        RawConnection other(host, port, "127.0.21.77");
        ASSERT_TRUE(other.Connected());
        other.Send(login);
        EXPECT_EQ(other.Read().body, "<ErrorCode>-9</ErrorCode>");
    }
    // ...and let in once it has gone unused for the hold time.
    clock_.Advance(16000);
    {
        RawConnection other(host, port, "127.0.21.77");
        other.Send(login);
        EXPECT_TRUE(other.Read().HasHeader("Set-Cookie"));
    }
    // The method is checked before the body: a GET answers 405, and a POST whose body has no
    // password field answers 400 rather than an ErrorCode.
    EXPECT_EQ(Send(A(), "GET", "/CGI/CameraLogin").status, "405 Method Not Allowed");
    EXPECT_EQ(Send(A(), "POST", "/CGI/CameraLogin", {}, "pass=x").status, "400 Bad Request");
}

TEST_F(SimCameraTest, SessionRequestsNeedTheCurrentCookieDownloadsTheBareKey) {
    std::string key = Login(A());
    // Every GET in this table is bound to the session: with no cookie and with a wrong one it
    // answers -4. With the current key it answers anything but -4; that check asks only that the
    // session was accepted, not that the request succeeded.
    const char* const kSessionGets[] = {"/CGI/CameraStatus", "/CGI/TotalFileNumber", "/CGI/VideoList?start=1&end=6",
                                        "/CGI/PhotoList?start=1&end=6", "/CGI/CloudmodeInfo", "/CGI/CameraSetting",
                                        "/CGI/ScanAP", "/CGI/Quadview/ScanAP", "/CGI/GoCloudStatus",
                                        "/CGI/Quadview/APtoStationStatus"};
    for (const char* target : kSessionGets) {
        EXPECT_EQ(Send(A(), "GET", target).body, "<ErrorCode>-4</ErrorCode>") << target;
        EXPECT_EQ(Get(A(), target, "WRONGKEY").body, "<ErrorCode>-4</ErrorCode>") << target;
        EXPECT_NE(Get(A(), target, key).body, "<ErrorCode>-4</ErrorCode>") << target;
    }
    // None of these POSTs can understand the body <x/>, yet each answers -4, so the session check
    // comes before the body is read.
    for (const char* target : {"/CGI/RemoteControl", "/CGI/CameraSetup", "/CGI/CloudmodeSetup", "/CGI/MobileAudio",
                               "/CGI/Quadview/APtoStation"})
        EXPECT_EQ(Send(A(), "POST", target, {}, "<x/>").body, "<ErrorCode>-4</ErrorCode>") << target;

    // The first video item's file and thumbnail paths are taken from the list for the download
    // checks below.
    RawAnswer list = Get(A(), "/CGI/VideoList?start=1&end=6", key);
    std::string uri = Element(list.body, "URI");
    std::string thumb = Element(list.body, "Thumbnail");
    // A wrong cookie is refused; none at all is how the desktop browser opens a photo.
    struct FileCase {
        std::vector<std::string> headers;
        const char* status;
    };
    // A cookie written as Session=key is refused here with 403, while the bare key and no cookie
    // at all both get the file.
    const FileCase fileCases[] = {
        {{"Cookie: Session=" + key}, "403 Forbidden"},
        {{"Cookie: WRONGKEY"}, "403 Forbidden"},
        {{"Cookie: " + key}, "200 OK"},
        {{}, "200 OK"},
    };
    for (const auto& c : fileCases) {
        RawAnswer file = Send(A(), "GET", uri, c.headers);
        EXPECT_EQ(file.status, c.status) << (c.headers.empty() ? "no cookie" : c.headers[0]);
        // Only files that came back are measured; refusals have nothing to compare.
        if (file.status != "200 OK") continue;
        // The Content-Length of the file answer equals the Size the list announced for the item.
        EXPECT_EQ(file.Header("Content-Length"), Element(list.body, "Size"));
        EXPECT_EQ(file.body.substr(4, 4), "ftyp");  // an MP4
    }
    // The thumbnail is fetched without a cookie and starts with the JPEG start-of-image marker FF
    // D8.
    RawAnswer thumbnail = Send(A(), "GET", thumb);
    EXPECT_EQ(thumbnail.status, "200 OK");
    EXPECT_EQ(thumbnail.body.substr(0, 2), "\xFF\xD8");
    // A name that is not on the card answers 404 even with the right key, as does a path outside
    // the known ones.
    EXPECT_EQ(Send(A(), "GET", "/DCIM/100MEDIA/NONE.MP4", {"Cookie: " + key}).status, "404 Not Found");
    EXPECT_EQ(Send(A(), "GET", "/nothing").status, "404 Not Found");

    // A logout ends the session.
    Action(A(), key, "LOGOUT");
    EXPECT_EQ(Get(A(), "/CGI/CameraStatus", key).body, "<ErrorCode>-4</ErrorCode>");
}

TEST_F(SimCameraTest, StatusQueryNamesTheElementsReturned) {
    std::string key = Login(A());
    // With no query the status carries every element; kAll lists them in the order the answer must
    // keep.
    std::string full = Get(A(), "/CGI/CameraStatus", key).body;
    const char* const kAll[] = {"RSSI", "Battery", "OpticalZoom", "OpticalZoomMax", "DigitalZoom", "DigitalZoomMax",
                                "LED", "Space", "Recording", "DirectMode", "SD", "FormatStatus", "StreamType",
                                "RemainingTime", "RecordingTime", "PhotoResolution", "VideoResolution", "Audio",
                                "Inverter", "Loop", "Adaptor", "PhotoTimeLapse", "DZoomEnable"};
    // last starts at 0 and the first element sits after the CameraStatus opening tag, so the
    // greater-than check also holds for RSSI; each later element must appear after the one before
    // it.
    size_t last = 0;
    for (const char* name : kAll) {
        size_t at = full.find(std::string("<") + name + ">");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, last) << name << " out of order";
        last = at;
    }
    // A normal status carries no ErrorCode element; the client test injects one to see how the
    // client treats it.
    EXPECT_EQ(full.find("<ErrorCode>"), std::string::npos);
    // Naming elements in the query returns just those, but in the camera's own order: FormatStatus
    // is asked for before Recording and comes after it.
    std::string shortForm = Get(A(), "/CGI/CameraStatus?RSSI&FormatStatus&Recording&VideoResolution", key).body;
    EXPECT_EQ(shortForm,
              "<CameraStatus><RSSI>80</RSSI><Recording>0</Recording><FormatStatus>0</FormatStatus>"
              "<VideoResolution>FHD30</VideoResolution></CameraStatus>");
}

TEST_F(SimCameraTest, RemoteActionsChangeTheStateAsACameraWould) {
    std::string key = Login(A());
    // Each call fetches a fresh full status, so every check sees the state the last action left.
    auto status = [&](const char* name) { return Element(Get(A(), "/CGI/CameraStatus", key).body, name); };
    struct Case {
        const char* action;
        const char* element;
        const char* value;
    };
    // The cases run in order, and each builds on the state the one before left. LED_LIGHT toggles
    // the light, so its second use turns it off. ZOOM_IN moves 1.0 to 1.5, ZOOM_OUT brings it
    // back, and a further ZOOM_OUT stays at 1.0.
    const Case cases[] = {
        {"INVERTER_ON", "Inverter", "1"},  {"INVERTER_OFF", "Inverter", "0"},
        {"AUDIO_OFF", "Audio", "0"},       {"AUDIO_ON", "Audio", "1"},
        {"LED_LIGHT", "LED", "1"},         {"LED_LIGHT", "LED", "0"},
        {"PHOTO_TIMELAPSE_START", "PhotoTimeLapse", "1"}, {"PHOTO_TIMELAPSE_STOP", "PhotoTimeLapse", "0"},
        {"LOOP_ON", "Loop", "1"},          {"LOOP_OFF", "Loop", "0"},
        {"ZOOM_IN", "DigitalZoom", "1.5"}, {"ZOOM_OUT", "DigitalZoom", "1.0"},
        {"ZOOM_OUT", "DigitalZoom", "1.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Action(A(), key, c.action).body, "<RemoteControl>OK</RemoteControl>") << c.action;
        EXPECT_EQ(status(c.element), c.value) << c.action;
    }
    // Ten steps of 0.5 from 1.0 would pass 4.0; the zoom stops at DigitalZoomMax, which is 4.0.
    for (int i = 0; i < 10; ++i) Action(A(), key, "ZOOM_IN");
    EXPECT_EQ(status("DigitalZoom"), status("DigitalZoomMax"));
    EXPECT_EQ(status("DigitalZoomMax"), "4.0");

    // Loop recording records.
    Action(A(), key, "LOOP_ON");
    EXPECT_EQ(status("Recording"), "1");
    Action(A(), key, "LOOP_OFF");
    EXPECT_EQ(status("Recording"), "0");

    // Recording: a running time, photos refused meanwhile, a new video at the stop.
    size_t videos = A().State().videos;
    Get(A(), "/CGI/TotalFileNumber", key);  // clears FileChanged
    Action(A(), key, "VIDEO_START");
    // After 3500 ms the recording time reads 3: whole seconds, rounded down.
    clock_.Advance(3500);
    EXPECT_EQ(status("Recording"), "1");
    EXPECT_EQ(status("RecordingTime"), "3");
    // While a video records, a PHOTO is refused with -10.
    EXPECT_EQ(Action(A(), key, "PHOTO").body, "<ErrorCode>-10</ErrorCode>");
    // VIDEO_PAUSE toggles. The first pauses, so the 5000 ms that follow are not counted and the
    // time stays 3. The second resumes, and 2000 ms more bring 3.5 + 2 = 5.5 s, shown as 5.
    Action(A(), key, "VIDEO_PAUSE");
    clock_.Advance(5000);
    EXPECT_EQ(status("RecordingTime"), "3");
    Action(A(), key, "VIDEO_PAUSE");
    clock_.Advance(2000);
    EXPECT_EQ(status("RecordingTime"), "5");
    // Stopping clears Recording and the running time and adds one video to the card.
    Action(A(), key, "VIDEO_STOP");
    EXPECT_EQ(status("Recording"), "0");
    EXPECT_EQ(status("RecordingTime"), "0");
    EXPECT_EQ(A().State().videos, videos + 1);
    std::string totals = Get(A(), "/CGI/TotalFileNumber", key).body;
    // FileChanged is 1 on the first read after the new video and 0 on the next, so reading the
    // totals clears it.
    EXPECT_EQ(Element(totals, "FileChanged"), "1");
    EXPECT_EQ(Element(totals, "TotalVideo"), std::to_string(videos + 1));
    EXPECT_EQ(Element(Get(A(), "/CGI/TotalFileNumber", key).body, "FileChanged"), "0");
    // New videos go last, so the newest sits at position videos + 1; its Length of 00:00:05 is the
    // 5.5 s counted above, rounded down.
    std::string newest = Get(A(), "/CGI/VideoList?start=" + std::to_string(videos + 1) + "&end=" +
                                      std::to_string(videos + 1), key).body;
    EXPECT_EQ(Element(newest, "Length"), "00:00:05");

    // The stream choice.
    EXPECT_EQ(Action(A(), key, "STREAM_CHANGE", "<STREAM>HTTP_JPEG_WQVGA</STREAM>").status, "200 OK");
    EXPECT_EQ(status("StreamType"), "HTTP_JPEG_WQVGA");
    EXPECT_EQ(Action(A(), key, "STREAM_CHANGE", "<STREAM>MPEG2</STREAM>").status, "400 Bad Request");
    EXPECT_EQ(Action(A(), key, "SELF_DESTRUCT").status, "400 Bad Request");
    EXPECT_EQ(Post(A(), "/CGI/RemoteControl", key, "<RemoteControl><Action>PHOTO</RemoteControl>").status,
              "400 Bad Request");

    // Self-timer and time-lapse photos come with the clock.
    size_t photos = A().State().photos;
    // Timed photos follow clock_: the self-timer has not fired after 9000 ms and has by 10000 ms,
    // adding one photo.
    Action(A(), key, "SELF_TIMER");
    clock_.Advance(9000);
    EXPECT_EQ(A().State().photos, photos);
    clock_.Advance(1000);
    EXPECT_EQ(A().State().photos, photos + 1);
    // With time-lapse on, 10000 ms add two more photos, for photos + 3; after the stop, another
    // 10000 ms add none.
    Action(A(), key, "PHOTO_TIMELAPSE_START");
    clock_.Advance(10000);
    EXPECT_EQ(A().State().photos, photos + 3);
    Action(A(), key, "PHOTO_TIMELAPSE_STOP");
    clock_.Advance(10000);
    EXPECT_EQ(A().State().photos, photos + 3);
}

TEST_F(SimCameraTest, PhotosTakenUpsideDownSaySoInTheirThumbnails) {
    std::string key = Login(A());
    // With the image inverted, the next photo is marked in two ways: its thumbnail name ends in
    // RTH, and the photo's EXIF orientation is 3.
    Action(A(), key, "INVERTER_ON");
    Action(A(), key, "PHOTO");
    // New photos go last, so the one just taken is at the position equal to the photo count.
    size_t n = A().State().photos;
    std::string list = Get(A(), "/CGI/PhotoList?start=" + std::to_string(n) + "&end=" + std::to_string(n), key).body;
    std::string thumb = Element(list, "Thumbnail");
    EXPECT_EQ(thumb.substr(thumb.size() - 3), "RTH");
    // The photo is fetched with the bare key as its cookie, the form file paths accept; its width
    // is 1280.
    RawAnswer photo = Send(A(), "GET", Element(list, "URI"), {"Cookie: " + key});
    EXPECT_EQ(MediaFactory::ExifOrientation(photo.body), 3);
    int w = 0, h = 0;
    ASSERT_TRUE(MediaFactory::JpegSize(photo.body, w, h));
    EXPECT_EQ(w, 1280);
    // Of the photos made at start, the second carries orientation 3 in its thumbnail.
    std::string first = Get(A(), "/CGI/PhotoList?start=2&end=2", key).body;
    // This thumbnail is fetched without a cookie and read for its EXIF orientation.
    EXPECT_EQ(MediaFactory::ExifOrientation(Send(A(), "GET", Element(first, "Thumbnail")).body), 3);
}

TEST_F(SimCameraTest, DeleteFormatAndDefault) {
    std::string key = Login(A());
    // The card starts with three photos. uri1 is the first item's path; uri3 is found by searching
    // from the third item's tag, because Element gives the first match in the text it gets.
    std::string list = Get(A(), "/CGI/PhotoList?start=1&end=6", key).body;
    std::string uri1 = Element(list, "URI");
    std::string uri3 = Element(list.substr(list.find("<3>")), "URI");
    // One unknown file refuses the whole request.
    EXPECT_EQ(Action(A(), key, "DELETE", "<File>" + uri1 + "</File><File>/DCIM/100MEDIA/NO.JPG</File>").body,
              "<ErrorCode>-3</ErrorCode>");
    EXPECT_EQ(A().State().photos, 3u);
    // Both known files go in one request, which leaves one photo; the deleted path then answers
    // 404.
    EXPECT_EQ(Action(A(), key, "DELETE", "<File>" + uri1 + "</File><File>" + uri3 + "</File>").status, "200 OK");
    EXPECT_EQ(A().State().photos, 1u);
    EXPECT_EQ(Send(A(), "GET", uri1, {"Cookie: " + key}).status, "404 Not Found");
    // A DELETE with no File elements answers 400.
    EXPECT_EQ(Action(A(), key, "DELETE").status, "400 Bad Request");

    // Formatting, like a photo, is refused with -10 while a video records. Once the video stops it
    // empties the card, and an empty video list still carries TotalVideo 0.
    Action(A(), key, "VIDEO_START");
    EXPECT_EQ(Action(A(), key, "FORMATSD").body, "<ErrorCode>-10</ErrorCode>");
    Action(A(), key, "VIDEO_STOP");
    EXPECT_EQ(Action(A(), key, "FORMATSD").status, "200 OK");
    EXPECT_EQ(Element(Get(A(), "/CGI/TotalFileNumber", key).body, "TotalVideo"), "0");
    // An empty list still names its total and has no items.
    EXPECT_EQ(Get(A(), "/CGI/VideoList?start=1&end=6", key).body, "<VideoList><TotalVideo>0</TotalVideo></VideoList>");

    // With the live value sd at 0, a PHOTO answers -8; the value is set back to 1 so the later
    // steps act as before.
    A().SetLive("sd", "0");
    EXPECT_EQ(Action(A(), key, "PHOTO").body, "<ErrorCode>-8</ErrorCode>");
    A().SetLive("sd", "1");

    // DEFAULT: factory name, WPA2 with the pass phrase made from the MAC.
    ASSERT_EQ(Post(A(), "/CGI/CameraSetup", key, "<CameraSetup><IDPassword><ID>QRN-RENAMED</ID><Password>"
                                                  "newpass99</Password></IDPassword></CameraSetup>").status,
              "200 OK");
    EXPECT_EQ(Action(A(), key, "DEFAULT").status, "200 OK");
    // After DEFAULT the camera is closed (open is false), named QRN-TA11 again and given the
    // derived pass phrase.
    SimCameraState s = A().State();
    EXPECT_EQ(s.name, "QRN-TA11");
    EXPECT_EQ(s.password, "00002311");  // MAC 02AB0000CD11: last eight, C->2, D->3
    EXPECT_FALSE(s.open);
    // WorldIndex gives the number of the network section that carries a name, or 0 when none does.
    // That section's Security and PassPhrase show what DEFAULT wrote for the restored name, and
    // the renamed network is gone.
    int i = WorldIndex("QRN-TA11");
    ASSERT_GT(i, 0);
    EXPECT_EQ(World().Get("Network" + std::to_string(i), "Security", ""), "WPA2PSK");
    EXPECT_EQ(World().Get("Network" + std::to_string(i), "PassPhrase", ""), "00002311");
    EXPECT_EQ(WorldIndex("QRN-RENAMED"), 0);
}

TEST_F(SimCameraTest, ListsComeSixItemsAtATimeNumberedByPosition) {
    std::string key = Login(A());
    for (int i = 0; i < 5; ++i) Action(A(), key, "PHOTO");  // 8 photos
    // The two pages are asked for as 1 to 6 and 7 to 12; items are tagged by their position on the
    // card, not on the page.
    std::string page1 = Get(A(), "/CGI/PhotoList?start=1&end=6", key).body;
    std::string page2 = Get(A(), "/CGI/PhotoList?start=7&end=12", key).body;
    EXPECT_EQ(Element(page1, "TotalPhoto"), "8");
    for (int n = 1; n <= 6; ++n) {
        std::string item = "<";  // appended, not prefixed: GCC 12 warns falsely on "<" + string at -O3
        item += std::to_string(n);
        item += "><Name>";
        EXPECT_NE(page1.find(item), std::string::npos) << n;
    }
    // The first page ends at item 6, and the second holds only items 7 and 8.
    EXPECT_EQ(page1.find("<7>"), std::string::npos);
    EXPECT_NE(page2.find("<7><Name>"), std::string::npos);
    EXPECT_NE(page2.find("<8><Name>"), std::string::npos);
    EXPECT_EQ(page2.find("<9>"), std::string::npos);
    // A photo item has no Length; its Time is six comma-separated numbers.
    EXPECT_EQ(Element(page1, "Length"), "(none)");
    // Counting commas up to the end of item 1 gives 5, the separators of the six Time numbers; the
    // count also relies on no other field of that item holding a comma.
    EXPECT_EQ(std::count(page1.begin(), page1.begin() + page1.find("</1>"), ','), 5);
    // Asking for more than six still gives six.
    std::string wide = Get(A(), "/CGI/PhotoList?start=1&end=20", key).body;
    EXPECT_EQ(wide.find("<7>"), std::string::npos);
    // No range, a start of 0, a start after the end and a start that is not a number each answer
    // 400.
    for (const char* bad : {"/CGI/PhotoList", "/CGI/PhotoList?start=0&end=6", "/CGI/PhotoList?start=5&end=2",
                            "/CGI/PhotoList?start=a&end=6"})
        EXPECT_EQ(Get(A(), bad, key).status, "400 Bad Request") << bad;
}

TEST_F(SimCameraTest, SetupChangesSettingsAndTheNetworkOrNothing) {
    std::string key = Login(A());
    // One request sets the name, password, modes, clock, sound and TV system together.
    const std::string body =
        "<CameraSetup><IDPassword><ID>QRN-NEW1</ID><Password>longenough</Password></IDPassword>"
        "<VIDEO_MODE>HIGH_SPEED</VIDEO_MODE><PHOTO_MODE>BURST</PHOTO_MODE>"
        "<Time><Year>2013</Year><Month>1</Month><Day>2</Day><Hour>3</Hour><Minute>4</Minute></Time>"
        "<Sound>OFF</Sound><TVSystem>50HZ</TVSystem></CameraSetup>";
    ASSERT_EQ(Post(A(), "/CGI/CameraSetup", key, body).body, "<CameraSetup>OK</CameraSetup>");
    // TIME yields the whole Time block, and SOUND yields both Sound and TVSystem.
    EXPECT_EQ(Get(A(), "/CGI/CameraSetting?TIME&SOUND&VIDEO_MODE&PHOTO_MODE", key).body,
              "<CameraSetting><Time><Year>2013</Year><Month>1</Month><Day>2</Day><Hour>3</Hour><Minute>4</Minute>"
              "</Time><Sound>OFF</Sound><TVSystem>50HZ</TVSystem><VIDEO_MODE>HIGH_SPEED</VIDEO_MODE>"
              "<PHOTO_MODE>BURST</PHOTO_MODE></CameraSetting>");
    EXPECT_EQ(Get(A(), "/CGI/CameraSetting?VIDEO_MODE&PHOTO_MODE", key).body,
              "<CameraSetting><VIDEO_MODE>HIGH_SPEED</VIDEO_MODE><PHOTO_MODE>BURST</PHOTO_MODE></CameraSetting>");
    // The new name reaches the finder and the network list, with the new password as its pass
    // phrase; the network QRN-TA11 is gone.
    EXPECT_EQ(Send(A(), "GET", "/CGI/Finder").body, "02AB0000CD11QRN-NEW1\r\n");
    int i = WorldIndex("QRN-NEW1");
    ASSERT_GT(i, 0);
    EXPECT_EQ(World().Get("Network" + std::to_string(i), "PassPhrase", ""), "longenough");
    EXPECT_EQ(WorldIndex("QRN-TA11"), 0);

    // Each refusal leaves everything as it was.
    A().SetLive("videoresolution", "FHD60");
    // Each body breaks one rule. They hold an ID with nothing after QRN, an ID with an escaped
    // ampersand, a five-letter password where a ten-letter one passes, an unknown video mode, an
    // unknown sound value and the 30th of February. Each answers -11.
    const std::string refused[] = {
        "<CameraSetup><IDPassword><ID>QRN</ID><Password>longenough</Password></IDPassword></CameraSetup>",
        "<CameraSetup><IDPassword><ID>QRN-A&amp;B</ID><Password>longenough</Password></IDPassword></CameraSetup>",
        "<CameraSetup><IDPassword><ID>QRN-NEW2</ID><Password>short</Password></IDPassword></CameraSetup>",
        "<CameraSetup><IDPassword><ID>QRN-NEW2</ID><Password>longenough</Password></IDPassword>"
        "<VIDEO_MODE>ENDLESS_REC</VIDEO_MODE></CameraSetup>",
        "<CameraSetup><IDPassword><ID>QRN-NEW2</ID><Password>longenough</Password></IDPassword>"
        "<Sound>LOUD</Sound></CameraSetup>",
        "<CameraSetup><Time><Year>2013</Year><Month>2</Month><Day>30</Day><Hour>1</Hour><Minute>1</Minute></Time>"
        "</CameraSetup>",
    };
    for (const auto& r : refused) EXPECT_EQ(Post(A(), "/CGI/CameraSetup", key, r).body, "<ErrorCode>-11</ErrorCode>") << r;
    // The refused bodies that named QRN-NEW2 did not rename the camera, and the mode set earlier
    // stays: a refusal changes nothing.
    EXPECT_EQ(A().State().name, "QRN-NEW1");
    EXPECT_EQ(A().State().videoMode, "HIGH_SPEED");
    // A document that never closes answers 400 instead of -11.
    EXPECT_EQ(Post(A(), "/CGI/CameraSetup", key, "<CameraSetup>").status, "400 Bad Request");
}

// The PC's reading of a scrambled answer: unshift, check the sum of the bytes as sent.
std::string Unscramble(const std::string& wire) {
    // Fewer than two bytes cannot hold the sum; the marker strings make a failed decode show up in
    // the assertions that compare the result.
    if (wire.size() < 2) return "(short)";
    unsigned sum = 0;
    std::string plain;
    // All but the last two bytes are payload: each is added to the sum as sent and then shifted
    // down by 0x80. For the wire bytes C1 00 C1 the sum is 0xC1, the trailer reads 0x00C1, and the
    // text is A.
    for (size_t i = 0; i + 2 < wire.size(); ++i) {
        sum += static_cast<uint8_t>(wire[i]);
        plain.push_back(static_cast<char>(static_cast<uint8_t>(wire[i]) - 0x80));
    }
    // The trailer holds the low 16 bits of the sum, high byte first.
    unsigned given = (static_cast<uint8_t>(wire[wire.size() - 2]) << 8) | static_cast<uint8_t>(wire.back());
    return (sum & 0xffff) == given ? plain : "(bad sum)";
}

TEST_F(SimCameraTest, CloudSettingsTravelScrambledBothWays) {
    std::string key = Login(A());
    // The starting settings begin with a Ustream block whose NEW is 0, and they hold a Youtube
    // block with STATUS 0.
    std::string info = Unscramble(Get(A(), "/CGI/CloudmodeInfo", key).body);
    EXPECT_EQ(info.rfind("<CloudSetting><Ustream><NEW>0</NEW>", 0), 0u) << info;
    EXPECT_NE(info.find("<Youtube><STATUS>0</STATUS>"), std::string::npos);

    const std::string setting =
        "<CloudSetting><Ustream><NEW>1</NEW><EMAIL>a@b.c</EMAIL><STATUS>0</STATUS><USERNAME>me</USERNAME>"
        "<PASSWORD>Secret7</PASSWORD>\t\t\t\t\t\t\t<ACCESS_TOKEN></ACCESS_TOKEN><MAC_KEY></MAC_KEY>"
        "<CREATED_AT></CREATED_AT><CHANNEL_ID></CHANNEL_ID><CHANNEL_NAME></CHANNEL_NAME>\t\t\t\t\t\t\t"
        "<ACTIVE>1</ACTIVE></Ustream><Youtube><STATUS>0</STATUS><USERNAME>yt</USERNAME><PASSWORD>p</PASSWORD>"
        "</Youtube><APList><STATUS>0</STATUS><AP><SSID>Office WiFi</SSID><PASSWORD>office-secret</PASSWORD>"
        "<CIPHER>AES</CIPHER><CloudACTIVE>1</CloudACTIVE></AP></APList></CloudSetting>";
    // The document, runs of tabs included, is encoded with ScrambledForm before posting; the next
    // info answer is decoded and shows the saved fields.
    RawAnswer saved = Post(A(), "/CGI/CloudmodeSetup", key, ScrambledForm::EncodeRequest(setting));
    EXPECT_EQ(saved.body, "<CloudSetting>OK</CloudSetting>");
    info = Unscramble(Get(A(), "/CGI/CloudmodeInfo", key).body);
    EXPECT_EQ(Element(info, "EMAIL"), "a@b.c");
    EXPECT_EQ(Element(Element(info, "Youtube"), "USERNAME"), "yt");
    EXPECT_EQ(Element(Element(info, "AP"), "SSID"), "Office WiFi");

    // A body whose sum does not match is refused.
    std::string broken = ScrambledForm::EncodeRequest(setting);
    // Flipping one bit of byte 10 breaks the sum, and the body is refused with -11; the plain,
    // unencoded document is refused the same way.
    broken[10] = static_cast<char>(broken[10] ^ 0x01);
    EXPECT_EQ(Post(A(), "/CGI/CloudmodeSetup", key, broken).body, "<ErrorCode>-11</ErrorCode>");
    EXPECT_EQ(Post(A(), "/CGI/CloudmodeSetup", key, setting).body, "<ErrorCode>-11</ErrorCode>");

    // Off to the cloud: the access point works, the Internet does not exist here.
    EXPECT_EQ(Action(A(), key, "GOCLOUD").status, "200 OK");
    EXPECT_EQ(A().State().goCloudStatus, -2);
    EXPECT_EQ(Get(A(), "/CGI/GoCloudStatus", key).body, "<ErrorCode>-4</ErrorCode>");  // session over
    key = Login(A());
    EXPECT_EQ(Get(A(), "/CGI/GoCloudStatus", key).body, "<GoCloudStatus>-2</GoCloudStatus>");
}

TEST_F(SimCameraTest, ScanListsOtherNetworksAndSaysScanningAfterARescan) {
    std::string key = Login(A());
    // A scan lists the other camera's network with its signal, cipher and mode, and the office
    // network, but not the scanning camera's own name.
    std::string scan = Get(A(), "/CGI/ScanAP", key).body;
    EXPECT_NE(scan.find("<AP><SSID>QRN-TB12</SSID><RSSI>80</RSSI><CIPHER>AES</CIPHER><MODE>WPA2PSK</MODE></AP>"),
              std::string::npos) << scan;
    EXPECT_NE(scan.find("<SSID>Office WiFi</SSID>"), std::string::npos);
    EXPECT_EQ(scan.find("QRN-TA11"), std::string::npos);  // not itself

    // A rescan answers the plain text Scanning at once, and 2000 ms later it still does on both
    // scan paths; after 3000 ms in all, the Quadview path returns the same list as before.
    EXPECT_EQ(Get(A(), "/CGI/Quadview/ScanAP?Rescan", key).body, "Scanning");
    clock_.Advance(2000);
    EXPECT_EQ(Get(A(), "/CGI/Quadview/ScanAP", key).body, "Scanning");
    EXPECT_EQ(Get(A(), "/CGI/ScanAP", key).body, "Scanning");
    clock_.Advance(1000);
    EXPECT_EQ(Get(A(), "/CGI/Quadview/ScanAP", key).body, scan);
}

TEST_F(SimCameraTest, StationSwitchMovesTheOtherCameraOntoThisNetwork) {
    std::string key = Login(A());
    // The body carries Password before SSID.
    auto station = [&](const std::string& ssid, const std::string& pass) {
        return Post(A(), "/CGI/Quadview/APtoStation", key,
                    "<APtoStation><Password>" + pass + "</Password><SSID>" + ssid + "</SSID></APtoStation>");
    };
    // A wrong pass phrase and an unknown network fail after the switch time.
    ASSERT_EQ(station("QRN-TB12", "wrong-pass").status, "200 OK");
    EXPECT_EQ(Element(Get(A(), "/CGI/Quadview/APtoStationStatus", key).body, "APtoStationStatus"), "Connecting");
    clock_.Advance(6000);
    sim_->Tick();
    EXPECT_EQ(Get(A(), "/CGI/Quadview/APtoStationStatus", key).body, "<ErrorCode>-1</ErrorCode>");
    // A network that is not in the world ends with -12 instead.
    station("QRN-GONE", "whatever1");
    clock_.Advance(6000);
    sim_->Tick();
    EXPECT_EQ(Get(A(), "/CGI/Quadview/APtoStationStatus", key).body, "<ErrorCode>-12</ErrorCode>");

    // B's HTTP port is noted, because the moved camera keeps it.
    uint16_t port = B().Port();
    station("QRN-TB12", "secret-pass1");
    // At 5000 ms the camera still sits at its own address. By 6000 ms it has joined A's network at
    // .100 on the same port, and its old address no longer answers.
    clock_.Advance(5000);
    sim_->Tick();
    EXPECT_EQ(B().Address(), "127.0.21.12");  // not yet
    clock_.Advance(1000);
    sim_->Tick();
    EXPECT_EQ(Get(A(), "/CGI/Quadview/APtoStationStatus", key).body,
              "<APtoStationStatus>Connected</APtoStationStatus>");
    EXPECT_EQ(B().HttpAddress(), "127.0.21.100:" + std::to_string(port));
    EXPECT_EQ(Exchange("127.0.21.100", port, BuildRequest("GET", "/CGI/Finder")).body, "02AB0000EF12QRN-TB12\r\n");
    EXPECT_FALSE(Exchange("127.0.21.12", port, BuildRequest("GET", "/CGI/Finder")).received);
    // Its stills and its live stream went with it.
    uint16_t rtsp = B().RtspPort();
    ASSERT_NE(rtsp, 0);
    EXPECT_EQ(B().State().live.address, "127.0.21.100");
    EXPECT_EQ(Exchange("127.0.21.100", port, BuildRequest("GET", "/mjpeg/amba.jpg")).body.substr(0, 2), "\xFF\xD8");
    // options sends an RTSP OPTIONS request and reads the 15-byte status line with a 2000 ms
    // limit; it gives an empty string when the connection or the send fails, or nothing comes
    // back.
    auto options = [&](const char* host) {
        RawConnection c(host, rtsp);
        if (!c.Connected() || !c.Send("OPTIONS rtsp://192.168.42.1:554/live RTSP/1.0\r\nCSeq: 1\r\n\r\n")) return std::string();
        return c.ReadBytes(15, 2000);
    };
    EXPECT_EQ(options("127.0.21.100"), "RTSP/1.0 200 OK");
    EXPECT_EQ(options("127.0.21.12"), "");
    // The camera's own network leaves the world while it is a station, so A's scan now lists the
    // office network first.
    EXPECT_EQ(WorldIndex("QRN-TB12"), 0);  // its own network is gone
    EXPECT_EQ(Element(Get(A(), "/CGI/ScanAP", key).body, "SSID"), "Office WiFi");

    // Restarted, it goes home.
    std::string keyB = Login(B(), "secret-pass1");
    // After DIRECT_RESTART, 1500 ms and a Tick, the camera is back at its own address with its
    // network, its finder answer and the same RTSP port, and the station address no longer
    // answers.
    Action(B(), keyB, "DIRECT_RESTART");
    clock_.Advance(1500);
    sim_->Tick();
    EXPECT_EQ(B().Address(), "127.0.21.12");
    EXPECT_GT(WorldIndex("QRN-TB12"), 0);
    EXPECT_EQ(Exchange("127.0.21.12", port, BuildRequest("GET", "/CGI/Finder")).body, "02AB0000EF12QRN-TB12\r\n");
    EXPECT_EQ(options("127.0.21.12"), "RTSP/1.0 200 OK");
    EXPECT_EQ(options("127.0.21.100"), "");
    EXPECT_EQ(B().RtspPort(), rtsp);
}

// Builds a PCM WAVE document: a 44-byte little-endian header, then dataBytes bytes of 0x01. The
// RIFF length is dataBytes + 36, the format chunk is 16 bytes with format 1, and the byte rate is
// the rate times the block alignment. For 12000 Hz, one channel and 16 bits, the alignment is 2
// and the byte rate 24000.
std::string Wave(uint32_t rate, uint16_t channels, uint16_t bits, uint32_t dataBytes) {
    auto u16 = [](std::string& s, uint16_t v) { s.push_back(static_cast<char>(v & 0xff)); s.push_back(static_cast<char>(v >> 8)); };
    auto u32 = [&](std::string& s, uint32_t v) { u16(s, static_cast<uint16_t>(v & 0xffff)); u16(s, static_cast<uint16_t>(v >> 16)); };
    // channels * bits / 8 bytes per sample frame, truncated to 16 bits.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string w = "RIFF";
    u32(w, dataBytes + 36);
    w += "WAVEfmt ";
    u32(w, 16);
    u16(w, 1);
    u16(w, channels);
    u32(w, rate);
    u32(w, rate * align);
    u16(w, align);
    u16(w, bits);
    w += "data";
    u32(w, dataBytes);
    return w + std::string(dataBytes, '\x01');
}

TEST_F(SimCameraTest, MobileAudioChecksTheWaveHeaderAndKeepsTheLastDocuments) {
    std::string key = Login(A());
    // 12000 two-byte samples a second make 24000 bytes a second, so 72000 data bytes are three
    // seconds.
    const std::string good = Wave(12000, 1, 16, 72000);
    EXPECT_EQ(Post(A(), "/CGI/MobileAudio", key, good).body, "<MobileAudio>OK</MobileAudio>");
    // The accepted document is kept whole, along with its rate and data length.
    std::vector<SimAudioClip> clips = A().ReceivedAudio();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].sampleRate, 12000u);
    EXPECT_EQ(clips[0].dataBytes, 72000u);
    EXPECT_EQ(clips[0].document, good);

    // The byte rate sits at offsets 28 to 31. It is 24000, or 0x5DC0, and zeroing its low byte
    // leaves 0x5D00, which is 23808.
    std::string wrongRate = good;
    wrongRate[28] = 0;  // bytes per second no longer rate x alignment
    // The header still announces 72000 data bytes, but only 71998 follow.
    std::string shortData = good.substr(0, good.size() - 2);
    std::string notWave = good;
    // Offsets 8 to 11 hold the WAVE form type.
    notWave.replace(8, 4, "AVI ");
    std::string wrongRiff = good;
    wrongRiff[4] = static_cast<char>(wrongRiff[4] + 1);  // RIFF length no longer data + 36
    // Each broken copy answers -3. So do a bare RIFF tag and a document whose three data bytes are
    // not a multiple of the two-byte alignment.
    for (const auto& bad : {wrongRate, shortData, notWave, wrongRiff, std::string("RIFF"), Wave(12000, 1, 16, 3)})
        EXPECT_EQ(Post(A(), "/CGI/MobileAudio", key, bad).body, "<ErrorCode>-3</ErrorCode>");
    // Ten more documents are posted after the one accepted earlier, with 0 to 18 data bytes;
    // afterwards the list holds 8.
    for (int i = 0; i < 10; ++i) Post(A(), "/CGI/MobileAudio", key, Wave(12000, 1, 16, 2 * i));
    EXPECT_EQ(A().ReceivedAudio().size(), 8u);  // only the last ones are kept
}

}  // namespace
}  // namespace solvikar::simtest
