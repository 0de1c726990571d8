// The Setup page's workers against simulated cameras: what they read and hand back,
// that a save's result reaches the page, the departure to the cloud over the quad-view
// slots, and the rescan that looks for a renamed camera.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "settings/setting_documents.h"
#include "settings/setting_workers.h"
#include "tests/settings/settings_fixture.h"

namespace solvikar::test {
namespace {

// One posted message as the fake host saw it. The record is held by a shared_ptr, so the copies
// that WaitFor returns all share one record.
struct Posted {
    WindowId to;
    uint32_t message;
    intptr_t wParam;
    intptr_t lParam;
    std::shared_ptr<CameraRecord> record;
};

// Keeps every Post in arrival order and wakes any thread blocked in WaitFor. The two stop counters
// let a test check how often the workers halted the camera status polls. WaitingShown always
// answers false.
class FakeSettingsHost : public SettingsHost {
public:
    explicit FakeSettingsHost(CWlanApi& wlan) : wlan_(wlan) {}
    // Post is called from the workers' threads while the test thread reads, so appending under the
    // mutex and notify_all are both needed. Without notify_all, a waiting WaitFor would sleep
    // until its 20-second bound.
    void Post(WindowId to, Message m) override {
        std::lock_guard lock(mutex_);
        posted_.push_back({to, m.message, m.wParam, m.lParam, std::shared_ptr<CameraRecord>(std::move(m.record))});
        cv_.notify_all();
    }
    bool WaitingShown() const override { return false; }
    void StopGetCameraStatus() override { ++statusStops; }
    void StopGetCameraStatus4in1() override { ++status4in1Stops; }
    CWlanApi& Wlan() override { return wlan_; }

