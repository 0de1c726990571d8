/*
 * Runs the frameless main window: first a connection screen with an hourglass while access points
 * are scanned, then the tile list to pick from, and after a camera is joined three tabbed pages
 * inside a frame. Workers in ConnectionWorkflow report through posted messages that
 * InstallHandlers routes to handlers. A scan result fills the list and schedules the next scan, a
 * double click hands the selection to the workflow, and a finder result moves to the View page and
 * starts status polling. Full screen on the View page enlarges the window and asks the camera for
 * another stream after a delay. Closing always runs through the exit sequence, and RunOnUiThread
 * lets other threads call the window's public steps.
 */
#include "app/ui/main_window.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWheelEvent>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include "app/ui/list_camera_ap_ctrl.h"
#include "camera/camera_slots.h"
#include "camera/http_web_tool.h"
#include "camera/orvane_xml_parser.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "resources/string_table.h"
#include "widgets/gdip_button.h"
#include "widgets/images.h"
#include "widgets/theme.h"
#include "widgets/waiting_dlg.h"
#include "wifi/wlan_api.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {


// Scans repeat on this period, counted from the start of each scan rather than from its result
// (see OnScanComplete).
constexpr int kRescanPeriodMs = 10000;
// Timers 105 and 106: the camera changes its stream this long after full screen changed.
constexpr int kStreamChangeDelayMs = 2000;
// Timer 107: the page's layout after full screen is settled.
constexpr int kRelayoutMs = 500;
// Sent as the parameter of the STREAM_CHANGE remote control: the low stream after leaving full
// screen, the HD one after staying in it.
constexpr const char* kStreamLow = "<STREAM>RTP_H264_WQVGA</STREAM>";
constexpr const char* kStreamHd = "<STREAM>RTP_H264_HD</STREAM>";

}  // namespace

COrvanePcMFCDlg::COrvanePcMFCDlg(CWlanApi& wlan, QWidget* parent)
    : CMessageWnd(parent, Qt::Window | Qt::FramelessWindowHint), wlan_(wlan) {
    setObjectName("COrvanePcMFCDlg");
    setWindowTitle(UiText(kStrProductName));
    // Seven sizes of the icon are drawn for it: after the first paint, not before.
    connect(this, &COrvanePcMFCDlg::firstPainted, this, [this] { setWindowIcon(AppIcon()); });
    // The window has one fixed size; only EnterFullScreen lifts it, and LeaveFullScreen sets it
    // again.
    setFixedSize(theme::kMainWindowSize);
    setMask(RoundedWindowRegion(theme::kMainWindowSize));
    // Closing only hides the window; its owner decides when it is deleted.
    setAttribute(Qt::WA_DeleteOnClose, false);
    promptsOwner_ = std::make_unique<QtPromptService>(this);
    // Every prompt goes through prompts_, which here points at the window's own service held by
    // promptsOwner_.
    prompts_ = promptsOwner_.get();
    // The workflow is made before the widgets and handlers, which call into it from their first
    // use.
    workflow_ = std::make_unique<ConnectionWorkflow>(*this, wlan);
    BuildUi();
    InstallHandlers();
    // Filters events for the whole application, so key presses and focus changes of every child
    // widget pass through eventFilter.
    qApp->installEventFilter(this);
}

COrvanePcMFCDlg::~COrvanePcMFCDlg() {
    qApp->removeEventFilter(this);
    // The pages' workers reach this window (its waiting flag, the workflow): they end
    // with their pages, before anything of the window goes.
    for (QPointer<CMessageWnd>& page : pages_) delete page.data();
    workflow_.reset();  // stops every worker before the window goes
}

