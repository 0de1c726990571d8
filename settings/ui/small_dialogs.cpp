/*
 * Builds the settings pages' small modal dialogs and the helpers they share. CApDialog stacks a
 * bold network-name label, then any fields from AddField, then the button row from AddButtons, so
 * each subclass adds its fields before its buttons; the access-point dialogs differ only in which
 * fields and buttons they add. The date and time pickers share BuildPicker instead. RunDialog
 * hands every dialog to one hook, kept in a function-local static, just before exec(), and
 * KeepToAllowedCharacters trims line edits as the user types.
 */
#include "settings/ui/small_dialogs.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "settings/input_rules.h"
#include "widgets/theme.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {

// A function-local static, so the hook exists on first use whatever the order of static
// initialisation; an empty function means no hook is set.
std::function<void(QDialog*)>& Hook() {
    static std::function<void(QDialog*)> hook;
    return hook;
}

// Minimum width of every access-point dialog; the pickers use 260 instead.
constexpr int kDialogWidth = 320;

// A picker above an OK button; Enter confirms, Escape leaves it unchanged.
void BuildPicker(QDialog* dialog, const char* className, QWidget* picker) {
    // Both pickers get the date-and-time title, whether they pick a date or a time.
    dialog->setObjectName(className);
    dialog->setWindowTitle(UiLabel(kStrDateAndTime));
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(18, 18, 18, 14);
    layout->setSpacing(14);
    picker->setFont(UiFont(18));
    picker->setMinimumHeight(40);
    layout->addWidget(picker);
    auto* buttons = new QDialogButtonBox(dialog);
    // The box has only OK, so Escape, which QDialog maps to reject, is the one way out without
    // accepting; setDefault makes Enter press OK.
    buttons->addButton(UiLabel(kStrOk), QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog->setMinimumWidth(260);
    // Focus goes to the picker after it sits in the layout, so the keyboard acts on it at once.
    picker->setFocus();
}

}  // namespace

// Replaces the shared hook; passing an empty function clears it, and later dialogs run unhooked.
void SetSettingsDialogHook(std::function<void(QDialog*)> hook) { Hook() = std::move(hook); }

int RunDialog(QDialog& dialog) {
    // The hook sees the dialog fully built but not yet shown; exec()'s result, such as
    // kDialogDelete or QDialog::Accepted, is returned unchanged.
    if (Hook()) Hook()(&dialog);
    return dialog.exec();
}

void KeepToAllowedCharacters(QLineEdit* edit) {
    // Hooked to textEdited, not textChanged, so only the user's edits are trimmed and the setText
    // below does not fire the handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        const std::string typed = text.toStdString();
        const std::string kept = CutAtFirstDisallowed(typed);
        // Equal length means nothing was cut; returning here leaves the cursor where the user put
        // it.
        if (kept.size() == typed.size()) return;
        edit->setText(QString::fromStdString(kept));
        // After a cut the cursor goes to the end. Example: text that becomes "ab?c", with "?"
        // refused, is reset to "ab", cursor after b, so a paste loses everything from its first
        // refused character on.
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
    });
}

// --- Access-point dialogs ------------------------------------------------------------------

CApDialog::CApDialog(const char* className, const QString& title, QWidget* parent) : QDialog(parent) {
    // The object name is the class name passed in, so a hook can tell the dialog kinds apart by
    // objectName().
    setObjectName(className);
    setWindowTitle(title);
    setModal(true);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(18, 16, 18, 14);
    body_->setSpacing(8);
    // The network's name, since a title bar may not show it in full.
    auto* name = new QLabel(title, this);
    name->setObjectName("DialogNetworkName");
    name->setFont(UiFont(16, QFont::DemiBold));
    name->setWordWrap(true);
    body_->addWidget(name);
    setMinimumWidth(kDialogWidth);
}

// Adds the buttons in the order given and puts the row at the bottom of body_, so it must come
// after every AddField.
void CApDialog::AddButtons(std::initializer_list<ApButton> buttons) {
    buttons_ = new QDialogButtonBox(this);
    buttons_->setCenterButtons(false);
    for (ApButton b : buttons) {
        QPushButton* button = nullptr;
        switch (b) {
            case ApButton::Ok:
                button = buttons_->addButton(UiLabel(kStrOk), QDialogButtonBox::AcceptRole);
                // OK is the default button, so Enter in a field without its own key handling
                // accepts the dialog.
                button->setDefault(true);
                connect(button, &QPushButton::clicked, this, &QDialog::accept);
                break;
            case ApButton::Cancel:
                button = buttons_->addButton(UiLabel(kStrCancel), QDialogButtonBox::RejectRole);
                connect(button, &QPushButton::clicked, this, &QDialog::reject);
                break;
            case ApButton::Delete:
                button = buttons_->addButton(UiLabel(kStrDelete), QDialogButtonBox::DestructiveRole);
                // Delete ends the dialog with kDialogDelete rather than Accepted or Rejected, so
                // the caller can tell it from both.
                connect(button, &QPushButton::clicked, this, [this] { done(kDialogDelete); });
                break;
        }
        // Object names follow the button kind, letting a hook find and click a button by name.
        button->setObjectName(b == ApButton::Ok ? "OkButton" : b == ApButton::Cancel ? "CancelButton" : "DeleteButton");
    }
    body_->addSpacing(6);
    body_->addWidget(buttons_);
}

