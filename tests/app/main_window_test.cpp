/*
 * Drives the main window in-process on the fixture's simulated adapter and loopback camera: tests
 * send or post window messages, then read back the page, timers, tab states, logged lines and the
 * requests the camera received. A dialog hook on the window's prompts records each message box
 * text and answers every dialog after a short delay from the answers_ queue, so modal prompts
 * never block a test. Two local clocks replace the fixture's fake one where worker timing matters,
 * one moved only by the test and one that never moves. A last test spawns the built program twice
 * as separate processes to check the single-instance rule.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>

#include <signal.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "app/ui/list_camera_ap_ctrl.h"
#include "app/ui/main_window.h"
#include "live/ui/view_page.h"
#include "widgets/gdip_button.h"
#include "resources/string_table.h"
#include "tests/support/qt_wait.h"
#include "tests/app/workflow_fixture.h"
#include "tests/support/qt_wait.h"
#include "wifi/camera_profile.h"

namespace solvikar::test {
namespace {

// The real main window on the simulated adapter; its dialogs are answered by a script.
class MainWindowTest : public WorkflowTest {
protected:
    void SetUp() override {
        WorkflowTest::SetUp();
        SetClock(nullptr);  // the window's own timers run on real time here
        // TearDown destroys the window before the fixture's own TearDown releases wlan_, which it
        // was built on.
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        view_ = new CViewPage;
        // Only the View page is installed; the other three page slots are null.
        window_->SetPages(view_, nullptr, nullptr, nullptr);
        window_->QtPrompts().SetDialogHook([this](QDialog* dialog) {
            // Only message boxes have their text recorded, but every dialog consumes an answer and
            // gets closed.
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown_.push_back(box->text().toStdString());
            // An empty queue means OK, so tests that set no answers accept every prompt; otherwise
            // each dialog takes the front answer.
            const bool accept = answers_.empty() ? true : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            // The 30 ms single-shot timer is parented to the dialog, so the answer arrives once
            // its event loop runs and the timer goes away with the dialog if it closes sooner.
            QTimer::singleShot(30, dialog, [dialog, accept] { accept ? dialog->accept() : dialog->reject(); });
        });
    }
    void TearDown() override {
        window_.reset();
        WorkflowTest::TearDown();
    }
    // Delivers rows as if a camera AP scan had just finished; tests read the resulting list and
    // state right after the call.
    void ShowList(const std::vector<CameraApRecord>& rows) {
        auto list = std::make_unique<CameraApList>();
        list->rows = rows;
        window_->SendMessage(Message(UWM_SCAN_CAMERA_AP_COMPLETE, 0, 0, std::move(list)));
    }

    std::unique_ptr<COrvanePcMFCDlg> window_;
    CViewPage* view_ = nullptr;
    // Texts of the message boxes in the order they were shown.
    std::vector<std::string> shown_;
    std::vector<bool> answers_;  // OK (true) or cancel for the next dialogs
};

// Time that only the test moves: a worker's sleep waits (for real) for its stop event
// instead of moving the clock, so a scan takes exactly what the test says it took.
class StillClock final : public Clock {
public:
    uint64_t NowMs() override { return now_.load(); }
    // The requested duration is ignored: with a stop event the call blocks up to 60 s for it and
    // returns whether it was set; without one it returns false at once.
    bool SleepFor(uint32_t, const ManualResetEvent* stop) override {
        return stop != nullptr && stop->Wait(60000);
    }
    // The only way this clock's time moves.
    void Advance(uint64_t ms) { now_ += ms; }

private:
    std::atomic<uint64_t> now_{50000};
};

TEST_F(MainWindowTest, RescanStartsTenSecondsAfterTheLastScanBegan) {
    StillClock clock;
    ScopedClock scoped(clock);
    struct Case {
        uint64_t scanTookMs;
        int delay;
    } cases[] = {{4000, 6000}, {9999, 1}, {10000, 0}, {12000, 0}};
    for (const Case& c : cases) {
        // Starting the scanner reads the still clock, so the Advance before the list arrives is
        // exactly the scan's duration.
        window_->Workflow().StartCameraAPScanner();
        clock.Advance(c.scanTookMs);
        ShowList({});
        EXPECT_EQ(window_->RescanDelayMs(), c.delay) << c.scanTookMs;
        // Stopping between cases makes each case start from a fresh scan.
        window_->Workflow().StopCameraAPScanner();
    }
}

// Time that never moves: a sleep returns at once unless stopped, and a request to a camera
// that never answers can only end through its worker's stop event.
class FrozenClock final : public Clock {
public:
    uint64_t NowMs() override { return 50000; }
    bool SleepFor(uint32_t, const ManualResetEvent* stop) override {
        std::this_thread::yield();
        // True only when the stop event is already set, so a worker spinning on sleeps keeps
        // retrying until stopped; the yield keeps that spin from hogging the CPU.
        return stop != nullptr && stop->IsSet();
    }
};

// Every kind of worker blocked on a silent camera when the window goes: the window's
// destruction ends them all (it would hang here if one could not be woken), and nothing
// runs on afterwards into what the window owned.
TEST_F(MainWindowTest, ClosingTheWindowEndsWorkersBlockedOnASilentCamera) {
    FrozenClock clock;
    ScopedClock scoped(clock);
    // Every request gets a silent reply, so each worker stays in its request until it is stopped.
    camera_.SetHandler([](const FixtureRequest&) { return FixtureReply::Silent(); });
    CameraIdentity camera;
    camera.ip = camera_.Address();
    camera.alive = true;
    // All quad slots and the current camera point at the fixture camera, so whichever target a
    // worker picks ends at the silent handler.
    for (int slot = 0; slot < kQuadSlots; ++slot) Cameras().SetSlot(slot, {camera, "K" + std::to_string(slot)});
    Cameras().MakeCurrent(camera, "K0", 0);

    struct Phase {
        const char* name;
        std::function<void(COrvanePcMFCDlg&)> start;
        size_t requests;  // how many requests show that every worker is waiting
    } phases[] = {
        {"connection workers",
         [](COrvanePcMFCDlg& w) {
             // One request per started worker, four in all.
             w.Workflow().StartCameraAPFinder();
             w.Workflow().StartGetCameraStatus();
             w.Workflow().StartGetCameraStatus4in1();
             w.StartRemoteControl("PHOTO", "");
         },
         4},
        {"exit sequence", [](COrvanePcMFCDlg& w) { w.StartExiting(false); }, 1},
    };
    for (const Phase& p : phases) {
        // Each phase uses a new window; assigning it destroys the previous one, the first time the
        // one from SetUp.
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        const size_t before = camera_.RequestCount();
        p.start(*window_);
        // Counting from `before` leaves earlier phases' requests out; reaching the count shows
        // every worker is blocked before the window goes.
        ASSERT_TRUE(camera_.WaitForRequests(before + p.requests, 20000)) << p.name;
        // This reset is what is under test: it must return, which it does only once every worker
        // has been woken and ended.
        window_.reset();
    }
    // Each of the five worker kinds must have logged that its wait event was set.
    for (const char* worker : {"CameraAPFinder", "GetCameraStatus", "GetCameraStatus4in1", "RemoteControl", "Exiting"})
        EXPECT_TRUE(Logged(std::string("set m_Wait") + worker + " event.")) << worker;
}

TEST_F(MainWindowTest, WithoutAWirelessAdapterTheWindowSaysSoAndKeepsLooking) {
    world_.adapterPresent = false;
    // Rebuilds adapter and workflow without an adapter; the new window below uses the new wlan_.
    UseWorld();
    window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
    window_->Start();
    // The searching indicator going away marks the end of the first scan attempt.
    ASSERT_TRUE(Until([&] { return !window_->SearchingShown(); }));
    EXPECT_EQ(window_->findChild<QLabel*>("ConnectionHint")->text(), "No WiFi detected on PC.");
    EXPECT_GE(window_->RescanDelayMs(), 0) << "a later scan finds an adapter plugged in meanwhile";
    EXPECT_TRUE(shown_.empty()) << "no error dialog";
}

TEST_F(MainWindowTest, DoubleClickOnTheConnectedCameraSkipsTheWifiStep) {
    // Requests go to the fixture camera, and the saved password is the one the fixture camera
    // accepts.
    SetCameraOverride(camera_.Address());
    SaveCameraPassword("QRN-SAFE", "good pass1");
    ShowList({{true, "QRN-SAFE", "", 80, true, true}, {false, "QRN-OPEN", "", 60, true, false}});
    ASSERT_EQ(window_->CameraList()->RowCount(), 2);
    // Row 0 is the QRN-SAFE entry.
    window_->OnNMDblclkCameraApList(0);
    ASSERT_TRUE(Until([&] { return window_->Page() == kPageView; }));
    // The very first request the camera sees is the Finder, so no connection step came before it.
    EXPECT_EQ(camera_.Requests().front().target, "/CGI/Finder");
    EXPECT_FALSE(Logged("Connect OK")) << "no Wi-Fi connection was made";
    // No log line may show the window waiting in a loop.
    for (const std::string& line : Lines()) EXPECT_EQ(line.find("in while loop"), std::string::npos);
}

// The remote-control bodies the camera received, in order.
std::vector<std::string> RemoteBodies(const HttpFixture& camera) {
    std::vector<std::string> bodies;
    // Other targets, such as the Finder and status requests, are left out.
    for (const FixtureRequest& r : camera.Requests())
        if (r.target == "/CGI/RemoteControl") bodies.push_back(r.body);
    return bodies;
}

// True when any text contains part; an empty list gives false.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// Full screen around the View page: the camera is asked for its HD stream when the timer
// 106 fires and for its normal one with 105 after Escape; the page holds its picture and
// statuses from each change until the change's result arrives, and Escape never closes the
// window.
TEST_F(MainWindowTest, FullScreenChangesTheStreamAndHoldsTheViewPage) {
    window_->show();
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageView));
    ASSERT_TRUE(view_->isVisible());
    // Entering full screen does not ask for the HD stream at once; it only starts a 2000 ms timer.
    window_->ToggleFullScreen();
    EXPECT_TRUE(window_->FullScreenShown());
    EXPECT_TRUE(view_->FullScreen());
    EXPECT_EQ(view_->size(), window_->size());
    EXPECT_TRUE(window_->StreamHdTimer().isActive());
    EXPECT_EQ(window_->StreamHdTimer().interval(), 2000);

    // Calling the handler directly stands in for the HD timer firing; it suspends both the picture
    // and the statuses right away.
    window_->OnStreamTimer(true);
    EXPECT_TRUE(view_->State().viewSuspended);
    EXPECT_TRUE(view_->State().statusSuspended);
    ASSERT_TRUE(Until([&] { return Contains(RemoteBodies(camera_), "<STREAM>RTP_H264_HD</STREAM>"); }));
    // Both suspensions end once the stream change's result has come back.
    ASSERT_TRUE(Until([&] { return !view_->State().viewSuspended && !view_->State().statusSuspended; }));

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the View page, not to the window, and still leaves full screen.
    QApplication::sendEvent(view_, &escape);
    EXPECT_FALSE(window_->FullScreenShown());
    EXPECT_FALSE(view_->FullScreen());
    EXPECT_TRUE(window_->isVisible());
    // Leaving full screen restores the window to 500 by 600 and the page to 490 by 468.
    EXPECT_EQ(window_->size(), QSize(500, 600));
    EXPECT_EQ(view_->size(), QSize(490, 468));
    EXPECT_TRUE(window_->StreamLowTimer().isActive());
    EXPECT_EQ(window_->StreamLowTimer().interval(), 2000);
    // The page waits for a relayout that the 500 ms timer performs.
    EXPECT_TRUE(view_->RelayoutPending());
    EXPECT_EQ(window_->RelayoutTimer().interval(), 500);
    ASSERT_TRUE(Until([&] { return !view_->RelayoutPending(); }, 5000)) << "timer 107";
    // Stands in for the normal-stream timer firing after the relayout.
    window_->OnStreamTimer(false);
    EXPECT_TRUE(view_->State().viewSuspended);
    ASSERT_TRUE(Until([&] { return Contains(RemoteBodies(camera_), "<STREAM>RTP_H264_WQVGA</STREAM>"); }));
    ASSERT_TRUE(Until([&] { return !view_->State().viewSuspended; }));

    // Out again before the HD stream was asked for: nothing to change back.
    window_->ToggleFullScreen();
    // In and straight out again: the HD timer is stopped before it fires, so no timer remains and
    // no third stream request follows.
    window_->ToggleFullScreen();
    EXPECT_FALSE(window_->StreamHdTimer().isActive());
    EXPECT_FALSE(window_->StreamLowTimer().isActive());
    EXPECT_EQ(RemoteBodies(camera_).size(), 2u);
}

// A remote action of the View page disables the main window's other tabs until its
// result or a status arrives.
TEST_F(MainWindowTest, ViewPageActionKeepsTheUserOnThePageUntilItsResult) {
    // The camera rejects the remote action with -6, which the window reports as a full memory.
    remoteAnswer_ = "<ErrorCode>-6</ErrorCode>";
    // Gives the page the window as host, so its button reaches the window's handlers.
    view_->SetHost(window_.get());
    window_->show();
    window_->SendMessage(Message(UWM_SELECT_PAGE, kPageView));
    // Record sends VIDEO_START; until its result, only the View tab stays enabled.
    view_->Button(kIdcRecord)->click();
    EXPECT_FALSE(window_->TabButton(kPageAlbum)->isEnabled());
    EXPECT_FALSE(window_->TabButton(kPageSetup)->isEnabled());
    EXPECT_TRUE(window_->TabButton(kPageView)->isEnabled());
    // The tabs come back once the error result has been handled and its message shown.
    ASSERT_TRUE(Until([&] { return window_->TabButton(kPageAlbum)->isEnabled(); }));
    EXPECT_TRUE(Contains(RemoteBodies(camera_), "<Action>VIDEO_START</Action>"));
    EXPECT_EQ(shown_, std::vector<std::string>{"Memory is full."});
    EXPECT_TRUE(window_->TabButton(kPageSetup)->isEnabled());
}

TEST_F(MainWindowTest, ConnectedNetworkThatIsNoCameraSendsTheUserBack) {
    // A single row for the Home network, which is not one of the camera networks.
    ShowList({{true, "Home", "", 95, false, true}});
    window_->OnNMDblclkCameraApList(0);
    // Double-clicking it shows one prompt and restarts scanning.
    EXPECT_EQ(shown_, std::vector<std::string>{"Select camera bar to start !"});
    EXPECT_TRUE(window_->SearchingShown()) << "scanning again";
    window_->OnNMDblclkCameraApList(5);  // outside the rows: nothing
    EXPECT_EQ(shown_.size(), 1u);
}

TEST_F(MainWindowTest, FinderResultsDecideBetweenViewPageAndScanningAgain) {
    // Finder code 24 gets the not-found message and a new scan.
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, 24));
    EXPECT_EQ(shown_, std::vector<std::string>{"Camera not found !"});
    EXPECT_TRUE(window_->SearchingShown());
    // Code -1 restarts scanning without any message.
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, -1));
    EXPECT_EQ(shown_.size(), 1u) << "other failures scan again without a message";
    // Code 1 moves to the View page and hides the searching indicator.
    window_->SendMessage(Message(UWM_CAMERA_FINDER_COMPLETE, 1));
    EXPECT_EQ(window_->Page(), kPageView);
    EXPECT_FALSE(window_->SearchingShown());
}

TEST_F(MainWindowTest, RecordingMessageShownOnceThenTheViewPage) {
    // Two posts of the same message lead to a single dialog.
    window_->PostMessage(Message(UWM_IN_RECORDING));
    window_->PostMessage(Message(UWM_IN_RECORDING));
    ASSERT_TRUE(Until([&] { return window_->Page() == kPageView; }));
    // Lets any still-queued message be handled before the dialogs are counted.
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
    // Each case needs a window of its own, because the window closes at its end.
    for (const Case& c : cases) {
        shown_.clear();
        window_ = std::make_unique<COrvanePcMFCDlg>(*wlan_);
        // Replaces the SetUp hook, so these dialogs ignore answers_ and are all accepted.
        window_->QtPrompts().SetDialogHook([this](QDialog* dialog) {
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) shown_.push_back(box->text().toStdString());
            QTimer::singleShot(30, dialog, &QDialog::accept);
        });
        window_->show();
        c.post(*window_);
        // Waits for the window to hide, then checks that exactly the case's one message was shown.
        ASSERT_TRUE(Until([&] { return !window_->isVisible(); })) << c.message;
        EXPECT_EQ(shown_, std::vector<std::string>{c.message});
    }
}

TEST_F(MainWindowTest, CloseAsksAndCancelKeepsEverythingRunning) {
    window_->show();
    // Cancel the first exit prompt.
    answers_ = {false};
    window_->StartExiting(true);
    EXPECT_EQ(shown_, std::vector<std::string>{"Exiting SOLVIKAR sync. ?"});
    // After cancelling, the exit sequence never starts and the window stays visible.
    EXPECT_FALSE(window_->Workflow().ExitingRunning());
    EXPECT_TRUE(window_->isVisible());
    // Escape never closes the window; Enter moves on like Tab.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window_.get(), &escape);
    EXPECT_TRUE(window_->isVisible());
    // Accept the second prompt; the window then goes away.
    answers_ = {true};
    window_->StartExiting(true);
    EXPECT_TRUE(Until([&] { return !window_->isVisible(); }));
}

// A child process of the program; posix_spawn keeps the sanitizers' fork handling out of it.
class Program {
public:
    explicit Program(const std::vector<std::string>& env) {
        std::vector<char*> envp;
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        // argv[0] is the binary path; envp points into env's strings, which outlive the spawn
        // call.
        char* argv[] = {const_cast<char*>(SOLVIKAR_SYNC_BINARY), nullptr};
        // started_ is true only when posix_spawn returned 0.
        started_ = posix_spawn(&pid_, SOLVIKAR_SYNC_BINARY, nullptr, nullptr, argv, envp.data()) == 0;
    }
    ~Program() {
        // A child that was not seen to exit is killed and reaped, so no process outlives the test.
        if (started_ && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return started_; }
    // The exit code, or -1 when it did not end in time.
    int Wait(int ms) {
        // Polls every 10 ms without blocking until the child is reaped or ms runs out.
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A child ended by a signal reports 128 instead of an exit code.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    bool exited_ = false;
};

TEST(SingleInstance, SecondStartRaisesTheFirstAndEndsWithOne) {
    TempFolder runtime;
    TempFolder appData;
    // A scenario without networks, so both instances start with nothing to connect to.
    WriteFile(runtime / "world.ini", "[World]\nNetworks=0\n");
    std::vector<std::string> env;
    // Children inherit the test's whole environment before the overrides are appended.
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("XDG_RUNTIME_DIR=" + runtime.path());
    env.push_back("APPDATA=" + appData.path());
    env.push_back("SOLVIKAR_WIFI_SCENARIO=" + (runtime / "world.ini"));
    std::vector<std::string> firstEnv = env, secondEnv = env;
    firstEnv.push_back("SOLVIKAR_LOG=" + (runtime / "first.log"));
    secondEnv.push_back("SOLVIKAR_LOG=" + (runtime / "second.log"));
    Program first(firstEnv);
    ASSERT_TRUE(first.started());
    // The second instance starts only once the first has created MutexPcOrvane in the runtime
    // folder.
    ASSERT_TRUE(Until([&] { return FileExists(runtime / "MutexPcOrvane"); }));
    Program second(secondEnv);
    ASSERT_TRUE(second.started());
    // The second instance must end on its own with exit code 1 within 30 s.
    EXPECT_EQ(second.Wait(30000), 1);
    EXPECT_NE(ReadFile(runtime / "second.log").find("GetLastError()==ERROR_ALREADY_EXISTS"), std::string::npos);
    // The first instance logs that the second asked it to show itself.
    EXPECT_TRUE(Until([&] {
        return ReadFile(runtime / "first.log").find("a second start asked this window to show itself") !=
               std::string::npos;
    }));
}

}  // namespace
}  // namespace solvikar::test

int main(int argc, char** argv) {
    // The platform is set before QApplication is built, since Qt picks it at construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANGUAGE", "en");
    QApplication app(argc, argv);
    // English texts, so the expected messages in the tests match.
    solvikar::SetLanguage(solvikar::Language::English);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
