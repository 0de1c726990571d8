// The Setup page and the cloud access-point page in the real main window, against
// simulated cameras and the simulated Wi-Fi: every setting changed and read back,
// refusals, Format, Default, a rename found again, Camera to Cloud, the small dialogs'
// keys, and screenshots of what the user sees.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <chrono>
#include <deque>
#include <thread>

#include "app/ui/list_camera_ap_ctrl.h"
#include "app/ui/main_window.h"
#include "resources/string_table.h"
#include "settings/cloud_edits.h"
#include "settings/ui/cloud_ap_list_dlg.h"
#include "settings/ui/setting_page.h"
#include "settings/ui/small_dialogs.h"
#include "tests/support/qt_wait.h"
#include "tests/settings/settings_fixture.h"
#include "widgets/gdip_button.h"
#include "widgets/theme.h"
#include "platform/ini_file.h"
#include "wifi/camera_profile.h"

namespace solvikar::test {
namespace {

// Short waits (the waiting indicator's 100 ms steps) pass in real time, long ones (a
// rescan's seconds) at once, so the window's own timers and the workers agree.
class SkipLongWaitsClock final : public Clock {
public:
    // Real steady time plus all the time that long sleeps skipped, so a skipped sleep still moves
    // the clock forward for any timeout measured against NowMs.
    uint64_t NowMs() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count()) +
               skipped_.load();
    }
    // Sleeps over 200 ms return at once, add their length to skipped_, and report true only if the
    // stop event is already set. Shorter sleeps really wait, on the stop event when one is given,
    // so a stop can end them early.
    bool SleepFor(uint32_t ms, const ManualResetEvent* stop) override {
        if (ms > 200) {
            skipped_ += ms;
            return stop != nullptr && stop->IsSet();
        }
        if (stop != nullptr) return stop->Wait(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }

private:
    // Atomic because workers and the UI thread may sleep and read the clock at the same time.
    std::atomic<uint64_t> skipped_{0};
};

// A message box as the dialog hook saw it, kept in the order the boxes appeared.
struct ShownMessage {
    std::string text;
    QMessageBox::Icon icon;
};

class SetupPageTest : public SettingsSimTest {
protected:
    // Builds the main window with only the Setup and cloud access-point pages and links both pages
    // to it. It then installs two hooks that answer dialogs in place of a user, and shows the
    // window.
    void SetUp() override {
        StartSim(42, &clock_);
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        setting_ = new CSettingPage;
        cloudAp_ = new CloudAPListDlg;
        window_->SetPages(nullptr, nullptr, setting_, cloudAp_);
        setting_->SetHost(window_.get());
        cloudAp_->SetHost(window_.get());
        cloudAp_->Attach(setting_);
        // Every prompt of the window passes through here. Message boxes are recorded in shown_,
        // and each dialog is accepted or rejected by the next entry of answers_, or OK when the
        // queue is empty. The answer is posted with a zero-delay timer, so it runs inside the
        // dialog's own event loop after exec has started.
        window_->QtPrompts().SetDialogHook([this](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            if (box != nullptr) shown_.push_back({box->text().toStdString(), box->icon()});
            const bool accept = answers_.empty() ? true : answers_.front();
            if (!answers_.empty()) answers_.pop_front();
            QTimer::singleShot(0, dialog, [dialog, accept] { accept ? dialog->accept() : dialog->reject(); });
        });
        // Each settings dialog is named in dialogs_ and handled by the next queued action, or
        // rejected when none is queued.
        SetSettingsDialogHook([this](QDialog* dialog) {
            dialogs_.push_back(dialog->objectName().toStdString());
            std::function<void(QDialog*)> act = [](QDialog* d) { d->reject(); };
            if (!actions_.empty()) {
                act = actions_.front();
                actions_.pop_front();
            }
            QTimer::singleShot(0, dialog, [dialog, act] { act(dialog); });
        });
        window_->show();
        Connect(0, 0, true);
    }
    void TearDown() override {
        // The hook captures this fixture, so it is removed before the window goes and no later
        // dialog can reach it.
        SetSettingsDialogHook(nullptr);
        window_.reset();
        SettingsSimTest::TearDown();
    }

