/*
 * Stands in for the user-interface prompts in tests. Each call first records what would have been
 * shown, then takes its answer from a queue the test fills beforehand. One mutex guards the queues
 * and the history, so workers on any thread and the test can call at once. The cancel event is
 * ignored, and every call returns at once.
 */
#include "app/prompt_service.h"

namespace solvikar {

PromptResult ScriptedPrompts::ShowMessage(const std::string& text, const std::string& caption,
                                          PromptIcon icon, PromptButtons buttons,
                                          const ManualResetEvent*) {
    std::lock_guard lock(mutex_);
    history_.push_back({"message", text, caption, icon});
    // A box with only OK never uses a queued answer, so the queue is read only by OK/Cancel boxes,
    // in order. After queueing Cancel, an OK box followed by an OK/Cancel box returns Ok, then
    // Cancel.
    if (buttons == PromptButtons::Ok || answers_.empty()) return PromptResult::Ok;
    PromptResult r = answers_.front();
    answers_.pop_front();
    return r;
}

std::optional<std::string> ScriptedPrompts::AskPassword(const std::string& title,
                                                        const ManualResetEvent*) {
    std::lock_guard lock(mutex_);
    history_.push_back({"password", title, {}, PromptIcon::None});
    // An empty queue reads as the dialog cancelled; a queued nullopt cancels at its own turn.
    if (passwords_.empty()) return std::nullopt;
    auto r = passwords_.front();
    passwords_.pop_front();
    return r;
}

void ScriptedPrompts::QueuePassword(std::optional<std::string> answer) {
    std::lock_guard lock(mutex_);
    passwords_.push_back(std::move(answer));
}

void ScriptedPrompts::QueueMessageAnswer(PromptResult answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

std::vector<ScriptedPrompts::Shown> ScriptedPrompts::History() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so the caller reads it outside the lock while workers keep appending.
    return history_;
}

std::vector<std::string> ScriptedPrompts::Messages() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const Shown& s : history_)
        if (s.kind == "message") texts.push_back(s.text);
    return texts;
}

}  // namespace solvikar
