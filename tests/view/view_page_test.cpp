// The View page offscreen: statuses and results drive its controls; shown against the
// simulated camera it paints the camera's frames, follows the switch to HD, saves and
// records the picture, tells unknown packets one at a time without blocking, and knows
// the video modes without a stream. The shown tests bind the fixed RTP ports.

#include "live/ui/view_page.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <condition_variable>

#include "app/ui/view_host.h"
#include "live/ui/live_preview.h"
#include "media/media_module.h"
#include "platform/clock.h"
#include "resources/string_table.h"
#include "tests/live/live_sim_fixture.h"
#include "tests/support/qt_wait.h"
#include "widgets/gdip_button.h"
#include "widgets/images.h"

namespace solvikar::test {
namespace {

// The main window as the page sees it.
class FakeViewHost : public PageHost, public ViewHost {
public:
    void StartRemoteControl(const std::string& action, const std::string& parameter) override {
        remote.push_back(action);
        if (onRemote) onRemote(action, parameter);
    }
    void PostToMain(Message) override {}
    int CurrentPage() const override { return kPageView; }
    bool WaitingShown() const override { return false; }
    PromptService& Prompts() override { return prompts; }
    void ToggleFullScreen() override { ++toggles; }
    bool FullScreenShown() const override { return false; }
    void SetRemoteButtonsEnabled(bool enabled) override { tabsEnabled = enabled; }
    int TakeGoCloudFailure() override { return std::exchange(cloudFailure, 0); }

    ScriptedPrompts prompts;
    std::vector<std::string> remote;
    std::function<void(const std::string&, const std::string&)> onRemote;
    bool tabsEnabled = true;
    int cloudFailure = 0;
    int toggles = 0;
};

Message StatusMessage(std::function<void(CameraStatus&)> fill) {
    auto s = std::make_unique<CameraStatus>();
    s->Recording = "0";
    s->Loop = "0";
    s->Audio = "1";
    s->Inverter = "0";
    s->PhotoTimeLapse = "0";
    s->DigitalZoom = "1.0";
    s->DigitalZoomMax = "4.0";
    s->RecordingTime = "0";
    fill(*s);
    return Message(UWM_CAMERA_STATUS, 0, 0, std::move(s));
}

QString Look(CViewPage& page, int control) { return page.Button(control)->Images().normal; }

class ViewPageTest : public LiveSimTest {
protected:
    void SetUp() override {
        LiveSimTest::SetUp();
        page_ = std::make_unique<CViewPage>();
        page_->SetHost(&host_);
    }
    void TearDown() override {
        page_.reset();
        LiveSimTest::TearDown();
    }
    // The page on screen with the simulated camera current (its ports via the override).
    void ShowWithCamera(int net, const std::function<void(SimCameraConfig&)>& adjust = {}) {
        StartCamera(net, adjust);
        page_->show();
    }
    // The remote actions reach the simulated camera and their results come back as the
    // main window's worker posts them.
    void ForwardRemoteActions() {
        host_.onRemote = [this](const std::string& action, const std::string& parameter) {
            const int result = CameraService::postRemoteControl(session_, action, parameter);
            const auto target = RemoteControlTarget(action);
            if (target) page_->PostMessage(Message(target->second, result));
        };
    }
    // What the preview shows on screen, with its frame code.
    std::optional<FrameCode::Reading> PaintedCode() {
        const QImage shot = page_->Preview()->grab().toImage().convertToFormat(QImage::Format_RGB888);
        return FrameCode::ReadPacked24(shot.constBits(), shot.width(), shot.height(),
                                       static_cast<int>(shot.bytesPerLine()));
    }

