#pragma once
// The prompt service of the desktop program: message boxes and the password dialog,
// always shown by the user-interface thread. A worker's request is queued to that thread
// and the worker waits for the answer, giving up (and closing the dialog) when its
// cancel event is set.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include "app/prompt_service.h"

namespace solvikar {

class QtPromptService : public QObject, public PromptService {
    Q_OBJECT
public:
    explicit QtPromptService(QWidget* parent);

    PromptResult ShowMessage(const std::string& text, const std::string& caption, PromptIcon icon,
                             PromptButtons buttons, const ManualResetEvent* cancel) override;
    std::optional<std::string> AskPassword(const std::string& title,
                                           const ManualResetEvent* cancel) override;

    // Called with each dialog just before it runs (tests answer it from here).
    void SetDialogHook(std::function<void(QDialog*)> hook) { hook_ = std::move(hook); }

private:
    struct Answer {
        bool ok = false;
        std::string text;
    };
    // Runs `show` on the user-interface thread and waits for its answer.
    Answer Run(const std::function<Answer(std::function<void(QDialog*)>)>& show,
               const ManualResetEvent* cancel);

    QPointer<QWidget> parent_;
    std::function<void(QDialog*)> hook_;
};

}  // namespace solvikar