void COrvanePcMFCDlg::BuildUi() {
    title_ = new QLabel(UiText(kStrProductName), this);
    title_->setObjectName("WindowTitle");
    title_->setGeometry(42, 0, 300, theme::kDragAreaHeight);
    title_->setFont(UiFont(14, QFont::DemiBold));
    // Presses on the title pass through to the window, so the title band can still start a drag.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);

    minimise_ = new CGdipButton(StateImages(u"minimise"), this);
    minimise_->setGeometry(theme::kMinimiseRect);
    minimise_->setToolTip(tr("Minimise"));
    connect(minimise_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    close_ = new CGdipButton(StateImages(u"close"), this);
    close_->setGeometry(theme::kCloseRect);
    close_->setToolTip(UiLabel(kStrCancel));
    // The close button asks before exiting, as the window's own close does.
    connect(close_, &QAbstractButton::clicked, this, [this] { StartExiting(true); });

    frame_ = new QWidget(this);
    frame_->setObjectName("PageFrame");
    frame_->setGeometry(theme::kPageFrame);
    frame_->hide();
    scroll_ = new QScrollBar(Qt::Vertical, this);
    // Placed along the right edge inside the page frame, 12 pixels wide, ending at the frame's
    // right side.
    scroll_->setGeometry(theme::kPageFrame.right() - 11, theme::kPageFrame.top(), 12,
                         theme::kPageFrame.height());
    scroll_->setObjectName("PageScrollBar");
    // Also the unit of wheel scrolling in wheelEvent.
    scroll_->setSingleStep(20);
    scroll_->hide();
    connect(scroll_, &QScrollBar::valueChanged, this, [this](int value) {
        // The Setup page is taller than the frame: scrolling moves it inside the frame.
        if (CMessageWnd* page = pages_[2]) page->move(0, -value);
        update();
    });

    hourglass_ = new QLabel(this);
    hourglass_->setObjectName("Hourglass");
    hourglass_->setGeometry(theme::kSearchingRect);
    hourglass_->setAlignment(Qt::AlignCenter);
    hint_ = new QLabel(UiLabel(kStrScanning), this);
    hint_->setObjectName("ConnectionHint");
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setGeometry(0, 172, theme::kMainWindowSize.width(), 28);
    hint_->setFont(UiFont(15));

    // The camera list (its fonts and tile pictures) is made after the first paint, or when
    // first needed: the hourglass stands in its place while the first scan runs.
    connect(this, &COrvanePcMFCDlg::firstPainted, this, [this] { CameraList(); });

    rescan_ = new CGdipButton(StateImages(u"rescan"), this);
    rescan_->setGeometry(theme::kRescanRect);
    rescan_->setToolTip(UiLabel(kStrRefresh));
    connect(rescan_, &QAbstractButton::clicked, this, [this] { StartScanning(); });

    const Tab tabs[3] = {Tab::View, Tab::Album, Tab::Setup};
    for (int i = 0; i < 3; ++i) {
        tabs_[i] = new CGdipButton(TabImages(tabs[i], false), this);
        tabs_[i]->setGeometry(theme::TabRect(i));
        // The three labels come from consecutive string ids starting at kStrView.
        tabs_[i]->setText(UiLabel(kStrView + static_cast<unsigned>(i)));
        tabs_[i]->SetTextRect(theme::kTabLabelRect);
        tabs_[i]->hide();
        const int page = kPageView + i;
        connect(tabs_[i], &QAbstractButton::clicked, this, [this, page] {
            // Clicking the tab already shown only repaints it, so the page is not selected again.
            if (currentPage_ == page) {
                tabs_[page - kPageView]->update();
                return;
            }
            currentPage_ = page;
            SelectPage(page);
        });
    }

    waiting_ = new CWaitingDlg(this);

    // 40 ms per hourglass frame, 25 frames a second.
    animationTimer_.setInterval(40);
    connect(&animationTimer_, &QTimer::timeout, this, [this] { OnAnimationTimer(); });
    waitingTimer_.setSingleShot(true);
    connect(&waitingTimer_, &QTimer::timeout, this, [this] {
        // The waiting dialog begins on a later turn of the event loop, and only if no
        // UWM_WAITING_END cleared the flag and stopped the timer first.
        if (waitingShown_) waiting_->Begin();
    });
    // Single-shot: each scan result starts it again with its own delay.
    rescanTimer_.setSingleShot(true);
    connect(&rescanTimer_, &QTimer::timeout, this, [this] { OnRescanTimer(); });
    streamLowTimer_.setSingleShot(true);
    streamLowTimer_.setInterval(kStreamChangeDelayMs);
    connect(&streamLowTimer_, &QTimer::timeout, this, [this] { OnStreamTimer(false); });
    streamHdTimer_.setSingleShot(true);
    streamHdTimer_.setInterval(kStreamChangeDelayMs);
    connect(&streamHdTimer_, &QTimer::timeout, this, [this] { OnStreamTimer(true); });
    relayoutTimer_.setSingleShot(true);
    relayoutTimer_.setInterval(kRelayoutMs);
    connect(&relayoutTimer_, &QTimer::timeout, this, [this] {
        // Half a second after leaving full screen, the View page's relayout-pending state is
        // cleared.
        if (ViewPageControl* view = ViewControl()) view->ClearRelayoutPending();
    });
}

void COrvanePcMFCDlg::InstallHandlers() {
    OnMessage(UWM_CAMERA_AP_CONNECTED, [this](Message&) { workflow_->StartCameraAPFinder(); });
    OnMessage(UWM_SCAN_CAMERA_AP_COMPLETE, [this](Message& m) { OnScanComplete(m); });
    OnMessage(UWM_CAMERA_FINDER_COMPLETE, [this](Message& m) { OnFinderComplete(m); });
    // Logout completion needs nothing from the main window, but the message is still taken so it
    // is not left unhandled.
    OnMessage(UWM_LOGOUT_DONE, [](Message&) {});
    OnMessage(UWM_CAMERA_STATUS, [this](Message& m) { OnCameraStatus(m); });
    OnMessage(UWM_WAITING_BEGIN, [this](Message&) { OnWaitingBegin(); });
    OnMessage(UWM_WAITING_END, [this](Message&) { OnWaitingEnd(); });
    OnMessage(UWM_SELECT_PAGE, [this](Message& m) {
        // wParam carries the page number, as in the message OnInRecording posts.
        currentPage_ = static_cast<int>(m.wParam);
        SelectPage(static_cast<int>(m.wParam));
        update();
        // Clears the in-recording flag, so a later UWM_IN_RECORDING shows its prompt again.
        bShowInRecordingDialog_ = false;
    });
    OnMessage(UWM_EXIT, [this](Message&) { StartExiting(false); });
    OnMessage(UWM_IN_RECORDING, [this](Message&) { OnInRecording(); });
    OnMessage(UWM_CONNECTION_LOST, [this](Message&) { OnConnectionLost(); });
}

void COrvanePcMFCDlg::SetPages(CMessageWnd* view, CMessageWnd* album, CMessageWnd* setting,
                               CMessageWnd* cloudAp) {
    // The order view, album, setting, cloud is the order Target and the page indexes use.
    CMessageWnd* pages[4] = {view, album, setting, cloudAp};
    for (int i = 0; i < 4; ++i) {
        pages_[i] = pages[i];
        // A page may be null: Target then returns null and Post drops what is sent to it.
        if (pages[i] == nullptr) continue;
        // Reparented into the frame, so pages are placed in frame coordinates and hidden whenever
        // the frame is.
        pages[i]->setParent(frame_);
        pages[i]->move(0, 0);
        pages[i]->hide();
    }
}

CListCameraAPCtrl* COrvanePcMFCDlg::CameraList() {
    // Created once, on first need; ShowConnectionScreen and OnScanComplete reach it through here.
    if (list_ == nullptr) {
        list_ = new CListCameraAPCtrl(this);
        list_->setGeometry(theme::kCameraListRect);
        list_->Init();
        list_->hide();
        // Above the hourglass and the hint, as if it had been made with the window.
        list_->stackUnder(rescan_);
        // Double clicks come only with a valid row, as the list's signal promises.
        connect(list_, &CListCameraAPCtrl::rowDoubleClicked, this,
                [this](int row) { OnNMDblclkCameraApList(row); });
    }
    return list_;
}

void COrvanePcMFCDlg::Start(bool scan) {
    show();
    raise();
    activateWindow();
    ShowConnectionScreen(true);
    animationFrame_ = 0;
    animationTimer_.start();
    // With scan false the searching screen is shown without starting a scanner.
    if (scan) workflow_->StartCameraAPScanner();
}

void COrvanePcMFCDlg::RunOnUiThread(std::function<void()> fn) {
    // On the window's own thread fn runs at once, before this returns; from any other thread it is
    // queued and runs later on the window's thread without the caller waiting.
    if (QThread::currentThread() == thread())
        fn();
    else
        QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection);
}

