#pragma once
// What the View, Album, Setup and cloud access-point pages share: a page of the main
// window's frame that receives its messages and reaches the main window through them.

#include <QLabel>

#include "app/message_window.h"

namespace solvikar {

class COrvanePcMFCDlg;

class CPageBase : public CMessageWnd {
    Q_OBJECT
public:
    CPageBase(const char* className, QSize size, QWidget* parent = nullptr);
    // The main window the page posts its requests to.
    void SetMainWindow(COrvanePcMFCDlg* main) { main_ = main; }

protected:
    // A heading in the page's top band.
    QLabel* AddHeading(const QString& text);
    COrvanePcMFCDlg* main_ = nullptr;
};

}  // namespace solvikar