    FakeViewHost host_;
    std::unique_ptr<CViewPage> page_;
};

TEST_F(ViewPageTest, StatusesDriveTheButtonsTheZoomAndTheRecordTimer) {
    page_->SendMessage(StatusMessage([](CameraStatus& s) {
        s.Recording = "1";
        s.Loop = "1";
        s.Inverter = "1";
        s.Audio = "0";
        s.RecordingTime = "3725";
        s.DigitalZoom = "2.5";
    }));
    EXPECT_TRUE(page_->RecordTimerRunning());
    EXPECT_EQ(page_->RecordTimeText(), "01:02:05");
    EXPECT_EQ(Look(*page_, kIdcRecord), ":/images/view_record_stop_normal.svg");
    EXPECT_EQ(Look(*page_, kIdcLoop), ":/images/view_loop_on_normal.svg");
    EXPECT_EQ(Look(*page_, kIdcInverter), ":/images/view_inverter_on_normal.svg");
    EXPECT_EQ(Look(*page_, kIdcAudio), ":/images/view_audio_normal.svg");
    EXPECT_EQ(page_->Preview()->ZoomLabel(), "2.5X");
    EXPECT_EQ(static_cast<QLabel*>(page_->Control(kIdcZoomLabel))->text(), "2.5X");

    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    EXPECT_FALSE(page_->RecordTimerRunning());
    EXPECT_EQ(Look(*page_, kIdcRecord), ":/images/view_record_normal.svg");
    EXPECT_EQ(page_->Preview()->ZoomLabel(), "1.0X");
}

// Every picture the page shows is in its resource, drawn at the size the layout gives it,
// and a button's four looks differ.
TEST_F(ViewPageTest, PagePicturesAreAllThereInTheirSizes) {
    const struct {
        const char* name;
        QSize size;
    } buttons[] = {
        {"view_zoom_in", {48, 48}},      {"view_zoom_out", {48, 48}},  {"view_photo", {56, 56}},
        {"view_burst", {56, 56}},        {"view_lapse", {56, 56}},     {"view_lapse_stop", {56, 56}},
        {"view_record", {72, 72}},       {"view_record_stop", {72, 72}}, {"view_inverter", {48, 48}},
        {"view_inverter_on", {48, 48}},  {"view_loop", {48, 48}},      {"view_loop_on", {48, 48}},
        {"view_audio", {48, 48}},        {"view_audio_on", {48, 48}},  {"view_quad", {48, 48}},
    };
    for (const auto& b : buttons) {
        const ButtonImages looks = StateImages(QString::fromLatin1(b.name));
        QList<QImage> drawn;
        for (const QString& path : {looks.normal, looks.hover, looks.pressed, looks.disabled}) {
            ASSERT_EQ(SvgSize(path), b.size) << path.toStdString();
            drawn << RenderSvg(path, b.size);
        }
        for (int i = 0; i < drawn.size(); ++i)
            for (int j = i + 1; j < drawn.size(); ++j) EXPECT_NE(drawn[i], drawn[j]) << b.name << " " << i << j;
    }
    for (const char* icon : {"view_mode_video", "view_mode_loop", "view_mode_video_lapse", "view_mode_effects",
                             "view_mode_video_photo", "view_mode_high_speed", "view_mode_photo", "view_mode_burst",
                             "view_mode_photo_lapse"})
        EXPECT_EQ(SvgSize(ImagePath(QString::fromLatin1(icon))), QSize(22, 22)) << icon;
    EXPECT_EQ(SvgSize(ImagePath(u"view_zoom_icon")), QSize(27, 27));
}

// The road of one request: record, buttons (the page's and the main window's) disabled
// until a status shows the recording, then the timer from the camera's recording time.
TEST_F(ViewPageTest, RecordWaitsForTheStatusThatShowsTheRecording) {
    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    page_->Button(kIdcRecord)->click();
    EXPECT_EQ(host_.remote, std::vector<std::string>{"VIDEO_START"});
    EXPECT_FALSE(host_.tabsEnabled);
    for (int id : {kIdcTele, kIdcWide, kIdcInverter, kIdcAudio, kIdcLoop, kIdcPhoto, kIdcRecord})
        EXPECT_FALSE(page_->Button(id)->isEnabled()) << id;
    page_->Button(kIdcRecord)->click();  // disabled: nothing more is sent
    EXPECT_EQ(host_.remote.size(), 1u);

    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    EXPECT_FALSE(page_->Button(kIdcRecord)->isEnabled());
    EXPECT_FALSE(page_->RecordTimerRunning());

    page_->SendMessage(StatusMessage([](CameraStatus& s) {
        s.Recording = "1";
        s.RecordingTime = "75";
    }));
    EXPECT_TRUE(page_->Button(kIdcRecord)->isEnabled());
    EXPECT_TRUE(host_.tabsEnabled);
    EXPECT_TRUE(page_->RecordTimerRunning());
    EXPECT_EQ(page_->RecordTimeText(), "00:01:15");
    EXPECT_FALSE(page_->Button(kIdcQuad)->isEnabled()) << "the quad view is not offered";

    // VIDEO_STOP's result stops the timer at once.
    page_->SendMessage(Message(UWM_VIDEO_STOP_DONE, 1));
    EXPECT_FALSE(page_->RecordTimerRunning());
}

TEST_F(ViewPageTest, FailedActionsTellTheCameraErrorAndClearEveryPendingFlag) {
    struct Case {
        int control;  // pressed first; 0 for none
        uint32_t message;
        int code;
        const char* text;
    } cases[] = {
        {kIdcRecord, UWM_VIDEO_START_DONE, -6, "Memory is full."},
        {kIdcPhoto, UWM_PHOTO_DONE, -10, "Camera is in recording mode."},
        {kIdcInverter, UWM_INVERTER_ON_DONE, -8, "No SD card !"},
        {0, UWM_STREAM_CHANGE_DONE, -2, "Lost connection with WiFi camera !"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        page_->SendMessage(StatusMessage([](CameraStatus& s) { s.Recording = "1"; }));
        page_->SetViewSuspended(true);
        if (c.control != 0) {
            page_->SendMessage(Message(UWM_STREAM_CHANGE_DONE, 1));
            page_->Button(c.control)->click();
            ASSERT_FALSE(page_->Button(kIdcRecord)->isEnabled());
        }
        const size_t before = host_.prompts.Messages().size();
        page_->SendMessage(Message(c.message, c.code));
        ASSERT_EQ(host_.prompts.Messages().size(), before + 1);
        EXPECT_EQ(host_.prompts.Messages().back(), c.text);
        EXPECT_FALSE(page_->State().AnyPending());
        EXPECT_FALSE(page_->State().photoPending);
        EXPECT_FALSE(page_->State().viewSuspended);
        EXPECT_TRUE(page_->Button(kIdcRecord)->isEnabled());
        EXPECT_TRUE(host_.tabsEnabled);
        EXPECT_FALSE(page_->RecordTimerRunning());
    }
}

// AUDIO_ON and AUDIO_OFF results switch the PC's microphone uplink, but only results of 0
// or more; hiding the page switches it off.
TEST_F(ViewPageTest, AudioResultsSwitchThePcUplink) {
    std::vector<bool> calls;
    page_->SetPcAudioUplink([&](bool on) { calls.push_back(on); });
    struct Step {
        uint32_t message;
        int result;
        std::vector<bool> calls;
    } steps[] = {
        {UWM_AUDIO_ON_DONE, -3, {}},
        {UWM_AUDIO_ON_DONE, 0, {true}},
        {UWM_AUDIO_ON_DONE, 1, {true}},  // already on
        {UWM_AUDIO_OFF_DONE, -1, {true}},
        {UWM_AUDIO_OFF_DONE, 1, {true, false}},
        {UWM_AUDIO_ON_DONE, 1, {true, false, true}},
    };
    for (const Step& s : steps) {
        page_->SendMessage(Message(s.message, s.result));
        EXPECT_EQ(calls, s.calls) << MessageName(s.message) << " " << s.result;
    }
    StartCamera(71);  // showing the page asks the camera for its modes
    page_->show();
    page_->hide();
    EXPECT_EQ(calls, (std::vector<bool>{true, false, true, false}));
}

// PHOTO holds the picture and the statuses until timer 103 (or an error) ends it.
TEST_F(ViewPageTest, PhotoHoldsThePictureUntilItsTimer) {
    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    page_->Button(kIdcPhoto)->click();
    EXPECT_EQ(host_.remote, std::vector<std::string>{"PHOTO"});
    EXPECT_TRUE(page_->State().PictureHeld());
    page_->SendMessage(StatusMessage([](CameraStatus& s) { s.Recording = "1"; }));
    EXPECT_FALSE(page_->State().recording) << "no status while the photo is pending";
    page_->SendMessage(Message(UWM_PHOTO_DONE, 1));
    EXPECT_TRUE(page_->PhotoTimerRunning());
    EXPECT_TRUE(page_->State().PictureHeld());
}

// Statuses are not taken over in full screen, where only the picture is shown.
TEST_F(ViewPageTest, FullScreenShowsOnlyThePicture) {
    StartCamera(79);
    page_->show();
    page_->SetFullScreen(true, QRect(0, 0, 1024, 768));
    EXPECT_TRUE(page_->FullScreen());
    EXPECT_EQ(page_->size(), QSize(1024, 768));
    EXPECT_FALSE(page_->Button(kIdcRecord)->isVisible());
    page_->SendMessage(StatusMessage([](CameraStatus& s) { s.Recording = "1"; }));
    EXPECT_FALSE(page_->State().recording);
    page_->SetFullScreen(false, QRect());
    EXPECT_EQ(page_->size(), QSize(490, 468));
    EXPECT_TRUE(page_->Button(kIdcRecord)->isVisible());
    EXPECT_TRUE(page_->RelayoutPending());
    page_->ClearRelayoutPending();
    EXPECT_FALSE(page_->RelayoutPending());
    page_->hide();
}

// Time that only the test moves, and sleeps that last until it has moved far enough.
class SteppedClock final : public Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop) override {
        std::unique_lock lock(mutex_);
        const uint64_t until = now_.load() + ms;
        ++sleeping_;
        while (now_.load() < until) {
            if (stop != nullptr && stop->IsSet()) break;
            cv_.wait_for(lock, std::chrono::milliseconds(5));
        }
        --sleeping_;
        return stop != nullptr && stop->IsSet();
    }
    // Threads asleep on this clock now.
    int Sleeping() const { return sleeping_.load(); }
    void Advance(uint64_t ms) {
        {
            std::lock_guard lock(mutex_);
            now_ += ms;
        }
        cv_.notify_all();
    }

private:
    std::atomic<uint64_t> now_{1000};
    std::atomic<int> sleeping_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Holding zoom in: the first repeat 350 ms after the press, then one every 350 ms; none
// once the status shows the maximum, though the worker runs until the release.
TEST_F(ViewPageTest, HeldZoomRepeatsEvery350MsUpToTheMaximum) {
    StartCamera(72);
    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    SteppedClock clock;
    ScopedClock scoped(clock);
    auto sent = [&] { return page_->SentActions().size(); };
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(100)); };