    // The first message of that number from `after` on (real time, generously bounded).
    std::optional<Posted> WaitFor(uint32_t message, size_t* at = nullptr, size_t after = 0) {
        // The predicate rescans from `after` on each wakeup and is checked before the first wait,
        // so a message posted before WaitFor was called is still found. If nothing matches within
        // the bound, `found` stays empty and so does the result.
        std::unique_lock lock(mutex_);
        std::optional<Posted> found;
        cv_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (size_t i = after; i < posted_.size(); ++i)
                if (posted_[i].message == message) {
                    found = posted_[i];
                    if (at != nullptr) *at = i;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Returns a copy of the message numbers in posting order. Its size serves as the `after` index
    // of a later WaitFor, so that an earlier call's completion is not taken for the current one.
    std::vector<uint32_t> Messages() {
        std::lock_guard lock(mutex_);
        std::vector<uint32_t> out;
        for (const Posted& p : posted_) out.push_back(p.message);
        return out;
    }

    // These are atomic because the workers increment them on their own threads while the test
    // reads them.
    std::atomic<int> statusStops{0};
    std::atomic<int> status4in1Stops{0};

private:
    CWlanApi& wlan_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Posted> posted_;
};

class SettingWorkersTest : public SettingsSimTest {
protected:
    // The host must exist before SettingWorkers, which is given a reference to it.
    void SetUp() override {
        StartSim(41);
        host_ = std::make_unique<FakeSettingsHost>(*wlan_);
        workers_ = std::make_unique<SettingWorkers>(*host_);
        Connect(0, 0, true);
    }
    // Workers go first, since they post to the host. Destroying the host while a worker could
    // still reach it would leave that worker with a dangling reference.
    void TearDown() override {
        workers_.reset();
        host_.reset();
        SettingsSimTest::TearDown();
    }
    // Notes how many messages already exist, so only this read's UWM_SETTING_GET_COMPLETE is
    // accepted. Returns null on timeout or when the posted record is not a SettingsSnapshot.
    std::shared_ptr<SettingsSnapshot> Read() {
        size_t from = host_->Messages().size();
        workers_->StartGetCameraSettingNCloudModeInfo();
        auto done = host_->WaitFor(UWM_SETTING_GET_COMPLETE, nullptr, from);
        EXPECT_TRUE(done);
        return done ? std::dynamic_pointer_cast<SettingsSnapshot>(done->record) : nullptr;
    }
    // Builds the setup document from the name, password, optional setting and time flag. Returns
    // the save completion's wParam (1 on success, -11 for a refusal in these tests), or 0 if no
    // completion arrived.
    int Save(const std::string& name, const std::string& password, bool withTime = false,
             const CameraSetting* setting = nullptr) {
        size_t from = host_->Messages().size();
        workers_->StartSetCameraSetting(BuildCameraSetupDocument(name, password, setting, withTime), name, password);
        auto done = host_->WaitFor(UWM_SETTING_SAVE_COMPLETE, nullptr, from);
        EXPECT_TRUE(done);
        return done ? static_cast<int>(done->wParam) : 0;
    }
    size_t Count(const std::string& line) { return CountLogged(line); }

    std::unique_ptr<FakeSettingsHost> host_;
    std::unique_ptr<SettingWorkers> workers_;
};

TEST_F(SettingWorkersTest, ReadHandsOverTheRecordsAndNoticesRenameAndNewPassword) {
    std::shared_ptr<SettingsSnapshot> first = Read();
    ASSERT_TRUE(first && first->identity && first->setting && first->cloud);
    EXPECT_EQ(first->identity->name, "QRN-MAIN");
    EXPECT_EQ(first->identity->mac, "02AB0000CD21");
    EXPECT_EQ(first->setting->VIDEO_MODE, "VIDEO");
    EXPECT_EQ(first->cloud->accountCount, 3);
    EXPECT_FALSE(first->nameModified);
    EXPECT_FALSE(first->passwordModified);
    const std::vector<uint32_t> order = host_->Messages();
    // This compares the whole list, so the read must post exactly these three messages in this
    // order and nothing else.
    EXPECT_EQ(order, (std::vector<uint32_t>{UWM_WAITING_BEGIN, UWM_WAITING_END, UWM_SETTING_GET_COMPLETE}));

    // Renamed elsewhere (a factory reset does it), the password known to the PC changed.
    ASSERT_EQ(CameraService::postCameraSetup(CurrentSession(), BuildCameraSetupDocument("QRN-ELSE", kMainPassPhrase,
                                                                                         nullptr, false)),
              1);
    // Changes only the password the PC remembers for the current camera, so it differs from the
    // one the first read saw.
    Cameras().SetCurrentPassword("another-pass");
    // Both flags come out true because this read is compared with the first: the name differs
    // (QRN-MAIN vs QRN-ELSE) and so does the password.
    std::shared_ptr<SettingsSnapshot> second = Read();
    ASSERT_TRUE(second && second->identity);
    EXPECT_TRUE(second->nameModified);
    EXPECT_TRUE(second->passwordModified);
    // Each read compares with the one before; a cleared memory compares with nothing.
    std::shared_ptr<SettingsSnapshot> third = Read();
    // The third read is compared with the second, and nothing changed between them.
    EXPECT_FALSE(third->nameModified || third->passwordModified);
    // Without this clear, restoring kMainPassPhrase would differ from the "another-pass"
    // remembered by the third read. So a false flag at the next read shows that the memory really
    // was emptied.
    workers_->ClearSaved();
    Cameras().SetCurrentPassword(kMainPassPhrase);
    EXPECT_FALSE(Read()->passwordModified);
}

TEST_F(SettingWorkersTest, RecordsTheCameraDoesNotDeliverStayMissing) {
    // Each fault is armed for one hit: a 404 for the settings record and error code -4 for the
    // cloud record.
    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/CameraSetting", "", 1}));
    ASSERT_TRUE(Main().AddFault({FaultKind::kErrorCode, "/CGI/CloudmodeInfo", "-4", 1}));
    std::shared_ptr<SettingsSnapshot> s = Read();
    ASSERT_TRUE(s);
    // A failed record leaves only its own pointer null. The identity still arrives, and the read
    // still completes.
    EXPECT_TRUE(s->identity);
    EXPECT_FALSE(s->setting);
    EXPECT_FALSE(s->cloud);
}

TEST_F(SettingWorkersTest, SaveResultReachesThePageAndOnlySuccessChangesThePassword) {
    CameraSetting setting;
    setting.VIDEO_MODE = "ENDLESS_REC";
    setting.PHOTO_MODE = "BURST";
    setting.Sound = "OFF";
    setting.TVSystem = "50HZ";
    // With this live resolution the camera refuses ENDLESS_REC, so the save returns -11. Neither
    // the PC's stored password nor the camera's own password may change.
    Main().SetLive("videoresolution", "FHD60");  // the camera refuses endless recording now
    EXPECT_EQ(Save("QRN-MAIN", "new-pass-99", false, &setting), -11);
    EXPECT_EQ(Cameras().Current().password, kMainPassPhrase);
    EXPECT_EQ(Main().State().password, kMainPassPhrase);

    ASSERT_TRUE(Main().AddFault({FaultKind::kNotFound, "/CGI/CameraSetup", "", 1}));
    // A 404 on the setup request is passed on as a code above 1, which keeps it apart from both
    // success (1) and camera refusals (negative).
    const int notFound = Save("QRN-MAIN", "new-pass-99");
    EXPECT_GT(notFound, 1) << "a transport failure is passed on too";
    EXPECT_EQ(Cameras().Current().password, kMainPassPhrase);

    // Only a result of 1 updates the password the PC remembers for the current camera.
    EXPECT_EQ(Save("QRN-MAIN", "new-pass-99"), 1);
    EXPECT_EQ(Cameras().Current().password, "new-pass-99");
    // The next read compares with what was saved: nothing changed since.
    std::shared_ptr<SettingsSnapshot> s = Read();
    EXPECT_FALSE(s->passwordModified);
    EXPECT_FALSE(s->nameModified);
}

TEST_F(SettingWorkersTest, DocumentsAreReadBackAsSent) {
    CameraSetting setting;
    setting.VIDEO_MODE = "VIDEO_PHOTO";
    setting.PHOTO_MODE = "PHOTO_TIME_LAPSE";
    setting.Year = "2015";
    setting.Month = "2";
    setting.Day = "28";
    setting.Hour = "23";
    setting.Minute = "59";
    setting.Sound = "OFF";
    setting.TVSystem = "50HZ";
    // withTime is true, so the date and time fields are sent and must read back unchanged
    // (2015/2/28 23).
    ASSERT_EQ(Save("QRN-MAIN", kMainPassPhrase, true, &setting), 1);
    std::shared_ptr<SettingsSnapshot> read = Read();
    ASSERT_TRUE(read && read->setting);
    const CameraSetting& r = *read->setting;
    // Joined into one string, so a mismatch shows all four values at once.
    EXPECT_EQ(r.VIDEO_MODE + " " + r.PHOTO_MODE + " " + r.Sound + " " + r.TVSystem,
              "VIDEO_PHOTO PHOTO_TIME_LAPSE OFF 50HZ");
    EXPECT_EQ(r.Year + "/" + r.Month + "/" + r.Day + " " + r.Hour, "2015/2/28 23");

    // Works on a copy of the read record. Account 0 gets every field, account 1 only a user name
    // and password. One open AP ("Cafe": cipher NONE, empty password, CloudACTIVE 1) and one AES
    // AP are added.
    CloudSetting cloud = *read->cloud;
    CloudAccount& u = cloud.accounts[0];
    u.NEW = "1";
    u.EMAIL = "me@x.org";
    u.USERNAME = "me";
    u.PASSWORD = "Secret7";
    u.ACCESS_TOKEN = "tok";
    u.MAC_KEY = "mk";
    u.CREATED_AT = "2015";
    u.CHANNEL_ID = "42";
    u.name = "chan";
    u.ACTIVE = "0";
    cloud.accounts[1].USERNAME = "yt";
    cloud.accounts[1].PASSWORD = "ytpass";
    for (const char* ssid : {"Office WiFi", "Cafe"}) {
        CloudAP ap;
        ap.SSID = ssid;
        ap.PASSWORD = std::string(ssid) == "Cafe" ? "" : "office-secret";
        ap.CIPHER = std::string(ssid) == "Cafe" ? "NONE" : "AES";
        ap.CloudACTIVE = std::string(ssid) == "Cafe" ? "1" : "0";
        cloud.aps.push_back(ap);
    }
    // false means save only. The tests passing true also send the camera to the cloud and dismiss
    // the other slots.
    workers_->StartSetCloudModeInfo(BuildCloudSettingDocument(&cloud), false);
    auto saved = host_->WaitFor(UWM_CLOUD_SAVE_COMPLETE);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->wParam, 1);
    read = Read();
    ASSERT_TRUE(read->cloud);
    // Comparing the two built documents checks every field the page serialises without listing
    // them one by one.
    EXPECT_EQ(BuildCloudSettingDocument(read->cloud.get()), BuildCloudSettingDocument(&cloud))
        << "every field the page sends comes back";
}

TEST_F(SettingWorkersTest, CameraToCloudSendsTheCurrentCameraAndDismissesTheOthers) {
    // Slots 0, 1 and 2 in use, the current camera in slot 1.
    Connect(0, 0, false);
    Connect(2, 2, false);
    Connect(1, 1, true);
    const std::string doc = BuildCloudSettingDocument(nullptr);
    // true asks for the departure: save, then GOCLOUD to the current camera, then dismiss the
    // rest.
    workers_->StartSetCloudModeInfo(doc, true);
    auto done = host_->WaitFor(UWM_CLOUD_SAVE_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 1);
    // wParam carries the save result and lParam carries GOCLOUD's result.
    EXPECT_EQ(done->lParam, 1) << "GOCLOUD's result";
    // Each poll is stopped exactly once before the cameras are sent away.
    EXPECT_EQ(host_->statusStops, 1);
    EXPECT_EQ(host_->status4in1Stops, 1);
    EXPECT_TRUE(sim_->Camera(1).State().cloudMode);
    EXPECT_FALSE(sim_->Camera(0).State().cloudMode);
    EXPECT_TRUE(sim_->Camera(0).State().sessionKey.empty()) << "logged out";
    EXPECT_TRUE(sim_->Camera(2).State().sessionKey.empty()) << "restarted";
    // `rfind(prefix, 0) == 0` is a starts-with test. It keeps only the departure steps from the
    // log, in logged order.
    std::vector<std::string> steps;
    for (const std::string& line : Lines())
        if (line.rfind("go postRemoteControl", 0) == 0 || line.rfind("go postDismiss4in1", 0) == 0 ||
            line.rfind("go GoCloudNDismissOthers", 0) == 0)
            steps.push_back(line);
    const std::string a0 = sim_->Camera(0).HttpAddress(), a2 = sim_->Camera(2).HttpAddress();
    // Slots are walked from 3 down to 0. The empty slot 3 logs NULL, slot 2 is restarted, the
    // current slot 1 gets GOCLOUD, and slot 0 is logged out.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "go GoCloudNDismissOthers, ip(3):NULL",
                         "go GoCloudNDismissOthers, ip(2):" + a2,
                         "go postDismiss4in1 (2)" + a2 + ", action:DIRECT_RESTART",
                         "go GoCloudNDismissOthers, ip(1):" + sim_->Camera(1).HttpAddress(),
                         "go postRemoteControl GOCLOUD",
                         "go GoCloudNDismissOthers, ip(0):" + a0,
                         "go postDismiss4in1 (0)" + a0 + ", action:LOGOUT",
                     }));
}