    // Shows the Setup page and waits for its read.
    void ShowSetup() {
        // Takes the read count before selecting the page, so the wait ends only on the read this
        // call caused, and only once the waiting indicator is gone.
        const int reads = setting_->ReadCount();
        window_->SendMessage(Message(UWM_SELECT_PAGE, kPageSetup));
        ASSERT_TRUE(Until([&] { return setting_->ReadCount() > reads && !window_->WaitingShown(); }));
    }
    void Reshow() {
        // Leaving for another page first makes the Setup page read the camera again.
        window_->SendMessage(Message(UWM_SELECT_PAGE, kPageAlbum));
        ShowSetup();
    }
    template <typename T>
    T* Find(const char* name) const {
        // Finds widgets by object name anywhere below the window. A wrong name gives null.
        return window_->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* Edit(const char* name) const { return Find<QLineEdit>(name); }
    QString Text(const char* name) const { return Find<QAbstractButton>(name)->text(); }
    void Click(const char* name) { Find<QAbstractButton>(name)->click(); }
    // The next message boxes, their texts; waits for `count` of them.
    std::vector<std::string> Messages(size_t count) {
        // shown_ keeps every box of the test, so count is a running total, not a number of new
        // boxes, and the returned list holds every text so far.
        EXPECT_TRUE(Until([&] { return shown_.size() >= count && !window_->WaitingShown(); })) << shown_.size();
        // Lets the posted accept or reject of the last box run before the texts are returned.
        QCoreApplication::processEvents();
        std::vector<std::string> texts;
        for (const ShownMessage& m : shown_) texts.push_back(m.text);
        return texts;
    }
    // Replaces the edit's text as a paste does: one change.
    void Type(const char* edit, const QString& text) {
        // selectAll followed by insert replaces the text in one edit, so the field's filters see
        // the whole pasted text at once.
        QLineEdit* e = Edit(edit);
        e->setFocus();
        e->selectAll();
        e->insert(text);
    }
    int Page() const { return window_->Page(); }
    // Runs `fn` from the event loop, where the pages touch the records the workers hand
    // over (through Qt's queue, which is the only order ThreadSanitizer can see there).
    void OnUiLoop(const std::function<void()>& fn) {
        bool done = false;
        // Using setting_ as the context runs fn on the UI thread. Until keeps the event loop
        // turning until done is set.
        QTimer::singleShot(0, setting_, [&] {
            fn();
            done = true;
        });
        ASSERT_TRUE(Until([&] { return done; }));
    }
    // A mode button counts as chosen when it shows its pressed look.
    bool Chosen(const char* name) const { return Find<CGdipButton>(name)->HasPressedLook(); }

    SkipLongWaitsClock clock_;
    std::unique_ptr<COrvanePcMFCDlg> window_;
    CSettingPage* setting_ = nullptr;
    CloudAPListDlg* cloudAp_ = nullptr;
    std::vector<ShownMessage> shown_;
    std::deque<bool> answers_;  // OK (true) or Cancel for the next message boxes
    std::vector<std::string> dialogs_;
    std::deque<std::function<void(QDialog*)>> actions_;  // for the next settings dialogs
};

TEST_F(SetupPageTest, EverySettingChangedIsSavedAndReadBack) {
    ShowSetup();
    // The starting values of the simulated main camera. The ID field shows the camera's own ID
    // next to its name.
    EXPECT_EQ(Edit("CameraName")->text(), "QRN-MAIN");
    EXPECT_EQ(Edit("CameraId")->text(), "QRN-00CD21") << "the camera's own ID";
    EXPECT_EQ(Edit("Password")->text(), kMainPassPhrase);
    EXPECT_TRUE(Chosen("VIDEO"));
    EXPECT_TRUE(Chosen("PHOTO"));
    EXPECT_TRUE(Chosen("SoundOn"));
    EXPECT_TRUE(Chosen("Tv60Hz"));

    Click("HIGH_SPEED");
    Click("BURST");
    Click("SoundOff");
    Click("Tv50Hz");
    EXPECT_TRUE(Chosen("HIGH_SPEED"));
    EXPECT_FALSE(Chosen("VIDEO")) << "one chosen per group";
    // Actions are used in click order: the date dialog takes the first one and the time dialog the
    // second.
    actions_.push_back([](QDialog* d) {
        static_cast<DatePickerDlg*>(d)->Picker()->setDate(QDate(2014, 7, 9));
        d->accept();
    });
    actions_.push_back([](QDialog* d) {
        static_cast<TimePickerDlg*>(d)->Picker()->setTime(QTime(12, 30));
        d->accept();
    });
    Click("DateButton");
    Click("TimeButton");
    EXPECT_EQ(dialogs_, (std::vector<std::string>{"DatePickerDlg", "TimePickerDlg"}));
    // The date button shows year / month / day without leading zeros, and the time button uses
    // 12-hour form.
    EXPECT_EQ(Text("DateButton"), "2014 / 7 / 9");
    EXPECT_EQ(Text("TimeButton"), "12:30 PM");
    Click("SaveButton");
    // Save asks first (the hook accepts by default) and then confirms the save.
    EXPECT_EQ(Messages(2), (std::vector<std::string>{"Save Setting to camera ?", "Changes are saved"}));

    const SimCameraState s = Main().State();
    EXPECT_EQ(s.videoMode, "HIGH_SPEED");
    EXPECT_EQ(s.photoMode, "BURST");
    EXPECT_EQ(s.sound, "OFF");
    EXPECT_EQ(s.tvSystem, "50HZ");
    Reshow();
    EXPECT_TRUE(Chosen("HIGH_SPEED"));
    EXPECT_TRUE(Chosen("BURST"));
    EXPECT_TRUE(Chosen("SoundOff"));
    EXPECT_TRUE(Chosen("Tv50Hz"));
    EXPECT_EQ(Text("DateButton"), "2014 / 7 / 9");
    EXPECT_EQ(Text("TimeButton"), "12:30 PM");
    EXPECT_EQ(Page(), kPageSetup) << "nothing renamed: no rescan";
}

TEST_F(SetupPageTest, PcTimeIsSentWithoutLeadingZeros) {
    ShowSetup();
    const QDateTime now = QDateTime::currentDateTime();
    Click("PcTimeButton");
    // PC time marks date and time as changed, so the next Save sends them.
    EXPECT_TRUE(setting_->DateTimeChanged());
    const CameraSetting* s = setting_->Setting();
    // Month and day are plain numbers: July is "7", not "07".
    EXPECT_EQ(s->Month, std::to_string(now.date().month()));
    EXPECT_EQ(s->Day, std::to_string(now.date().day()));
    EXPECT_EQ(Text("DateButton").toStdString(), s->Year + " / " + s->Month + " / " + s->Day);
    Click("SaveButton");
    Messages(2);
    const SimCameraState cam = Main().State();
    EXPECT_EQ(cam.year + "/" + cam.month + "/" + cam.day, s->Year + "/" + s->Month + "/" + s->Day);
    EXPECT_FALSE(setting_->DateTimeChanged()) << "sent once";
}

TEST_F(SetupPageTest, RefusalsChangeNothing) {
    ShowSetup();
    // The page refuses endless recording while the camera records FHD 50/60.
    auto status = std::make_unique<CameraStatus>();
    // A status reporting FHD60 makes the page itself refuse ENDLESS_REC.
    status->VideoResolution = "FHD60";
    setting_->SendMessage(Message(UWM_CAMERA_STATUS, 0, 0, std::move(status)));
    Click("ENDLESS_REC");
    EXPECT_EQ(Messages(1).back(), "Can not select the button EndlessREC when FHD50p/60p mode.");
    EXPECT_EQ(shown_.back().icon, QMessageBox::Warning);
    EXPECT_TRUE(Chosen("VIDEO"));
    EXPECT_FALSE(Chosen("ENDLESS_REC"));
    EXPECT_EQ(setting_->Setting()->VIDEO_MODE, "VIDEO");

    // The camera refuses what the page let through: the failure is said, the new name
    // goes nowhere (no profile entry, no rescan).
    auto ok = std::make_unique<CameraStatus>();
    ok->VideoResolution = "FHD30";
    setting_->SendMessage(Message(UWM_CAMERA_STATUS, 0, 0, std::move(ok)));
    // The page now sees FHD30 and lets the click through, but the simulated camera still records
    // FHD60 and refuses the save.
    Main().SetLive("videoresolution", "FHD60");
    Click("ENDLESS_REC");
    Type("CameraName", "QRN-OTHER");
    Click("SaveButton");
    // Three boxes so far: the page's warning, the Save question, then the camera's refusal.
    EXPECT_EQ(Messages(3).back(), "Cannot be saved !");
    EXPECT_EQ(Main().State().name, "QRN-MAIN");
    EXPECT_EQ(LoadCameraPassword("QRN-OTHER"), "");
    // No rescan was started for the refused new name.
    EXPECT_EQ(CountLogged("_ThreadCameraRescan, bNameModified: TRUE, bPasswordModified: FALSE"), 0u);
    EXPECT_EQ(Page(), kPageSetup);

    // Checks before anything is sent, in their order.
    const struct {
        const char* name;
        const char* password;
        const char* confirm;
        const char* message;
    } checks[] = {
        {"QRN", "camera-pass1", "camera-pass1", "The length of camera ID must be 4~32 characters"},
        {"QRN-MAIN", "short", "short", "The length of password must be 8~32 characters"},
        {"QRN-MAIN", "camera-pass1", "camera-pass2", "Password inconsistent !"},
    };
    // The number of saves sent so far. None of the three failed checks below may add to it.
    const size_t saves = CountLogged("go postCameraSetup");
    for (const auto& c : checks) {
        Edit("CameraName")->setText(c.name);
        Edit("Password")->setText(c.password);
        Edit("Confirm")->setText(c.confirm);
        const size_t n = shown_.size();
        Click("SaveButton");
        // Each round adds two boxes, and the last one is that row's warning. "QRN" is 3
        // characters, below the minimum of 4, and "short" is 5, below 8.
        ASSERT_EQ(Messages(n + 2).back(), c.message);
        EXPECT_EQ(shown_.back().icon, QMessageBox::Warning);
    }
    EXPECT_EQ(CountLogged("go postCameraSetup"), saves);
    // Cancelled at the question: nothing either.
    answers_ = {false};
    Click("SaveButton");
    // With shown_.size() as the count, this only waits for the indicator to go. The cancelled
    // question must be the last box.
    EXPECT_EQ(Messages(shown_.size()).back(), "Save Setting to camera ?");
    EXPECT_EQ(CountLogged("go postCameraSetup"), saves);
}

TEST_F(SetupPageTest, FormatEmptiesTheCardOrSaysWhyNot) {
    ShowSetup();
    // The simulated card must hold files, or emptying it would prove nothing.
    ASSERT_GT(Main().State().videos + Main().State().photos, 0u);
    Click("FormatButton");
    EXPECT_EQ(Messages(2), (std::vector<std::string>{"Format camera SD card ?", "Format completed !"}));
    EXPECT_EQ(Main().State().videos + Main().State().photos, 0u);

    // Setting "sd" to "0" makes the simulated camera report that no card is present.
    Main().SetLive("sd", "0");
    Click("FormatButton");
    EXPECT_EQ(Messages(4).back(), "No SD card !");
    // One not-found answer to the remote-control request makes the next Format exchange fail.
    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/RemoteControl", "", 1}));
    Click("FormatButton");
    EXPECT_EQ(Messages(6).back(), "Cannot format SD card !") << "a failed exchange is no success";
}

TEST_F(SetupPageTest, DefaultSaysWhetherTheCameraMovedAndFindsItAgain) {
    // Already at its factory name and pass phrase: nothing moves.
    ASSERT_EQ(CameraService::postCameraSetup(CurrentSession(),
                                             "<CameraSetup><IDPassword><ID>QRN-MAIN</ID><Password>00002321</Password>"
                                             "</IDPassword></CameraSetup>"),
              1);
    // The PC's record of the current camera must hold the new pass phrase before the page reads
    // it.
    Cameras().SetCurrentPassword("00002321");
    ShowSetup();
    Click("DefaultButton");
    // Name and pass phrase already equal the factory ones, so the reply has no rescan note and the
    // page stays on Setup.
    EXPECT_EQ(Messages(2), (std::vector<std::string>{"Restore camera default setting ?",
                                                     "All settings are back to default."}));
    EXPECT_EQ(Page(), kPageSetup);

    // Renamed before: the factory reset renames it back, so the PC looks for it again.
    ASSERT_EQ(CameraService::postCameraSetup(CurrentSession(),
                                             "<CameraSetup><IDPassword><ID>QRN-RENAMED</ID><Password>00002321"
                                             "</Password></IDPassword></CameraSetup>"),
              1);
    Reshow();
    Click("DefaultButton");
    // The reset undoes the rename to QRN-RENAMED. The page therefore adds the rescan note and
    // switches to the connection page.
    EXPECT_EQ(Messages(4).back(), "All settings are back to default.  Camera rescan.");
    ASSERT_TRUE(Until([&] { return Page() == kPageConnection; }));
    EXPECT_TRUE(Logged("Camera rescanned, SSID:QRN-MAIN, SignalQuality: 70"));
    // The pass phrase after the reset is stored under the factory name.
    EXPECT_EQ(LoadCameraPassword("QRN-MAIN"), "00002321");
    EXPECT_EQ(Cameras().Current().password, "00002321") << "the password made from the MAC";
}

TEST_F(SetupPageTest, RenameMovesTheCameraAndTheWindowFindsItAgain) {
    ShowSetup();
    Type("CameraName", "QRN-MOVED");
    Click("SaveButton");
    EXPECT_EQ(Messages(2).back(), "Changes are saved, camera rescan");
    ASSERT_TRUE(Until([&] { return Page() == kPageConnection; }));
    EXPECT_TRUE(Logged("Camera rescanned, SSID:QRN-MOVED, SignalQuality: 70"));
    // The pass phrase is stored under the new name.
    EXPECT_EQ(LoadCameraPassword("QRN-MOVED"), kMainPassPhrase);
    // Reading the old name gives "" rather than the default, so its entry is still present but
    // empty.
    EXPECT_EQ(GetPrivateProfileString("CameraList", "QRN-MAIN", "<none>", CameraProfilePath()), "");
    // The simulated world now has a network under the new name.
    ASSERT_TRUE(WorldNetwork("QRN-MOVED"));
    // Back on the camera list, which finds the camera under its new name.
    ASSERT_TRUE(Until([&] {
        CListCameraAPCtrl* list = window_->CameraList();
        for (int i = 0; i < list->RowCount(); ++i)
            if (list->ItemText(i, CListCameraAPCtrl::kColumnSsid) == "QRN-MOVED") return true;
        return false;
    }));
}

TEST_F(SetupPageTest, NewPasswordMovesThePassPhrase) {
    ShowSetup();
    Type("Password", "brand-new-99");
    Type("Confirm", "brand-new-99");
    Click("SaveButton");
    EXPECT_EQ(Messages(2).back(), "Changes are saved, camera rescan");
    ASSERT_TRUE(Until([&] { return Page() == kPageConnection; }));
    EXPECT_TRUE(Logged("_ThreadCameraRescan, bNameModified: FALSE, bPasswordModified: TRUE"));
    // The new pass phrase reaches the simulated network, the profile file and the current camera
    // record.
    EXPECT_EQ(WorldNetwork("QRN-MAIN")->passPhrase, "brand-new-99");
    EXPECT_EQ(LoadCameraPassword("QRN-MAIN"), "brand-new-99");
    EXPECT_EQ(Cameras().Current().password, "brand-new-99");
}

TEST_F(SetupPageTest, TypedTextKeepsThePrefixAndNoMarkup) {
    ShowSetup();
    QLineEdit* name = Edit("CameraName");
    name->setFocus();
    // Delete at position 0 is refused: the "QRN-" prefix cannot be edited away.
    name->setCursorPosition(0);
    QTest::keyClick(name, Qt::Key_Delete);  // the first character of the prefix
    EXPECT_EQ(name->text(), "QRN-MAIN");
    name->end(false);
    QTest::keyClicks(name, "X&");  // typed: the "&" goes
    EXPECT_EQ(name->text(), "QRN-MAINX");
    name->insert("Y&Z");  // pasted: everything from the "&" on goes
    EXPECT_EQ(name->text(), "QRN-MAINXY");
    // In the e-mail, user name and password fields, a pasted "<", "&" or ">" cuts off the rest of
    // the text as well.
    Type("Email", "a<b@c");
    EXPECT_EQ(Edit("Email")->text(), "a");
    Type("UserName", "me&you");
    EXPECT_EQ(Edit("UserName")->text(), "me");
    Type("Password", "pass>word");
    EXPECT_EQ(Edit("Password")->text(), "pass");
}

TEST_F(SetupPageTest, CameraToCloudThroughTheAccessPointList) {
    ShowSetup();
    EXPECT_EQ(Text("CloudApButton"), "Click Here to Add Cloud AP");
    // Without an access point to use the camera stays.
    Type("UserName", "streamer");
    Type("CloudPassword", "Secret77");
    // No access point has been chosen yet, so Camera to Cloud stops with a message.
    Click("CameraToCloudButton");
    EXPECT_EQ(Messages(1).back(), "Select Cloud AP !");

    Click("CloudApButton");
    // The last row is the entry for networks not in the scan, so more than one row means scanned
    // networks have arrived.
    ASSERT_TRUE(Until([&] { return Page() == kPageCloudAp && cloudAp_->List()->RowCount() > 1 && !window_->WaitingShown(); }));
    int office = -1;
    for (int i = 0; i < cloudAp_->List()->RowCount(); ++i)
        if (cloudAp_->List()->ItemText(i, CListCloudAPCtrl::kColumnSsid) == "Office WiFi") office = i;
    ASSERT_GE(office, 0);
    actions_.push_back([](QDialog* d) {
        static_cast<CAPPasswordDlg*>(d)->Edit()->setText("office-secret");
        d->accept();
    });
    // Clicking a scanned, unsaved network asks for its password, then saves it as the active
    // network and moves it to the top.
    cloudAp_->OnRowClicked(office);
    EXPECT_EQ(dialogs_.back(), "CAPPasswordDlg");
    EXPECT_EQ(cloudAp_->List()->ItemText(0, CListCloudAPCtrl::kColumnSsid), "Office WiFi") << "the chosen one first";
    EXPECT_EQ(cloudAp_->List()->ItemText(0, CListCloudAPCtrl::kColumnActive), "YES");
    Click("BackButton");
    ASSERT_TRUE(Until([&] { return Page() == kPageSetup; }));
    // The chosen network's SSID replaces the button's prompt, and the fields typed earlier keep
    // their text.
    EXPECT_EQ(Text("CloudApButton"), "Office WiFi");
    EXPECT_EQ(Edit("UserName")->text(), "streamer") << "what was typed stays";
    // Back on Setup, focus goes to the e-mail field.
    EXPECT_EQ(window_->focusWidget(), Edit("Email"));

    Click("CameraToCloudButton");
    // With an access point chosen, Camera to Cloud shows its message and then closes the window.
    ASSERT_TRUE(Until([&] { return !window_->isVisible(); }));
    EXPECT_EQ(shown_.back().text, "Exit SOLVIKAR sync. !\nWatch live view from Cloud server !");
    const SimCameraState s = Main().State();
    // The camera is now in cloud mode with the one active access point, its password, and the
    // typed user name.
    EXPECT_TRUE(s.cloudMode);
    ASSERT_EQ(s.cloud.aps.size(), 1u);
    EXPECT_EQ(s.cloud.aps[0].ssid, "Office WiFi");
    EXPECT_EQ(s.cloud.aps[0].password, "office-secret");
    EXPECT_EQ(s.cloud.aps[0].active, "1");
    EXPECT_EQ(s.cloud.accounts[0].Field("USERNAME"), "streamer");
    EXPECT_EQ(s.goCloudStatus, -2) << "the access point worked; there is no cloud in here";
    EXPECT_EQ(CountLogged("go postDismiss4in1, ip(0):" + Main().HttpAddress()), 0u) << "dismissed once, not again";
}

TEST_F(SetupPageTest, CameraToCloudStaysWhenTheSaveFails) {
    ShowSetup();
    ASSERT_NE(setting_->Cloud(), nullptr);
    // Makes an access point active directly in the page's record, on the UI loop where the page
    // handles it.
    OnUiLoop([&] { MakeCloudApActive(*setting_->Cloud(), "Office WiFi", "office-secret", "AES"); });
    Type("UserName", "streamer");
    Type("CloudPassword", "Secret77");
    // A single -11 error from the cloud-mode setup makes the save fail, which the page shows as
    // "Cannot be saved !".
    ASSERT_TRUE(Main().AddFault({FaultKind::kErrorCode, "/CGI/CloudmodeSetup", "-11", 1}));
    Click("CameraToCloudButton");
    EXPECT_EQ(Messages(2), (std::vector<std::string>{"Exit SOLVIKAR sync. !\nWatch live view from Cloud server !",
                                                     "Cannot be saved !"}));
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(Main().State().cloudMode);
    // The window stays open and no GOCLOUD command goes out.
    EXPECT_EQ(CountLogged("go postRemoteControl GOCLOUD"), 0u);
    // The plain cloud save reports its own result too.
    Click("CloudSaveButton");
    // The plain cloud save now succeeds and keeps the one access point.
    EXPECT_EQ(Messages(4).back(), "Save successfully.");
    EXPECT_EQ(Main().State().cloud.aps.size(), 1u);
}

TEST_F(SetupPageTest, ControlsWithoutTheirRecordAreOff) {
    // Both reads fail, so the page has neither a setting record nor a cloud record and turns their
    // controls off.
    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/CameraSetting", "", 1}));
    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/CloudmodeInfo", "", 1}));
    ShowSetup();
    EXPECT_FALSE(setting_->Setting());
    for (const char* name : {"VIDEO", "BURST", "SoundOn", "Tv50Hz", "DateButton", "TimeButton", "PcTimeButton",
                             "ServiceUstream", "CloudSaveButton"})
        EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    for (const char* name : {"UserName", "Email", "YoutubePassword"}) EXPECT_FALSE(Edit(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QWidget>("SaveButton")->isEnabled()) << "the name and password can still be saved";
    Click("SaveButton");
    EXPECT_EQ(Messages(2).back(), "Changes are saved");
    Click("CameraToCloudButton");
    EXPECT_EQ(Messages(3).back(), "Select Cloud AP !");

    // Finder faults leave the page without its identity record, which turns off the name fields
    // and Save.
    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/Finder", "", 3}));
    Reshow();
    EXPECT_FALSE(setting_->Identity());
    for (const char* name : {"CameraName", "Password", "Confirm"}) EXPECT_FALSE(Edit(name)->isEnabled()) << name;
    EXPECT_FALSE(Find<QWidget>("SaveButton")->isEnabled());
}

TEST_F(SetupPageTest, HidingThePageStopsItsReaderAndItsWaitingIndicator) {
    // A silent finder keeps the read waiting, so the waiting indicator appears and stays.
    ASSERT_TRUE(Main().AddFault({FaultKind::kSilence, "/CGI/Finder", "", 0}));
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageSetup));
    ASSERT_TRUE(Until([&] { return window_->WaitingShown(); }));
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageAlbum));
    ASSERT_TRUE(Until([&] { return !window_->WaitingShown(); }));
    // Leaving the page ended the unfinished read, so no read was counted.
    EXPECT_EQ(setting_->ReadCount(), 0);
    Main().ClearFaults();
    ShowSetup();
    // With the faults cleared, showing the page gives exactly one read.
    EXPECT_EQ(setting_->ReadCount(), 1);
}

