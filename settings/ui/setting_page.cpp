/*
 * Edits one camera's setup in the upper part (name, password, video and photo modes, date and
 * time, sound, TV system) and its cloud accounts and cloud access point in the lower part. A
 * non-spontaneous show starts a worker read. UWM_SETTING_GET_COMPLETE then hands over the
 * identity, setting and cloud records, ApplyRecords fills the widgets from them, and
 * EnableControls switches off whatever lacks its record. Choice and picker handlers change
 * setting_ and cloud_ in place, and the save buttons build documents from those records and start
 * workers, whose completion messages report the outcome and may start a rescan or an exit. Opening
 * the cloud AP list sets returningFromCloudApList_, so the show that follows only refreshes the
 * cloud part instead of reading the camera again.
 */
#include "settings/ui/setting_page.h"

#include <QDateTime>
#include <QFrame>
#include <QShowEvent>

#include "camera/camera_slots.h"
#include "camera/http_web_tool.h"
#include "camera/orvane_xml_parser.h"
#include "platform/log.h"
#include "resources/string_table.h"
#include "settings/clock_text.h"
#include "settings/cloud_edits.h"
#include "settings/input_rules.h"
#include "settings/setting_documents.h"
#include "settings/ui/small_dialogs.h"
#include "widgets/gdip_button.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"
#include "wifi/camera_profile.h"

