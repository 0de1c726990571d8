#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>

#include "app/list_camera_ap_ctrl.h"
#include "app/main_window.h"
#include "live/view_page.h"
#include "resources/string_table.h"
#include "tests/app/workflow_fixture.h"
#include "wifi/camera_profile.h"

namespace solvikar::test {
namespace {

// Spins the event loop until `done` holds (real time, generously bounded).
bool Until(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// The real main window on the simulated adapter; its dialogs are answered by a script.
class MainWindowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        SetClock(nullptr);  // the window's own timers run on real time here
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        view_ = new CViewPage;
        window_->SetPages(view_, nullptr, nullptr, nullptr);
        window_->QtPrompts().SetDialogHook([this](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown_.push_back(box->text().toStdString());
            const bool accept = answers_.empty() ? true : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            QTimer::singleShot(30, dialog, [dialog, accept] { accept ? dialog->accept() : dialog->reject(); });
        });
    }
    void TearDown() override {
        window_.reset();
        WorkflowTest::TearDown();
    }
    void ShowList(const std::vector<CameraApRecord>& rows) {
        auto list = std::make_unique<CameraApList>();
        list->rows = rows;
        window_->SendMessage(Message(UWM_SCAN_CAMERA_AP_COMPLETE, 0, 0, std::move(list)));
    }

    std::unique_ptr<COrvanePcMFCDlg> window_;
    CViewPage* view_ = nullptr;
    std::vector<std::string> shown_;
    std::vector<bool> answers_;  // OK (true) or cancel for the next dialogs
};

TEST_F(MainWindowTest, RescanStartsTenSecondsAfterTheLastScanBegan) {
    FakeClock clock(50000);
    ScopedClock scoped(clock);
    struct Case {
        uint64_t scanTookMs;
        int delay;
    } cases[] = {{4000, 6000}, {9999, 1}, {10000, 0}, {12000, 0}};
    for (const Case& c : cases) {
        window_->Workflow().StartCameraAPScanner();
        window_->Workflow().StopCameraAPScanner();
        clock.Advance(c.scanTookMs);
        ShowList({});
        EXPECT_EQ(window_->RescanDelayMs(), c.delay) << c.scanTookMs;
    }
}

TEST_F(MainWindowTest, WithoutAWirelessAdapterTheWindowSaysSoAndKeepsLooking) {
    world_.adapterPresent = false;
    UseWorld();
    window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
    window_->Start();
    ASSERT_TRUE(Until([&] { return !window_->SearchingShown(); }));
    EXPECT_EQ(window_->findChild<QLabel*>("ConnectionHint")->text(), "No WiFi detected on PC.");
    EXPECT_GE(window_->RescanDelayMs(), 0) << "a later scan finds an adapter plugged in meanwhile";
    EXPECT_TRUE(shown_.empty()) << "no error dialog";
}

TEST_F(MainWindowTest, DoubleClickOnTheConnectedCameraSkipsTheWifiStep) {
    SetCameraOverride(camera_.Address());
    SaveCameraPassword("QRN-SAFE", "good pass1");
    ShowList({{true, "QRN-SAFE", "", 80, true, true}, {false, "QRN-OPEN", "", 60, true, false}});
    ASSERT_EQ(window_->CameraList()->RowCount(), 2);
    window_->OnNMDblclkCameraApList(0);
    ASSERT_TRUE(Until([&] { return window_->Page() == kPageView; }));
    EXPECT_EQ(camera_.Requests().front().target, "/CGI/Finder");
    EXPECT_FALSE(Logged("Connect OK")) << "no Wi-Fi connection was made";
    for (const std::string& line : Lines()) EXPECT_EQ(line.find("in while loop"), std::string::npos);
}

TEST_F(MainWindowTest, ConnectedNetworkThatIsNoCameraSendsTheUserBack) {
    ShowList({{true, "Home", "", 95, false, true}});
    window_->OnNMDblclkCameraApList(0);
    EXPECT_EQ(shown_, std::vector<std::string>{"Select camera bar to start !"});
    EXPECT_TRUE(window_->SearchingShown()) << "scanning again";
    window_->OnNMDblclkCameraApList(5);  // outside the rows: nothing
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(MainWindowTest, FinderResultsDecideBetweenViewPageAndScanningAgain) {
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, 24));
    EXPECT_EQ(shown_, std::vector<std::string>{"Camera not found !"});
    EXPECT_TRUE(window_->SearchingShown());
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, -1));
    EXPECT_EQ(shown_.size(), 1u) << "other failures scan again without a message";
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, 1));
    EXPECT_EQ(window_->Page(), kPageView);
    EXPECT_FALSE(window_->SearchingShown());
}

