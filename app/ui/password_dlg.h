#pragma once
// The camera password dialog: titled with the camera's name, one masked edit; Enter in
// the edit confirms as OK does, Escape cancels.

#include <QDialog>
#include <QLineEdit>

namespace solvikar {

class CPasswordDlg : public QDialog {
    Q_OBJECT
public:
    CPasswordDlg(const QString& cameraName, QWidget* parent = nullptr);
    QString password() const { return edit_->text(); }
    QLineEdit* edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

}  // namespace solvikar
