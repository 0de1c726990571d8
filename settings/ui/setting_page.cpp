#include "settings/ui/setting_page.h"

#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {
constexpr int kSettingPageHeight = 760;
}

CSettingPage::CSettingPage(QWidget* parent)
    : CPageBase("CSettingPage", QSize(theme::kPageFrame.width() - 14, kSettingPageHeight), parent) {
    AddHeading(UiLabel(kStrCameraSettings));
    auto* account = new QLabel(UiLabel(kStrAccountSetting), this);
    account->setObjectName("PageHeading");
    account->setFont(UiFont(18, QFont::DemiBold));
    account->setGeometry(16, kSettingPageHeight / 2, width() - 32, 30);
}

CloudAPListDlg::CloudAPListDlg(QWidget* parent)
    : CPageBase("CloudAPListDlg", theme::kCloudPageFrame.size(), parent) {
    AddHeading(UiLabel(kStrApList));
}

}  // namespace solvikar
