#pragma once
// What the settings workers reach through a page: the page's own messages go to the page,
// the rest to the main window, whose status polls, waiting indicator and wireless adapter
// they use.

#include "app/ui/page_base.h"
#include "settings/setting_workers.h"
#include "wifi/wlan_api.h"

namespace solvikar {

class PageWorkerHost final : public SettingsHost {
public:
    PageWorkerHost(CPageBase& page, WindowId self) : page_(page), self_(self) {}

    void Post(WindowId to, Message message) override {
        if (to == self_) {
            page_.PostMessage(std::move(message));
        } else if (to == WindowId::Main && page_.Host() != nullptr) {
            page_.Host()->PostToMain(std::move(message));
        }
    }
    bool WaitingShown() const override { return page_.Host() != nullptr && page_.Host()->WaitingShown(); }
    void StopGetCameraStatus() override {
        if (page_.Host() != nullptr) page_.Host()->StopGetCameraStatus();
    }
    void StopGetCameraStatus4in1() override {
        if (page_.Host() != nullptr) page_.Host()->StopGetCameraStatus4in1();
    }
    CWlanApi& Wlan() override { return page_.Host() != nullptr ? page_.Host()->Wlan() : CWlanApi::Instance(); }

private:
    CPageBase& page_;
    const WindowId self_;
};

}  // namespace solvikar