CMessageWnd* COrvanePcMFCDlg::Target(WindowId id) const {
    switch (id) {
        case WindowId::Main: return const_cast<COrvanePcMFCDlg*>(this);
        case WindowId::View: return pages_[0];
        case WindowId::Album: return pages_[1];
        case WindowId::Setup: return pages_[2];
        case WindowId::CloudAp: return pages_[3];
    }
    return nullptr;
}

void COrvanePcMFCDlg::Post(WindowId to, Message message) {
    // Pages live as long as the main window; a missing one simply drops what it is sent.
    if (CMessageWnd* target = Target(to)) target->PostMessage(std::move(message));
}

void COrvanePcMFCDlg::ShowMessage(const QString& text, const QString& caption, PromptIcon icon) {
    // Only an OK button, and the result is ignored.
    prompts_->ShowMessage(text.toStdString(), caption.toStdString(), icon, PromptButtons::Ok, nullptr);
}

// --- Pages and the connection screen ------------------------------------------------------

void COrvanePcMFCDlg::ShowConnectionScreen(bool searching) {
    for (auto* tab : tabs_) tab->hide();
    frame_->hide();
    scroll_->hide();
    rescan_->show();
    hourglass_->setVisible(searching);
    hint_->setText(UiLabel(searching ? kStrScanning : kStrSelectCameraBar));
    hint_->show();
    // The list is created only when it already exists or is about to be shown, so a searching
    // screen before the first paint does not create it.
    if (list_ != nullptr || !searching) CameraList()->setVisible(!searching);
    // Background 1 is the searching screen, 0 the list, and 2 the tabbed pages.
    currentBackground_ = searching ? 1 : 0;
    update();
}

