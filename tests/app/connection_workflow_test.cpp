/*
 * Runs the app's connection workflow against the WorkflowTest fixture's simulated Wi-Fi world,
 * prompt queue, fake clock and HTTP camera. Each test checks what a Start... call posts and to
 * which window: the scanned network list, the pass-phrase dialog loop, login and session set-up,
 * status polling for one camera or four slots, remote-control results and the exit sequence. Most
 * tests start a step, wait with host_.WaitFor for one message on one window, then read its wParam
 * or posted record. User answers are queued in host_.prompts before the step starts, and the
 * dialogs shown are checked by their text.
 */
#include <gtest/gtest.h>

#include "camera/camera_endpoints.h"
#include "platform/ini_file.h"
#include "tests/app/workflow_fixture.h"
#include "wifi/camera_profile.h"

namespace solvikar::test {
namespace {

using Workflow = WorkflowTest;

TEST_F(Workflow, ScannerListsTheConnectedNetworkFirstThenCamerasByQuality) {
    // The expected list holds two networks not added here. The connected one leads and is flagged
    // connected, and QRN-NEAR (quality 70) comes before QRN-FAR (40).
    world_.connectedTo = "QRN-OPEN";
    world_.networks.push_back({"QRN-FAR", false, "", 40, kBssInfrastructure, ""});
    world_.networks.push_back({"QRN-NEAR", false, "", 70, kBssInfrastructure, ""});
    UseWorld();
    workflow_->StartCameraAPScanner();
    auto done = host_.WaitFor(WindowId::Main, UWM_SCAN_CAMERA_AP_COMPLETE);
    ASSERT_TRUE(done);
    auto* list = dynamic_cast<CameraApList*>(done->record.get());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> ssids;
    for (const CameraApRecord& r : list->rows) ssids.push_back(r.ssid);
    EXPECT_EQ(ssids, (std::vector<std::string>{"QRN-OPEN", "QRN-SAFE", "QRN-NEAR", "QRN-FAR"}));
    EXPECT_TRUE(list->rows[0].connected);
    EXPECT_TRUE(list->rows[1].secured);
    // The wait is measured on the fixture's clock, not in real time.
    EXPECT_GE(clock_.SleptMs(), 6000u) << "the list is read six seconds after the scan request";
}

TEST_F(Workflow, StoredPassPhraseRejectedIsForgottenThenCancelGoesBackToScanning) {
    SaveCameraPassword("QRN-SAFE", "old pass99");
    workflow_->SetSelection({"QRN-SAFE", "", 80, false, true, true});
    // std::nullopt stands for a cancelled dialog.
    host_.prompts.QueuePassword(std::nullopt);  // the user cancels the dialog
    workflow_->StartCameraAPConnector();
    ASSERT_TRUE(host_.WaitForScanning());
    // The rejected stored pass phrase is cleared, even though the user then cancels.
    EXPECT_EQ(StoredPassPhrase("QRN-SAFE"), "");
    auto history = host_.prompts.History();
    ASSERT_EQ(history.size(), 1u) << "cancelling shows nothing more";
    EXPECT_EQ(history[0].kind, "password");
    EXPECT_EQ(history[0].text, "QRN-SAFE");
    for (const Posted& p : host_.All()) EXPECT_NE(p.message, UWM_CAMERA_AP_CONNECTED);
}

TEST_F(Workflow, PassPhraseDialogLoopUntilTheAdapterJoins) {
    workflow_->SetSelection({"QRN-SAFE", "", 80, false, true, true});
    // "short" has 5 characters, under the 8 to 32 allowed, so it draws the length message. "wrong
    // pass1" passes the length check but fails to join, and the third joins, so exactly two
    // messages are shown.
    host_.prompts.QueuePassword("short");
    host_.prompts.QueuePassword("wrong pass1");
    host_.prompts.QueuePassword("wifi pass1");
    workflow_->StartCameraAPConnector();
    ASSERT_TRUE(host_.WaitFor(WindowId::Main, UWM_CAMERA_AP_CONNECTED));
    EXPECT_EQ(host_.prompts.Messages(),
              (std::vector<std::string>{"The length of password must be 8~32 characters",
                                        "Password is incorrect"}));
    EXPECT_EQ(StoredPassPhrase("QRN-SAFE"), "wifi pass1");
    EXPECT_EQ(workflow_->Selection().password, "wifi pass1");
    // Once joined, the default camera address points at the fixture camera.
    EXPECT_EQ(DefaultCameraAddress(), camera_.Address()) << "the joined network's camera is reachable";
}

TEST_F(Workflow, OpenNetworkJoinsWithoutAsking) {
    workflow_->SetSelection({"QRN-OPEN", "", 60, false, true, false});
    workflow_->StartCameraAPConnector();
    ASSERT_TRUE(host_.WaitFor(WindowId::Main, UWM_CAMERA_AP_CONNECTED));
    EXPECT_TRUE(host_.prompts.History().empty());
}

TEST_F(Workflow, FinderWithoutCameraReportsNotFound) {
    // Nothing listens on this port, so the finder reaches no camera and reports 24 in wParam.
    const uint16_t port = ClosedPort();
    SetCameraOverride("127.0.0.1:" + std::to_string(port));
    workflow_->StartCameraAPFinder();
    auto done = host_.WaitFor(WindowId::Main, UWM_CAMERA_FINDER_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 24);
}

TEST_F(Workflow, LoginRefusedUntilTheRightPasswordThenTheSessionIsSet) {
    SetCameraOverride(camera_.Address());
    // The camera refuses the first queued password and accepts the second.
    host_.prompts.QueuePassword("bad pass12");
    host_.prompts.QueuePassword("good pass1");
    workflow_->StartCameraAPFinder();
    auto done = host_.WaitFor(WindowId::Main, UWM_CAMERA_FINDER_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, 1);
    EXPECT_EQ(host_.prompts.Messages(), std::vector<std::string>{"Password is incorrect"});
    EXPECT_EQ(StoredPassPhrase("QRN-SAFE"), "good pass1");
    EXPECT_EQ(SessionKey(), "K1");
    EXPECT_EQ(Endpoints().host, camera_.Address());
    CameraSlot slot0 = Cameras().Slot(0);
    EXPECT_EQ(slot0.camera.name, "QRN-SAFE");
    EXPECT_EQ(slot0.camera.cameraId, "ID-1");
    EXPECT_EQ(slot0.session, "K1");
    EXPECT_TRUE(slot0.camera.alive && slot0.camera.h264);
    EXPECT_EQ(workflow_->GoCloudStatus(), 2);
    // Both queued passwords end in "pass1", so this scan catches either one in any log line; the
    // login line shows the pass phrase as asterisks.
    for (const std::string& line : Lines())
        EXPECT_EQ(line.find("pass1"), std::string::npos) << "pass phrase in the log: " << line;
    EXPECT_TRUE(Logged("go postLoginCamera with pass: ********"));
}

TEST_F(Workflow, CameraInUseElsewhere) {
    SetCameraOverride(camera_.Address());
    SaveCameraPassword("QRN-SAFE", "good pass1");
    // busy_ makes the fixture camera answer as in use; the finder then reports -9 and shows the
    // message.
    busy_ = true;
    workflow_->StartCameraAPFinder();
    auto done = host_.WaitFor(WindowId::Main, UWM_CAMERA_FINDER_COMPLETE);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->wParam, -9);
    EXPECT_EQ(host_.prompts.Messages(),
              std::vector<std::string>{"Camera is being used by another PC/mobile."});
}

TEST_F(Workflow, StatusGoesToTheShownPage) {
    SetCurrentSession(SessionFor(camera_.Address(), "K1"));
    struct Case {
        int page;
        const char* status;
        WindowId to;
        uint32_t message;
    } cases[] = {
        {kPageView, "<CameraStatus><Recording>0</Recording></CameraStatus>", WindowId::View, UWM_CAMERA_STATUS},
        {kPageSetup, "<CameraStatus><Recording>0</Recording></CameraStatus>", WindowId::Setup, UWM_CAMERA_STATUS},
        {kPageAlbum, "<CameraStatus><Recording>1</Recording></CameraStatus>", WindowId::Main, UWM_IN_RECORDING},
        {kPageView, "<CameraStatus><ErrorCode>1</ErrorCode></CameraStatus>", WindowId::Main, UWM_CAMERA_STATUS},
    };
    // The shown page picks the receiver: View and Setup get the status themselves, a recording
    // camera on the album page sends UWM_IN_RECORDING to Main, and an error code sends the status
    // to Main. Polling stops after each case, so the next one starts fresh.
    for (const Case& c : cases) {
        host_.page = c.page;
        status_ = c.status;
        workflow_->StartGetCameraStatus();
        EXPECT_TRUE(host_.WaitFor(c.to, c.message)) << c.status;
        workflow_->StopGetCameraStatus();
    }
    // The first request came from the View-page case.
    EXPECT_EQ(camera_.Requests().front().target, "/CGI/CameraStatus") << "the View page asks for the full status";
}

TEST_F(Workflow, ThreeMissedStatusesLoseTheConnection) {
    const std::string address = "127.0.0.1:" + std::to_string(ClosedPort());
    SetCurrentSession(SessionFor(address, "K1"));
    workflow_->StartGetCameraStatus();
    ASSERT_TRUE(host_.WaitFor(WindowId::Main, UWM_CONNECTION_LOST));
    // Polling an address where nothing listens: the third missed status ends it with
    // UWM_CONNECTION_LOST, and no fourth attempt is logged.
    EXPECT_TRUE(Logged("getCameraStatus(" + address + "), cameraStatus:0x0, nullCnt:3"));
    EXPECT_FALSE(Logged("getCameraStatus(" + address + "), cameraStatus:0x0, nullCnt:4"));
}

TEST_F(Workflow, QuadStatusKeepsTheInverterFlagsOfTheCamerasInUse) {
    host_.page = kPageView;
    status_ = "<CameraStatus><Inverter>1</Inverter></CameraStatus>";
    // Slots 0 and 2 get sessions Q0 and Q2; slot 1 stays empty.
    for (int i : {0, 2}) {
        CameraSlot slot;
        slot.camera.ip = camera_.Address();
        slot.camera.alive = true;
        slot.session = "Q" + std::to_string(i);
        Cameras().SetSlot(i, slot);
    }
    workflow_->StartGetCameraStatus4in1();
    // Waits for four requests; the checks below read the first two, which come from slots 0 and 2
    // in that order.
    ASSERT_TRUE(camera_.WaitForRequests(4, 20000));
    workflow_->StopGetCameraStatus4in1();
    EXPECT_TRUE(Cameras().Slot(0).camera.bInverter);
    EXPECT_TRUE(Cameras().Slot(2).camera.bInverter);
    EXPECT_FALSE(Cameras().Slot(1).camera.bInverter) << "a slot not in use is not asked";
    auto requests = camera_.Requests();
    EXPECT_EQ(requests[0].Header("Cookie"), "Session=Q0");
    EXPECT_EQ(requests[1].Header("Cookie"), "Session=Q2");
    EXPECT_EQ(requests[0].target, "/CGI/CameraStatus") << "the View page asks for the full status";
}

TEST_F(Workflow, RemoteResultsReachTheWindowThatAsked) {
    SetCurrentSession(SessionFor(camera_.Address(), "K1"));
    // Every action gets the same answer, so a wParam of -5 shows that the camera's error code
    // reaches each window.
    remoteAnswer_ = "<ErrorCode>-5</ErrorCode>";
    struct Case {
        const char* action;
        WindowId to;
        uint32_t message;
    } cases[] = {
        {"PHOTO", WindowId::View, WM_USER + 106},
        {"DELETE", WindowId::Album, WM_USER + 203},
        {"FORMATSD", WindowId::Setup, WM_USER + 303},
        {"LOGOUT", WindowId::Main, WM_USER + 5},
        {"PHOTO_TIMELAPSE_STOP", WindowId::View, WM_USER + 121},
    };
    // Each action in the table has its own window and message.
    for (const Case& c : cases) {
        workflow_->StartRemoteControl(c.action, "");
        auto done = host_.WaitFor(c.to, c.message);
        ASSERT_TRUE(done) << c.action;
        EXPECT_EQ(done->wParam, -5) << c.action;
    }
    const size_t before = host_.All().size();
    const size_t requests = camera_.RequestCount();
    // An action outside the table still sends its request, built from the action name, but posts
    // nothing. The wait is therefore on the camera's request count, since there is no message to
    // wait for.
    workflow_->StartRemoteControl("FOO", "");
    ASSERT_TRUE(camera_.WaitForRequests(requests + 1, 20000));
    workflow_->StopRemoteControl();
    EXPECT_EQ(host_.All().size(), before) << "an action outside the table posts nothing";
    EXPECT_EQ(camera_.Requests().back().body, "<RemoteControl><Action>FOO</Action></RemoteControl>");
}

TEST_F(Workflow, ExitDismissesSlotsThreeToZeroThenLeavesTheCameraNetwork) {
    world_.connectedTo = "QRN-OPEN";
    UseWorld();
    for (int i = 0; i < kQuadSlots; ++i) {
        CameraSlot slot;
        slot.camera.ip = camera_.Address();
        // Slot 2 is skipped on exit; slots 3 and 1 get DIRECT_RESTART, and slot 0, dismissed last,
        // gets LOGOUT.
        slot.camera.alive = i != 2;  // slot 2 is not in use
        slot.session = "S" + std::to_string(i);
        Cameras().SetSlot(i, slot);
    }
    workflow_->StartExiting();
    ASSERT_TRUE(host_.WaitForClose());
    std::vector<std::string> dismissed;
    for (const FixtureRequest& r : camera_.Requests())
        dismissed.push_back(r.Header("Cookie") + " " + r.body);
    EXPECT_EQ(dismissed, (std::vector<std::string>{
                             "Session=S3 <RemoteControl><Action>DIRECT_RESTART</Action></RemoteControl>",
                             "Session=S1 <RemoteControl><Action>DIRECT_RESTART</Action></RemoteControl>",
                             "Session=S0 <RemoteControl><Action>LOGOUT</Action></RemoteControl>"}));
    EXPECT_TRUE(Logged("_ThreadExiting, bConnected2CameraAP:1"));
    EXPECT_FALSE(wlan_->IsConnectedToWirelessAP()) << "the camera network is left";
    const std::vector<std::string> order = {"end StopCameraAPConnector", "end StopCameraAPScanner",
                                            "end StopCameraAPFinder", "end StopCameraFinder",
                                            "end StopGetCameraStatus", "end StopGetCameraStatus4in1",
                                            "end StopRemoteControl"};
    auto lines = Lines();
    auto at = lines.begin();
    // Each step is searched for from where the previous one was found, so a step logged before its
    // predecessor counts as missing.
    for (const std::string& step : order) {
        at = std::find(at, lines.end(), step);
        EXPECT_NE(at, lines.end()) << step << " missing or out of order";
    }
}

}  // namespace
}  // namespace solvikar::test
