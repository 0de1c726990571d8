#include "app/ui/password_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ui_text.h"

namespace solvikar {

// Builds a modal password prompt titled with the camera's name: a masked line edit between its
// label and OK/Cancel buttons. OK, Enter or Cancel closes the dialog through accept or reject, and
// the caller reads the result.
CPasswordDlg::CPasswordDlg(const QString& cameraName, QWidget* parent) : QDialog(parent) {
    setObjectName("CPasswordDlg");
    setWindowTitle(cameraName);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(UiLabel(kStrPassword), this);
    edit_ = new QLineEdit(this);
    edit_->setEchoMode(QLineEdit::Password);
    // No more than 64 characters can be typed or pasted.
    edit_->setMaxLength(64);
    // The buddy link lets the label's mnemonic, if it has one, move focus to the field.
    label->setBuddy(edit_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(UiLabel(kStrOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(UiLabel(kStrCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Enter in the field accepts the dialog just as the default OK button does.
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    layout->addWidget(label);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    setMinimumWidth(300);
    edit_->setFocus();
}

}  // namespace solvikar