TEST_F(SetupPageTest, TabAndWheelMoveTheTallPageInItsFrame) {
    ShowSetup();
    window_->activateWindow();
    // Focus changes need the window active, and the offscreen platform activates it
    // asynchronously.
    ASSERT_TRUE(Until([&] { return QApplication::activeWindow() == window_.get(); }));
    QCoreApplication::processEvents();
    QScrollBar* scroll = window_->findChild<QScrollBar*>("PageScrollBar");
    ASSERT_TRUE(scroll->isVisible());
    scroll->setValue(0);
    QWidget* last = Edit("YoutubePassword");
    // Tab focus on the last field must scroll that field fully into the page frame.
    last->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    const QPoint at = last->mapTo(window_.get(), QPoint(0, 0));
    EXPECT_GE(at.y(), theme::kPageFrame.top());
    EXPECT_LE(at.y() + last->height(), theme::kPageFrame.bottom()) << "in the frame after Tab";
    Edit("CameraName")->setFocus(Qt::BacktabFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll->value(), 0) << "back at the top, headings and all";
    QWheelEvent wheel(QPointF(200, 300), window_->mapToGlobal(QPointF(200, 300)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A real wheel event over a field comes up to the window (a sent one would not).
    QApplication::sendEvent(window_.get(), &wheel);
    EXPECT_EQ(scroll->value(), 60) << "three steps of the wheel";
}

TEST_F(SetupPageTest, CloudApRowsOpenTheDialogOfTheirState) {
    CloudSetting* cloud = nullptr;
    ShowSetup();
    cloud = setting_->Cloud();
    ASSERT_NE(cloud, nullptr);
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageCloudAp));
    ASSERT_TRUE(Until([&] { return cloudAp_->List()->RowCount() > 1 && !window_->WaitingShown(); }));
    CListCloudAPCtrl* list = cloudAp_->List();
    // Returns the row of an SSID, or -1. Rows move as access points are chosen, so the row is
    // looked up every time.
    auto row = [&](const char* ssid) {
        for (int i = 0; i < list->RowCount(); ++i)
            if (list->ItemText(i, CListCloudAPCtrl::kColumnSsid) == ssid) return i;
        return -1;
    };
    // "Other...": Tab goes from the name to the password, Enter confirms.
    actions_.push_back([](QDialog* d) {
        auto* dlg = static_cast<CAPSsidPassDlg*>(d);
        dlg->SsidEdit()->setFocus();
        QTest::keyClicks(dlg->SsidEdit(), "Far Away");
        QTest::keyClick(dlg->SsidEdit(), Qt::Key_Tab);
        QTest::keyClicks(dlg->PasswordEdit(), "far-pass&1");
        QTest::keyClick(dlg->PasswordEdit(), Qt::Key_Return);
    });
    // The last row opens the dialog for a network that is not in the scan.
    cloudAp_->OnRowClicked(list->RowCount() - 1);
    ASSERT_NE(FindCloudAp(*cloud, "Far Away"), nullptr);
    EXPECT_EQ(FindCloudAp(*cloud, "Far Away")->PASSWORD, "far-pass1") << "no markup reaches the document";
    // The new network is saved but was never scanned.
    EXPECT_EQ(list->ItemText(row("Far Away"), CListCloudAPCtrl::kColumnSaved), "YES");
    EXPECT_EQ(list->ItemText(row("Far Away"), CListCloudAPCtrl::kColumnScanned), "NO");

    // A saved row: OK makes it the one in use.
    actions_.push_back([](QDialog* d) { d->accept(); });
    cloudAp_->OnRowClicked(row("Far Away"));
    EXPECT_EQ(dialogs_.back(), "CAPOkForgetCancelDlg");
    EXPECT_EQ(ActiveCloudAp(*cloud)->SSID, "Far Away");
    // The network in use moves to the first row.
    EXPECT_EQ(row("Far Away"), 0);
    // An open network: OK/Cancel; Cancel changes nothing.
    cloudAp_->OnRowClicked(row("Cafe"));
    // No action is queued, so the hook rejects the dialog and nothing changes.
    EXPECT_EQ(dialogs_.back(), "CAPOkCancelDlg");
    EXPECT_EQ(ActiveCloudAp(*cloud)->SSID, "Far Away");
    // The active row: Delete forgets it.
    actions_.push_back([](QDialog* d) { d->findChild<QAbstractButton*>("DeleteButton")->click(); });
    cloudAp_->OnRowClicked(row("Far Away"));
    EXPECT_EQ(dialogs_.back(), "CAPForgetCancelDlg");
    EXPECT_EQ(FindCloudAp(*cloud, "Far Away"), nullptr);
    EXPECT_EQ(row("Far Away"), -1);
    // The list logs the selection change to row 0.
    EXPECT_TRUE(Logged("Selchange on item 0: Far Away"));
}

