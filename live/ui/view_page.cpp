#include "live/ui/view_page.h"

#include "camera/camera_slots.h"
#include "platform/log.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

CViewPage::CViewPage(QWidget* parent) : CPageBase("CViewPage", theme::kPageFrame.size(), parent) {
    AddHeading(UiLabel(kStrView));
    camera_ = new QLabel(this);
    camera_->setObjectName("ViewCamera");
    camera_->setGeometry(16, 48, width() - 32, 28);
    camera_->setFont(UiFont(16));
    status_ = new QLabel(this);
    status_->setObjectName("ViewStatus");
    status_->setGeometry(16, 84, width() - 32, height() - 100);
    status_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    status_->setFont(UiFont(14));
    OnMessage(UWM_CAMERA_STATUS, [this](Message& m) { OnCameraStatus(m); });
    OnMessage(UWM_EXIT, [](Message&) { log("CViewPage: UWM_EXIT"); });
}

void CViewPage::OnCameraStatus(Message& m) {
    auto* s = dynamic_cast<CameraStatus*>(m.record.get());
    if (s == nullptr) return;
    const CameraIdentity camera = Cameras().Current();
    camera_->setText(QString::fromStdString(camera.name + "  " + camera.ip));
    QString text;
    auto line = [&text](const char* name, const std::string& value) {
        if (!value.empty()) text += QString("%1: %2\n").arg(name, QString::fromStdString(value));
    };
    line("Signal", s->RSSI);
    line("Battery", s->Battery);
    line("Recording", s->Recording);
    line("Recording time", s->RecordingTime);
    line("Video", s->VideoResolution);
    line("Card", s->SD);
    line("Space", s->Space);
    status_->setText(text);
}

}  // namespace solvikar
