// The View page's rules: what each button sends, what a status must show before the page
// takes it over, the zoom limits, and when the picture is held.

#include "live/ui/view_state.h"

#include <gtest/gtest.h>

namespace solvikar {
namespace {

// Fills the five flag fields in the order recording, loop, audio, inverter, time-lapse, and fixes
// zoom at 1.0 of a 4.0 maximum; tests that check zoom overwrite those two fields afterwards.
CameraStatus Status(const std::string& recording, const std::string& loop, const std::string& audio,
                    const std::string& inverter, const std::string& lapse) {
    CameraStatus s;
    s.Recording = recording;
    s.Loop = loop;
    s.Audio = audio;
    s.Inverter = inverter;
    s.PhotoTimeLapse = lapse;
    s.DigitalZoom = "1.0";
    s.DigitalZoomMax = "4.0";
    return s;
}

// Each case first sets the state that its button will flip, because a button sends the action that
// reverses the current state. For example, with loopOn true, kIdcLoop sends LOOP_OFF and marks
// kLoopOff pending. The photo button sends PHOTO in every mode except time-lapse, and it sets
// photoPending instead of a pending toggle.
TEST(ViewState, ButtonsSendTheActionOfTheStateTheyChange) {
    struct Case {
        const char* name;
        void (*setUp)(ViewState&);
        int control;
        const char* action;
        std::optional<PendingToggle> pending;  // none: the photo
    } cases[] = {
        {"inverter on", [](ViewState&) {}, kIdcInverter, "INVERTER_ON", PendingToggle::kInverterOn},
        {"inverter off", [](ViewState& s) { s.imageInverted = true; }, kIdcInverter, "INVERTER_OFF",
         PendingToggle::kInverterOff},
        {"audio on", [](ViewState&) {}, kIdcAudio, "AUDIO_ON", PendingToggle::kAudioOn},
        {"audio off", [](ViewState& s) { s.audioOn = true; }, kIdcAudio, "AUDIO_OFF", PendingToggle::kAudioOff},
        {"loop on", [](ViewState&) {}, kIdcLoop, "LOOP_ON", PendingToggle::kLoopOn},
        {"loop off", [](ViewState& s) { s.loopOn = true; }, kIdcLoop, "LOOP_OFF", PendingToggle::kLoopOff},
        {"record", [](ViewState&) {}, kIdcRecord, "VIDEO_START", PendingToggle::kVideoStart},
        {"stop", [](ViewState& s) { s.recording = true; }, kIdcRecord, "VIDEO_STOP", PendingToggle::kVideoStop},
        {"time-lapse start", [](ViewState& s) { s.photoMode = "PHOTO_TIME_LAPSE"; }, kIdcPhoto,
         "PHOTO_TIMELAPSE_START", PendingToggle::kTimeLapseStart},
        {"time-lapse stop",
         [](ViewState& s) {
             s.photoMode = "PHOTO_TIME_LAPSE";
             s.timeLapseRunning = true;
         },
         kIdcPhoto, "PHOTO_TIMELAPSE_STOP", PendingToggle::kTimeLapseStop},
        {"photo", [](ViewState&) {}, kIdcPhoto, "PHOTO", std::nullopt},
        {"burst", [](ViewState& s) { s.photoMode = "BURST"; }, kIdcPhoto, "PHOTO", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewState s;
        c.setUp(s);
        EXPECT_EQ(s.Press(c.control), std::optional<std::string>(c.action));
        // Any press that sends an action disables every button, whether or not it leaves a toggle
        // pending.
        EXPECT_FALSE(s.buttonsEnabled);
        if (c.pending) {
            EXPECT_TRUE(s.IsPending(*c.pending));
            EXPECT_FALSE(s.photoPending);
        } else {
            // A plain photo marks no toggle pending but sets photoPending, and that flag holds
            // statuses on its own.
            EXPECT_FALSE(s.AnyPending());
            EXPECT_TRUE(s.photoPending);
        }
        // The buttons are disabled until a status or an error: a second press sends nothing.
        EXPECT_EQ(s.Press(c.control), std::nullopt);
    }
}

// Each case pairs two statuses. The first still shows the old state: the toggle must stay pending,
// the buttons disabled and nothing taken over. The second shows the new state: it must be applied
// and clear every pending toggle. For loop off, the confirming status keeps loop "1" but drops
// recording to "0", which shows that recording off counts as loop off.
TEST(ViewState, APendingToggleWaitsForTheStatusThatShowsIt) {
    struct Case {
        int control;
        void (*setUp)(ViewState&);
        CameraStatus contradicts;
        CameraStatus confirms;
    } cases[] = {
        {kIdcRecord, [](ViewState&) {}, Status("0", "0", "1", "0", "0"), Status("1", "0", "1", "0", "0")},
        {kIdcRecord, [](ViewState& s) { s.recording = true; }, Status("1", "0", "1", "0", "0"),
         Status("0", "0", "1", "0", "0")},
        // Loop on needs the recording too; loop off either one off.
        {kIdcLoop, [](ViewState&) {}, Status("1", "0", "1", "0", "0"), Status("1", "1", "1", "0", "0")},
        {kIdcLoop, [](ViewState& s) { s.loopOn = true; }, Status("1", "1", "1", "0", "0"),
         Status("0", "1", "1", "0", "0")},
        {kIdcAudio, [](ViewState&) {}, Status("0", "0", "0", "0", "0"), Status("0", "0", "1", "0", "0")},
        {kIdcAudio, [](ViewState& s) { s.audioOn = true; }, Status("0", "0", "1", "0", "0"),
         Status("0", "0", "0", "0", "0")},
        {kIdcInverter, [](ViewState&) {}, Status("0", "0", "1", "0", "0"), Status("0", "0", "1", "1", "0")},
        {kIdcInverter, [](ViewState& s) { s.imageInverted = true; }, Status("0", "0", "1", "1", "0"),
         Status("0", "0", "1", "0", "0")},
        {kIdcPhoto, [](ViewState& s) { s.photoMode = "PHOTO_TIME_LAPSE"; }, Status("0", "0", "1", "0", "0"),
         Status("0", "0", "1", "0", "1")},
        {kIdcPhoto,
         [](ViewState& s) {
             s.photoMode = "PHOTO_TIME_LAPSE";
             s.timeLapseRunning = true;
         },
         Status("0", "0", "1", "0", "1"), Status("0", "0", "1", "0", "0")},
    };
    for (const Case& c : cases) {
        ViewState s;
        c.setUp(s);
        // value_or("?") gives the trace a label even when a press sends nothing.
        const std::string action = s.Press(c.control).value_or("?");
        SCOPED_TRACE(action);
        EXPECT_EQ(s.ApplyStatus(c.contradicts).outcome, ViewState::Outcome::kUnconfirmed);
        EXPECT_FALSE(s.buttonsEnabled);
        EXPECT_FALSE(s.statusApplied);
        EXPECT_EQ(s.ApplyStatus(c.confirms).outcome, ViewState::Outcome::kApplied);
        EXPECT_TRUE(s.buttonsEnabled);
        EXPECT_FALSE(s.AnyPending());
        EXPECT_TRUE(s.statusApplied);
    }
}

// Each "1" flag sets its field and "0" clears it. Time-lapse "1" sets timeLapseRunning. The zoom
// label is the zoom string with an X appended, so "2.5" becomes "2.5X".
TEST(ViewState, StatusTakenOverField) {
    ViewState s;
    CameraStatus status = Status("1", "1", "0", "1", "1");
    status.DigitalZoom = "2.5";
    status.DigitalZoomMax = "4.0";
    ASSERT_EQ(s.ApplyStatus(status).outcome, ViewState::Outcome::kApplied);
    EXPECT_TRUE(s.recording);
    EXPECT_TRUE(s.loopOn);
    EXPECT_FALSE(s.audioOn);
    EXPECT_TRUE(s.imageInverted);
    EXPECT_TRUE(s.timeLapseRunning);
    EXPECT_EQ(s.ZoomLabel(), "2.5X");
    // Loop counts only while recording.
    s.ApplyStatus(Status("0", "1", "0", "1", "1"));
    EXPECT_FALSE(s.loopOn);
}

// LOOP_ON on a camera that never records: the toggle is given up after ten contradicting
// statuses instead of keeping every button disabled for good.
TEST(ViewState, AToggleNeverConfirmedIsGivenUpAfterTenStatuses) {
    ViewState s;
    ASSERT_EQ(s.Press(kIdcLoop), std::optional<std::string>("LOOP_ON"));
    // Loop stays "1" but recording stays "0", so under the loop rule this status never confirms
    // LOOP_ON.
    const CameraStatus never = Status("0", "1", "1", "0", "0");
    // Statuses 1 to kUnconfirmedStatusLimit - 1 stay unconfirmed. The next one reaches the limit:
    // it is applied as it stands and reports the abandoned toggle in givenUp.
    for (int i = 1; i < kUnconfirmedStatusLimit; ++i)
        ASSERT_EQ(s.ApplyStatus(never).outcome, ViewState::Outcome::kUnconfirmed) << i;
    const ViewState::Applied last = s.ApplyStatus(never);
    EXPECT_EQ(last.outcome, ViewState::Outcome::kApplied);
    EXPECT_EQ(last.givenUp, std::vector<PendingToggle>{PendingToggle::kLoopOn});
    EXPECT_TRUE(s.buttonsEnabled);
    // The status given up on is taken over, and its recording "0" keeps loopOn false.
    EXPECT_FALSE(s.loopOn);
    // A new press counts afresh.
    ASSERT_TRUE(s.Press(kIdcLoop).has_value());
    EXPECT_EQ(s.ApplyStatus(never).outcome, ViewState::Outcome::kUnconfirmed);
}

// photoPending, quadActive and statusSuspended each make ApplyStatus return kHeld and take over
// nothing, so recording stays false despite the "1".
TEST(ViewState, StatusesHeldByPhotoQuadAndStreamChange) {
    // The unary plus turns each capture-free lambda into a plain function pointer, so the braced
    // list has a single element type.
    for (void (*hold)(ViewState&) : {+[](ViewState& s) { s.photoPending = true; },
                                     +[](ViewState& s) { s.quadActive = true; },
                                     +[](ViewState& s) { s.statusSuspended = true; }}) {
        ViewState s;
        hold(s);
        EXPECT_EQ(s.ApplyStatus(Status("1", "0", "1", "0", "0")).outcome, ViewState::Outcome::kHeld);
        EXPECT_FALSE(s.recording);
    }
}

// PictureHeld is true while a photo or an inverter toggle is waiting, in quad view and while
// viewSuspended is set. A recording toggle does not hold it, and Failed() after a photo releases
// the hold again.
TEST(ViewState, PictureHeldWhileAPhotoAnInverterOrAStreamChangeIsUnderWay) {
    struct Case {
        const char* name;
        void (*setUp)(ViewState&);
        bool held;
    } cases[] = {
        {"nothing", [](ViewState&) {}, false},
        {"photo", [](ViewState& s) { s.Press(kIdcPhoto); }, true},
        {"inverter on", [](ViewState& s) { s.Press(kIdcInverter); }, true},
        {"inverter off",
         [](ViewState& s) {
             s.imageInverted = true;
             s.Press(kIdcInverter);
         },
         true},
        {"record", [](ViewState& s) { s.Press(kIdcRecord); }, false},
        {"quad", [](ViewState& s) { s.quadActive = true; }, true},
        {"stream change", [](ViewState& s) { s.viewSuspended = true; }, true},
        {"error after a photo",
         [](ViewState& s) {
             s.Press(kIdcPhoto);
             s.Failed();
         },
         false},
    };
    for (const Case& c : cases) {
        ViewState s;
        c.setUp(s);
        EXPECT_EQ(s.PictureHeld(), c.held) << c.name;
    }
}

// ZoomClick sends ZOOM_IN on kIdcTele only below the maximum and ZOOM_OUT on kIdcWide only above
// 1.0. A zoom of "4.0X" still counts as the maximum, so a trailing X is read past. Disabled
// buttons and an empty zoom send nothing.
TEST(ViewState, ZoomStopsAtItsLimits) {
    struct Case {
        const char* zoom;
        const char* max;
        int control;
        bool buttonsEnabled;
        std::optional<std::string> action;
    } cases[] = {
        {"1.0", "4.0", kIdcTele, true, "ZOOM_IN"},
        {"1.0", "4.0", kIdcWide, true, std::nullopt},
        {"2.5", "4.0", kIdcWide, true, "ZOOM_OUT"},
        {"4.0", "4.0", kIdcTele, true, std::nullopt},
        {"4.0X", "4.0", kIdcTele, true, std::nullopt},  // a camera that writes the X itself
        {"2.5", "4.0", kIdcTele, false, std::nullopt},  // disabled while a toggle is pending
        {"", "", kIdcWide, true, std::nullopt},          // no zoom given: no zoom
    };
    for (const Case& c : cases) {
        ViewState s;
        CameraStatus status = Status("0", "0", "1", "0", "0");
        status.DigitalZoom = c.zoom;
        status.DigitalZoomMax = c.max;
        ASSERT_EQ(s.ApplyStatus(status).outcome, ViewState::Outcome::kApplied);
        // Set after ApplyStatus because an applied status enables the buttons, which would
        // overwrite the false case.
        s.buttonsEnabled = c.buttonsEnabled;
        EXPECT_EQ(s.ZoomClick(c.control), c.action) << c.zoom << " " << c.control;
    }
}

// Four video modes report no stream. VIDEO, ENDLESS_REC and an empty mode string report one.
TEST(ViewState, VideoModesWithoutAStream) {
    for (const char* mode : {"VIDEO_TIME_LAPSE", "VIDEO_EFFECTS", "VIDEO_PHOTO", "HIGH_SPEED"})
        EXPECT_FALSE(VideoModeStreams(mode)) << mode;
    for (const char* mode : {"VIDEO", "ENDLESS_REC", ""}) EXPECT_TRUE(VideoModeStreams(mode)) << mode;
}

}  // namespace
}  // namespace solvikar
