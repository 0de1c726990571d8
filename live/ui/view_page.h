#pragma once
// CViewPage: the live picture and the camera's remote controls. This first form shows the
// connected camera and the status the main window routes here once a second.

#include <QLabel>

#include "app/ui/page_base.h"

namespace solvikar {

class CViewPage : public CPageBase {
    Q_OBJECT
public:
    explicit CViewPage(QWidget* parent = nullptr);
    // The last status shown (tests).
    QString StatusText() const { return status_->text(); }

private:
    void OnCameraStatus(Message& m);
    QLabel* camera_;
    QLabel* status_;
};

}  // namespace solvikar
