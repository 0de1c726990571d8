#pragma once
// CViewPage: the live picture and the camera's remote controls.
//
// Threads. The page's handlers, timers and painting run on the user-interface thread and
// never wait on a worker. Its workers: GetVideoNPhotoMode (reads the camera's modes, then
// starts the live view), LongPressRemoteControl (repeats a held zoom), and the live view's
// own (RtspRecv with its decoder, or TcpJpgRecv for stills). Pictures reach the page only
// through the picture slot, whose listener posts one repaint at a time; the newest picture
// is taken when the repaint runs. Hiding the page asks every worker to stop without
// waiting; the destructor joins them.

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/ui/page_base.h"
#include "app/ui/view_host.h"
#include "audio/camera_audio.h"
#include "audio/pc_audio_uplink.h"
#include "live/frame_recorder.h"
#include "live/picture_slot.h"
#include "live/rtsp_recv.h"
#include "live/tcp_jpg_recv.h"
#include "live/ui/view_state.h"
#include "platform/worker.h"

class QMessageBox;

namespace solvikar {

class CGdipButton;
class CLivePreview;

inline constexpr uint32_t kLongPressPeriodMs = 350;
inline constexpr int kRecordTimerMs = 1000;  // timer 100
inline constexpr int kCloudTimerMs = 100;    // timer 101
inline constexpr int kWaitingFrameMs = 40;   // timer 102
inline constexpr int kPhotoHoldMs = 3500;    // timer 103

class CViewPage : public CPageBase, public ViewPageControl {
    Q_OBJECT
public:
    explicit CViewPage(QWidget* parent = nullptr);
    ~CViewPage() override;

    // The audio workers the receiver starts after PLAY and stops before TEARDOWN; null for
    // none. Set before the page is first shown.
    void SetRtpAudioControl(RtpAudioControl* audio);
    // The PC microphone's uplink to the camera: called with true when the camera confirmed
    // AUDIO_ON, false for AUDIO_OFF and when the page is hidden. Empty for none.
    using PcAudioSwitch = std::function<void(bool on)>;
    void SetPcAudioUplink(PcAudioSwitch uplink) { pcAudioUplink_ = std::move(uplink); }
    // What makes the recorder for "Record to file..." (default: the media module's).
    void SetRecorderFactory(FrameRecorderFactory factory) { recorderFactory_ = std::move(factory); }

    // ViewPageControl
    void SetFullScreen(bool on, const QRect& screen) override;
    bool FullScreen() const override { return fullScreen_; }
    void SetViewSuspended(bool suspended) override;
    void ClearRelayoutPending() override { relayoutPending_ = false; }

    // "Save picture...": the shown picture at its own size as PNG. False with `error` set
    // when there is none or the file cannot be written.
    bool SavePicture(const QString& path, QString* error = nullptr);
    // "Record to file...": the received H.264 into an MP4 file until StopRecording.
    bool StartRecording(const QString& path, QString* error = nullptr);
    // Finishes the file; false with `error` set when nothing playable was written.
    bool StopRecording(QString* error = nullptr);
    bool Recording() const;

