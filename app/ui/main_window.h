#pragma once
// COrvanePcMFCDlg: the main window and hub of the program. It owns the camera list, the
// View, Album, Setup and cloud access-point pages, the waiting indicator and the
// connection workflow's workers; workers reach it only through posted messages.

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <array>
#include <atomic>
#include <memory>

#include "app/connection_workflow.h"
#include "app/ui/message_window.h"
#include "app/ui/page_base.h"
#include "app/ui/qt_prompts.h"
#include "app/ui/view_host.h"

class QLocalServer;

namespace solvikar {

class CGdipButton;
class CListCameraAPCtrl;
class CWaitingDlg;
class CWlanApi;

class COrvanePcMFCDlg : public CMessageWnd, public WorkflowHost, public PageHost, public ViewHost {
    Q_OBJECT
public:
    explicit COrvanePcMFCDlg(CWlanApi& wlan, QWidget* parent = nullptr);
    ~COrvanePcMFCDlg() override;

    // The four pages, created by the program as children of the page frame. Any may be null.
    void SetPages(CMessageWnd* view, CMessageWnd* album, CMessageWnd* setting, CMessageWnd* cloudAp);
    QWidget* PageFrame() const { return frame_; }

    // OnInitDialog's last step: shows the window and starts the scanner (unless the program
    // starts it itself once its demo cameras are up).
    void Start(bool scan = true);
    void SelectPage(int n);
    void StartScanning() override;
    // Close buttons ask first; UWM_EXIT does not.
    void StartExiting(bool ask);
    void StartRemoteControl(const std::string& action, const std::string& parameter) override;

    ConnectionWorkflow& Workflow() { return *workflow_; }
    // Made on first use (the first scan result, or right after the first paint).
    CListCameraAPCtrl* CameraList();
    QtPromptService& QtPrompts() { return *prompts_; }
    int Page() const { return currentPage_.load(); }
    bool SearchingShown() const;
    int RescanDelayMs() const { return lastRescanDelay_; }
    bool IsInRecordingDialogShown() const { return bShowInRecordingDialog_; }

    // WorkflowHost
    void Post(WindowId to, Message message) override;
    bool WaitingShown() const override { return waitingShown_.load(); }
    int CurrentPage() const override { return currentPage_.load(); }
    // PageHost
    void PostToMain(Message message) override { PostMessage(std::move(message)); }
    void HidePages() override;
    void Close() override;
    PromptService& Prompts() override { return *prompts_; }
    void StopGetCameraStatus() override { workflow_->StopGetCameraStatus(); }
    void StopGetCameraStatus4in1() override { workflow_->StopGetCameraStatus4in1(); }
    CWlanApi& Wlan() override { return wlan_; }
    void ExitAfterGoCloud() override;

    // ViewHost
    void ToggleFullScreen() override;
    bool FullScreenShown() const override { return fullScreen_; }
    void SetRemoteButtonsEnabled(bool enabled) override;
    int TakeGoCloudFailure() override;

    // Timers 105, 106 and 107 (the View page's stream changes around full screen).
    QTimer& StreamLowTimer() { return streamLowTimer_; }
    QTimer& StreamHdTimer() { return streamHdTimer_; }
    QTimer& RelayoutTimer() { return relayoutTimer_; }
    void OnStreamTimer(bool hd);
    CGdipButton* TabButton(int page) const { return tabs_.at(static_cast<size_t>(page - kPageView)); }

    // The row at which a double click starts the connection (what the list does).
    void OnNMDblclkCameraApList(int row);
    void ShowAboutBox();

signals:
    // The window has been painted for the first time.
    void firstPainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildUi();
    void InstallHandlers();
    void OnScanComplete(Message& m);
    void OnFinderComplete(Message& m);
    void OnCameraConnected();
    void OnCameraStatus(Message& m);
    void OnInRecording();
    void OnConnectionLost();
    void OnWaitingBegin();
    void OnWaitingEnd();
    void OnAnimationTimer();
    void OnRescanTimer();
    void SetTabsConnected(bool connected);
    void ShowConnectionScreen(bool searching);
    CMessageWnd* Target(WindowId id) const;
    void RunOnUiThread(std::function<void()> fn);
    void ShowMessage(const QString& text, const QString& caption, PromptIcon icon);
    // Scrolls the Setup page so that `widget`, one of its fields, is in the frame.
    void ScrollSetupPageTo(QWidget* widget);
    ViewPageControl* ViewControl() const;
    void EnterFullScreen();
    void LeaveFullScreen();
    // The camera is being left: the View page holds its picture and statuses.
    void SuspendView();

    CWlanApi& wlan_;
    std::unique_ptr<QtPromptService> promptsOwner_;
    QtPromptService* prompts_ = nullptr;
    std::unique_ptr<ConnectionWorkflow> workflow_;

    QWidget* frame_ = nullptr;  // control 1000
    QScrollBar* scroll_ = nullptr;  // control 1009
    CListCameraAPCtrl* list_ = nullptr;  // control 1106
    QLabel* hourglass_ = nullptr;  // control 1001
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    std::array<CGdipButton*, 3> tabs_{};
    CGdipButton* rescan_ = nullptr;
    CGdipButton* minimise_ = nullptr;
    CGdipButton* close_ = nullptr;
    CWaitingDlg* waiting_ = nullptr;
    std::array<QPointer<CMessageWnd>, 4> pages_{};  // view, album, setting, cloud AP

    QTimer animationTimer_;  // 1
    QTimer waitingTimer_;    // 102
    QTimer rescanTimer_;     // 104
    QTimer streamLowTimer_;  // 105
    QTimer streamHdTimer_;   // 106
    QTimer relayoutTimer_;   // 107
    int animationFrame_ = 0;
    int currentBackground_ = 1;
    int lastRescanDelay_ = -1;
    bool autoRescan_ = true;
    bool connected_ = false;
    bool bShowInRecordingDialog_ = false;
    bool exiting_ = false;
    std::atomic<bool> waitingShown_{false};
    std::atomic<int> currentPage_{0};
    QPoint dragOffset_;
    bool dragging_ = false;
    bool painted_ = false;
    bool fullScreen_ = false;
    bool goCloudTaken_ = false;
    QRect normalGeometry_;
};

}  // namespace solvikar
