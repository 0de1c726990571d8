/*
 * Shows message boxes and the password dialog on the application's main thread, whichever thread
 * asks. Run is the single path: on the main thread it calls the show function at once; from any
 * other thread it queues that function to this object and blocks until the answer is set or the
 * caller's cancel event fires. The Pending record and the answer live in shared pointers, so the
 * queued call still has them after a cancelled worker has returned. ShowMessage and AskPassword
 * only build their dialog inside the show function and map the Answer to their own result.
 */
#include "app/ui/qt_prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <poll.h>

#include <memory>
#include <mutex>

#include "app/ui/password_dlg.h"
#include "platform/event.h"
#include "platform/interrupt.h"
#include "widgets/ui_text.h"

namespace solvikar {

namespace {

// Shared by the waiting worker and the queued call. The mutex guards cancelled, dialog and the
// answer, and answered is set only after the answer has been written.
struct Pending {
    std::mutex mutex;
    ManualResetEvent answered;
    bool cancelled = false;
    QPointer<QDialog> dialog;
};

QMessageBox::Icon ToQt(PromptIcon icon) {
    switch (icon) {
        case PromptIcon::Information: return QMessageBox::Information;
        case PromptIcon::Exclamation: return QMessageBox::Warning;
        case PromptIcon::Error: return QMessageBox::Critical;
        case PromptIcon::Question: return QMessageBox::Question;
        case PromptIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

QtPromptService::QtPromptService(QWidget* parent) : QObject(parent), parent_(parent) {}

QtPromptService::Answer QtPromptService::Run(
    const std::function<Answer(std::function<void(QDialog*)>)>& show, const ManualResetEvent* cancel) {
    // On the main thread, queuing the call and then blocking would wait on the very event loop
    // that the wait holds, so show runs directly.
    if (QThread::currentThread() == qApp->thread()) return show(hook_);

    auto pending = std::make_shared<Pending>();
    auto answer = std::make_shared<Answer>();
    // A copy, so a later SetDialogHook does not change the hook of a request that is already
    // queued.
    auto hook = hook_;
    QMetaObject::invokeMethod(
        this,
        [pending, answer, show, hook] {
            {
                std::lock_guard lock(pending->mutex);
                if (pending->cancelled) return;  // the worker gave up before we got here
            }
            Answer a = show([pending, hook](QDialog* dialog) {
                {
                    std::lock_guard lock(pending->mutex);
                    pending->dialog = dialog;
                }
                if (hook) hook(dialog);
            });
            {
                std::lock_guard lock(pending->mutex);
                *answer = a;
            }
            pending->answered.Set();
        },
        Qt::QueuedConnection);

    // With no cancel event, the worker waits until the dialog has been answered.
    if (cancel == nullptr) {
        pending->answered.WaitForever();
    } else {
        // The answer or the worker's stop, whichever comes first.
        while (!pending->answered.IsSet() &&
               WaitFd(pending->answered.WakeFd(), POLLIN, 60000, cancel) != FdWait::kStopped) {
        }
    }
    // The answer may arrive between the wait and this lock. Checking under the lock settles, once,
    // whether this call returns the answer or cancels.
    std::unique_lock lock(pending->mutex);
    if (pending->answered.IsSet()) return *answer;
    // If the queued call has not started yet, it will see cancelled and return without showing
    // anything. If the dialog is already open, it is rejected by a call queued to the main thread,
    // because widgets are touched only there. The QPointer is null if the dialog has already
    // closed.
    pending->cancelled = true;
    QPointer<QDialog> dialog = pending->dialog;
    lock.unlock();
    QMetaObject::invokeMethod(this, [dialog] {
        if (dialog) dialog->reject();
    }, Qt::QueuedConnection);
    // An empty Answer has ok false, so callers read it as Cancel or as no password.
    return {};
}

PromptResult QtPromptService::ShowMessage(const std::string& text, const std::string& caption,
                                          PromptIcon icon, PromptButtons buttons,
                                          const ManualResetEvent* cancel) {
    QPointer<QWidget> parent = parent_;
    Answer a = Run(
        [=](std::function<void(QDialog*)> opened) {
            QMessageBox box(ToQt(icon), QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::NoButton, parent);
            box.setObjectName("PromptMessage");
            QPushButton* ok = box.addButton(UiLabel(kStrOk), QMessageBox::AcceptRole);
            box.setDefaultButton(ok);
            // With only OK, Escape presses OK. With OkCancel, the next line makes Cancel the
            // escape button instead.
            box.setEscapeButton(ok);
            if (buttons == PromptButtons::OkCancel)
                box.setEscapeButton(box.addButton(UiLabel(kStrCancel), QMessageBox::RejectRole));
            if (opened) opened(&box);
            box.exec();
            // A button the user pressed decides; a box closed from code answers by its result.
            QAbstractButton* clicked = box.clickedButton();
            // A box rejected through Run's cancel path has no clicked button and a Rejected
            // result, so it counts as not accepted.
            const bool accepted = clicked != nullptr ? box.buttonRole(clicked) == QMessageBox::AcceptRole
                                                     : box.result() == QDialog::Accepted;
            return Answer{accepted, {}};
        },
        cancel);
    return a.ok ? PromptResult::Ok : PromptResult::Cancel;
}

std::optional<std::string> QtPromptService::AskPassword(const std::string& title,
                                                        const ManualResetEvent* cancel) {
    QPointer<QWidget> parent = parent_;
    Answer a = Run(
        [=](std::function<void(QDialog*)> opened) {
            CPasswordDlg dialog(QString::fromStdString(title), parent);
            if (opened) opened(&dialog);
            bool ok = dialog.exec() == QDialog::Accepted;
            return Answer{ok, dialog.password().toStdString()};
        },
        cancel);
    // Any text typed is dropped when the dialog was cancelled.
    if (!a.ok) return std::nullopt;
    return a.text;
}

}  // namespace solvikar
