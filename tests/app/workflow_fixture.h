/*
 * FakeHost stands in for the window: it keeps every posted message, counts scanning starts and
 * records a close under one mutex, notifying a condition variable so tests can wait up to 20 s of
 * real time. WorkflowTest builds on CameraTest: it points APPDATA at a temporary folder, installs
 * the fake clock, answers camera requests through the virtual Camera method and describes a world
 * of three networks. UseWorld rebuilds adapter and workflow from world_, so tests change world_
 * and then call it; TearDown releases them before clearing the clock and camera slots.
 */
#pragma once
// A camera on loopback, a simulated Wi-Fi world around it, a fast clock and a host that
// records what the workflow posts: the set-up of the connection workflow tests.

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "app/connection_workflow.h"
#include "camera/camera_slots.h"
#include "platform/clock.h"
#include "tests/camera/test_env.h"
#include "tests/support/env_guard.h"
#include "wifi/simulated_wlan.h"
#include "wifi/wlan_api.h"

namespace solvikar::test {

// A copy of one posted message; the record is shared so copies handed out by WaitFor and All all
// refer to it.
struct Posted {
    WindowId to;
    uint32_t message;
    intptr_t wParam;
    std::shared_ptr<CameraRecord> record;
};

class FakeHost : public WorkflowHost {
public:
    void Post(WindowId to, Message m) override {
        std::lock_guard lock(mutex_);
        // The message's record moves into a shared_ptr so Posted entries can be copied freely.
        posted_.push_back({to, m.message, m.wParam, std::shared_ptr<CameraRecord>(std::move(m.record))});
        cv_.notify_all();
    }
    // The host never reports a waiting indicator.
    bool WaitingShown() const override { return false; }
    // page is atomic so tests can set it while the workflow reads it.
    int CurrentPage() const override { return page.load(); }
    void StartScanning() override {
        std::lock_guard lock(mutex_);
        ++scanningStarts_;
        cv_.notify_all();
    }
    void HidePages() override {}
    void Close() override {
        std::lock_guard lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }
    PromptService& Prompts() override { return prompts; }

    // Waits (real time, generously) for a message; the first one found from `from` on.
    std::optional<Posted> WaitFor(WindowId to, uint32_t message, size_t* index = nullptr) {
        // Each wake scans the whole list from the start, so the earliest match wins; on timeout
        // the result is empty and index is left unchanged.
        std::unique_lock lock(mutex_);
        std::optional<Posted> found;
        cv_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (size_t i = 0; i < posted_.size(); ++i)
                if (posted_[i].to == to && posted_[i].message == message) {
                    found = posted_[i];
                    if (index != nullptr) *index = i;
                    return true;
                }
            return false;
        });
        return found;
    }
    bool WaitForScanning() {
        std::unique_lock lock(mutex_);
        // True once scanning has started at least once; false after 20 s without it.
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return scanningStarts_ > 0; });
    }
    bool WaitForClose() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return closed_; });
    }
    std::vector<Posted> All() {
        // Returns a copy taken under the lock.
        std::lock_guard lock(mutex_);
        return posted_;
    }
    int ScanningStarts() {
        std::lock_guard lock(mutex_);
        return scanningStarts_;
    }

    ScriptedPrompts prompts;
    std::atomic<int> page{kPageConnection};

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
    int scanningStarts_ = 0;
    bool closed_ = false;
};

class WorkflowTest : public CameraTest {
protected:
    void SetUp() override {
        CameraTest::SetUp();
        ::setenv("APPDATA", appData_.path().c_str(), 1);
        Cameras().Reset();
        SetClock(&clock_);
        // Requests go through the virtual Camera method, so derived tests can change the camera's
        // answers.
        camera_.SetHandler([this](const FixtureRequest& r) { return Camera(r); });
        // Whatever a test forgets, the camera's own address is never the target.
        SetCameraOverride(camera_.Address());
        // Home is not a camera network; both QRN networks lead to the fixture camera, one secured
        // and one open.
        world_.networks = {
            {"Home", true, "home pass", 95, kBssInfrastructure, ""},
            {"QRN-SAFE", true, "wifi pass1", 80, kBssInfrastructure, camera_.Address()},
            {"QRN-OPEN", false, "", 60, kBssInfrastructure, camera_.Address()},
        };
        UseWorld();
    }
    // A fresh adapter in world_ (the network it is on at start included) and a workflow on it.
    void UseWorld() {
        // The workflow is released before wlan_, which it was built on.
        workflow_.reset();
        wlan_.reset();
        wlanBackend_ = std::make_shared<SimulatedWlan>(world_);
        wlan_ = std::make_unique<CWlanApi>(wlanBackend_);
        wlan_->IsConnectedToWirelessAP();  // the scanner has always picked the interface before
        workflow_ = std::make_unique<ConnectionWorkflow>(host_, *wlan_);
    }
    void TearDown() override {
        // Released in the reverse order of SetUp.
        workflow_.reset();
        wlan_.reset();
        SetClock(nullptr);
        Cameras().Reset();
        ::unsetenv("APPDATA");
        CameraTest::TearDown();
    }

    // The camera: identity "QRN-SAFE", pass phrase "good pass1", or what a test sets.
    virtual FixtureReply Camera(const FixtureRequest& r) {
        // The Finder answers whatever the request.
        if (r.target == "/CGI/Finder") return FixtureReply::Http("200 OK", "A0B1C2D3E4F5QRN-SAFE");
        if (r.target.rfind("/CGI/CameraLogin", 0) == 0) {
            // While busy_ is set, every login answers -9 whatever the password.
            if (busy_) return FixtureReply::Http("200 OK", "<ErrorCode>-9</ErrorCode>");
            // Any other body than the expected pass phrase answers -1.
            if (r.body != "password=good pass1") return FixtureReply::Http("200 OK", "<ErrorCode>-1</ErrorCode>");
            // A good login returns the camera ID and a session cookie.
            return FixtureReply::Http("200 OK", "<CameraID>ID-1</CameraID>", "Set-Cookie: Session=K1\r\n");
        }
        if (r.target == "/CGI/GoCloudStatus")
            return FixtureReply::Http("200 OK", "<GoCloudStatus>2</GoCloudStatus>");
        // Prefix match, so status requests with a query also get status_.
        if (r.target.rfind("/CGI/CameraStatus", 0) == 0) return FixtureReply::Http("200 OK", status_);
        if (r.target == "/CGI/RemoteControl") return FixtureReply::Http("200 OK", remoteAnswer_);
        // Any other target gets 404.
        return FixtureReply::Http("404 Not Found", "");
    }

    std::string StoredPassPhrase(const std::string& key) {
        return GetPrivateProfileString("CameraList", key, "<none>", appData_ / "CameraProfile.ini");
    }

    FakeClock clock_{100000};
    TempFolder appData_;
    HttpFixture camera_;
    SimulatedWorld world_;
    std::shared_ptr<SimulatedWlan> wlanBackend_;
    std::unique_ptr<CWlanApi> wlan_;
    FakeHost host_;
    std::unique_ptr<ConnectionWorkflow> workflow_;
    // While set, the camera answers every login with -9.
    std::atomic<bool> busy_{false};
    std::string status_ = "<CameraStatus><RSSI>80</RSSI><Recording>0</Recording></CameraStatus>";
    std::string remoteAnswer_ = "<ErrorCode>1</ErrorCode>";
};

}  // namespace solvikar::test
