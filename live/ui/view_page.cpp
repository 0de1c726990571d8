/*
 * The live view page. It asks the camera for its video and photo modes on a worker, then starts
 * either the RTSP receiver or the JPEG still poller; both feed one picture slot, whose listener
 * posts a repaint to the window's thread, where OnPictureReady moves the newest picture into the
 * preview. Button presses and releases arrive as page messages, clicks become remote actions
 * through ViewState and the host, and statuses and remote results come back as messages that
 * update ViewState, the record timer and the button images. A generation counter, raised on every
 * show and hide, lets results from an earlier showing be dropped.
 */
#include "live/ui/view_page.h"

#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QStandardPaths>

#include <cinttypes>

#include "camera/camera_endpoints.h"
#include "camera/camera_service.h"
#include "camera/orvane_xml_parser.h"
#include "live/live_geometry.h"
#include "live/ui/live_preview.h"
#include "media/media_module.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "resources/string_table.h"
#include "widgets/gdip_button.h"
#include "widgets/images.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"

// The page's pictures are compiled into this static library; the registration is called
// by name, from outside any namespace.
static void RegisterViewImages() { Q_INIT_RESOURCE(view_images); }

namespace solvikar {

namespace {

QRect ToQRect(const LiveRect& r) { return QRect(r.x, r.y, r.width, r.height); }

// The frames of the waiting animation at the size the page shows them.
constexpr QSize kWaitingSize{70, 70};
constexpr QRect kWaitingRect{209, 132, 70, 70};
constexpr QRect kNoLiveRect{38, 137, 412, 120};

// The frame number wraps at kSearchingFrameCount and is written with two digits, so frame 3 loads
// "searching_03".
QPixmap WaitingFrame(int n, qreal dpr) {
    return SvgPixmap(ImagePath(QStringLiteral("searching_%1").arg(n % kSearchingFrameCount, 2, 10, QLatin1Char('0'))),
                     kWaitingSize, dpr);
}

const char* RecordTimeFormat() { return "%02d:%02d:%02d"; }

// For example, 3725 seconds gives "01:02:05". A negative count is shown as zero.
QString FormatSeconds(int seconds) {
    if (seconds < 0) seconds = 0;
    return QString::asprintf(RecordTimeFormat(), seconds / 3600, (seconds / 60) % 60, seconds % 60);
}

// The mode icons and names shown over the picture.
struct ModeLook {
    const char* mode;
    const char16_t* icon;
    unsigned text;
};
constexpr ModeLook kVideoModes[] = {
    {"ENDLESS_REC", u"view_mode_loop", kStrEndlessRec},
    {"VIDEO_TIME_LAPSE", u"view_mode_video_lapse", kStrVideoTimeLapse},
    {"VIDEO_EFFECTS", u"view_mode_effects", kStrVideoEffects},
    {"VIDEO_PHOTO", u"view_mode_video_photo", kStrVideoAndPhoto},
    {"HIGH_SPEED", u"view_mode_high_speed", kStrHighSpeed},
};
constexpr ModeLook kPhotoModes[] = {
    {"BURST", u"view_mode_burst", kStrBurst},
    {"PHOTO_TIME_LAPSE", u"view_mode_photo_lapse", kStrPhotoTimeLapse},
};

// A linear search by mode name. The fallback is returned for any name not in the table, including
// the empty name used before the camera answered.
template <size_t N>
ModeLook FindMode(const ModeLook (&table)[N], const std::string& mode, ModeLook fallback) {
    for (const ModeLook& look : table)
        if (mode == look.mode) return look;
    return fallback;
}

// The camera error's text for a failed remote action (-13 to -1), else none.
QString RemoteErrorText(int code) { return QString::fromStdString(CameraErrorMessage(code)); }

}  // namespace

CViewPage::CViewPage(QWidget* parent)
    : CPageBase("CViewPage", theme::kPageFrame.size(), parent), recv_(slot_), jpg_(slot_) {
    // call_once registers the images once per process, however many pages are built.
    static std::once_flag images;
    std::call_once(images, RegisterViewImages);
    recv_.SetAudioControl(&cameraAudio_);
    // Called only through SwitchPcAudioUplink, which passes on changes alone.
    pcAudioUplink_ = [this](bool on) {
        if (on)
            microphone_.Start(CurrentSession());
        else
            microphone_.RequestStop();  // never waits: this is the window's thread
    };
    // Returns null on failure after logging the reason. StartRecording turns null into the message
    // for the user.
    recorderFactory_ = [](const std::string& path, const LineSink& lines) -> std::unique_ptr<FrameRecorder> {
        std::string error;
        std::unique_ptr<FrameRecorder> recorder = MakeMediaModuleRecorder(path, lines, &error);
        if (!recorder) log("Record to file: %s", error.c_str());
        return recorder;
    };
    // Runs on the decoder's thread: one repaint is queued at a time, and the newest
    // picture is taken when it runs.
    slot_.SetListener([this] {
        // While a post is pending, further pictures only replace the slot's content.
        // OnPictureReady clears the flag before taking, so a picture that arrives after that clear
        // posts again.
        if (picturePosted_.exchange(true)) return;
        QMetaObject::invokeMethod(this, [this] { OnPictureReady(); }, Qt::QueuedConnection);
    });
    // Runs on the receiver's thread, which must never wait for a person: the text is kept
    // in the log by the receiver, and one notice at a time goes to the window's thread.
    recv_.SetNoticeHandler([this](const std::string& text) {
        {
            std::lock_guard lock(noticeMutex_);
            // Each text overwrites the last, so when several arrive before ShowNotice runs, only
            // the newest is shown.
            noticeText_ = text;
        }
        if (noticeQueued_.exchange(true)) return;
        QMetaObject::invokeMethod(this, [this] { ShowNotice(); }, Qt::QueuedConnection);
    });
    // Every complete frame, for "Record to file..." (receiver's thread).
    recv_.SetFrameTap([this](const RtpPacketNode* begin, const RtpPacketNode* end, bool iFrame) {
        // The lock is held through OnFrame, so StopRecording, which takes the recorder out under
        // the same lock, can never close it in the middle of a frame.
        std::lock_guard lock(recorderMutex_);
        if (recorder_) recorder_->OnFrame(begin, end, iFrame);
    });
    BuildUi();
    InstallHandlers();
}

CViewPage::~CViewPage() {
    // Joins every worker (the mode worker first: it may start the others), before the
    // members they use go.
    modeWorker_.Stop();
    // The remaining workers are joined before the slot's listener is removed and before the
    // recorder closes, so no thread is still posting to the page or feeding frames to the recorder
    // when they go.
    longPress_.Stop();
    recv_.StopRtspRecv();
    microphone_.Stop();
    jpg_.Stop();
    slot_.SetListener(nullptr);
    // The receiver has been joined by now, so no frame can reach the recorder while it closes.
    StopRecording();
}

void CViewPage::SetRtpAudioControl(RtpAudioControl* audio) { recv_.SetAudioControl(audio); }

// --- Building --------------------------------------------------------------------------

CGdipButton* CViewPage::AddButton(int control, const QString& image, const QRect& place, const QString& tip) {
    // The page is the button's Qt parent and owns it. buttons_ and controls_ only keep lookups.
    auto* button = new CGdipButton(StateImages(image), this);
    button->setObjectName(QStringLiteral("ViewButton%1").arg(control));
    button->setGeometry(place);
    button->setToolTip(tip);
    // Press and release reach the page as its messages, the control in wParam.
    button->SetPressCallbacks([this, control] { PostMessage(Message(UWM_VIEW_BUTTON_DOWN, control)); },
                              [this, control] { PostMessage(Message(UWM_VIEW_BUTTON_UP, control)); });
    buttons_[control] = button;
    controls_[control] = button;
    // normalOnly_ holds what SetFullScreen hides in full screen and shows again afterwards.
    normalOnly_ << button;
    return button;
}

void CViewPage::BuildUi() {
    // Control 0 means an unnamed label that is not registered in controls_.
    auto label = [this](int control, const QRect& place, int px, Qt::Alignment align) {
        auto* l = new QLabel(this);
        l->setGeometry(place);
        l->setFont(UiFont(px));
        l->setAlignment(align);
        if (control != 0) {
            l->setObjectName(QStringLiteral("ViewLabel%1").arg(control));
            controls_[control] = l;
        }
        normalOnly_ << l;
        return l;
    };

    // The camera's modes over the picture, and the marks of an HD picture and of a
    // recording on the PC.
    videoModeIcon_ = label(0, QRect(28, 13, 22, 22), 14, Qt::AlignCenter);
    videoModeText_ = label(0, QRect(54, 10, 118, 28), 14, Qt::AlignLeft | Qt::AlignVCenter);
    photoModeIcon_ = label(0, QRect(176, 13, 22, 22), 14, Qt::AlignCenter);
    photoModeText_ = label(0, QRect(202, 10, 112, 28), 14, Qt::AlignLeft | Qt::AlignVCenter);
    for (QLabel* l : {videoModeText_, photoModeText_}) l->setObjectName("ViewModeText");
    pcRecording_ = label(0, QRect(316, 10, 96, 28), 13, Qt::AlignRight | Qt::AlignVCenter);
    pcRecording_->setObjectName("ViewPcRecording");
    pcRecording_->setText(tr("REC to PC"));
    pcRecording_->hide();
    hd_ = label(kIdcHdLabel, QRect(420, 13, 40, 22), 13, Qt::AlignCenter);
    hd_->setText(QStringLiteral("HD"));
    hd_->setFont(UiFont(13, QFont::Bold));
    hd_->hide();

    preview_ = new CLivePreview(this);
    preview_->setGeometry(ToQRect(kPreviewArea));
    controls_[kIdcPreview] = preview_;
    connect(preview_, &CLivePreview::doubleClicked, this, [this] {
        if (ViewHost* host = Host2()) host->ToggleFullScreen();
    });
    connect(preview_, &CLivePreview::contextMenuAsked, this, [this](const QPoint& at) { ShowContextMenu(at); });

    // The quad view's tiles and names: in place for the quad view, which is not offered yet.
    for (int i = 0; i < 4; ++i) {
        auto* tile = new QLabel(this);
        tile->setObjectName(QStringLiteral("ViewQuadTile%1").arg(1019 + i));
        // A 2 x 2 grid of 216 x 120 tiles starting at (28, 47); for example, tile 3 sits at (244,
        // 167).
        tile->setGeometry(28 + (i % 2) * 216, 47 + (i / 2) * 120, 216, 120);
        tile->hide();
        controls_[1019 + i] = tile;
        quadControls_ << tile;
    }
    for (int i = 0; i < 5; ++i) {
        auto* name = new QLabel(this);
        name->setObjectName(QStringLiteral("ViewCameraName%1").arg(1100 + i));
        name->hide();
        controls_[1100 + i] = name;
        quadControls_ << name;
    }

    waiting_ = new QLabel(this);
    waiting_->setObjectName("ViewWaiting");
    waiting_->setGeometry(kWaitingRect);
    waiting_->setAttribute(Qt::WA_TransparentForMouseEvents);
    waiting_->hide();
    controls_[kIdcWaiting] = waiting_;

    noLive_ = new QLabel(UiLabel(kStrCannotViewLiveStreaming), this);
    noLive_->setObjectName("ViewNoLive");
    noLive_->setGeometry(kNoLiveRect);
    noLive_->setAlignment(Qt::AlignCenter);
    noLive_->setWordWrap(true);
    noLive_->setFont(UiFont(17));
    noLive_->hide();
    controls_[kIdcNoLive] = noLive_;

    // Zoom: out, the factor, in.
    AddButton(kIdcWide, QStringLiteral("view_zoom_out"), QRect(28, 316, 48, 48), tr("Zoom out (hold to repeat)"));
    zoomLabel_ = label(kIdcZoomLabel, QRect(78, 316, 60, 48), 17, Qt::AlignCenter);
    zoomLabel_->setText(QString::fromLatin1(kZoomLabelNeutral.data(), static_cast<int>(kZoomLabelNeutral.size())));
    AddButton(kIdcTele, QStringLiteral("view_zoom_in"), QRect(140, 316, 48, 48), tr("Zoom in (hold to repeat)"));
    // Photo and record.
    AddButton(kIdcPhoto, QStringLiteral("view_photo"), QRect(296, 312, 56, 56), tr("Take a photo"));
    AddButton(kIdcRecord, QStringLiteral("view_record"), QRect(376, 304, 72, 72), tr("Record video"));
    // The camera's switches.
    AddButton(kIdcInverter, QStringLiteral("view_inverter"), QRect(28, 396, 48, 48), tr("Turn the picture"));
    AddButton(kIdcLoop, QStringLiteral("view_loop"), QRect(88, 396, 48, 48), tr("Loop recording"));
    AddButton(kIdcAudio, QStringLiteral("view_audio"), QRect(148, 396, 48, 48), tr("The camera's sound"));
    CGdipButton* quad = AddButton(kIdcQuad, QStringLiteral("view_quad"), QRect(208, 396, 48, 48),
                                  tr("Four cameras (not available yet)"));
    quad->setEnabled(false);
    // It sits in the quad button's place. It is taken out of normalOnly_ so that leaving full
    // screen does not show it.
    CGdipButton* quadSwitch = AddButton(kIdcQuadSwitch, QStringLiteral("view_quad"), QRect(208, 396, 48, 48), {});
    quadSwitch->setEnabled(false);
    quadSwitch->hide();
    normalOnly_.removeAll(quadSwitch);
    quadControls_ << quadSwitch;
    // The record timer with its blinking mark.
    recordDot_ = label(0, QRect(300, 414, 12, 12), 12, Qt::AlignCenter);
    recordDot_->setObjectName("ViewRecordDot");
    recordDot_->hide();
    recordTime_ = label(kIdcRecordTime, QRect(318, 400, 142, 40), 24, Qt::AlignLeft | Qt::AlignVCenter);
    recordTime_->setText(FormatSeconds(0));

    // The quad buttons get no click handler at all. The zoom buttons go to OnZoomClick, every
    // other button to OnToggle.
    for (auto& [id, button] : buttons_) {
        if (id == kIdcQuad || id == kIdcQuadSwitch) continue;
        const int control = id;
        if (control == kIdcTele || control == kIdcWide) {
            connect(button, &QAbstractButton::clicked, this, [this, control] { OnZoomClick(control); });
        } else {
            connect(button, &QAbstractButton::clicked, this, [this, control] { OnToggle(control); });
        }
    }

    recordTimer_.setInterval(kRecordTimerMs);
    connect(&recordTimer_, &QTimer::timeout, this, [this] { OnRecordTimer(); });
    cloudTimer_.setSingleShot(true);
    cloudTimer_.setInterval(kCloudTimerMs);
    connect(&cloudTimer_, &QTimer::timeout, this, [this] { OnCloudTimer(); });
    waitTimer_.setInterval(kWaitingFrameMs);
    connect(&waitTimer_, &QTimer::timeout, this, [this] { OnWaitingTimer(); });
    photoTimer_.setSingleShot(true);
    photoTimer_.setInterval(kPhotoHoldMs);
    // Single shot: the photo hold ends kPhotoHoldMs after the last successful photo result.
    connect(&photoTimer_, &QTimer::timeout, this, [this] {
        // The photo is taken: the live picture is drawn again.
        state_.photoPending = false;
    });
    UpdateControls();
}

void CViewPage::InstallHandlers() {
    OnMessage(UWM_CAMERA_STATUS, [this](Message& m) { OnCameraStatus(m); });
    OnMessage(UWM_EXIT, [this](Message&) {
        log("CViewPage: UWM_EXIT");
        StopRecordTimer();
    });
    // One handler serves every message in the remote-result range.
    for (uint32_t message = UWM_VIEW_REMOTE_FIRST; message <= UWM_VIEW_REMOTE_LAST; ++message)
        OnMessage(message, [this](Message& m) { OnRemoteResult(m); });
    OnMessage(UWM_VIEW_BUTTON_DOWN, [this](Message& m) { OnButtonDown(static_cast<int>(m.wParam)); });
    OnMessage(UWM_VIEW_BUTTON_UP, [this](Message& m) { OnButtonUp(static_cast<int>(m.wParam)); });
}

CGdipButton* CViewPage::Button(int control) const {
    auto it = buttons_.find(control);
    return it == buttons_.end() ? nullptr : it->second;
}

QWidget* CViewPage::Control(int control) const {
    auto it = controls_.find(control);
    return it == controls_.end() ? nullptr : it->second;
}

QString CViewPage::RecordTimeText() const { return recordTime_->text(); }

// Null when there is no host or the host is no ViewHost, so every caller checks before use.
ViewHost* CViewPage::Host2() const { return dynamic_cast<ViewHost*>(host_); }

std::vector<std::string> CViewPage::SentActions() const {
    // A copy taken under the lock, because the long-press worker appends through NoteSent from its
    // own thread.
    std::lock_guard lock(sentMutex_);
    return sent_;
}

void CViewPage::NoteSent(const std::string& action) {
    std::lock_guard lock(sentMutex_);
    sent_.push_back(action);
}

// --- Shown and hidden ------------------------------------------------------------------

void CViewPage::showEvent(QShowEvent* event) {
    CPageBase::showEvent(event);
    // A minimised window's pages come and go with it; only the main window's choice counts.
    if (!event->spontaneous()) PageShown();
}

void CViewPage::hideEvent(QHideEvent* event) {
    CPageBase::hideEvent(event);
    if (!event->spontaneous()) PageHidden();
}

void CViewPage::PageShown() {
    // Raising the generation makes any mode answer still queued from the previous showing stale.
    ++generation_;
    noLive_->hide();
    waitFrame_ = 0;
    // Called once directly so that the first frame shows before the timer's first tick.
    OnWaitingTimer();
    waitTimer_.start();
    waiting_->show();
    waiting_->raise();
    for (QWidget* w : quadControls_) w->hide();
    state_.Shown();
    // Slot and preview are emptied so that a picture from the previous showing never appears.
    slot_.Clear();
    preview_->Clear();
    hd_->hide();
    StartGetVideoNPhotoMode();
    cloudTimer_.start();
}

void CViewPage::PageHidden() {
    ++generation_;
    StopRecordTimer();
    waitTimer_.stop();
    waiting_->hide();
    // Asked to stop, never waited for: the mode worker first, so that it starts nothing
    // more, then what it may have started.
    modeWorker_.RequestStop();
    longPress_.RequestStop();
    recv_.RequestStop();
    jpg_.RequestStop();
    // Disables "Record to file..." until a new run has started.
    liveStarted_ = false;
    SwitchPcAudioUplink(false);
    if (Recording()) StopRecording();
}

void CViewPage::StartGetVideoNPhotoMode() {
    // Captured now, so that OnVideoNPhotoMode can tell whether the page was hidden or shown again
    // in the meantime.
    const int generation = generation_;
    modeWorker_.Start([this, generation](WorkerContext& ctx) {
        log("go getCameraSettingView");
        const CameraSession session = CurrentSession();
        const uint32_t began = TickCount();
        std::unique_ptr<CameraSetting> view = CameraService::getCameraSettingView(session);
        const int took = static_cast<int>(TickCount() - began);
        if (view) {
            log("getCameraSettingView(%s), cameraSettingView:0x%x video mode:%s, photo mode:%s, t:%dms",
                session.address.c_str(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(view.get())),
                view->VIDEO_MODE.c_str(), view->PHOTO_MODE.c_str(), took);
        } else {
            log("getCameraSettingView(%s), cameraSettingView: NULL, t:%dms", session.address.c_str(), took);
        }
        // A stop asked for during the slow settings call leaves the page untouched.
        if (ctx.StopRequested()) return;
        const bool haveView = view != nullptr;
        const std::string videoMode = haveView ? view->VIDEO_MODE : std::string();
        const std::string photoMode = haveView ? view->PHOTO_MODE : std::string();
        // With no answer from the camera the page still tries the live picture; otherwise the
        // video mode decides.
        const bool live = !haveView || VideoModeStreams(videoMode);
        // The inner lambda copies each value, so the queued call needs none of the worker's
        // locals.
        ctx.Post([&] {
            QMetaObject::invokeMethod(
                this, [=, this] { OnVideoNPhotoMode(generation, haveView, videoMode, photoMode, live); },
                Qt::QueuedConnection);
        });
        // A mode that does not stream starts no receiver; OnVideoNPhotoMode shows the no-live
        // notice instead.
        if (!live) return;

        // A run stopped when the page was hidden ends here, off the window's thread, so
        // that the next one starts clean.
        std::lock_guard lock(liveStartMutex_);
        // These stops join, which is allowed here because this is not the window's thread.
        recv_.StopRtspRecv();
        jpg_.Stop();
        if (ctx.StopRequested()) return;
        // Firmware that only serves JPEG stills gets the still poller instead of the RTSP
        // receiver.
        const bool jpegOnly = Session().oldJpegOnlyFirmware;
        RtspRecvConfig config;
        config.ip = session.Ip();
        config.rtspPort = session.rtspPort;
        // Started under the worker's gate: a page hidden meanwhile has retired this run, and
        // its stop reaches whatever was started here.
        ctx.Post([&] {
            // StartRtspRecv refuses while an earlier run is still going; the log line then says
            // "still running".
            const bool started = jpegOnly ? jpg_.Start(session.address) : recv_.StartRtspRecv(config);
            liveStarted_ = started;
            log("%s, %s", jpegOnly ? "StartTcpJpgRecv" : "StartRtspRecv", started ? "started" : "still running");
        });
    });
}

void CViewPage::OnVideoNPhotoMode(int generation, bool haveView, const std::string& videoMode,
                                  const std::string& photoMode, bool live) {
    // An answer from an earlier showing is dropped.
    if (generation != generation_) return;  // the page was hidden since
    state_.videoMode = videoMode;
    state_.photoMode = photoMode;
    liveMode_ = live;
    // The mode-dependent controls stay hidden until a camera status shows them again.
    if (haveView) ShowModeDependent(false);
    if (!live) {
        StopWaiting();
        noLive_->show();
        noLive_->raise();
    }
    UpdateControls();
}

// --- Pictures --------------------------------------------------------------------------

void CViewPage::OnPictureReady() {
    // Cleared first, so that a picture published while this runs queues a new call.
    picturePosted_ = false;
    // Held pictures stay in the slot; the newest is taken once the hold ends.
    if (state_.PictureHeld() || !isVisible()) return;
    if (!slot_.Take(incoming_)) return;
    const LivePicture& shown = preview_->Picture();
    // True for the first picture and for any change of dimensions.
    const bool resized = !preview_->HasPicture() || shown.width != incoming_.width || shown.height != incoming_.height;
    if (picturesShown_ == 0 || resized) StopWaiting();
    // ShowPicture hands the old buffer back in incoming_, so the next Take can reuse it.
    preview_->ShowPicture(incoming_);
    // relayoutPending_ is set by SetFullScreen, so the next picture places the preview again.
    if (resized || relayoutPending_) {
        relayoutPending_ = false;
        PlacePreview();
        // For example, 1280 x 720 shows the HD mark and 432 x 240 does not; in full screen it
        // never shows.
        hd_->setVisible(!fullScreen_ && preview_->Picture().height >= 720);
    }
    ++picturesShown_;
}

void CViewPage::PlacePreview() {
    const LivePicture& p = preview_->Picture();
    // Fitted to the screen in full screen and to the preview area otherwise, keeping the picture's
    // proportions.
    const LiveRect r = fullScreen_ ? LetterboxFullScreen(p.width, p.height, screen_.width(), screen_.height())
                                   : Letterbox(p.width, p.height);
    preview_->setGeometry(ToQRect(r));
}

void CViewPage::SetFullScreen(bool on, const QRect& screen) {
    fullScreen_ = on;
    relayoutPending_ = true;
    screen_ = screen;
    if (on) {
        setFixedSize(screen.size());
        move(0, 0);
        for (QWidget* w : normalOnly_) w->hide();
        // Centred: the screen's centre minus (35, 35), half of the 70 x 70 frame.
        waiting_->setGeometry(QRect(QRect(QPoint(0, 0), screen.size()).center() - QPoint(35, 35), kWaitingSize));
        noLive_->setGeometry(QRect(QPoint(0, 0), screen.size()).adjusted(40, 0, -40, 0));
        recordDot_->hide();
    } else {
        setFixedSize(theme::kPageFrame.size());
        move(0, 0);
        for (QWidget* w : normalOnly_) w->show();
        waiting_->setGeometry(kWaitingRect);
        noLive_->setGeometry(kNoLiveRect);
        // ShowModeDependent does nothing to the widgets in full screen, so their last chosen state
        // is applied here.
        ShowModeDependent(!modeDependentHidden_);
        for (QWidget* w : quadControls_) w->hide();
        pcRecording_->setVisible(Recording());
        hd_->setVisible(preview_->Picture().height >= 720);
        // The blinking dot comes back only while the record timer is running.
        recordDot_->setVisible(recordTimer_.isActive());
    }
    // The last picture's size is known here: the preview moves at once, and again with the
    // next picture.
    PlacePreview();
    update();
}

void CViewPage::SetViewSuspended(bool suspended) {
    // Both are set together; UWM_STREAM_CHANGE_DONE clears both again.
    state_.viewSuspended = suspended;
    state_.statusSuspended = suspended;
}

void CViewPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (fullScreen_) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // The picture's well: a dark panel a little larger than the preview area.
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel edges put the one-pixel outline on pixel centres, so that it is drawn sharp
    // with antialiasing on.
    const QRectF well = QRectF(ToQRect(kPreviewArea)).adjusted(-3.5, -3.5, 3.5, 3.5);
    QPainterPath path;
    path.addRoundedRect(well, 6, 6);
    p.fillPath(path, theme::kBackgroundDeep);
    p.setPen(QPen(theme::kLine, 1));
    p.drawPath(path);
    // The control bar under it.
    const QRectF bar(16.5, 300.5, width() - 33.0, 156.0);
    QPainterPath barPath;
    barPath.addRoundedRect(bar, 8, 8);
    p.fillPath(barPath, theme::kSurface);
    p.setPen(QPen(theme::kLine, 1));
    p.drawPath(barPath);
    p.setPen(QPen(theme::kLine, 1));
    p.drawLine(QPointF(28, 384.5), QPointF(width() - 28, 384.5));
}

