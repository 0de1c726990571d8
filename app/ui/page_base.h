#pragma once
// What the View, Album, Setup and cloud access-point pages share: a page of the main
// window's frame that receives its messages and reaches the main window only through
// the narrow PageHost (tests put a fake in its place).

#include <QLabel>

#include <string>

#include "app/messages.h"
#include "app/prompt_service.h"
#include "app/ui/message_window.h"

namespace solvikar {

class CWlanApi;

// What a page (and its workers) may ask of the main window.
class PageHost {
public:
    virtual ~PageHost() = default;
    // Queues a remote action; its result comes back to the page that owns the action.
    // User-interface thread only.
    virtual void StartRemoteControl(const std::string& action, const std::string& parameter) = 0;
    // Posts one of the main window's messages (UWM_SELECT_PAGE, UWM_EXIT, UWM_WAITING_BEGIN,
    // ...). Any thread.
    virtual void PostToMain(Message message) = 0;
    // `currentPage` of the main window. Any thread.
    virtual int CurrentPage() const = 0;
    // The waiting indicator is up (workers wait for it to go before a dialog). Any thread.
    virtual bool WaitingShown() const = 0;
    // Message boxes and the password dialog; workers pass their stop event. Any thread.
    virtual PromptService& Prompts() = 0;
    // The status polls, which a page stops before the camera leaves (rename, cloud). Any
    // thread; neither call waits.
    virtual void StopGetCameraStatus() {}
    virtual void StopGetCameraStatus4in1() {}
    // The wireless adapter the program works with. Any thread.
    virtual CWlanApi& Wlan();
    // The cameras have gone to the cloud (and the others were dismissed already): the exit
    // sequence without its dismissals, which closes the window. User-interface thread.
    virtual void ExitAfterGoCloud() {}
};

class CPageBase : public CMessageWnd {
    Q_OBJECT
public:
    CPageBase(const char* className, QSize size, QWidget* parent = nullptr);
    void SetHost(PageHost* host) { host_ = host; }
    PageHost* Host() const { return host_; }

protected:
    // A heading in the page's top band.
    QLabel* AddHeading(const QString& text);
    PageHost* host_ = nullptr;
};

}  // namespace solvikar