// What the user sees, for a person to look at: build/screenshots/setup/.
TEST_F(SetupPageTest, Screenshots) {
    // The screenshot folder is fixed at build time and created if missing.
    QDir folder(QStringLiteral(SOLVIKAR_SCREENSHOT_DIR));
    ASSERT_TRUE(folder.mkpath("."));
    auto save = [&](QWidget* widget, const char* name) {
        QCoreApplication::processEvents();
        EXPECT_TRUE(widget->grab().save(folder.filePath(QString::fromLatin1(name) + ".png"))) << name;
    };
    ShowSetup();
    Click("HIGH_SPEED");
    save(window_.get(), "01-setup-top");
    QScrollBar* scroll = window_->findChild<QScrollBar*>("PageScrollBar");
    ASSERT_NE(scroll, nullptr);
    // Halfway down and at the bottom of the scrolled page.
    scroll->setValue(scroll->maximum() / 2);
    save(window_.get(), "02-setup-middle");
    scroll->setValue(scroll->maximum());
    save(window_.get(), "03-setup-bottom");
    Click("NewAccount");
    save(window_.get(), "04-setup-new-account");
    // The page widget grabbed on its own, at its full height.
    save(setting_, "05-setup-whole-page");

    ASSERT_NE(setting_->Cloud(), nullptr);
    CloudAP saved;
    // A saved network that is not in use, CloudACTIVE "0".
    saved.SSID = "Library";
    saved.PASSWORD = "books-pass";
    saved.CIPHER = "AES";
    saved.CloudACTIVE = "0";
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageCloudAp));
    ASSERT_TRUE(Until([&] { return cloudAp_->List()->RowCount() > 1 && !window_->WaitingShown(); }));
    OnUiLoop([&] {
        // Changes the cloud record on the UI loop, where the page handles it.
        setting_->Cloud()->aps.push_back(saved);
        SaveCloudAp(*setting_->Cloud(), "Office WiFi", "office-secret", "AES");
    });
    actions_.push_back([](QDialog* d) { d->accept(); });
    cloudAp_->OnRowClicked(cloudAp_->List()->RowCount() - 2);  // the last network: saved, in use
    save(window_.get(), "06-cloud-ap-list");

    const struct {
        const char* name;
        std::function<QDialog*()> make;
    } dialogs[] = {
        {"07-dialog-forget-cancel", [] { return new CAPForgetCancelDlg("Office WiFi"); }},
        {"08-dialog-ok-cancel", [] { return new CAPOkCancelDlg("Cafe"); }},
        {"09-dialog-ok-forget-cancel", [] { return new CAPOkForgetCancelDlg("Library"); }},
        {"10-dialog-password", [] {
             auto* d = new CAPPasswordDlg("Office WiFi");
             d->Edit()->setText("office");
             return d;
         }},
        {"11-dialog-other", [] {
             auto* d = new CAPSsidPassDlg;
             d->SsidEdit()->setText("Far Away");
             return d;
         }},
        {"12-dialog-date", [] { return new DatePickerDlg(QDate(2014, 7, 9)); }},
        {"13-dialog-time", [] { return new TimePickerDlg(QTime(12, 30)); }},
    };
    for (const auto& d : dialogs) {
        // Each dialog is built, shown and grabbed on its own, then closed; the unique_ptr deletes
        // it.
        std::unique_ptr<QDialog> dialog(d.make());
        dialog->show();
        save(dialog.get(), d.name);
        dialog->close();
    }
}