// --- Statuses and results --------------------------------------------------------------

void CViewPage::OnCameraStatus(Message& m) {
    auto* s = dynamic_cast<CameraStatus*>(m.record.get());
    // A record that is not a CameraStatus is ignored, and so is every status while in full screen.
    if (s == nullptr || fullScreen_) return;
    const ViewState::Applied applied = state_.ApplyStatus(*s);
    // Any outcome other than kApplied leaves the page as it is.
    if (applied.outcome != ViewState::Outcome::kApplied) return;
    for (PendingToggle toggle : applied.givenUp)
        log("CViewPage: %d statuses never confirmed %s, taking the camera's state", kUnconfirmedStatusLimit,
            PendingToggleName(toggle));
    // The count starts from the camera's RecordingTime and then runs on the page's own
    // one-per-tick timer.
    if (state_.recording && !recordTimer_.isActive()) {
        recordSeconds_ = ReadDecimal(s->RecordingTime);
        recordTime_->setText(FormatSeconds(recordSeconds_));
        recordTimer_.start();
    } else if (!state_.recording && recordTimer_.isActive()) {
        StopRecordTimer();
    }
    // Keeps the JPEG poller's turning in step with the camera's inverter.
    jpg_.SetInverted(state_.imageInverted);
    // After a status the mode-dependent controls are visible exactly when the mode streams:
    // controls already hidden in a mode that does not stream stay hidden.
    if (!modeDependentHidden_ || liveMode_) ShowModeDependent(liveMode_);
    // Re-enables the buttons OnToggle disabled while waiting for the camera.
    SetRemoteButtonsEnabled(true);
    UpdateControls();
    log("vres:%s, err:%s, adpt:%s, batt:%s, zEnable:%s, z:%s, zMax:%s, space:%s, rec:%s, sd:%s, fmt:%s, type:%s, "
        "recT:%s, rmnT:%s, ado:%s, inv:%s, loop:%s, photoTimeLapse:%s",
        s->VideoResolution.c_str(), s->ErrorCode.c_str(), s->Adaptor.c_str(), s->Battery.c_str(),
        s->DZoomEnable.c_str(), s->DigitalZoom.c_str(), s->DigitalZoomMax.c_str(), s->Space.c_str(),
        s->Recording.c_str(), s->SD.c_str(), s->FormatStatus.c_str(), s->StreamType.c_str(), s->RecordingTime.c_str(),
        s->RemainingTime.c_str(), s->Audio.c_str(), s->Inverter.c_str(), s->Loop.c_str(), s->PhotoTimeLapse.c_str());
}

