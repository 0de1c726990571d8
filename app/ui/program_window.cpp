#include "app/ui/program_window.h"

#include "album/ui/album_page.h"
#include "app/ui/main_window.h"
#include "live/ui/view_page.h"
#include "settings/ui/cloud_ap_list_dlg.h"
#include "settings/ui/setting_page.h"

namespace solvikar {

ProgramWindow::ProgramWindow(CWlanApi& wlan) : window_(std::make_unique<COrvanePcMFCDlg>(wlan)) {
    // The pages are hidden until a camera is connected: they are made right after the
    // window's first paint, so that their controls and pictures never delay it.
    QObject::connect(window_.get(), &COrvanePcMFCDlg::firstPainted, window_.get(), [this] { MakePages(); });
}

void ProgramWindow::MakePages() {
    if (view_ != nullptr) return;
    view_ = new CViewPage;
    album_ = new CAlbumPage;
    setting_ = new CSettingPage;
    cloudAp_ = new CloudAPListDlg;
    window_->SetPages(view_, album_, setting_, cloudAp_);
    cloudAp_->Attach(setting_);
    for (CPageBase* page : std::initializer_list<CPageBase*>{view_, album_, setting_, cloudAp_})
        page->SetHost(window_.get());
}

ProgramWindow::~ProgramWindow() = default;

}  // namespace solvikar