    // Moves the clock once the worker sleeps (again).
    auto advance = [&](uint64_t ms) {
        ASSERT_TRUE(WaitUntil([&] { return clock.Sleeping() == 1; }));
        clock.Advance(ms);
    };

    page_->SendMessage(Message(UWM_VIEW_BUTTON_DOWN, kIdcTele));
    ASSERT_TRUE(page_->LongPressRunning());
    advance(349);
    settle();
    EXPECT_EQ(sent(), 0u);
    clock.Advance(1);
    ASSERT_TRUE(WaitUntil([&] { return sent() == 1; }));
    advance(350);
    ASSERT_TRUE(WaitUntil([&] { return sent() == 2; }));
    EXPECT_EQ(page_->SentActions(), (std::vector<std::string>{"ZOOM_IN", "ZOOM_IN"}));
    EXPECT_EQ(Cam().State().digitalZoom, "2.0") << "the held button zooms the camera";

    page_->SendMessage(StatusMessage([](CameraStatus& s) { s.DigitalZoom = "4.0"; }));
    advance(350);
    advance(350);
    settle();
    EXPECT_EQ(sent(), 2u);
    EXPECT_TRUE(page_->LongPressRunning());
    page_->SendMessage(Message(UWM_VIEW_BUTTON_UP, kIdcTele));
    EXPECT_FALSE(page_->LongPressRunning());
    page_.reset();  // joins the worker before its clock goes
}