void CViewPage::OnRemoteResult(Message& m) {
    const int result = static_cast<int>(m.wParam);
    log("CViewPage: %s, result %d", MessageName(m.message).c_str(), result);
    if (m.message == UWM_STREAM_CHANGE_DONE) {
        // The stream change is over, whatever its result: statuses and pictures again.
        state_.viewSuspended = false;
        state_.statusSuspended = false;
    }
    // Returned before the result is looked at, so even a failed quad-view step shows no error.
    if (m.message == UWM_RESCAN_AP_DONE || m.message == UWM_CFG_QUAD_VIEW_DONE) {
        // The quad view's steps; the page offers no quad view yet.
        log("CViewPage: %s ignored, no quad view", MessageName(m.message).c_str());
        return;
    }
    // Any failure stops the timer, rolls the state back, re-enables the buttons and tells the
    // camera's error text.
    if (result < 0) {
        StopRecordTimer();
        state_.Failed();
        SetRemoteButtonsEnabled(true);
        UpdateControls();
        Tell(RemoteErrorText(result));
        return;
    }
    switch (m.message) {
        case UWM_VIDEO_STOP_DONE:
        case UWM_LOOP_OFF_DONE:
            StopRecordTimer();
            break;
        case UWM_PHOTO_DONE:
            // Starts, or restarts, the photo hold that ends photoPending.
            photoTimer_.start();
            break;
        case UWM_AUDIO_ON_DONE:
            SwitchPcAudioUplink(true);
            break;
        case UWM_AUDIO_OFF_DONE:
            SwitchPcAudioUplink(false);
            break;
        default:
            break;
    }
}