TEST_F(MainWindowTest, RecordingMessageShownOnceThenTheViewPage) {
    window_->PostMessage(Message(UWM_IN_RECORDING));
    window_->PostMessage(Message(UWM_IN_RECORDING));
    ASSERT_TRUE(Until([&] { return window_->Page() == kPageView; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown_, std::vector<std::string>{"Camera is in recording mode."});
    EXPECT_FALSE(window_->IsInRecordingDialogShown()) << "the page switch allows the next one";
}

TEST_F(MainWindowTest, CameraErrorsEndTheProgramAfterTheirMessage) {
    struct Case {
        std::function<void(COrvanePcMFCDlg&)> post;
        const char* message;
    } cases[] = {
        {[](COrvanePcMFCDlg& w) {
             auto s = std::make_unique<CameraStatus>();
             s->ErrorCode = "-10";
             w.PostMessage(Message(UWM_CAMERA_STATUS, 0, 0, std::move(s)));
         },
         "Camera is in recording mode."},
        {[](COrvanePcMFCDlg& w) {
             auto s = std::make_unique<CameraStatus>();
             s->ErrorCode = "5";
             w.PostMessage(Message(UWM_CAMERA_STATUS, 0, 0, std::move(s)));
         },
         ""},
        {[](COrvanePcMFCDlg& w) { w.PostMessage(Message(UWM_CONNECTION_LOST)); },
         "Lost connection with WiFi camera !"},
    };
    for (const Case& c : cases) {
        shown_.clear();
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        window_->QtPrompts().SetDialogHook([this](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown_.push_back(box->text().toStdString());
            QTimer::singleShot(30, dialog, &QDialog::accept);
        });
        window_->show();
        c.post(*window_);
        ASSERT_TRUE(Until([&] { return !window_->isVisible(); })) << c.message;
        EXPECT_EQ(shown_, std::vector<std::string>{c.message});
    }
}

TEST_F(MainWindowTest, CloseAsksAndCancelKeepsEverythingRunning) {
    window_->show();
    answers_ = {false};
    window_->StartExiting(true);
    EXPECT_EQ(shown_, std::vector<std::string>{"Exiting SOLVIKAR sync. ?"});
    EXPECT_FALSE(window_->Workflow().ExitingRunning());
    EXPECT_TRUE(window_->isVisible());
    // Escape never closes the window; Enter moves on like Tab.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &escape);
    EXPECT_TRUE(window_->isVisible());
    answers_ = {true};
    window_->StartExiting(true);
    EXPECT_TRUE(Until([&] { return !window_->isVisible(); }));
}

TEST(SingleInstance, SecondStartRaisesTheFirstAndEndsWithOne) {
    TempFolder runtime;
    TempFolder appData;
    WriteFile(runtime / "world.ini", "[World]\nNetworks=0\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.path()));
    env.insert("APPDATA", QString::fromStdString(appData.path()));
    env.insert("SOLVIKAR_WIFI_SCENARIO", QString::fromStdString(runtime / "world.ini"));
    env.insert("SOLVIKAR_LOG", QString::fromStdString(runtime / "first.log"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(SOLVIKAR_SYNC_BINARY, {});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(Until([&] { return FileExists(runtime / "MutexPcOrvane"); }));
    env.insert("SOLVIKAR_LOG", QString::fromStdString(runtime / "second.log"));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(SOLVIKAR_SYNC_BINARY, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_NE(ReadFile(runtime / "second.log").find("GetLastError()==ERROR_ALREADY_EXISTS"), std::string::npos);
    EXPECT_TRUE(Until([&] {
        return ReadFile(runtime / "first.log").find("a second start asked this window to show itself") !=
               std::string::npos;
    }));
    first.kill();
    first.waitForFinished();
}

}  // namespace
}  // namespace solvikar::test

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "en");
    QApplication app(argc, argv);
    solvikar::SetLanguage(solvikar::Language::English);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