TEST_F(ViewPageTest, CloudFailureOfTheLoginIsToldOnceWhenThePageIsShown) {
    host_.cloudFailure = -2;
    StartCamera(73);
    page_->show();
    ASSERT_TRUE(Until([&] { return !host_.prompts.History().empty(); }, 5000));
    const ScriptedPrompts::Shown shown = host_.prompts.History().front();
    EXPECT_EQ(shown.text, "No internet or cloud server is inaccessible.");
    EXPECT_EQ(shown.caption, "Cloud Warning");
    page_->hide();
    page_->show();
    Until([] { return false; }, 300);
    EXPECT_EQ(host_.prompts.History().size(), 1u);
    page_->hide();
}

// --- Shown with the simulated camera --------------------------------------------------

// The live picture as painted is a frame the camera sent, letterboxed into the preview
// area; after the switch to HD the control is 426 x 240 at (31, 47), and the picture
// saved is the HD picture at its own size.
TEST_F(ViewPageTest, PaintsTheCamerasFramesInWqvgaAndInHd) {
    ShowWithCamera(74);
    ForwardRemoteActions();
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= 5; }));
    EXPECT_FALSE(page_->Control(kIdcWaiting)->isVisible());
    EXPECT_FALSE(page_->Control(kIdcNoLive)->isVisible());
    EXPECT_EQ(page_->Preview()->geometry(), QRect(28, 47, 432, 240));
    std::optional<FrameCode::Reading> code = PaintedCode();
    ASSERT_TRUE(code.has_value());
    EXPECT_FALSE(code->turned);
    EXPECT_TRUE(Sent(code->number).has_value());

    page_->SetViewSuspended(true);
    host_.StartRemoteControl("STREAM_CHANGE", "<STREAM>RTP_H264_HD</STREAM>");
    ASSERT_TRUE(Until([&] { return page_->Preview()->Picture().height == 720; }));
    EXPECT_EQ(page_->Preview()->geometry(), QRect(31, 47, 426, 240));
    EXPECT_TRUE(page_->Control(kIdcHdLabel)->isVisible());
    const uint64_t before = page_->PicturesShown();
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= before + 3; }));
    code = PaintedCode();
    ASSERT_TRUE(code.has_value());
    const std::optional<LiveFrameRecord> sent = Sent(code->number);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(sent->width, 1280);

    TempFolder out;
    const QString path = QString::fromStdString(out.path() + "/live.png");
    QString error;
    ASSERT_TRUE(page_->SavePicture(path, &error)) << error.toStdString();
    QImage saved(path);
    EXPECT_EQ(saved.size(), QSize(1280, 720));
    EXPECT_FALSE(page_->SavePicture("/nonexistent/folder/live.png", &error));
    EXPECT_EQ(error, "Cannot write /nonexistent/folder/live.png.");
    page_->hide();
}