void CViewPage::SwitchPcAudioUplink(bool on) {
    // The one place where the page starts and stops the PC's microphone uplink.
    if (on == pcAudioOn_) return;
    pcAudioOn_ = on;
    log("CViewPage: PC audio uplink %s", on ? "on" : "off");
    if (pcAudioUplink_) pcAudioUplink_(on);
}

void CViewPage::Tell(const QString& text, const QString& caption) {
    // Without a host the text only reaches the log.
    if (host_ != nullptr) {
        host_->Prompts().ShowMessage(text.toStdString(), caption.toStdString(), PromptIcon::None);
    } else {
        log("CViewPage: %s", text.toUtf8().constData());
    }
}

// --- Buttons ---------------------------------------------------------------------------

void CViewPage::SendRemote(const std::string& action) {
    // Noted before sending, so SentActions lists the action even when there is no host to send it.
    NoteSent(action);
    if (host_ != nullptr) host_->StartRemoteControl(action, std::string());
}

void CViewPage::OnToggle(int control) {
    CGdipButton* button = Button(control);
    if (button == nullptr || !button->isEnabled()) return;
    // No action means the press changes nothing. Otherwise the buttons stay disabled until a
    // status or a result enables them again.
    const std::optional<std::string> action = state_.Press(control);
    if (!action) return;
    SetRemoteButtonsEnabled(false);
    UpdateControls();
    SendRemote(*action);
}

