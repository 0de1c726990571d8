#pragma once
// The main window with its four pages, built the way the program builds it (the program
// itself, the demo tour and the benchmarks share this).

#include <memory>

namespace solvikar {

class COrvanePcMFCDlg;
class CViewPage;
class CAlbumPage;
class CSettingPage;
class CloudAPListDlg;
class CWlanApi;

class ProgramWindow {
public:
    explicit ProgramWindow(CWlanApi& wlan);
    ~ProgramWindow();
    ProgramWindow(const ProgramWindow&) = delete;
    ProgramWindow& operator=(const ProgramWindow&) = delete;

    COrvanePcMFCDlg& Window() { return *window_; }
    // Makes the pages now if the first paint has not made them yet.
    void MakePages();
    // Null until the pages are made.
    CViewPage* View() const { return view_; }
    CAlbumPage* Album() const { return album_; }
    CSettingPage* Setting() const { return setting_; }
    CloudAPListDlg* CloudAp() const { return cloudAp_; }

private:
    std::unique_ptr<COrvanePcMFCDlg> window_;
    // Owned by the window's page frame.
    CViewPage* view_ = nullptr;
    CAlbumPage* album_ = nullptr;
    CSettingPage* setting_ = nullptr;
    CloudAPListDlg* cloudAp_ = nullptr;
};

}  // namespace solvikar
