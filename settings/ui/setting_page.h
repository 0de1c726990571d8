#pragma once
// CSettingPage: the camera's and the cloud's settings. Taller than the page frame; the
// main window's scroll bar moves it. This first form holds the page and its sections.

#include "app/ui/page_base.h"

namespace solvikar {

class CSettingPage : public CPageBase {
    Q_OBJECT
public:
    explicit CSettingPage(QWidget* parent = nullptr);
};

// CloudAPListDlg: the full-height list of the access points the camera can use to reach
// the cloud.
class CloudAPListDlg : public CPageBase {
    Q_OBJECT
public:
    explicit CloudAPListDlg(QWidget* parent = nullptr);
};

}  // namespace solvikar
