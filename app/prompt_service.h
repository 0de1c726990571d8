#pragma once
// Message boxes and the password dialog that workers need. Workers never open windows:
// they ask the prompt service, which the user-interface thread serves; tests put
// scripted answers in its place and read back what was shown.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace solvikar {

class ManualResetEvent;

enum class PromptIcon { None, Information, Exclamation, Error, Question };
enum class PromptButtons { Ok, OkCancel };
enum class PromptResult { Ok, Cancel };

class PromptService {
public:
    virtual ~PromptService() = default;
    // Blocks the caller until the user answers. When `cancel` becomes set the prompt goes
    // away (or is never shown) and the answer is Cancel: a worker that is being stopped
    // must not leave a dialog behind.
    virtual PromptResult ShowMessage(const std::string& text, const std::string& caption,
                                     PromptIcon icon, PromptButtons buttons = PromptButtons::Ok,
                                     const ManualResetEvent* cancel = nullptr) = 0;
    // The password dialog titled with the camera's name; nullopt when cancelled.
    virtual std::optional<std::string> AskPassword(const std::string& title,
                                                   const ManualResetEvent* cancel = nullptr) = 0;
};

// Answers from a script, for tests: message boxes answer OK unless told otherwise, the
// password dialog takes its answers in order and cancels when they run out.
class ScriptedPrompts : public PromptService {
public:
    struct Shown {
        std::string kind;  // "message" or "password"
        std::string text;  // message text, or the dialog's title
        std::string caption;
        PromptIcon icon = PromptIcon::None;
    };

    PromptResult ShowMessage(const std::string& text, const std::string& caption, PromptIcon icon,
                             PromptButtons buttons, const ManualResetEvent* cancel) override;
    std::optional<std::string> AskPassword(const std::string& title,
                                           const ManualResetEvent* cancel) override;

    void QueuePassword(std::optional<std::string> answer);
    void QueueMessageAnswer(PromptResult answer);
    std::vector<Shown> History() const;
    std::vector<std::string> Messages() const;  // texts of the message boxes, in order

private:
    mutable std::mutex mutex_;
    std::deque<std::optional<std::string>> passwords_;
    std::deque<PromptResult> answers_;
    std::vector<Shown> history_;
};

}  // namespace solvikar