void CViewPage::OnZoomClick(int control) {
    CGdipButton* button = Button(control);
    if (button == nullptr || !button->isEnabled()) return;
    // Unlike the toggles, zoom clicks leave the buttons enabled.
    if (const std::optional<std::string> action = state_.ZoomClick(control)) SendRemote(*action);
}

void CViewPage::OnButtonDown(int control) {
    CGdipButton* button = Button(control);
    // An id with no button is not refused here; it ends in the "OTHERS" branch.
    if (button != nullptr && !button->isEnabled()) {
        log("UWM_LBUTTON_DOWN DISABLED BUTTON");
        return;
    }
    if (control == kIdcTele) {
        log("UWM_LBUTTON_DOWN IDC_BTN_TELE");
    } else if (control == kIdcWide) {
        log("UWM_LBUTTON_DOWN IDC_BTN_WIDE");
    } else {
        log("UWM_LBUTTON_DOWN OTHERS");
        return;
    }
    StartLongPress(control);
}

// The repeat ends at its next wake-up, after at most one period.
void CViewPage::OnButtonUp(int) { longPress_.RequestStop(); }

void CViewPage::StartLongPress(int control) {
    // Stored before Start, because the worker reads the id from this atomic.
    longPressBtnID_ = control;
    // An earlier repeat is asked to stop before the new one starts.
    longPress_.RequestStop();
    longPress_.Start([this](WorkerContext& ctx) {
        const int id = longPressBtnID_.load();
        const char* action = id == kIdcTele ? "ZOOM_IN" : id == kIdcWide ? "ZOOM_OUT" : nullptr;
        if (action == nullptr) {
            log("_ThreadLongPressRemoteControl, unknown longPressBtnID:%d", id);
            return;
        }
        // The first repeat comes only after one period, so a short click sends only what its click
        // handler sends.
        while (!ctx.Sleep(kLongPressPeriodMs)) {
            const bool room = id == kIdcTele ? zoomInRoom_.load() : zoomOutRoom_.load();
            // At the zoom limit the worker keeps waiting without sending, until the button is
            // released.
            if (!room) continue;
            const uint32_t began = TickCount();
            NoteSent(action);
            const int ret = CameraService::postRemoteControl(CurrentSession(), action);
            const int took = static_cast<int>(TickCount() - began);
            // Only posts slower than 200 ms are logged.
            if (took > 200) log("long press postRemoteControl, ret:%d, t:%dms", ret, took);
        }
    });
}