// isHidden reads the hourglass's own flag, so the answer holds even while the window itself is not
// shown.
bool COrvanePcMFCDlg::SearchingShown() const { return !hourglass_->isHidden(); }

void COrvanePcMFCDlg::SelectPage(int n) {
    raise();
    // Three cases: one of the tab pages, the cloud page, and anything else, which goes back to the
    // connection screen.
    if (n >= kPageView && n <= kPageSetup) {
        for (int i = 0; i < 3; ++i) {
            tabs_[i]->show();
            tabs_[i]->SetPressedLook(i == n - kPageView);
        }
        for (int i = 0; i < 4; ++i)
            if (pages_[i] != nullptr) pages_[i]->setVisible(i == n - kPageView);
        if (list_ != nullptr) list_->hide();
        hourglass_->hide();
        hint_->hide();
        rescan_->hide();
        frame_->setGeometry(theme::kPageFrame);
        frame_->show();
        frame_->raise();
        CMessageWnd* setting = pages_[2];
        // How much taller the Setup page is than the frame: a 600-high page in a 400-high frame
        // gives a scroll range of 0 to 200.
        const int overflow = setting != nullptr ? setting->height() - frame_->height() : 0;
        scroll_->setVisible(n == kPageSetup && overflow > 0);
        if (n == kPageSetup && overflow > 0) {
            scroll_->setRange(0, overflow);
            scroll_->setPageStep(frame_->height());
            scroll_->raise();
        }
        currentBackground_ = 2;
    } else if (n == kPageCloudAp) {
        for (auto* tab : tabs_) tab->hide();
        for (int i = 0; i < 3; ++i)
            if (pages_[i] != nullptr) pages_[i]->hide();
        if (pages_[3] != nullptr) pages_[3]->show();
        scroll_->hide();
        frame_->setGeometry(theme::kCloudPageFrame);
        frame_->show();
        frame_->raise();
        currentBackground_ = 2;
    } else {
        // Leaving the pages for the list: the View page is suspended only while a camera is
        // connected, slot addresses are cleared, and scanning restarts.
        if (connected_) SuspendView();
        for (auto& page : pages_)
            if (page != nullptr) page->hide();
        Cameras().ClearSlotAddresses();
        ShowConnectionScreen(false);
        StartScanning();
    }
    update();
}

void COrvanePcMFCDlg::StartScanning() {
    RunOnUiThread([this] {
        // Stopped first so that a scan already running is not doubled.
        workflow_->StopCameraAPScanner();
        autoRescan_ = true;
        animationFrame_ = 0;
        animationTimer_.start();
        ShowConnectionScreen(true);
        // Draws the first hourglass frame now rather than 40 ms later.
        OnAnimationTimer();
        workflow_->StartCameraAPScanner();
    });
}

void COrvanePcMFCDlg::HidePages() {
    RunOnUiThread([this] {
        // Only the three tab pages; the cloud page stays as it is.
        for (int i = 0; i < 3; ++i)
            if (pages_[i] != nullptr) pages_[i]->hide();
    });
}

void COrvanePcMFCDlg::Close() {
    RunOnUiThread([this] {
        // Set before close so that closeEvent accepts instead of asking again.
        exiting_ = true;
        close();
    });
}

void COrvanePcMFCDlg::SetTabsConnected(bool connected) {
    const Tab tabs[3] = {Tab::View, Tab::Album, Tab::Setup};
    for (int i = 0; i < 3; ++i) tabs_[i]->LoadImages(TabImages(tabs[i], connected));
    for (int i = 0; i < 3; ++i) tabs_[i]->setGeometry(theme::TabRect(i));
}

// --- Messages ---------------------------------------------------------------------------