    // For tests and benchmarks.
    const ViewState& State() const { return state_; }
    CLivePreview* Preview() const { return preview_; }
    CGdipButton* Button(int control) const;
    QWidget* Control(int control) const;
    uint64_t PicturesShown() const { return picturesShown_; }
    int NoticesShown() const { return noticesShown_; }
    bool RecordTimerRunning() const { return recordTimer_.isActive(); }
    bool PhotoTimerRunning() const { return photoTimer_.isActive(); }
    bool RelayoutPending() const { return relayoutPending_; }
    QString RecordTimeText() const;
    RtspRecv& Receiver() { return recv_; }
    bool LiveStarted() const { return liveStarted_.load(); }
    // The long-press worker's next repeat (tests drive it with the process clock).
    bool LongPressRunning() const { return longPress_.Running(); }
    // The action words the page sent (remote control and the long press), in order.
    std::vector<std::string> SentActions() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildUi();
    void InstallHandlers();
    CGdipButton* AddButton(int control, const QString& image, const QRect& place, const QString& tip);
    void PageShown();
    void PageHidden();
    void StartGetVideoNPhotoMode();
    void OnVideoNPhotoMode(int generation, bool haveView, const std::string& videoMode, const std::string& photoMode,
                           bool live);
    void OnPictureReady();
    void PlacePreview();
    void OnCameraStatus(Message& m);
    void OnRemoteResult(Message& m);
    void OnButtonDown(int control);
    void OnButtonUp(int control);
    void OnToggle(int control);
    void OnZoomClick(int control);
    void StartLongPress(int control);
    void SendRemote(const std::string& action);
    void SetRemoteButtonsEnabled(bool enabled);
    void UpdateControls();
    void ShowModeDependent(bool shown);
    void OnRecordTimer();
    void OnCloudTimer();
    void OnWaitingTimer();
    void StopWaiting();
    void StopRecordTimer();
    void SwitchPcAudioUplink(bool on);
    void ShowNotice();
    void ShowContextMenu(const QPoint& globalPos);
    void Tell(const QString& text, const QString& caption = {});
    ViewHost* Host2() const;
    void NoteSent(const std::string& action);

    ViewState state_;
    PictureSlot slot_;
    // The camera's sound, started by the receiver after PLAY: declared before it, so that
    // it outlives it.
    CameraAudio cameraAudio_;
    // The PC microphone to the camera (AUDIO_ON / AUDIO_OFF).
    PcAudioUplink microphone_;
    RtspRecv recv_;
    TcpJpgRecv jpg_;
    // Serialises the start of a live view between runs of GetVideoNPhotoMode (worker
    // threads only; the window's thread never takes it).
    std::mutex liveStartMutex_;
    std::atomic<bool> liveStarted_{false};
    std::atomic<bool> picturePosted_{false};
    // Read by the long-press worker.
    std::atomic<bool> zoomInRoom_{true};
    std::atomic<bool> zoomOutRoom_{false};
    std::atomic<int> longPressBtnID_{0};

    mutable std::mutex recorderMutex_;
    std::unique_ptr<FrameRecorder> recorder_;
    FrameRecorderFactory recorderFactory_;

    mutable std::mutex noticeMutex_;
    std::string noticeText_;
    std::atomic<bool> noticeQueued_{false};
    QPointer<QMessageBox> notice_;
    int noticesShown_ = 0;

    mutable std::mutex sentMutex_;
    std::vector<std::string> sent_;

    PcAudioSwitch pcAudioUplink_;
    bool pcAudioOn_ = false;

    // Widgets.
    CLivePreview* preview_ = nullptr;
    std::map<int, CGdipButton*> buttons_;
    std::map<int, QWidget*> controls_;
    QLabel* hd_ = nullptr;
    QLabel* recordTime_ = nullptr;
    QLabel* recordDot_ = nullptr;
    QLabel* zoomLabel_ = nullptr;
    QLabel* waiting_ = nullptr;
    QLabel* noLive_ = nullptr;
    QLabel* videoModeIcon_ = nullptr;
    QLabel* videoModeText_ = nullptr;
    QLabel* photoModeIcon_ = nullptr;
    QLabel* photoModeText_ = nullptr;
    QLabel* pcRecording_ = nullptr;
    QList<QWidget*> normalOnly_;  // hidden in full screen
    QList<QWidget*> quadControls_;  // the quad view's tiles and names (later)

    QTimer recordTimer_;  // 100
    QTimer cloudTimer_;   // 101
    QTimer waitTimer_;    // 102
    QTimer photoTimer_;   // 103
    int recordSeconds_ = 0;
    int waitFrame_ = 0;
    bool modeDependentHidden_ = false;
    bool liveMode_ = true;
    bool fullScreen_ = false;
    bool relayoutPending_ = false;
    QRect screen_;
    int generation_ = 0;
    uint64_t picturesShown_ = 0;
    LivePicture incoming_;

    Worker modeWorker_{"GetVideoNPhotoMode"};
    Worker longPress_{"LongPressRemoteControl"};
};

}  // namespace solvikar