// Hidden, the page asks its workers to stop without waiting; the session is torn down
// all the same, and shown again the page starts a new one.
TEST_F(ViewPageTest, HiddenPageEndsTheSessionAndShownAgainStartsANewOne) {
    ShowWithCamera(75);
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= 3; }));
    page_->hide();
    EXPECT_FALSE(page_->LiveStarted());
    ASSERT_TRUE(Until([&] { return Cam().State().live.teardowns >= 1; }));
    const uint64_t shown = page_->PicturesShown();
    page_->show();
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= shown + 3; }));
    EXPECT_TRUE(page_->LiveStarted());
    page_->hide();
    page_.reset();  // joins every worker
    EXPECT_EQ(Cam().State().live.teardowns, 2u);
}

// In a video mode without a stream the page says so and starts no live view.
TEST_F(ViewPageTest, HighSpeedModeShowsTheNoLiveTextAndNoPicture) {
    ShowWithCamera(76, [](SimCameraConfig& c) { c.videoMode = "HIGH_SPEED"; });
    ASSERT_TRUE(Until([&] { return page_->Control(kIdcNoLive)->isVisible(); }));
    EXPECT_EQ(static_cast<QLabel*>(page_->Control(kIdcNoLive))->text(),
              "Cannot view live streaming in current video mode.");
    EXPECT_EQ(page_->Control(kIdcNoLive)->geometry(), QRect(38, 137, 412, 120));
    EXPECT_FALSE(page_->Control(kIdcWaiting)->isVisible());
    page_->SendMessage(StatusMessage([](CameraStatus&) {}));
    for (int id : {kIdcTele, kIdcWide, kIdcRecord, kIdcPhoto, kIdcLoop, kIdcAudio, kIdcInverter, kIdcZoomLabel})
        EXPECT_FALSE(page_->Control(id)->isVisible()) << id;
    Until([] { return false; }, 500);
    EXPECT_FALSE(page_->LiveStarted());
    EXPECT_EQ(page_->PicturesShown(), 0u);
    EXPECT_TRUE(Cam().State().live.sessions.empty());
    page_->hide();
}