void COrvanePcMFCDlg::OnScanComplete(Message& m) {
    // Any other record, or none, leaves the list empty.
    auto* list = dynamic_cast<CameraApList*>(m.record.get());
    // CameraList creates the list if no paint has done so yet; the lines below use list_ directly.
    CameraList()->RemoveAllImages();
    list_->DeleteAllItems();
    int row = 0;
    if (list != nullptr) {
        for (const CameraApRecord& r : list->rows) {
            list_->InsertRow(QString::fromStdString(r.ssid), QString::fromStdString(r.password), r.rssi,
                             r.connected, r.cameraAP, r.secured);
            log(" ++++ UWM_SCAN_CAMERA_AP_COMPLETE (%d) %s, %s, %d, %d, %d, %d", row, r.ssid.c_str(),
                r.password.c_str(), r.rssi, r.connected ? 1 : 0, r.cameraAP ? 1 : 0, r.secured ? 1 : 0);
            ++row;
        }
    }
    list_->RebuildTiles(row);
    // Only a result arriving on the searching screen switches to the list; later periodic results
    // refresh the rows in place.
    if (!hourglass_->isHidden()) {
        animationTimer_.stop();
        hourglass_->hide();
        // Without a wireless adapter there is nothing to pick from: say so instead.
        hint_->setText(UiLabel(row == 0 && wlan_.NoInterface() ? kStrNoWifiDetected : kStrSelectCameraBar));
        list_->show();
        list_->setFocus();
        currentBackground_ = 0;
        update();
    }
    if (autoRescan_) {
        // The next scan starts ten seconds after this one began.
        const uint64_t elapsed = GetClock().NowMs() - workflow_->ScanStartTime();
        // A scan that took 3500 ms gives a delay of 6500; one that took 12000 ms gives 0, so the
        // next scan starts at once.
        lastRescanDelay_ = elapsed >= kRescanPeriodMs ? 0 : static_cast<int>(kRescanPeriodMs - elapsed);
        rescanTimer_.start(lastRescanDelay_);
    }
}

void COrvanePcMFCDlg::OnRescanTimer() {
    rescanTimer_.stop();
    // Stopped and started afresh for every periodic scan.
    workflow_->StopCameraAPScanner();
    workflow_->StartCameraAPScanner();
}

void COrvanePcMFCDlg::OnNMDblclkCameraApList(int row) {
    if (list_ == nullptr || row < 0 || row >= list_->RowCount()) return;
    // Periodic scans stop, so the list does not change while the chosen network is being joined.
    autoRescan_ = false;
    rescanTimer_.stop();
    workflow_->StopCameraAPScanner();
    CameraApSelection sel;
    sel.ssid = list_->ItemText(row, CListCameraAPCtrl::kColumnSsid).toStdString();
    sel.password = list_->ItemText(row, CListCameraAPCtrl::kColumnPassword).toStdString();
    sel.rssi = list_->ItemText(row, CListCameraAPCtrl::kColumnRssi).toInt();
    sel.connected = list_->ItemText(row, CListCameraAPCtrl::kColumnConnected) == "YES";
    sel.cameraAp = list_->ItemText(row, CListCameraAPCtrl::kColumnCameraAp) == "YES";
    sel.secured = list_->ItemText(row, CListCameraAPCtrl::kColumnSecured) == "YES";
    workflow_->SetSelection(sel);
    log(" ++++ OnNMDblclkCameraApList (%d) %s, %s, %d, %d, %d, %d", row, sel.ssid.c_str(),
        sel.password.c_str(), sel.rssi, sel.connected ? 1 : 0, sel.cameraAp ? 1 : 0, sel.secured ? 1 : 0);
    // Only a first row already marked connected skips the connector: a camera network goes
    // straight to the finder, any other gets the prompt and a new scan.
    if (row == 0 && sel.connected) {
        if (sel.cameraAp) {
            workflow_->StartCameraAPFinder();
        } else {
            ShowMessage(UiText(kStrSelectCameraBar), QString(), PromptIcon::None);
            StartScanning();
        }
        return;
    }
    workflow_->StartCameraAPConnector();
}

void COrvanePcMFCDlg::OnFinderComplete(Message& m) {
    workflow_->StopCameraAPScanner();
    // Success shows the pages, kCameraNotFound tells the user before rescanning, and any other
    // code rescans without a message.
    if (m.wParam == WWW_SUCCESS) {
        OnCameraConnected();
    } else if (m.wParam == kCameraNotFound) {
        ShowMessage(UiText(kStrCameraNotFound), QString(), PromptIcon::Information);
        StartScanning();
    } else {
        StartScanning();
    }
}

void COrvanePcMFCDlg::OnCameraConnected() {
    raise();
    animationTimer_.stop();
    hourglass_->hide();
    hint_->hide();
    if (list_ != nullptr) list_->hide();
    rescan_->hide();
    connected_ = true;
    // Reset for each connection, so TakeGoCloudFailure can report a failure once for this camera.
    goCloudTaken_ = false;
    // A camera left before is not this one: its page starts unsuspended.
    if (ViewPageControl* view = ViewControl()) view->SetViewSuspended(false);
    SetTabsConnected(true);
    currentPage_ = kPageView;
    SelectPage(kPageView);
    update();
    // Status polling starts only once the View page is shown.
    workflow_->StartGetCameraStatus();
}