TEST_F(SettingWorkersTest, AFailedCloudSaveSendsNobodyAway) {
    Connect(1, 1, false);
    // The cloud setup request answers -11 once, so the save fails before any departure step.
    ASSERT_TRUE(Main().AddFault({FaultKind::kErrorCode, "/CGI/CloudmodeSetup", "-11", 1}));
    workers_->StartSetCloudModeInfo(BuildCloudSettingDocument(nullptr), true);
    auto done = host_->WaitFor(UWM_CLOUD_SAVE_COMPLETE);
    ASSERT_TRUE(done);
    // The failing code goes back in wParam. lParam stays 0 because GOCLOUD was never sent.
    EXPECT_EQ(done->wParam, -11);
    EXPECT_EQ(done->lParam, 0);
    EXPECT_EQ(host_->statusStops, 0);
    EXPECT_FALSE(Main().State().cloudMode);
    // Both cameras keep their sessions, and the polls were not stopped.
    EXPECT_FALSE(Main().State().sessionKey.empty());
    EXPECT_FALSE(sim_->Camera(1).State().sessionKey.empty());
    EXPECT_EQ(Count("go postRemoteControl GOCLOUD"), 0u);
}

TEST_F(SettingWorkersTest, RescanFindsTheCameraUnderItsNewName) {
    Connect(1, 1, false);
    // Renames the main camera. The simulated Wi-Fi then lists it only under QRN-MOVED.
    ASSERT_EQ(Save("QRN-MOVED", kMainPassPhrase), 1);
    ASSERT_TRUE(WorldNetwork("QRN-MOVED"));
    EXPECT_FALSE(WorldNetwork("QRN-MAIN")) << "the simulated Wi-Fi follows the rename";

    // Fields are SSID, nameModified and passwordModified, in the same order as the cases of the
    // next test.
    workers_->StartCameraRescan({"QRN-MOVED", true, false});
    auto done = host_->WaitFor(UWM_RESCAN_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 1);
    // One scan is enough because the renamed network is already visible.
    EXPECT_EQ(Count("Scanner: scan"), 1u);
    EXPECT_TRUE(Logged("Camera rescanned, SSID:QRN-MOVED, SignalQuality: 70"));
    EXPECT_TRUE(Logged("_ThreadCameraRescan, bNameModified: TRUE, bPasswordModified: FALSE"));
    // The PC left the camera's network, the polls were stopped, the slots forgotten.
    wlan_->IsConnectedToWirelessAP();
    // Passes when there is no current network, or when there is one but it is not in the connected
    // state.
    EXPECT_FALSE(wlan_->CurrentNetwork() && wlan_->CurrentNetwork()->interfaceState == kStateConnected);
    EXPECT_EQ(host_->statusStops, 1);
    EXPECT_EQ(host_->status4in1Stops, 1);
    // Both slots that were in use lose their address.
    EXPECT_TRUE(Cameras().Slot(0).camera.ip.empty());
    EXPECT_TRUE(Cameras().Slot(1).camera.ip.empty());
}