void CViewPage::SetRemoteButtonsEnabled(bool enabled) {
    for (auto& [id, button] : buttons_) {
        // The quad buttons stay disabled whatever is asked.
        if (id == kIdcQuad || id == kIdcQuadSwitch) continue;
        button->setEnabled(enabled);
    }
    if (ViewHost* host = Host2()) host->SetRemoteButtonsEnabled(enabled);
}

void CViewPage::ShowModeDependent(bool shown) {
    // The flag is kept even in full screen, so that leaving full screen applies it.
    modeDependentHidden_ = !shown;
    if (fullScreen_) return;
    for (int id : {kIdcTele, kIdcWide, kIdcZoomLabel, kIdcInverter, kIdcAudio, kIdcLoop, kIdcPhoto, kIdcRecord,
                   kIdcRecordTime})
        controls_[id]->setVisible(shown);
    if (!shown) recordDot_->hide();
}

void CViewPage::UpdateControls() {
    const ViewState& s = state_;
    auto look = [this](int control, const char* image) {
        if (CGdipButton* b = Button(control)) {
            const ButtonImages images = StateImages(QString::fromLatin1(image));
            // Reloads only when the state's image really changes. The place is saved and restored
            // around LoadImages, so the button keeps its geometry.
            if (b->Images().normal != images.normal) {
                const QRect place = b->geometry();
                b->LoadImages(images);
                b->setGeometry(place);
            }
        }
    };
    look(kIdcRecord, s.recording ? "view_record_stop" : "view_record");
    look(kIdcInverter, s.imageInverted ? "view_inverter_on" : "view_inverter");
    look(kIdcLoop, s.loopOn ? "view_loop_on" : "view_loop");
    look(kIdcAudio, s.audioOn ? "view_audio_on" : "view_audio");
    // The photo button shows start or stop for a time lapse, a burst image, or the plain photo
    // image.
    if (s.photoMode == "PHOTO_TIME_LAPSE") {
        look(kIdcPhoto, s.timeLapseRunning ? "view_lapse_stop" : "view_lapse");
    } else {
        look(kIdcPhoto, s.photoMode == "BURST" ? "view_burst" : "view_photo");
    }
    const qreal dpr = devicePixelRatioF();
    // Any unknown or empty mode falls back to the plain video and photo looks.
    const ModeLook video = FindMode(kVideoModes, s.videoMode, {"VIDEO", u"view_mode_video", kStrSetupVideo});
    const ModeLook photo = FindMode(kPhotoModes, s.photoMode, {"PHOTO", u"view_mode_photo", kStrSetupPhoto});
    videoModeIcon_->setPixmap(SvgPixmap(ImagePath(video.icon), QSize(22, 22), dpr));
    videoModeText_->setText(UiLabel(video.text));
    photoModeIcon_->setPixmap(SvgPixmap(ImagePath(photo.icon), QSize(22, 22), dpr));
    photoModeText_->setText(UiLabel(photo.text));

    const QString zoom = QString::fromStdString(s.ZoomLabel());
    zoomLabel_->setText(zoom);
    preview_->SetZoomLabel(zoom);
    // Atomics, because the long-press worker reads them to decide whether to send another zoom
    // step.
    zoomInRoom_ = s.ZoomMayRepeat(kIdcTele);
    zoomOutRoom_ = s.ZoomMayRepeat(kIdcWide);
}