void COrvanePcMFCDlg::OnCameraStatus(Message& m) {
    auto* s = dynamic_cast<CameraStatus*>(m.record.get());
    if (s == nullptr) return;
    log("MAIN, vres:%s, err:%s, adpt:%s, batt:%s, zEnable:%s, z:%s, zMax:%s, space:%s, rec:%s, sd:%s, "
        "fmt:%s, type:%s, recT:%s, rmnT:%s, ado:%s, inv:%s, loop:%s",
        s->VideoResolution.c_str(), s->ErrorCode.c_str(), s->Adaptor.c_str(), s->Battery.c_str(),
        s->DZoomEnable.c_str(), s->DigitalZoom.c_str(), s->DigitalZoomMax.c_str(), s->Space.c_str(),
        s->Recording.c_str(), s->SD.c_str(), s->FormatStatus.c_str(), s->StreamType.c_str(),
        s->RecordingTime.c_str(), s->RemainingTime.c_str(), s->Audio.c_str(), s->Inverter.c_str(),
        s->Loop.c_str());
    // An empty error code means no error; any other text leads to exit.
    if (s->ErrorCode.empty()) return;
    // The View page is told to exit first; the main window's own exit is posted after the message,
    // so it is handled later from the queue.
    Post(WindowId::View, Message(UWM_EXIT));
    const int code = ReadDecimal(s->ErrorCode);
    const QString text = QString::fromStdString(CameraErrorMessage(code));
    ShowMessage(text, QString(), PromptIcon::None);
    PostMessage(Message(UWM_EXIT));
}

void COrvanePcMFCDlg::OnInRecording() {
    log("UWM_IN_RECORDING, bShowInRecordingDialog:%d", bShowInRecordingDialog_ ? 1 : 0);
    // One prompt until UWM_SELECT_PAGE clears the flag; the message posted below does that once it
    // is handled.
    if (bShowInRecordingDialog_) return;
    bShowInRecordingDialog_ = true;
    ShowMessage(UiText(kStrCameraInRecordingMode), QString(), PromptIcon::None);
    PostMessage(Message(UWM_SELECT_PAGE, kPageView));
}

void COrvanePcMFCDlg::OnConnectionLost() {
    Post(WindowId::View, Message(UWM_EXIT));
    // The same order as for a camera error: the View page is told first, then the user, then the
    // main window's exit is queued.
    ShowMessage(UiText(kStrLostConnection), UiText(kStrProductName), PromptIcon::Exclamation);
    PostMessage(Message(UWM_EXIT));
}

void COrvanePcMFCDlg::OnWaitingBegin() {
    // Repeated begin messages are ignored until an end message clears the flag.
    if (waitingShown_) return;
    waitingShown_ = true;
    waitingTimer_.start(0);
}

void COrvanePcMFCDlg::OnWaitingEnd() {
    waitingTimer_.stop();
    // End is called only if the dialog actually began; the timer may have been stopped before it
    // fired.
    if (waiting_->IsShown()) waiting_->End();
    waitingShown_ = false;
}

void COrvanePcMFCDlg::OnAnimationTimer() {
    if (hourglass_->isHidden()) return;
    hourglass_->setPixmap(SearchingFrame(animationFrame_, devicePixelRatioF()));
    // Wraps around, so the animation loops over kSearchingFrameCount frames.
    animationFrame_ = (animationFrame_ + 1) % kSearchingFrameCount;
}

// --- Exit and remote control --------------------------------------------------------------

void COrvanePcMFCDlg::StartExiting(bool ask) {
    if (ask) {
        PromptResult r = prompts_->ShowMessage(LoadStringExpanded(kStrExitingQuestion), "", PromptIcon::Question,
                                               PromptButtons::OkCancel, nullptr);
        // Any answer but OK, or closing the prompt, cancels the exit.
        if (r != PromptResult::Ok) return;
    }
    // Only one exit sequence runs at a time.
    if (workflow_->ExitingRunning()) return;
    // Full screen is left first, so the window is back at its normal size and mask while the exit
    // runs.
    if (fullScreen_) LeaveFullScreen();
    SuspendView();
    workflow_->StartExiting();
}

void COrvanePcMFCDlg::ExitAfterGoCloud() {
    if (workflow_->ExitingRunning()) return;
    // No question, no leaving full screen and no suspension, and the cameras are not dismissed.
    workflow_->StartExiting(/*dismissCameras=*/false);
}

void COrvanePcMFCDlg::StartRemoteControl(const std::string& action, const std::string& parameter) {
    workflow_->StartRemoteControl(action, parameter);
}

void COrvanePcMFCDlg::closeEvent(QCloseEvent* event) {
    // Every way out goes through the exit sequence, which closes the window at its end.
    if (exiting_) {
        event->accept();
        return;
    }
    // Ignored so the window stays open while the user is asked and the exit sequence runs.
    event->ignore();
    StartExiting(true);
}