// An unclassifiable packet raises a notice that does not block anything; while one is
// up, later ones only reach the log.
TEST_F(ViewPageTest, UnknownPacketsAreToldOneAtATimeWithoutBlocking) {
    ShowWithCamera(77);
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= 2; }));
    FaultSpec unknown;
    unknown.kind = FaultKind::kRtpUnknownNal;
    unknown.count = 3;
    ASSERT_TRUE(Cam().AddFault(unknown));
    ASSERT_TRUE(Until([&] { return page_->NoticesShown() == 1; }));
    auto* box = page_->findChild<QMessageBox*>("UnknownPacketNotice");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().left(15), "Unknown packt! ");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    ASSERT_TRUE(Until([&] { return page_->Receiver().GetFigures().assembler.unknownPackets >= 3; }));
    const uint64_t shown = page_->PicturesShown();
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() > shown + 5; })) << "the picture goes on";
    EXPECT_EQ(page_->NoticesShown(), 1);
    EXPECT_EQ(CountLogged(box->text().toStdString()), 1u) << "each text is in the log";

    box->close();
    ASSERT_TRUE(Cam().AddFault(unknown));
    ASSERT_TRUE(Until([&] { return page_->NoticesShown() == 2; }));
    page_->hide();
}

// "Record to file..." through the media module's recorder: the H.264 as received.
TEST_F(ViewPageTest, RecordsTheStreamThroughTheMediaModule) {
    ShowWithCamera(78);
    ASSERT_TRUE(Until([&] { return page_->LiveStarted() && page_->PicturesShown() >= 2; }));
    TempFolder out;
    const QString path = QString::fromStdString(out.path() + "/live.mp4");
    QString error;
    ASSERT_TRUE(page_->StartRecording(path, &error)) << error.toStdString();
    EXPECT_TRUE(page_->Recording());
    EXPECT_FALSE(page_->StartRecording(path, &error));
    const uint64_t shown = page_->PicturesShown();
    ASSERT_TRUE(Until([&] { return page_->PicturesShown() >= shown + 45; }));  // over an I frame
    ASSERT_TRUE(page_->StopRecording(&error)) << error.toStdString();
    EXPECT_FALSE(page_->Recording());
    EXPECT_GT(std::filesystem::file_size(path.toStdString()), 1000u);
    page_->hide();
}

}  // namespace
}  // namespace solvikar::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "en");
    qputenv("SOLVIKAR_MEDIA_MODULE", SOLVIKAR_MEDIA_MODULE_FILE);
    // Decoders and recorders from the media module, as the program gets them.
    solvikar::UseMediaModuleDecoders();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    solvikar::SetLanguage(solvikar::Language::English);
    return RUN_ALL_TESTS();
}