TEST(SmallDialogs, KeysAndResults) {
    // Delete is its own result, neither OK nor Cancel.
    for (bool withOk : {true, false}) {
        std::unique_ptr<CApDialog> dialog;
        if (withOk)
            dialog = std::make_unique<CAPOkForgetCancelDlg>("Net");
        else
            dialog = std::make_unique<CAPForgetCancelDlg>("Net");
        QTimer::singleShot(0, dialog.get(), [&] { dialog->findChild<QAbstractButton*>("DeleteButton")->click(); });
        // Delete ends exec with kDialogDelete, a result apart from Accepted and Rejected.
        EXPECT_EQ(dialog->exec(), kDialogDelete);
        EXPECT_EQ(dialog->windowTitle(), "Net");
    }
    CAPPasswordDlg password("Net");
    QTimer::singleShot(0, &password, [&] {
        QTest::keyClicks(password.Edit(), "pass<1");
        // Enter in the password field accepts the dialog.
        QTest::keyClick(password.Edit(), Qt::Key_Enter);
    });
    EXPECT_EQ(password.exec(), QDialog::Accepted);
    EXPECT_EQ(password.Password(), "pass1") << "the \"<\" typed is dropped";
    CAPSsidPassDlg other;
    QTimer::singleShot(0, &other, [&] {
        QTest::keyClicks(other.SsidEdit(), "Home");
        QTest::keyClick(other.SsidEdit(), Qt::Key_Return);  // moves on, does not confirm
        QTest::keyClicks(other.PasswordEdit(), "home-pass");
        QTest::keyClick(other.PasswordEdit(), Qt::Key_Tab);  // confirms
    });
    EXPECT_EQ(other.exec(), QDialog::Accepted);
    EXPECT_EQ(other.Ssid(), "Home");
    EXPECT_EQ(other.Password(), "home-pass");
    EXPECT_EQ(other.windowTitle(), "Other...");
    CAPSsidPassDlg escaped;
    QTimer::singleShot(0, &escaped, [&] { QTest::keyClick(escaped.SsidEdit(), Qt::Key_Escape); });
    // Escape rejects the dialog.
    EXPECT_EQ(escaped.exec(), QDialog::Rejected);
    TimePickerDlg time(QTime(12, 30));
    // The pickers show 12-hour time and the year / month / day date form without leading zeros.
    EXPECT_EQ(time.Picker()->text(), "12:30 PM");
    DatePickerDlg date(QDate(2013, 1, 2));
    EXPECT_EQ(date.Picker()->text(), "2013 / 1 / 2");
}

}  // namespace
}  // namespace solvikar::test

// Sets up Qt offscreen and in English with the dark theme, and only then lets gtest parse its
// arguments and run the tests.
int main(int argc, char** argv) {
    // The offscreen platform needs no display. It must be chosen before QApplication is built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "en");
    QApplication app(argc, argv);
    solvikar::ApplyDarkTheme(app);
    // The string table's language is global, so it is set to English before any test runs.
    solvikar::SetLanguage(solvikar::Language::English);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