// --- The View page: full screen, stream changes, its remote buttons ------------------------

ViewPageControl* COrvanePcMFCDlg::ViewControl() const { return dynamic_cast<ViewPageControl*>(pages_[0].data()); }

void COrvanePcMFCDlg::SuspendView() {
    // Does nothing when no View page control is set.
    if (ViewPageControl* view = ViewControl()) view->SetViewSuspended(true);
}

void COrvanePcMFCDlg::ToggleFullScreen() {
    if (fullScreen_) {
        LeaveFullScreen();
    } else {
        EnterFullScreen();
    }
}

void COrvanePcMFCDlg::EnterFullScreen() {
    ViewPageControl* view = ViewControl();
    // Only from the View page, and not a second time.
    if (view == nullptr || currentPage_ != kPageView || fullScreen_) return;
    log("COrvanePcMFCDlg: full screen");
    fullScreen_ = true;
    // Kept so that LeaveFullScreen can put the window back where it was.
    normalGeometry_ = geometry();
    // Without a screen the window's own size stands in for the screen area.
    const QRect screenArea = screen() != nullptr ? screen()->geometry() : QRect(QPoint(0, 0), size());
    // The same size at the origin, because the frame is placed in window coordinates.
    const QRect whole(QPoint(0, 0), screenArea.size());
    // The rounded mask and the fixed size are lifted, or the new geometry would be cut or held to
    // kMainWindowSize.
    clearMask();
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setGeometry(screenArea);
    frame_->setGeometry(whole);
    frame_->raise();
    view->SetFullScreen(true, whole);
    showFullScreen();
    // A pending switch back to the low stream is dropped, so a quick leave and re-enter sends
    // nothing.
    streamLowTimer_.stop();
    // The camera switches to its HD stream once the user stays in full screen.
    streamHdTimer_.start();
}

void COrvanePcMFCDlg::LeaveFullScreen() {
    if (!fullScreen_) return;
    log("COrvanePcMFCDlg: normal layout");
    fullScreen_ = false;
    showNormal();
    // Fixed size and mask come back before the move, and only the position is restored.
    setFixedSize(theme::kMainWindowSize);
    setMask(RoundedWindowRegion(theme::kMainWindowSize));
    if (normalGeometry_.isValid()) move(normalGeometry_.topLeft());
    frame_->setGeometry(theme::kPageFrame);
    if (ViewPageControl* view = ViewControl()) view->SetFullScreen(false, QRect());
    // Entering at 0 s and leaving at 1.5 s stops the HD timer with no change sent; leaving at 3 s,
    // after HD was sent, sends the low stream at 5 s.
    if (streamHdTimer_.isActive()) {
        // Back before the HD stream was asked for: nothing to change back.
        streamHdTimer_.stop();
    } else {
        streamLowTimer_.start();
    }
    // Starts the 500 ms wait before the View page's relayout-pending state is cleared.
    relayoutTimer_.start();
    update();
}

void COrvanePcMFCDlg::OnStreamTimer(bool hd) {
    (hd ? streamHdTimer_ : streamLowTimer_).stop();
    // The page holds its picture and statuses until the result of the change arrives.
    SuspendView();
    // The stream change is a remote control action of the workflow, like any other.
    StartRemoteControl("STREAM_CHANGE", hd ? kStreamHd : kStreamLow);
}

void COrvanePcMFCDlg::SetRemoteButtonsEnabled(bool enabled) {
    // Only the Album and Setup tabs; the View tab stays enabled.
    tabs_[1]->setEnabled(enabled);
    tabs_[2]->setEnabled(enabled);
}

int COrvanePcMFCDlg::TakeGoCloudFailure() {
    const int status = workflow_->GoCloudStatus();
    // Reports a status between -4 and -1 once per connection: -2 returns -2 and then 0, while 0 or
    // -5 return 0 without using up the report.
    if (goCloudTaken_ || status > -1 || status < -4) return 0;
    goCloudTaken_ = true;
    return status;
}

// --- Window behaviour ---------------------------------------------------------------------

void COrvanePcMFCDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The background number set by the screen shown chooses the picture.
    p.drawPixmap(0, 0, WindowBackground(currentBackground_, devicePixelRatioF()));
    p.drawPixmap(12, 9, AppIcon().pixmap(22, 22));
    // Runs only on the first paint; the signal is queued so that its receivers, which create the
    // list and set the icon, run after this paint ends.
    if (!painted_) {
        painted_ = true;
        QMetaObject::invokeMethod(this, [this] { emit firstPainted(); }, Qt::QueuedConnection);
    }
}