TEST_F(SettingWorkersTest, RescanCostsATryPerScan) {
    // Worked waits: a rename that is never found costs 5 scans × 6000 ms = 30000. A new password
    // costs 5000 ms first, leaving room for 4 scans (5000 + 24000 = 29000). A camera found at once
    // costs 5000 + 6000 = 11000.
    const struct {
        const char* ssid;
        bool nameModified, passwordModified;
        size_t scans;
        uint64_t waitedMs;
    } cases[] = {
        {"QRN-NOWHERE", true, false, 5, 5 * 6000},
        {"QRN-NOWHERE", false, true, 4, 5000 + 4 * 6000},  // the camera restarts first
        {"QRN-MAIN", false, true, 1, 5000 + 6000},
    };
    for (const auto& c : cases) {
        // All cases share one fixture, so scan counts, slept time and messages pile up. Each case
        // is measured from its own baseline.
        const size_t scansBefore = Count("Scanner: scan");
        const uint64_t before = clock_.SleptMs();
        const size_t from = host_->Messages().size();
        workers_->StartCameraRescan({c.ssid, c.nameModified, c.passwordModified});
        auto done = host_->WaitFor(UWM_RESCAN_COMPLETE, nullptr, from);
        ASSERT_TRUE(done) << c.ssid;
        EXPECT_EQ(Count("Scanner: scan") - scansBefore, c.scans) << c.ssid << c.passwordModified;
        // The waits of the workers on the fake clock (the read's 100 ms steps are none here).
        EXPECT_EQ(clock_.SleptMs() - before, c.waitedMs) << c.ssid << c.passwordModified;
    }
}

