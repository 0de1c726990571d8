#pragma once
// The View page's rules without widgets: which action word a button sends, which pending
// toggles a status has to confirm before the page takes it over, what the zoom buttons
// may do, and when the live picture is held back. The page (view_page.h) keeps one of
// these and shows what it says.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "camera/records.h"

namespace solvikar {

// Control identifiers of the View page.
enum ViewControl : int {
    kIdcPreview = 1018,
    kIdcTele = 1023,
    kIdcInverter = 1024,
    kIdcAudio = 1025,
    kIdcQuad = 1026,
    kIdcWide = 1027,
    kIdcLoop = 1028,
    kIdcPhoto = 1029,
    kIdcRecord = 1030,
    kIdcQuadSwitch = 1031,
    kIdcHdLabel = 1097,
    kIdcRecordTime = 1098,
    kIdcZoomLabel = 1099,
    kIdcWaiting = 1129,
    kIdcNoLive = 1133,
};

// One flag per direction of each toggle.
enum class PendingToggle {
    kInverterOn,
    kInverterOff,
    kAudioOn,
    kAudioOff,
    kLoopOn,
    kLoopOff,
    kVideoStart,
    kVideoStop,
    kTimeLapseStart,
    kTimeLapseStop,
};
inline constexpr size_t kPendingToggleCount = 10;
const char* PendingToggleName(PendingToggle toggle);

// Statuses that may contradict a pending toggle before it is given up (one a second): a
// camera that never confirms a toggle would otherwise keep every button disabled.
inline constexpr int kUnconfirmedStatusLimit = 10;

// Video modes in which the camera serves no live stream.
bool VideoModeStreams(std::string_view videoMode);

class ViewState {
public:
    // Mirrored from the last status taken over.
    bool recording = false;
    bool loopOn = false;
    bool audioOn = false;
    bool imageInverted = false;
    bool timeLapseRunning = false;
    bool statusApplied = false;  // since the page was shown
    // The camera settings view last read.
    std::string videoMode;
    std::string photoMode;

    // A photo was asked for and the picture is held until timer 103 or an error.
    bool photoPending = false;
    // The quad view is shown or being configured (set by the quad view).
    bool quadActive = false;
    // Set by the main window while it changes the camera's stream or leaves the camera:
    // the first holds the picture, the second the statuses; the stream change's result
    // clears both.
    bool viewSuspended = false;
    bool statusSuspended = false;
    // The remote buttons take presses (false from a toggle until a status or an error).
    bool buttonsEnabled = true;

    // A press on a toggle button (1024, 1025, 1028, 1029, 1030): the action word to send,
    // with its pending flag set and the buttons disabled. Nothing while they are disabled.
    std::optional<std::string> Press(int control);
    // A click on 1023 or 1027: "ZOOM_IN" below the maximum, "ZOOM_OUT" above "1.0".
    std::optional<std::string> ZoomClick(int control) const;
    // Whether a held zoom button may send its action now (the long press).
    bool ZoomMayRepeat(int control) const;

    enum class Outcome {
        kApplied,
        kHeld,         // a photo, the quad view or the main window holds statuses back
        kUnconfirmed,  // a pending toggle is not shown yet: the whole status is ignored
    };
    struct Applied {
        Outcome outcome = Outcome::kHeld;
        // Pending toggles given up after kUnconfirmedStatusLimit contradicting statuses.
        std::vector<PendingToggle> givenUp;
    };
    Applied ApplyStatus(const CameraStatus& status);
    // A remote action failed: every pending flag, the photo and the quad flag go.
    void Failed();
    // The page was shown: nothing applied yet.
    void Shown() { statusApplied = false; }

    bool IsPending(PendingToggle toggle) const { return pending_[static_cast<size_t>(toggle)]; }
    bool AnyPending() const;
    // No new picture is drawn while this holds.
    bool PictureHeld() const;

    // The zoom as the camera wrote it ("2.5"), and as the label shows it ("2.5X").
    const std::string& Zoom() const { return zoom_; }
    const std::string& ZoomMax() const { return zoomMax_; }
    std::string ZoomLabel() const { return zoom_ + "X"; }

private:
    void SetPending(PendingToggle toggle) { pending_[static_cast<size_t>(toggle)] = true; }
    bool Confirmed(PendingToggle toggle, const CameraStatus& s) const;

    std::array<bool, kPendingToggleCount> pending_{};
    int unconfirmed_ = 0;
    std::string zoom_ = "1.0";
    std::string zoomMax_;
};

}  // namespace solvikar