void COrvanePcMFCDlg::mousePressEvent(QMouseEvent* event) {
    // Only presses in the top band start a drag; others go to the base class.
    if (event->button() == Qt::LeftButton && event->position().y() < theme::kDragAreaHeight) {
        dragging_ = true;
        // The offset from the window's corner to the pointer, kept so the window follows the
        // pointer without jumping.
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    CMessageWnd::mousePressEvent(event);
}

void COrvanePcMFCDlg::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_) {
        // Moves the window, not the widget under the pointer, while the drag lasts.
        move(event->globalPosition().toPoint() - dragOffset_);
        event->accept();
        return;
    }
    CMessageWnd::mouseMoveEvent(event);
}

void COrvanePcMFCDlg::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    CMessageWnd::mouseReleaseEvent(event);
}

void COrvanePcMFCDlg::wheelEvent(QWheelEvent* event) {
    // The wheel over the Setup page (which takes none itself) moves it.
    if (scroll_->isVisible()) {
        // One wheel notch of 120 moves 20 * 3 * 120 / 120 = 60 pixels; turning down gives a
        // negative delta and raises the value, which the scroll bar holds within its range.
        scroll_->setValue(scroll_->value() - event->angleDelta().y() * scroll_->singleStep() * 3 / 120);
        event->accept();
        return;
    }
    CMessageWnd::wheelEvent(event);
}

void COrvanePcMFCDlg::ScrollSetupPageTo(QWidget* widget) {
    CMessageWnd* setting = pages_[2];
    // Only while the Setup page scrolls, and only for a widget inside that page.
    if (widget == nullptr || setting == nullptr || !scroll_->isVisible() || !setting->isAncestorOf(widget)) return;
    // The widget's top in page coordinates, which are the scroll value's coordinates.
    const int top = widget->mapTo(setting, QPoint(0, 0)).y();
    const int bottom = top + widget->height();
    constexpr int kMargin = 8;
    // In a 400-high frame, a field from 30 to 60 gives 68 ≤ 400, so 0; one from 300 with value 350
    // gives 292; a field ending at 700 below the frame gives 708 - 400 = 308.
    if (top - kMargin < scroll_->value())
        // Near the top the page's headings come along.
        scroll_->setValue(bottom + kMargin <= frame_->height() ? 0 : top - kMargin);
    else if (bottom + kMargin > scroll_->value() + frame_->height())
        scroll_->setValue(bottom + kMargin - frame_->height());
}

void COrvanePcMFCDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Right clicks below the top band get no menu.
    if (event->pos().y() >= theme::kDragAreaHeight) return;
    // The window menu of a frameless window: right click on its top band.
    QMenu menu(this);
    menu.addAction(UiText(kStrAboutBox), this, [this] { ShowAboutBox(); });
    menu.exec(event->globalPos());
}

void COrvanePcMFCDlg::ShowAboutBox() {
    // Modal: exec returns when OK is pressed or the dialog is closed.
    QDialog about(this);
    about.setObjectName("AboutBox");
    about.setWindowTitle(UiLabel(kStrAboutBox));
    auto* layout = new QVBoxLayout(&about);
    auto* logo = new QLabel(&about);
    logo->setPixmap(AboutLogo(devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    auto* name = new QLabel(UiText(kStrProductName) + QStringLiteral("  ") + QCoreApplication::applicationVersion(), &about);
    name->setAlignment(Qt::AlignCenter);
    name->setFont(UiFont(16, QFont::DemiBold));
    auto* buttons = new QDialogButtonBox(&about);
    buttons->addButton(UiLabel(kStrOk), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, &about, &QDialog::accept);
    layout->addWidget(logo);
    layout->addWidget(name);
    layout->addWidget(buttons);
    about.exec();
}

bool COrvanePcMFCDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Tab through the Setup page brings each field into the frame.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
            ScrollSetupPageTo(qobject_cast<QWidget*>(watched));
        // Focus events are only observed, never consumed.
        return false;
    }
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys for widgets of other windows, such as dialogs, pass through untouched.
    if (widget == nullptr || widget->window() != this) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    log("COrvanePcMFCDlg::PreTranslateMessage, WM_KEYDOWN, wParam:%d", key->key());
    if (key->key() == Qt::Key_Escape) {
        // Never closes the window; from the View page's full screen it goes back first.
        if (fullScreen_) LeaveFullScreen();
        // Escape is always consumed, so no dialog behaviour in this window reacts to it.
        return true;
    }
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        // Consumed after moving focus, so Enter never also reaches the focused widget.
        focusNextChild();  // Enter moves on, as Tab does
        return true;
    }
    return false;
}

}  // namespace solvikar
