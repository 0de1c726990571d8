#pragma once
// CSettingPage: the camera's settings and its cloud settings. Every show reads the
// camera's identity, settings and cloud settings on a worker; the buttons edit the local
// copy of the settings record, and the save buttons send one document each. A rename or a
// new password moves the camera's network, so the page then lets the PC find it again
// and returns to the connection screen. Taller than the page frame: the main window's
// scroll bar moves it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ui/page_base.h"
#include "settings/setting_workers.h"
#include "settings/ui/page_worker_host.h"

namespace solvikar {

class CGdipButton;

class CSettingPage : public CPageBase {
    Q_OBJECT
public:
    explicit CSettingPage(QWidget* parent = nullptr);
    ~CSettingPage() override;

    // The cloud settings, which the cloud access-point page edits too (user-interface
    // thread only). Null while none was read.
    CloudSetting* Cloud() const { return cloud_.get(); }
    // The cloud access-point page read a record while this page had none.
    void AdoptCloud(std::unique_ptr<CloudSetting> cloud);

    // What tests look at.
    const CameraSetting* Setting() const { return setting_.get(); }
    const CameraIdentity* Identity() const { return identity_.get(); }
    bool DateTimeChanged() const { return dateTimeChanged_; }
    bool FhdMode() const { return fhdMode_; }
    // Reads applied to the page so far.
    int ReadCount() const { return readCount_; }
    SettingWorkers& Workers() { return workers_; }
    CGdipButton* VideoModeButton(std::string_view word) const;
    CGdipButton* PhotoModeButton(std::string_view word) const;
    CGdipButton* ChoiceButton(const char* objectName) const;

    // The buttons' handlers (what a press does).
    void OnVideoMode(const std::string& word);
    void OnPhotoMode(const std::string& word);
    void OnSound(const std::string& value);
    void OnTvSystem(const std::string& value);
    void OnDate();
    void OnTime();
    void OnPcTime();
    void OnSaveToCamera();
    void OnFormat();
    void OnDefault();
    void OnCloudSave();
    void OnCameraToCloud();
    void OnHelp();
    void OnService(size_t account);
    void OnNewAccount();
    void OnCloudAp();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildCameraPart();
    void BuildCloudPart();
    void InstallHandlers();
    // Lays the cloud part out from `y` on (the new-account fields come and go).
    void LayOutCloudPart();

    void OnCameraStatus(Message& m);
    void OnGetComplete(Message& m);
    void OnSaveComplete(Message& m);
    void OnCloudSaveComplete(Message& m);
    void OnFormatComplete(Message& m);
    void OnDefaultComplete(Message& m);
    void OnCameraNameEdited(const QString& text);

    void ApplyRecords();
    // The account fields, the service choice and the access point from `cloud_`; with
    // `accounts` false only the access point (back from the access-point list).
    void RefreshCloudPart(bool accounts);
    void EnableControls();
    // After a save or a factory reset: `unchanged` when name and password stayed; else
    // `rescan`, the known pass phrases follow the camera, and the PC looks for it again.
    void FollowUp(unsigned unchanged, unsigned rescan);

    void Tell(const std::string& text, PromptIcon icon);
    void Tell(unsigned id, PromptIcon icon);
    bool Ask(const std::string& text);

    QLabel* AddGroupLabel(unsigned id, int y);
    QLabel* AddRowLabel(unsigned id, int y);
    QLineEdit* AddEdit(const char* name, int y, bool secret);
    CGdipButton* AddChoice(const char* name, const QString& text, int x, int y);
    QPushButton* AddButton(const char* name, const QString& text, QRect geometry);

    // Records of the last read; the buttons edit `setting_`.
    std::unique_ptr<CameraIdentity> identity_;
    std::unique_ptr<CameraSetting> setting_;
    std::unique_ptr<CloudSetting> cloud_;
    std::string loadedName_;
    bool nameModified_ = false;
    bool passwordModified_ = false;
    bool dateTimeChanged_ = false;
    bool timeInSave_ = false;  // the save in flight carries the time
    bool defaultPending_ = false;
    bool fhdMode_ = false;
    bool goCloudAfterSave_ = false;
    bool returningFromCloudApList_ = false;
    int readCount_ = 0;

    // Camera part.
    QLineEdit* cameraId_ = nullptr;  // read-only
    QLineEdit* name_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* confirm_ = nullptr;
    // A group of image buttons of which one is drawn chosen: the camera's word of each.
    struct ChoiceGroup {
        std::vector<std::pair<std::string, CGdipButton*>> choices;
        void Show(const std::string& word) const;
        CGdipButton* Find(std::string_view word) const;
        void SetEnabled(bool enabled) const;
    };
    ChoiceGroup videoModes_;
    ChoiceGroup photoModes_;
    ChoiceGroup sound_;
    ChoiceGroup tvSystem_;
    QPushButton* date_ = nullptr;
    QPushButton* time_ = nullptr;
    CGdipButton* pcTime_ = nullptr;
    QPushButton* format_ = nullptr;
    QPushButton* default_ = nullptr;
    QPushButton* save_ = nullptr;

    // Cloud part.
    int cloudTop_ = 0;
    CGdipButton* ustream_ = nullptr;
    CGdipButton* youtube_ = nullptr;
    CGdipButton* newAccount_ = nullptr;
    QPushButton* help_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* cloudPassword_ = nullptr;
    QLineEdit* cloudPassword2_ = nullptr;
    QLineEdit* youtubeUserName_ = nullptr;
    QLineEdit* youtubePassword_ = nullptr;
    std::array<QLabel*, 6> accountLabels_{};  // email, user, password, confirm, YouTube user, password
    QLabel* apLabel_ = nullptr;
    QPushButton* cloudAp_ = nullptr;
    CGdipButton* cloudApGo_ = nullptr;
    QPushButton* cloudSave_ = nullptr;
    QPushButton* toCloud_ = nullptr;

    // Last, so that the workers end before anything they might reach goes.
    PageWorkerHost workerHost_{*this, WindowId::Setup};
    SettingWorkers workers_{workerHost_};
};

}  // namespace solvikar