QLineEdit* CApDialog::AddField(unsigned labelId, bool secret) {
    auto* label = new QLabel(UiLabel(labelId), this);
    label->setObjectName("FieldLabel");
    auto* edit = new QLineEdit(this);
    // Each field takes at most 64 characters, on top of the character trimming below.
    edit->setMaxLength(64);
    edit->setMinimumHeight(30);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    KeepToAllowedCharacters(edit);
    label->setBuddy(edit);
    body_->addWidget(label);
    body_->addWidget(edit);
    return edit;
}

CAPForgetCancelDlg::CAPForgetCancelDlg(const QString& ssid, QWidget* parent)
    : CApDialog("CAPForgetCancelDlg", ssid, parent) {
    // No OK here: the dialog ends either with kDialogDelete or rejected.
    AddButtons({ApButton::Delete, ApButton::Cancel});
}

CAPOkCancelDlg::CAPOkCancelDlg(const QString& ssid, QWidget* parent) : CApDialog("CAPOkCancelDlg", ssid, parent) {
    AddButtons({ApButton::Ok, ApButton::Cancel});
}

CAPOkForgetCancelDlg::CAPOkForgetCancelDlg(const QString& ssid, QWidget* parent)
    : CApDialog("CAPOkForgetCancelDlg", ssid, parent) {
    AddButtons({ApButton::Ok, ApButton::Cancel, ApButton::Delete});
}

CAPPasswordDlg::CAPPasswordDlg(const QString& ssid, QWidget* parent) : CApDialog("CAPPasswordDlg", ssid, parent) {
    edit_ = AddField(kStrPassword, true);
    AddButtons({ApButton::Ok, ApButton::Cancel});
    // Enter in the password edit accepts straight away.
    connect(edit_, &QLineEdit::returnPressed, this, &QDialog::accept);
    edit_->setFocus();
}

QString CAPPasswordDlg::Password() const { return edit_->text(); }

CAPSsidPassDlg::CAPSsidPassDlg(QWidget* parent) : CApDialog("CAPSsidPassDlg", UiLabel(kStrOtherAp), parent) {
    ssid_ = AddField(kStrNetworkName, false);
    password_ = AddField(kStrPassword, true);
    AddButtons({ApButton::Ok, ApButton::Cancel});
    // Both edits send their key presses through eventFilter, which takes over Enter and Tab.
    ssid_->installEventFilter(this);
    password_->installEventFilter(this);
    ssid_->setFocus();
}

QString CAPSsidPassDlg::Ssid() const { return ssid_->text(); }
QString CAPSsidPassDlg::Password() const { return password_->text(); }

bool CAPSsidPassDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses are steered; every other event goes to the normal filter.
    if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning false lets every other key reach the edit as usual.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Tab) return false;
    // Enter and Tab go from the name to the password, and from there confirm.
    if (watched == ssid_) {
        // Returning true swallows the key, so Enter here does not also press the default OK.
        password_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == password_) {
        // Enter or Tab in the password accepts, even when the network name is empty.
        accept();
        return true;
    }
    return false;
}

// --- Pickers ---------------------------------------------------------------------------

DatePickerDlg::DatePickerDlg(const QDate& date, QWidget* parent) : QDialog(parent) {
    picker_ = new QDateEdit(date, this);
    picker_->setObjectName("DatePicker");
    // Month and day are shown without leading zeros; the calendar popup lets the user pick by
    // clicking instead of typing.
    picker_->setDisplayFormat(QStringLiteral("yyyy / M / d"));
    picker_->setCalendarPopup(true);
    BuildPicker(this, "DatePickerDlg", picker_);
}

QDate DatePickerDlg::Date() const { return picker_->date(); }

TimePickerDlg::TimePickerDlg(const QTime& time, QWidget* parent) : QDialog(parent) {
    picker_ = new QTimeEdit(time, this);
    picker_->setObjectName("TimePicker");
    // Twelve-hour display with AM/PM, hours padded to two digits.
    picker_->setDisplayFormat(QStringLiteral("hh:mm AP"));
    // The application's sheet frames the field, so its step buttons are drawn here.
    picker_->setStyleSheet(QStringLiteral(
                               "QTimeEdit { padding-right: 26px; }"
                               "QTimeEdit::up-button, QTimeEdit::down-button { subcontrol-origin: border; width: 24px;"
                               " border-left: 1px solid %1; background: %2; }"
                               "QTimeEdit::up-button { subcontrol-position: top right; border-top-right-radius: 4px; }"
                               "QTimeEdit::down-button { subcontrol-position: bottom right; border-bottom-right-radius: 4px; }"
                               "QTimeEdit::up-button:hover, QTimeEdit::down-button:hover { background: %3; }"
                               "QTimeEdit::up-arrow { image: url(:/images/spin_up.svg); width: 10px; height: 6px; }"
                               "QTimeEdit::down-arrow { image: url(:/images/spin_down.svg); width: 10px; height: 6px; }")
                               .arg(theme::kLine.name(), theme::kSurface.name(), theme::kSurfaceRaised.name()));
    BuildPicker(this, "TimePickerDlg", picker_);
}

QTime TimePickerDlg::Time() const { return picker_->time(); }

}  // namespace solvikar
