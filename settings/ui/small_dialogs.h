#pragma once
// The small blocking dialogs of the settings pages: what to do with a cloud access point
// (Delete, OK or Cancel), its password, a network added by name, and the date and time
// pickers. Each is titled with the access point's name; Delete ends a dialog with
// kDialogDelete. Every dialog runs through RunDialog, so tests and the screenshot tool
// can answer it.

#include <QDate>
#include <QDialog>
#include <QTime>

#include <functional>

class QDateEdit;
class QDialogButtonBox;
class QLineEdit;
class QTimeEdit;
class QVBoxLayout;

namespace solvikar {

inline constexpr int kDialogDelete = 6;

// Called with each dialog just before it runs (nullptr: none).
void SetSettingsDialogHook(std::function<void(QDialog*)> hook);
// The dialog's exec(), after the hook.
int RunDialog(QDialog& dialog);

// Keeps a line edit to the characters the camera's documents may carry: a change is cut
// before its first other character.
void KeepToAllowedCharacters(QLineEdit* edit);

// Buttons of the access-point dialogs, in the order they are added.
enum class ApButton { Ok, Cancel, Delete };

// A dialog titled with an access point's name, a body and a row of buttons.
class CApDialog : public QDialog {
    Q_OBJECT
public:
    CApDialog(const char* className, const QString& title, QWidget* parent);

protected:
    void AddButtons(std::initializer_list<ApButton> buttons);
    // A label and a line edit for a text the camera receives.
    QLineEdit* AddField(unsigned labelId, bool secret);
    QVBoxLayout* body_;
    QDialogButtonBox* buttons_ = nullptr;
};

class CAPForgetCancelDlg : public CApDialog {
    Q_OBJECT
public:
    explicit CAPForgetCancelDlg(const QString& ssid, QWidget* parent = nullptr);
};

class CAPOkCancelDlg : public CApDialog {
    Q_OBJECT
public:
    explicit CAPOkCancelDlg(const QString& ssid, QWidget* parent = nullptr);
};

class CAPOkForgetCancelDlg : public CApDialog {
    Q_OBJECT
public:
    explicit CAPOkForgetCancelDlg(const QString& ssid, QWidget* parent = nullptr);
};

// Enter in the edit confirms; Escape cancels.
class CAPPasswordDlg : public CApDialog {
    Q_OBJECT
public:
    explicit CAPPasswordDlg(const QString& ssid, QWidget* parent = nullptr);
    QString Password() const;
    QLineEdit* Edit() const { return edit_; }

private:
    QLineEdit* edit_;
};

// "Other...": a network by name and its password. Enter or Tab in the name moves to the
// password; Enter or Tab in the password confirms; Escape cancels.
class CAPSsidPassDlg : public CApDialog {
    Q_OBJECT
public:
    explicit CAPSsidPassDlg(QWidget* parent = nullptr);
    QString Ssid() const;
    QString Password() const;
    QLineEdit* SsidEdit() const { return ssid_; }
    QLineEdit* PasswordEdit() const { return password_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* ssid_;
    QLineEdit* password_;
};

class DatePickerDlg : public QDialog {
    Q_OBJECT
public:
    explicit DatePickerDlg(const QDate& date, QWidget* parent = nullptr);
    QDate Date() const;
    QDateEdit* Picker() const { return picker_; }

private:
    QDateEdit* picker_;
};

class TimePickerDlg : public QDialog {
    Q_OBJECT
public:
    explicit TimePickerDlg(const QTime& time, QWidget* parent = nullptr);
    QTime Time() const;
    QTimeEdit* Picker() const { return picker_; }

private:
    QTimeEdit* picker_;
};

}  // namespace solvikar