// --- Timers ----------------------------------------------------------------------------

void CViewPage::OnRecordTimer() {
    ++recordSeconds_;
    recordTime_->setText(FormatSeconds(recordSeconds_));
    // The dot blinks by toggling on each tick, and only while the controls are shown.
    if (!fullScreen_ && !modeDependentHidden_) recordDot_->setVisible(!recordDot_->isVisible());
}

void CViewPage::StopRecordTimer() {
    recordTimer_.stop();
    recordDot_->hide();
}

void CViewPage::OnCloudTimer() {
    ViewHost* host = Host2();
    // Codes -1 to -4 pick a warning; any other value, including no host, shows nothing.
    const int failure = host != nullptr ? host->TakeGoCloudFailure() : 0;
    unsigned text = 0;
    switch (failure) {
        case -1: text = kStrCloudApConnectFailed; break;
        case -2: text = kStrNoInternetOrCloud; break;
        case -3: text = kStrUsernameOrPasswordIncorrect; break;
        case -4: text = kStrUsernameTaken; break;
        default: return;
    }
    Tell(UiText(text), UiText(kStrCloudWarning));
}

void CViewPage::OnWaitingTimer() {
    waiting_->setPixmap(WaitingFrame(waitFrame_, devicePixelRatioF()));
    // Wraps, so the animation loops through kSearchingFrameCount frames.
    waitFrame_ = (waitFrame_ + 1) % kSearchingFrameCount;
}