TEST_F(SettingWorkersTest, ScannedAccessPointsAndCloudListForTheApPage) {
    workers_->StartGetScannedAPNCloudModeInfo();
    auto done = host_->WaitFor(UWM_CLOUD_AP_LIST_READY);
    ASSERT_TRUE(done);
    // The AP list goes to the cloud AP page, not to the page the other workers post to.
    EXPECT_EQ(done->to, WindowId::CloudAp);
    auto aps = std::dynamic_pointer_cast<ScannedAps>(done->record);
    ASSERT_TRUE(aps && aps->scan && aps->cloud);
    std::vector<std::string> seen;
    for (const ScanApEntry& e : aps->scan->entries) seen.push_back(e.SSID + "/" + e.CIPHER);
    // Each entry is checked as SSID/cipher in the order the scan record holds them.
    EXPECT_EQ(seen, (std::vector<std::string>{"QRN-SIDE/NONE", "QRN-THIRD/NONE", "Office WiFi/AES", "Cafe/NONE"}));
}

TEST_F(SettingWorkersTest, StoppedWorkersPostNothingAndSayWhetherTheIndicatorWasTheirs) {
    // The Finder request gets no answer, so the read stays blocked after raising the waiting
    // indicator.
    ASSERT_TRUE(Main().AddFault({FaultKind::kSilence, "/CGI/Finder", "", 0}));
    workers_->StartGetCameraSettingNCloudModeInfo();
    ASSERT_TRUE(host_->WaitFor(UWM_WAITING_BEGIN));
    // The first stop reports true because a worker raised the indicator. The second finds nothing
    // left to stop and reports false.
    EXPECT_TRUE(workers_->RequestStopAll()) << "the indicator it put up";
    EXPECT_FALSE(workers_->RequestStopAll());
    workers_.reset();  // joins
    // After the join, only UWM_WAITING_BEGIN exists: a stopped read posts neither UWM_WAITING_END
    // nor its completion.
    EXPECT_EQ(host_->Messages(), (std::vector<uint32_t>{UWM_WAITING_BEGIN}));
}

}  // namespace
}  // namespace solvikar::test