namespace solvikar {

namespace {

// Three columns of buttons; a row's label takes the first, its field the other two.
constexpr int kPageWidth = 476;
constexpr int kLeft = 16;
constexpr int kColumnWidth = 142;
constexpr int kGap = 9;
constexpr int kRowHeight = 34;
constexpr int kFieldHeight = 30;
constexpr int kLineStep = 38;
// Left edge of button column i: Column(0) = 16, Column(1) = 16 + 151 = 167, Column(2) = 318, so
// the third column ends at 460, leaving the same 16 px margin on the 476 px page.
constexpr int Column(int i) { return kLeft + i * (kColumnWidth + kGap); }
constexpr int kFieldX = Column(1);
// A field covers columns 1 and 2 and their gap: 142 * 2 + 9 = 293 px, ending at 167 + 293 = 460
// like the content width (142 * 3 + 18 = 444 from x 16).
constexpr int kFieldWidth = kColumnWidth * 2 + kGap;
constexpr int kContentWidth = kColumnWidth * 3 + kGap * 2;

// Q and S convert between std::string and QString through UTF-8, as QString::fromStdString and
// toStdString do.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// Each array runs parallel to its texts array below it, index for index. The words are the values
// stored in VIDEO_MODE and PHOTO_MODE and compared by ChoiceGroup, and the build loops assume six
// and three entries.
const char* const kVideoModes[] = {"VIDEO", "ENDLESS_REC", "VIDEO_TIME_LAPSE", "VIDEO_EFFECTS", "VIDEO_PHOTO",
                                   "HIGH_SPEED"};
const unsigned kVideoModeTexts[] = {kStrSetupVideo, kStrEndlessRec, kStrVideoTimeLapse, kStrVideoEffects,
                                    kStrVideoAndPhoto, kStrHighSpeed};
const char* const kPhotoModes[] = {"PHOTO", "BURST", "PHOTO_TIME_LAPSE"};
const unsigned kPhotoModeTexts[] = {kStrSetupPhoto, kStrBurst, kStrPhotoTimeLapse};

}  // namespace

// --- Choice groups ----------------------------------------------------------------------

void CSettingPage::ChoiceGroup::Show(const std::string& word) const {
    // Gives the pressed look only to the button whose word equals the given one, so an empty word
    // clears every button in the group.
    for (const auto& [value, button] : choices) button->SetPressedLook(value == word);
}

CGdipButton* CSettingPage::ChoiceGroup::Find(std::string_view word) const {
    // Returns the first button whose word matches, or nullptr when none does.
    for (const auto& [value, button] : choices)
        if (value == word) return button;
    return nullptr;
}

void CSettingPage::ChoiceGroup::SetEnabled(bool enabled) const {
    for (const auto& choice : choices) choice.second->setEnabled(enabled);
}

// --- Building the page ------------------------------------------------------------------

CSettingPage::CSettingPage(QWidget* parent) : CPageBase("CSettingPage", QSize(kPageWidth, 100), parent) {
    // %2 colours both the row labels and the read-only edits, and the primary rule applies to
    // buttons given the "primary" property, which are save_ and toCloud_.
    setStyleSheet(QStringLiteral("QLabel#GroupLabel { color: %1; } QLabel#RowLabel { color: %2; }"
                                 "QLineEdit:read-only { color: %2; }"
                                 "QPushButton[primary=\"true\"] { color: %3; border-color: %4; }")
                      .arg(theme::kAccentMuted.name(), theme::kTextMuted.name(), theme::kAccent.name(),
                           theme::kAccentMuted.name()));
    // Order matters. BuildCameraPart sets cloudTop_, which BuildCloudPart places the heading from,
    // and LayOutCloudPart, called at its end, puts camera edits such as name_ into the tab order.
    // InstallHandlers connects edits that must already exist, and EnableControls, with no records
    // yet, leaves every record-bound control disabled.
    BuildCameraPart();
    BuildCloudPart();
    InstallHandlers();
    EnableControls();
}

CSettingPage::~CSettingPage() = default;

QLabel* CSettingPage::AddGroupLabel(unsigned id, int y) {
    auto* label = new QLabel(UiLabel(id), this);
    label->setObjectName("GroupLabel");
    label->setFont(UiFont(13, QFont::DemiBold));
    label->setGeometry(kLeft, y, kContentWidth, 20);
    return label;
}

QLabel* CSettingPage::AddRowLabel(unsigned id, int y) {
    auto* label = new QLabel(UiLabel(id), this);
    label->setObjectName("RowLabel");
    label->setGeometry(kLeft, y, kColumnWidth, kRowHeight);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit* CSettingPage::AddEdit(const char* name, int y, bool secret) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    // Centres the 30 px field in the 34 px row: (34 - 30) / 2 = 2 px below the row's top.
    edit->setGeometry(kFieldX, y + (kRowHeight - kFieldHeight) / 2, kFieldWidth, kFieldHeight);
    edit->setMaxLength(64);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

CGdipButton* CSettingPage::AddChoice(const char* name, const QString& text, int x, int y) {
    auto* button = new CGdipButton(StateImages(u"choice"), this);
    button->setObjectName(name);
    QString label = text;
    // Doubling each ampersand makes a literal "&" appear as itself, e.g. "A&B" is set as "A&&B".
    button->setText(label.replace(QLatin1Char('&'), QLatin1String("&&")));  // drawn with mnemonics hidden
    button->setFont(UiFont(13));
    button->move(x, y);
    return button;
}

QPushButton* CSettingPage::AddButton(const char* name, const QString& text, QRect geometry) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setGeometry(geometry);
    // Qt::TabFocus lets these buttons take focus from the Tab key but not from a click.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

void CSettingPage::BuildCameraPart() {
    AddHeading(UiLabel(kStrCameraSettings));
    // The running y advances row by row: the ID/password group label at 48, the camera ID row at
    // 72, then name at 110, password at 148 and confirm at 186, and the video-mode label at 186 +
    // 38 + 12 = 236.
    int y = 48;
    AddGroupLabel(kStrIdPassword, y);
    y += 24;
    AddRowLabel(kStrCameraId, y);
    cameraId_ = AddEdit("CameraId", y, false);
    // Display only; with NoFocus and no place in the tab order at LayOutCloudPart it is skipped by
    // the keyboard.
    cameraId_->setReadOnly(true);
    cameraId_->setFocusPolicy(Qt::NoFocus);
    y += kLineStep;
    AddRowLabel(kStrCameraName, y);
    name_ = AddEdit("CameraName", y, false);
    y += kLineStep;
    AddRowLabel(kStrPassword, y);
    password_ = AddEdit("Password", y, true);
    KeepToAllowedCharacters(password_);
    y += kLineStep;
    AddRowLabel(kStrConfirm, y);
    confirm_ = AddEdit("Confirm", y, true);
    KeepToAllowedCharacters(confirm_);
    y += kLineStep + 12;

    AddGroupLabel(kStrVideoModeOptions, y);
    y += 24;
    for (int i = 0; i < 6; ++i) {
        // Six choices in two rows of three: i % 3 picks the column and i / 3 the row, 40 px apart,
        // so i = 4 goes to Column(1) at y + 40.
        CGdipButton* b = AddChoice(kVideoModes[i], UiLabel(kVideoModeTexts[i]), Column(i % 3), y + (i / 3) * (kRowHeight + 6));
        videoModes_.choices.emplace_back(kVideoModes[i], b);
        // i is captured by value, so each button passes its own word to OnVideoMode.
        connect(b, &QAbstractButton::clicked, this, [this, i] { OnVideoMode(kVideoModes[i]); });
    }
    // Moves past both choice rows (2 * 40) plus a 12 px gap.
    y += 2 * (kRowHeight + 6) + 12;
    AddGroupLabel(kStrPhotoModeOptions, y);
    y += 24;
    for (int i = 0; i < 3; ++i) {
        CGdipButton* b = AddChoice(kPhotoModes[i], UiLabel(kPhotoModeTexts[i]), Column(i), y);
        photoModes_.choices.emplace_back(kPhotoModes[i], b);
        connect(b, &QAbstractButton::clicked, this, [this, i] { OnPhotoMode(kPhotoModes[i]); });
    }
    y += kRowHeight + 18;

    AddGroupLabel(kStrDateAndTime, y);
    y += 24;
    date_ = AddButton("DateButton", UiLabel(kStrDatePlaceholder), QRect(Column(0), y, kColumnWidth, kRowHeight));
    time_ = AddButton("TimeButton", UiLabel(kStrTimePlaceholder), QRect(Column(1), y, kColumnWidth, kRowHeight));
    // The PC-time button sits in the third column next to the date and time buttons and fills both
    // from the computer's clock.
    pcTime_ = new CGdipButton(StateImages(u"pc_time"), this);
    pcTime_->setObjectName("PcTimeButton");
    pcTime_->move(Column(2), y);
    connect(date_, &QPushButton::clicked, this, [this] { OnDate(); });
    connect(time_, &QPushButton::clicked, this, [this] { OnTime(); });
    connect(pcTime_, &QAbstractButton::clicked, this, [this] { OnPcTime(); });
    y += kRowHeight + 18;

    // The word passed to the row's handler and stored in the setting, the button's object name,
    // and its string id.
    struct Choice {
        const char* word;
        const char* objectName;
        unsigned text;
    };
    // A row's label and its two choices in the other columns.
    auto pairRow = [&](unsigned label, ChoiceGroup& group, const Choice (&choices)[2],
                       void (CSettingPage::*handler)(const std::string&)) {
        AddRowLabel(label, y);
        for (int i = 0; i < 2; ++i) {
            const std::string word = choices[i].word;
            CGdipButton* b = AddChoice(choices[i].objectName, UiLabel(choices[i].text), Column(i + 1), y);
            group.choices.emplace_back(word, b);
            // The word is copied into the lambda because the brace-initialised choices array
            // exists only for the duration of the pairRow call.
            connect(b, &QAbstractButton::clicked, this, [this, handler, word] { (this->*handler)(word); });
        }
    };
    pairRow(kStrOperationSound, sound_, {{"ON", "SoundOn", kStrOn}, {"OFF", "SoundOff", kStrOff}}, &CSettingPage::OnSound);
    y += kRowHeight + 8;
    pairRow(kStrTvSystem, tvSystem_, {{"50HZ", "Tv50Hz", kStrTv50Hz}, {"60HZ", "Tv60Hz", kStrTv60Hz}},
            &CSettingPage::OnTvSystem);
    y += kRowHeight + 18;

    // Widened to two columns because only the third holds the button in this row.
    AddRowLabel(kStrFormatSdCard, y)->setFixedWidth(kColumnWidth * 2);
    format_ = AddButton("FormatButton", UiLabel(kStrFormat), QRect(Column(2), y, kColumnWidth, kRowHeight));
    connect(format_, &QPushButton::clicked, this, [this] { OnFormat(); });
    y += kRowHeight + 8;
    AddRowLabel(kStrDefaultLabel, y);
    default_ = AddButton("DefaultButton", UiLabel(kStrReset), QRect(Column(2), y, kColumnWidth, kRowHeight));
    connect(default_, &QPushButton::clicked, this, [this] { OnDefault(); });
    y += kRowHeight + 22;
    // Spans both field columns and is 4 px taller than a row.
    save_ = AddButton("SaveButton", UiLabel(kStrSaveToCamera), QRect(kFieldX, y, kFieldWidth, kRowHeight + 4));
    save_->setProperty("primary", true);
    connect(save_, &QPushButton::clicked, this, [this] { OnSaveToCamera(); });
    y += kRowHeight + 4 + 24;

    auto* line = new QFrame(this);
    line->setObjectName("PartDivider");
    line->setGeometry(kLeft, y, kContentWidth, 1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(theme::kLine.name()));
    // The cloud part starts 12 px under the divider, and BuildCloudPart and LayOutCloudPart both
    // position from cloudTop_.
    cloudTop_ = y + 12;
}

// The cloud widgets are created at y 0 or with empty geometry, and LayOutCloudPart gives them
// their places at the end.
void CSettingPage::BuildCloudPart() {
    auto* heading = new QLabel(UiLabel(kStrAccountSetting), this);
    heading->setObjectName("PageHeading");
    heading->setFont(UiFont(18, QFont::DemiBold));
    heading->setGeometry(kLeft, cloudTop_, kContentWidth, 30);

    // The service names are the services' own.
    ustream_ = AddChoice("ServiceUstream", QStringLiteral("Ustream"), Column(0), 0);
    youtube_ = AddChoice("ServiceYoutube", QStringLiteral("YouTube"), Column(0), 0);
    connect(ustream_, &QAbstractButton::clicked, this, [this] { OnService(kUstreamAccount); });
    connect(youtube_, &QAbstractButton::clicked, this, [this] { OnService(kYoutubeAccount); });
    newAccount_ = new CGdipButton(StateImages(u"new_account"), this);
    newAccount_->setObjectName("NewAccount");
    connect(newAccount_, &QAbstractButton::clicked, this, [this] { OnNewAccount(); });
    help_ = AddButton("HelpButton", UiLabel(kStrHelp), QRect(Column(2), 0, kColumnWidth, kRowHeight));
    connect(help_, &QPushButton::clicked, this, [this] { OnHelp(); });

    // Index order matters to LayOutCloudPart: entries 0 to 3 are the first account's email,
    // username, password and confirm rows, and 4 and 5 the second account's username and password.
    const unsigned labels[] = {kStrEmail, kStrUsername, kStrPassword, kStrConfirm, kStrUsername, kStrPassword};
    for (size_t i = 0; i < accountLabels_.size(); ++i) accountLabels_[i] = AddRowLabel(labels[i], 0);
    email_ = AddEdit("Email", 0, false);
    userName_ = AddEdit("UserName", 0, false);
    cloudPassword_ = AddEdit("CloudPassword", 0, true);
    cloudPassword2_ = AddEdit("CloudPassword2", 0, true);
    youtubeUserName_ = AddEdit("YoutubeUserName", 0, false);
    youtubePassword_ = AddEdit("YoutubePassword", 0, true);
    for (QLineEdit* e : {cloudPassword_, cloudPassword2_, youtubeUserName_, youtubePassword_}) KeepToAllowedCharacters(e);

    apLabel_ = new QLabel(UiLabel(kStrAccessPointSetting), this);
    apLabel_->setObjectName("GroupLabel");
    apLabel_->setFont(UiFont(13, QFont::DemiBold));
    cloudAp_ = new QPushButton(UiLabel(kStrAddCloudAp), this);
    cloudAp_->setObjectName("CloudApButton");
    cloudApGo_ = new CGdipButton(StateImages(u"go"), this);
    cloudApGo_->setObjectName("CloudApGo");
    connect(cloudAp_, &QPushButton::clicked, this, [this] { OnCloudAp(); });
    connect(cloudApGo_, &QAbstractButton::clicked, this, [this] { OnCloudAp(); });
    // Geometry is left empty here because LayOutCloudPart sets it.
    cloudSave_ = AddButton("CloudSaveButton", UiLabel(kStrSaveToCamera), {});
    toCloud_ = AddButton("CameraToCloudButton", UiLabel(kStrCameraToCloud), {});
    toCloud_->setProperty("primary", true);
    connect(cloudSave_, &QPushButton::clicked, this, [this] { OnCloudSave(); });
    connect(toCloud_, &QPushButton::clicked, this, [this] { OnCameraToCloud(); });
    LayOutCloudPart();
}

// Rerun whenever the new-account state may change, because the confirm-password row is shown only
// for an account still to be made, and every row below it shifts by one line step.
void CSettingPage::LayOutCloudPart() {
    // Without a cloud record the page lays out as for an existing account.
    const bool fresh = cloud_ != nullptr && IsNewAccount(*cloud_, kUstreamAccount);
    int y = cloudTop_ + 42;
    ustream_->move(Column(0), y);
    newAccount_->move(Column(1), y);
    help_->move(Column(2), y);
    y += kRowHeight + 10;
    QLineEdit* const ustreamFields[] = {email_, userName_, cloudPassword_, cloudPassword2_};
    // Shown rows advance y by 38 each, and a hidden row keeps y where it was, so the rows below
    // close up.
    for (size_t i = 0; i < 4; ++i) {
        // The second password only for an account still to be made.
        const bool shown = i != 3 || fresh;
        accountLabels_[i]->setVisible(shown);
        ustreamFields[i]->setVisible(shown);
        if (!shown) continue;
        accountLabels_[i]->move(kLeft, y);
        ustreamFields[i]->move(kFieldX, y + (kRowHeight - kFieldHeight) / 2);
        y += kLineStep;
    }
    y += 12;
    youtube_->move(Column(0), y);
    y += kRowHeight + 10;
    QLineEdit* const youtubeFields[] = {youtubeUserName_, youtubePassword_};
    for (size_t i = 0; i < 2; ++i) {
        accountLabels_[4 + i]->move(kLeft, y);
        youtubeFields[i]->move(kFieldX, y + (kRowHeight - kFieldHeight) / 2);
        y += kLineStep;
    }
    y += 12;
    apLabel_->setGeometry(kLeft, y, kContentWidth, 20);
    y += 24;
    // Leaves room for the 34 px go button plus a gap: width 444 - 43 = 401, with the go button at
    // x 16 + 410 = 426.
    cloudAp_->setGeometry(kLeft, y, kContentWidth - 34 - kGap, kRowHeight);
    cloudApGo_->move(kLeft + kContentWidth - 34, y);
    y += kRowHeight + 22;
    cloudSave_->setGeometry(Column(1), y, kColumnWidth, kRowHeight + 4);
    toCloud_->setGeometry(Column(2), y, kColumnWidth, kRowHeight + 4);
    y += kRowHeight + 4 + 20;
    // The height the page keeps is that with every field shown.
    if (!fresh) y += kLineStep;
    setFixedHeight(y);
    // Tab order follows the page from top to bottom.
    QWidget* order[] = {name_, password_, confirm_, date_, time_, format_, default_, save_, help_, email_,
                        userName_, cloudPassword_, cloudPassword2_, youtubeUserName_, youtubePassword_, cloudAp_,
                        cloudSave_, toCloud_};
    // Links each widget to the next; i + 1 < size stops at the last pair. The camera ID edit and
    // the choice buttons are not in this chain.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void CSettingPage::InstallHandlers() {
    OnMessage(UWM_CAMERA_STATUS, [this](Message& m) { OnCameraStatus(m); });
    OnMessage(UWM_SETTING_GET_COMPLETE, [this](Message& m) { OnGetComplete(m); });
    OnMessage(UWM_SETTING_SAVE_COMPLETE, [this](Message& m) { OnSaveComplete(m); });
    OnMessage(UWM_CLOUD_SAVE_COMPLETE, [this](Message& m) { OnCloudSaveComplete(m); });
    OnMessage(UWM_FORMATSD_COMPLETE, [this](Message& m) { OnFormatComplete(m); });
    OnMessage(UWM_DEFAULT_COMPLETE, [this](Message& m) { OnDefaultComplete(m); });
    OnMessage(UWM_GOCLOUD_COMPLETE, [this](Message& m) {
        // Only a negative wParam is reported, as the camera's error text, and other results pass
        // silently.
        if (m.wParam < 0) Tell(CameraErrorMessage(static_cast<int>(m.wParam)), PromptIcon::Information);
    });
    OnMessage(UWM_RESCAN_COMPLETE, [this](Message&) {
        // The camera's network changed: back to the camera list, which scans again.
        if (host_ != nullptr) host_->PostToMain(Message(UWM_SELECT_PAGE, kPageConnection));
    });
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { OnCameraNameEdited(text); });
    connect(email_, &QLineEdit::textEdited, this, [this](const QString& text) {
        log("OnEnChangeEditUstreamEmail, email: %s", S(text).c_str());
    });
    connect(userName_, &QLineEdit::textEdited, this, [this](const QString& text) {
        log("OnEnChangeEditUstreamUsername, username: %s", S(text).c_str());
    });
    // Email and username get the same character limit as the four edits limited in BuildCloudPart.
    KeepToAllowedCharacters(email_);
    KeepToAllowedCharacters(userName_);
}

// --- Show and hide ----------------------------------------------------------------------

void CSettingPage::showEvent(QShowEvent* event) {
    // The base handler runs first, even for the spontaneous shows that return right after.
    CPageBase::showEvent(event);
    if (event->spontaneous()) return;  // the window came back from the task bar
    // Coming back from the cloud AP list only restates the cloud record's state and keeps what was
    // typed in the account edits; reading the camera again here would replace cloud_ and drop the
    // changes made in the list.
    if (returningFromCloudApList_) {
        returningFromCloudApList_ = false;
        RefreshCloudPart(false);
        (email_->isVisible() && email_->isEnabled() ? email_ : userName_)->setFocus();
        return;
    }
    // Clears what the workers saved before a new read is started from this page.
    workers_.ClearSaved();
    name_->setFocus();
    workers_.StartGetCameraSettingNCloudModeInfo();
}

void CSettingPage::hideEvent(QHideEvent* event) {
    CPageBase::hideEvent(event);
    if (event->spontaneous()) return;
    // A worker stopped while the waiting indicator was its own must not leave it up.
    if (workers_.RequestStopAll() && host_ != nullptr) host_->PostToMain(Message(UWM_WAITING_END));
}

// --- Messages -----------------------------------------------------------------------------

void CSettingPage::Tell(const std::string& text, PromptIcon icon) {
    // Without a host nothing is shown; Ask then returns false, so every action guarded by a
    // question is cancelled.
    if (host_ != nullptr) host_->Prompts().ShowMessage(text, "", icon, PromptButtons::Ok, nullptr);
}

void CSettingPage::Tell(unsigned id, PromptIcon icon) { Tell(LoadStringExpanded(id), icon); }

bool CSettingPage::Ask(const std::string& text) {
    return host_ != nullptr && host_->Prompts().ShowMessage(text, "", PromptIcon::Information,
                                                            PromptButtons::OkCancel, nullptr) == PromptResult::Ok;
}

void CSettingPage::OnCameraStatus(Message& m) {
    // Messages carrying any other record type are ignored.
    auto* s = dynamic_cast<CameraStatus*>(m.record.get());
    if (s == nullptr) return;
    log("Setup, vres:%s, err:%s, adpt:%s, batt:%s, zEnable:%s, z:%s, zMax:%s, space:%s, rec:%s, sd:%s, fmt:%s, "
        "type:%s, recT:%s, rmnT:%s, ado:%s, inv:%s, loop:%s, photoTimeLapse:%s",
        s->VideoResolution.c_str(), s->ErrorCode.c_str(), s->Adaptor.c_str(), s->Battery.c_str(),
        s->DZoomEnable.c_str(), s->DigitalZoom.c_str(), s->DigitalZoomMax.c_str(), s->Space.c_str(),
        s->Recording.c_str(), s->SD.c_str(), s->FormatStatus.c_str(), s->StreamType.c_str(),
        s->RecordingTime.c_str(), s->RemainingTime.c_str(), s->Audio.c_str(), s->Inverter.c_str(), s->Loop.c_str(),
        s->PhotoTimeLapse.c_str());
    // Only FHD50 and FHD60 count as FHD, and OnVideoMode uses the flag to refuse ENDLESS_REC.
    fhdMode_ = s->VideoResolution == "FHD50" || s->VideoResolution == "FHD60";
}

void CSettingPage::OnGetComplete(Message& m) {
    // Each record in the snapshot is moved into the page, and a null one means the camera did not
    // deliver it, which EnableControls turns into disabled controls.
    auto* snapshot = dynamic_cast<SettingsSnapshot*>(m.record.get());
    if (snapshot == nullptr) return;
    identity_ = std::move(snapshot->identity);
    setting_ = std::move(snapshot->setting);
    cloud_ = std::move(snapshot->cloud);
    nameModified_ = snapshot->nameModified;
    passwordModified_ = snapshot->passwordModified;
    // The fresh setting record carries the camera's own clock, so no picked time is pending any
    // more.
    dateTimeChanged_ = false;
    ApplyRecords();
    ++readCount_;
    // The name edit could not take the focus while it waited for the camera's record.
    if (name_->isEnabled() && isVisible()) name_->setFocus();
    // After a restore to defaults, this reread finishes the flow, with the name and password flags
    // taken from the snapshot.
    if (!defaultPending_) return;
    defaultPending_ = false;
    FollowUp(kStrBackToDefault, kStrBackToDefaultRescan);
}

void CSettingPage::ApplyRecords() {
    const CameraIdentity current = Cameras().Current();
    if (identity_) {
        // Uses the stored camera ID when it is not empty; otherwise it joins UpToFirstDash of the
        // camera's name with the MAC's last six characters, e.g. a 12-character MAC gives
        // substr(6), and a MAC of six or fewer characters is used whole.
        cameraId_->setText(Q(!current.cameraId.empty()
                                      ? current.cameraId
                                      : UpToFirstDash(identity_->name) +
                                            identity_->mac.substr(identity_->mac.size() > 6 ? identity_->mac.size() - 6 : 0)));
        name_->setText(Q(identity_->name));
        name_->setCursorPosition(static_cast<int>(name_->text().size()));
        // loadedName_ is the reference OnCameraNameEdited compares each edit with.
        loadedName_ = identity_->name;
    } else {
        // Shown for what it is; without the camera's own record nothing can be saved.
        cameraId_->setText(Q(current.cameraId));
        name_->setText(Q(current.name));
    }
    // Both edits get the stored password, so an untouched pair matches when saved.
    password_->setText(Q(current.password));
    confirm_->setText(Q(current.password));
    if (setting_) {
        // Writing the defaults into setting_ means a later save sends them too, not just the
        // pressed look.
        if (setting_->VIDEO_MODE.empty()) setting_->VIDEO_MODE = "VIDEO";
        if (setting_->PHOTO_MODE.empty()) setting_->PHOTO_MODE = "PHOTO";
        videoModes_.Show(setting_->VIDEO_MODE);
        photoModes_.Show(setting_->PHOTO_MODE);
        date_->setText(Q(FormatDateTexts(setting_->Year, setting_->Month, setting_->Day)));
        time_->setText(Q(FormatClockTexts(setting_->Hour, setting_->Minute)));
        sound_.Show(setting_->Sound);
        tvSystem_.Show(setting_->TVSystem);
    } else {
        // Show with an empty word clears every button in each group.
        for (const ChoiceGroup* g : {&videoModes_, &photoModes_, &sound_, &tvSystem_}) g->Show({});
        date_->setText(UiLabel(kStrDatePlaceholder));
        time_->setText(UiLabel(kStrTimePlaceholder));
    }
    // true, so the account edits are overwritten from the newly read record.
    RefreshCloudPart(true);
    EnableControls();
}

void CSettingPage::RefreshCloudPart(bool accounts) {
    if (accounts) {
        const CloudAccount empty;
        // The first account is read only when the list is not empty, and the second only when the
        // list is longer than kYoutubeAccount. Otherwise a default-constructed empty account fills
        // the edits.
        const CloudAccount& u = cloud_ && !cloud_->accounts.empty() ? cloud_->accounts[kUstreamAccount] : empty;
        const CloudAccount& y = cloud_ && cloud_->accounts.size() > kYoutubeAccount ? cloud_->accounts[kYoutubeAccount] : empty;
        email_->setText(Q(u.EMAIL));
        userName_->setText(Q(u.USERNAME));
        cloudPassword_->setText(Q(u.PASSWORD));
        cloudPassword2_->setText(Q(u.PASSWORD));
        youtubeUserName_->setText(Q(y.USERNAME));
        youtubePassword_->setText(Q(y.PASSWORD));
    }
    ustream_->SetPressedLook(cloud_ && IsActiveAccount(*cloud_, kUstreamAccount));
    youtube_->SetPressedLook(cloud_ && IsActiveAccount(*cloud_, kYoutubeAccount));
    newAccount_->SetPressedLook(cloud_ && IsNewAccount(*cloud_, kUstreamAccount));
    // The AP button names the active access point's SSID, or asks for one when there is none or no
    // cloud record.
    const CloudAP* active = cloud_ ? ActiveCloudAp(*cloud_) : nullptr;
    cloudAp_->setText(active != nullptr ? Q(active->SSID) : UiLabel(kStrAddCloudAp));
    // Laid out again because the new-account look set above decides whether the confirm row is
    // shown.
    LayOutCloudPart();
    EnableControls();
}

// Replaces the cloud record. Only when there was none before are the account edits filled from the
// new one; otherwise the text typed in them is kept.
void CSettingPage::AdoptCloud(std::unique_ptr<CloudSetting> cloud) {
    const bool had = cloud_ != nullptr;
    cloud_ = std::move(cloud);
    // A record where there was none fills the account fields too.
    RefreshCloudPart(!had);
}

void CSettingPage::EnableControls() {
    // What needs a record the camera did not deliver stays off (its checks with it).
    const bool identity = identity_ != nullptr;
    for (QWidget* w : std::initializer_list<QWidget*>{name_, password_, confirm_, save_}) w->setEnabled(identity);
    const bool setting = setting_ != nullptr;
    for (const ChoiceGroup* g : {&videoModes_, &photoModes_, &sound_, &tvSystem_}) g->SetEnabled(setting);
    for (QWidget* w : std::initializer_list<QWidget*>{date_, time_, pcTime_}) w->setEnabled(setting);
    // The same conditions under which RefreshCloudPart reads each account.
    const bool ustream = cloud_ && !cloud_->accounts.empty();
    const bool youtube = cloud_ && cloud_->accounts.size() > kYoutubeAccount;
    for (QWidget* w : std::initializer_list<QWidget*>{ustream_, newAccount_, email_, userName_, cloudPassword_, cloudPassword2_})
        w->setEnabled(ustream);
    for (QWidget* w : std::initializer_list<QWidget*>{youtube_, youtubeUserName_, youtubePassword_}) w->setEnabled(youtube);
    // Cloud save needs only a record; toCloud_ stays enabled because OnCameraToCloud runs its own
    // checks.
    cloudSave_->setEnabled(cloud_ != nullptr);
}

CGdipButton* CSettingPage::VideoModeButton(std::string_view word) const { return videoModes_.Find(word); }
CGdipButton* CSettingPage::PhotoModeButton(std::string_view word) const { return photoModes_.Find(word); }
CGdipButton* CSettingPage::ChoiceButton(const char* objectName) const {
    // findChild searches all descendants by object name and returns nullptr when none matches.
    return findChild<CGdipButton*>(QString::fromLatin1(objectName));
}

// --- Camera part: buttons ---------------------------------------------------------------

void CSettingPage::OnVideoMode(const std::string& word) {
    if (!setting_) return;
    // In FHD the endless-recording mode is refused, and the pressed look goes back to the mode
    // already stored.
    if (word == "ENDLESS_REC" && fhdMode_) {
        videoModes_.Show(setting_->VIDEO_MODE);
        Tell(kStrEndlessRecRefused, PromptIcon::Exclamation);
        return;
    }
    setting_->VIDEO_MODE = word;
    videoModes_.Show(word);
}

void CSettingPage::OnPhotoMode(const std::string& word) {
    if (!setting_) return;
    setting_->PHOTO_MODE = word;
    photoModes_.Show(word);
}

void CSettingPage::OnSound(const std::string& value) {
    if (!setting_) return;
    setting_->Sound = value;
    sound_.Show(value);
}

void CSettingPage::OnTvSystem(const std::string& value) {
    if (!setting_) return;
    setting_->TVSystem = value;
    tvSystem_.Show(value);
}

void CSettingPage::OnDate() {
    if (!setting_) return;
    // When the stored fields do not form a valid date, e.g. Month "13", the picker opens on
    // today's date.
    QDate date(ReadDecimal(setting_->Year), ReadDecimal(setting_->Month), ReadDecimal(setting_->Day));
    if (!date.isValid()) date = QDate::currentDate();
    DatePickerDlg dialog(date, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const QDate picked = dialog.Date();
    // Set only when the picker is accepted, and it decides whether the next save includes the date
    // and time.
    dateTimeChanged_ = true;
    setting_->Year = std::to_string(picked.year());
    setting_->Month = std::to_string(picked.month());
    setting_->Day = std::to_string(picked.day());
    date_->setText(Q(FormatDateTexts(setting_->Year, setting_->Month, setting_->Day)));
}

void CSettingPage::OnTime() {
    if (!setting_) return;
    // QTime is invalid for values such as hour 24 or minute 60, and then the current time is
    // offered.
    QTime time(ReadDecimal(setting_->Hour), ReadDecimal(setting_->Minute));
    if (!time.isValid()) time = QTime::currentTime();
    TimePickerDlg dialog(time, this);
    if (RunDialog(dialog) != QDialog::Accepted) return;
    const QTime picked = dialog.Time();
    dateTimeChanged_ = true;
    setting_->Hour = std::to_string(picked.hour());
    setting_->Minute = std::to_string(picked.minute());
    time_->setText(Q(FormatClock(picked.hour(), picked.minute())));
}

void CSettingPage::OnPcTime() {
    if (!setting_) return;
    const QDateTime now = QDateTime::currentDateTime();
    // All five fields come from one local timestamp, so the date and time shown agree.
    setting_->Year = std::to_string(now.date().year());
    setting_->Month = std::to_string(now.date().month());
    setting_->Day = std::to_string(now.date().day());
    setting_->Hour = std::to_string(now.time().hour());
    setting_->Minute = std::to_string(now.time().minute());
    dateTimeChanged_ = true;
    date_->setText(Q(FormatDateTexts(setting_->Year, setting_->Month, setting_->Day)));
    time_->setText(Q(FormatClock(now.time().hour(), now.time().minute())));
}

void CSettingPage::OnCameraNameEdited(const QString& text) {
    const std::string prefix =
        CameraNamePrefix(Cameras().Current().cameraId, identity_ ? &identity_->name : nullptr);
    log("OnEnChangeEditCsCname, Camera NAME: %s", S(text).c_str());
    // ApplyCameraNameChange decides from the prefix, the last accepted name and the new text. Its
    // lastAccepted becomes the next reference, and rewrite says whether the edit must be replaced.
    const CameraNameChange change = ApplyCameraNameChange(prefix, loadedName_, S(text));
    loadedName_ = change.lastAccepted;
    if (!change.rewrite) return;
    // setText does not emit textEdited, so rewriting the edit does not call this handler again.
    name_->setText(Q(change.text));
    name_->setCursorPosition(static_cast<int>(name_->text().size()));
}

void CSettingPage::OnSaveToCamera() {
    if (!identity_) return;
    // Asked before the checks, so a refused question leaves every flag as it was.
    if (!Ask(LoadString(kStrSaveSettingQuestion))) return;
    const std::string name = S(name_->text());
    const std::string password = S(password_->text());
    if (std::optional<unsigned> failed = CheckCameraSave(name, password, S(confirm_->text()))) {
        Tell(*failed, PromptIcon::Exclamation);
        return;
    }
    // The name is compared with the camera's record and the password with the one stored for the
    // current camera, and FollowUp decides from these whether a rescan is needed.
    nameModified_ = name != identity_->name;
    passwordModified_ = password != Cameras().Current().password;
    // Remembers whether this save carried the date and time, so that a failure can mark them as
    // pending again.
    timeInSave_ = dateTimeChanged_;
    // setting_ may be null here, since only the identity record is required for this save.
    const std::string document = BuildCameraSetupDocument(name, password, setting_.get(), dateTimeChanged_);
    dateTimeChanged_ = false;
    workers_.StartSetCameraSetting(document, name, password);
}

void CSettingPage::OnSaveComplete(Message& m) {
    const int result = static_cast<int>(m.wParam);
    if (result != WWW_SUCCESS) {
        // Nothing changed on the camera: the page keeps what it would have sent.
        dateTimeChanged_ = dateTimeChanged_ || timeInSave_;
        Tell(FailureMessage(result, kStrCannotBeSaved), PromptIcon::Information);
        return;
    }
    FollowUp(kStrChangesSaved, kStrChangesSavedCameraRescan);
}

// Without a name or password change a plain message is enough. Otherwise the camera's network
// identity changed, so a rescan is started with the new name and flags.
void CSettingPage::FollowUp(unsigned unchanged, unsigned rescan) {
    if (!nameModified_ && !passwordModified_) {
        Tell(unchanged, PromptIcon::Information);
        return;
    }
    Tell(rescan, PromptIcon::Information);
    // The old name's pass phrase is no longer of use; the new name gets the new one.
    const std::string name = S(name_->text());
    // The old name's stored password is cleared first and the new one stored after, so when the
    // name did not change, the second call overwrites the first.
    SaveCameraPassword(Cameras().Current().name, "");
    SaveCameraPassword(name, S(password_->text()));
    workers_.StartCameraRescan({name, nameModified_, passwordModified_});
}

void CSettingPage::OnFormat() {
    if (!Ask(LoadString(kStrFormatQuestion))) return;
    // Ask returns true only when there is a host, so host_ is set here.
    host_->StartRemoteControl("FORMATSD", "");
}

void CSettingPage::OnFormatComplete(Message& m) {
    const int result = static_cast<int>(m.wParam);
    if (result == WWW_SUCCESS)
        Tell(kStrFormatCompleted, PromptIcon::Information);
    else
        Tell(FailureMessage(result, kStrCannotFormatSd), PromptIcon::Information);
}

void CSettingPage::OnDefault() {
    if (!Ask(LoadString(kStrRestoreDefaultQuestion))) return;
    // Set before the command starts, so the reread that follows success ends in FollowUp.
    defaultPending_ = true;
    host_->StartRemoteControl("DEFAULT", "");
}

void CSettingPage::OnDefaultComplete(Message& m) {
    const int result = static_cast<int>(m.wParam);
    if (result != WWW_SUCCESS) {
        // The camera kept its settings, its name and its password.
        defaultPending_ = false;
        Tell(FailureMessage(result, kStrCannotBeSaved), PromptIcon::Information);
        return;
    }
    // After the reset, the current camera's password is the one derived from its MAC, and the
    // reread works with it.
    Cameras().SetCurrentPassword(DefaultPasswordFromMac(Cameras().Current().mac));
    workers_.StartGetCameraSettingNCloudModeInfo();
}

// --- Cloud part -------------------------------------------------------------------------

void CSettingPage::OnHelp() {
    Tell(LoadString(kStrPasswordRequirement) + "\n\n" + LoadString(kStrUstreamConsent), PromptIcon::None);
}

void CSettingPage::OnService(size_t account) {
    if (!cloud_) return;
    // Refreshed without the accounts, so the text typed in the account edits survives the change
    // of service.
    ChooseService(*cloud_, account);
    RefreshCloudPart(false);
}

void CSettingPage::OnNewAccount() {
    if (!cloud_) return;
    // Toggles the flag, and the refresh lays the page out again with the confirm row shown or
    // hidden.
    SetNewAccount(*cloud_, kUstreamAccount, !IsNewAccount(*cloud_, kUstreamAccount));
    RefreshCloudPart(false);
}

void CSettingPage::OnCloudAp() {
    // Set before the page switch, so the show that follows the return takes the short path in
    // showEvent.
    returningFromCloudApList_ = true;
    if (host_ != nullptr) host_->PostToMain(Message(UWM_SELECT_PAGE, kPageCloudAp));
}

void CSettingPage::OnCloudSave() {
    if (!cloud_) return;
    const AccountEdits edits{S(email_->text()),           S(userName_->text()),        S(cloudPassword_->text()),
                             S(cloudPassword2_->text()),  S(youtubeUserName_->text()), S(youtubePassword_->text())};
    // A returned string id is the message for refused inputs, and nothing is sent then.
    if (std::optional<unsigned> failed = CollectCloudInputs(*cloud_, edits)) {
        Tell(*failed, PromptIcon::None);
        return;
    }
    if (!Ask(LoadString(kStrSaveCloudSettingQuestion))) return;
    // Tells OnCloudSaveComplete that this save is not followed by a move to the cloud.
    goCloudAfterSave_ = false;
    workers_.StartSetCloudModeInfo(BuildCloudSettingDocument(cloud_.get()), false);
}

void CSettingPage::OnCameraToCloud() {
    // Without a cloud record the edits are not checked, and CheckCameraToCloud gets a null pointer
    // to judge.
    if (cloud_) {
        const AccountEdits edits{S(email_->text()),          S(userName_->text()),        S(cloudPassword_->text()),
                                 S(cloudPassword2_->text()), S(youtubeUserName_->text()), S(youtubePassword_->text())};
        if (std::optional<unsigned> failed = CollectCloudInputs(*cloud_, edits)) {
            Tell(*failed, PromptIcon::None);
            return;
        }
    }
    if (std::optional<unsigned> failed = CheckCameraToCloud(cloud_.get())) {
        Tell(*failed, PromptIcon::Exclamation);
        return;
    }
    if (!Ask(LoadStringExpanded(kStrExitWatchFromCloud))) return;
    // The true argument asks the worker to move to the cloud after saving, and the result of that
    // move comes back in lParam.
    goCloudAfterSave_ = true;
    workers_.StartSetCloudModeInfo(BuildCloudSettingDocument(cloud_.get()), true);
}

void CSettingPage::OnCloudSaveComplete(Message& m) {
    const int result = static_cast<int>(m.wParam);
    const int goResult = static_cast<int>(m.lParam);
    // The flag is copied and cleared first, so every return path leaves it false.
    const bool goCloud = goCloudAfterSave_;
    goCloudAfterSave_ = false;
    if (result != WWW_SUCCESS) {
        // Not saved, so nobody went anywhere: say why and stay.
        Tell(FailureMessage(result, kStrCannotBeSaved), PromptIcon::Information);
        return;
    }
    if (!goCloud) {
        Tell(kStrSaveSuccessfully, PromptIcon::Information);
        return;
    }
    // Only a negative goResult becomes the camera's error text; otherwise the exit-watch message
    // is shown, and the host exits in both cases.
    const std::string refused = goResult < 0 ? CameraErrorMessage(goResult) : std::string();
    Tell(refused.empty() ? LoadStringExpanded(kStrExitWatchFromCloud) : refused, PromptIcon::Information);
    if (host_ != nullptr) host_->ExitAfterGoCloud();
}

}  // namespace solvikar