void CViewPage::StopWaiting() {
    waitTimer_.stop();
    waiting_->hide();
}

// --- Notices, the picture's menu, saving and recording ----------------------------------

void CViewPage::ShowNotice() {
    // Cleared first, so that the next text queues a new call.
    noticeQueued_ = false;
    // While a notice box is visible, newer texts are not shown; the last text waits in noticeText_
    // until the next notice arrives.
    if (notice_ != nullptr && notice_->isVisible()) return;  // one at a time; the log has them all
    std::string text;
    {
        std::lock_guard lock(noticeMutex_);
        text = noticeText_;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), QString::fromStdString(text), QMessageBox::Ok, this);
    box->setObjectName("UnknownPacketNotice");
    // Deleted on close; with no modality, the page keeps running while the box is open.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
    notice_ = box;
    ++noticesShown_;
}

void CViewPage::ShowContextMenu(const QPoint& globalPos) {
    // Asks for a file, then does `act` with it; what went wrong is told.
    auto withFile = [this](const QString& title, QStandardPaths::StandardLocation where, const QString& name,
                           const QString& filter, bool (CViewPage::*act)(const QString&, QString*)) {
        const QString folder = QStandardPaths::writableLocation(where);
        const QString path = QFileDialog::getSaveFileName(this, title, folder + "/" + name, filter);
        if (path.isEmpty()) return;
        QString error;
        if (!(this->*act)(path, &error)) Tell(error);
    };
    QMenu menu(this);
    menu.setObjectName("ViewPictureMenu");
    QAction* save = menu.addAction(tr("Save picture..."), this, [=] {
        withFile(tr("Save picture"), QStandardPaths::PicturesLocation, QStringLiteral("live.png"),
                 tr("PNG pictures (*.png)"), &CViewPage::SavePicture);
    });
    // Disabled until the preview has a picture.
    save->setEnabled(preview_->HasPicture());
    if (Recording()) {
        menu.addAction(tr("Stop recording"), this, [this] {
            QString error;
            if (!StopRecording(&error)) Tell(error);
        });
    } else {
        QAction* record = menu.addAction(tr("Record to file..."), this, [=] {
            withFile(tr("Record to file"), QStandardPaths::MoviesLocation, QStringLiteral("live.mp4"),
                     tr("MP4 videos (*.mp4)"), &CViewPage::StartRecording);
        });
        // Frames come only from the RTSP receiver's frame tap, so recording is offered only after
        // a successful start on firmware that streams.
        record->setEnabled(liveStarted_ && !Session().oldJpegOnlyFirmware);
    }
    menu.addSeparator();
    QAction* hd = menu.addAction(UiLabel(kStrViewHd), this, [this] {
        if (ViewHost* host = Host2()) host->ToggleFullScreen();
    });
    hd->setCheckable(true);
    hd->setChecked(fullScreen_);
    // The full-screen item needs a ViewHost to switch.
    hd->setEnabled(Host2() != nullptr);
    menu.exec(globalPos);
}

bool CViewPage::SavePicture(const QString& path, QString* error) {
    const LivePicture& p = preview_->Picture();
    if (p.Empty()) {
        if (error != nullptr) *error = tr("There is no picture to save yet.");
        return false;
    }
    // The image wraps the preview's buffer without copying, and save reads it before returning.
    const QImage image(p.bgr.data(), p.width, p.height, p.width * 3, QImage::Format_BGR888);
    if (!image.save(path, "PNG")) {
        if (error != nullptr) *error = tr("Cannot write %1.").arg(path);
        return false;
    }
    log("CViewPage: picture %d x %d saved to %s", p.width, p.height, path.toUtf8().constData());
    return true;
}

bool CViewPage::StartRecording(const QString& path, QString* error) {
    std::unique_ptr<FrameRecorder> recorder = recorderFactory_ ? recorderFactory_(path.toStdString(), {}) : nullptr;
    if (!recorder) {
        if (error != nullptr) *error = tr("Recording is not available: the media libraries could not be loaded.");
        return false;
    }
    {
        std::lock_guard lock(recorderMutex_);
        // A running recording is kept; the newly made recorder is dropped at the end of the
        // function.
        if (recorder_) {
            if (error != nullptr) *error = tr("A recording is already running.");
            return false;
        }
        recorder_ = std::move(recorder);
    }
    log("CViewPage: recording to %s", path.toUtf8().constData());
    pcRecording_->setVisible(!fullScreen_);
    return true;
}

bool CViewPage::StopRecording(QString* error) {
    std::unique_ptr<FrameRecorder> recorder;
    {
        std::lock_guard lock(recorderMutex_);
        // Taken out under the lock, so the frame tap sees null from now on. Close then runs
        // outside the lock and does not hold up the receiver's thread.
        recorder = std::move(recorder_);
    }
    if (pcRecording_ != nullptr) pcRecording_->hide();
    // Stopping with no recording running counts as success.
    if (!recorder) return true;
    const bool ok = recorder->Close();
    const FrameRecorder::Figures f = recorder->GetFigures();
    log("CViewPage: recording ended, %" PRIu64 " frames written, %" PRIu64 " skipped%s%s", f.written, f.skipped,
        ok ? "" : ": ", ok ? "" : recorder->Error().c_str());
    if (!ok && error != nullptr) *error = tr("Nothing was recorded: %1").arg(QString::fromStdString(recorder->Error()));
    return ok;
}

bool CViewPage::Recording() const {
    std::lock_guard lock(recorderMutex_);
    return recorder_ != nullptr;
}

}  // namespace solvikar
