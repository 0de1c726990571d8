/*
 * Turns View page button presses into action words, records which toggles wait for the camera to
 * confirm them, and decides whether a camera status is taken over. Press sets a pending flag and
 * disables the buttons. ApplyStatus then ignores statuses until every pending toggle shows in one,
 * or until kUnconfirmedStatusLimit statuses have contradicted it. After that it mirrors the
 * status, clears all pending flags and enables the buttons again. Failed clears the same state
 * after an error, and the zoom checks compare the stored zoom strings with "1.0" and the maximum.
 */
#include "live/ui/view_state.h"

#include <algorithm>

namespace solvikar {

namespace {

bool On(const std::string& flag) { return flag == "1"; }
// Not the negation of On: a flag that is neither "1" nor "0", an empty one included, is neither on
// nor off, so an off-toggle is only confirmed by an explicit "0".
bool Off(const std::string& flag) { return flag == "0"; }

// The camera writes the zoom as a plain number ("1.0"); a trailing "X" is tolerated.
std::string ZoomValue(const std::string& text) {
    std::string v = text;
    while (!v.empty() && (v.back() == 'X' || v.back() == 'x' || v.back() == ' ')) v.pop_back();
    return v;
}

}  // namespace

const char* PendingToggleName(PendingToggle toggle) {
    switch (toggle) {
        case PendingToggle::kInverterOn: return "inverter on";
        case PendingToggle::kInverterOff: return "inverter off";
        case PendingToggle::kAudioOn: return "audio on";
        case PendingToggle::kAudioOff: return "audio off";
        case PendingToggle::kLoopOn: return "loop on";
        case PendingToggle::kLoopOff: return "loop off";
        case PendingToggle::kVideoStart: return "video start";
        case PendingToggle::kVideoStop: return "video stop";
        case PendingToggle::kTimeLapseStart: return "time-lapse start";
        case PendingToggle::kTimeLapseStop: return "time-lapse stop";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

bool VideoModeStreams(std::string_view mode) {
    // Any other mode streams, an empty or unknown one included.
    return mode != "VIDEO_TIME_LAPSE" && mode != "VIDEO_EFFECTS" && mode != "VIDEO_PHOTO" && mode != "HIGH_SPEED";
}

// Each toggle sends and marks the direction opposite to the mirrored state, so the word depends on
// the last status applied, not on earlier presses.
std::optional<std::string> ViewState::Press(int control) {
    if (!buttonsEnabled) return std::nullopt;
    std::string action;
    switch (control) {
        case kIdcInverter:
            action = imageInverted ? "INVERTER_OFF" : "INVERTER_ON";
            SetPending(imageInverted ? PendingToggle::kInverterOff : PendingToggle::kInverterOn);
            break;
        case kIdcAudio:
            action = audioOn ? "AUDIO_OFF" : "AUDIO_ON";
            SetPending(audioOn ? PendingToggle::kAudioOff : PendingToggle::kAudioOn);
            break;
        case kIdcLoop:
            action = loopOn ? "LOOP_OFF" : "LOOP_ON";
            SetPending(loopOn ? PendingToggle::kLoopOff : PendingToggle::kLoopOn);
            break;
        case kIdcPhoto:
            if (photoMode == "PHOTO_TIME_LAPSE") {
                action = timeLapseRunning ? "PHOTO_TIMELAPSE_STOP" : "PHOTO_TIMELAPSE_START";
                SetPending(timeLapseRunning ? PendingToggle::kTimeLapseStop : PendingToggle::kTimeLapseStart);
            } else {
                action = "PHOTO";
                // A plain photo sets no toggle flag: photoPending instead makes ApplyStatus hold
                // every status and makes PictureHeld hold the picture until Failed or outside code
                // clears it.
                photoPending = true;
            }
            break;
        case kIdcRecord:
            action = recording ? "VIDEO_STOP" : "VIDEO_START";
            SetPending(recording ? PendingToggle::kVideoStop : PendingToggle::kVideoStart);
            break;
        default:
            // Unknown controls send nothing and leave the buttons enabled and the flags untouched.
            return std::nullopt;
    }
    buttonsEnabled = false;
    // The new toggle gets the full count of contradicting statuses before it is given up.
    unconfirmed_ = 0;
    return action;
}

bool ViewState::ZoomMayRepeat(int control) const {
    // Exact string comparison: before any status is applied, zoomMax_ is empty, so tele may
    // repeat.
    if (control == kIdcTele) return zoom_ != zoomMax_;
    if (control == kIdcWide) return zoom_ != "1.0";
    return false;
}

std::optional<std::string> ViewState::ZoomClick(int control) const {
    if (!buttonsEnabled || !ZoomMayRepeat(control)) return std::nullopt;
    return std::string(control == kIdcTele ? "ZOOM_IN" : "ZOOM_OUT");
}

bool ViewState::Confirmed(PendingToggle toggle, const CameraStatus& s) const {
    switch (toggle) {
        case PendingToggle::kTimeLapseStart: return On(s.PhotoTimeLapse);
        case PendingToggle::kTimeLapseStop: return Off(s.PhotoTimeLapse);
        case PendingToggle::kVideoStart: return On(s.Recording);
        case PendingToggle::kVideoStop: return Off(s.Recording);
        // Loop is confirmed on only while recording, matching how ApplyStatus mirrors loopOn
        // below.
        case PendingToggle::kLoopOn: return On(s.Recording) && On(s.Loop);
        case PendingToggle::kLoopOff: return Off(s.Recording) || Off(s.Loop);
        case PendingToggle::kAudioOn: return On(s.Audio);
        case PendingToggle::kAudioOff: return Off(s.Audio);
        case PendingToggle::kInverterOn: return On(s.Inverter);
        case PendingToggle::kInverterOff: return Off(s.Inverter);
    }
    return false;
}

ViewState::Applied ViewState::ApplyStatus(const CameraStatus& s) {
    Applied result;
    // Held statuses change nothing and do not count towards the unconfirmed limit.
    if (photoPending || quadActive || statusSuspended) return result;

    std::vector<PendingToggle> waiting;
    for (size_t i = 0; i < kPendingToggleCount; ++i) {
        const auto toggle = static_cast<PendingToggle>(i);
        if (pending_[i] && !Confirmed(toggle, s)) waiting.push_back(toggle);
    }
    if (!waiting.empty()) {
        // With the limit at 10, the first nine contradicting statuses return kUnconfirmed; on the
        // tenth the count reaches 10, the status is applied anyway, and the toggles still waiting
        // are reported in givenUp.
        if (++unconfirmed_ < kUnconfirmedStatusLimit) {
            result.outcome = Outcome::kUnconfirmed;
            return result;
        }
        result.givenUp = std::move(waiting);
    }

    timeLapseRunning = On(s.PhotoTimeLapse);
    recording = On(s.Recording);
    loopOn = On(s.Recording) && On(s.Loop);
    audioOn = On(s.Audio);
    imageInverted = On(s.Inverter);
    pending_.fill(false);
    unconfirmed_ = 0;
    statusApplied = true;
    buttonsEnabled = true;
    const std::string zoom = ZoomValue(s.DigitalZoom);
    // An empty zoom falls back to "1.0", so the wide check and the label still have a value; the
    // maximum may stay empty.
    zoom_ = zoom.empty() ? "1.0" : zoom;
    zoomMax_ = ZoomValue(s.DigitalZoomMax);
    result.outcome = Outcome::kApplied;
    return result;
}

// The mirrored states and the suspension flags are left as they are; only a later status changes
// the mirrored ones.
void ViewState::Failed() {
    pending_.fill(false);
    unconfirmed_ = 0;
    photoPending = false;
    quadActive = false;
    buttonsEnabled = true;
}

bool ViewState::AnyPending() const {
    return std::any_of(pending_.begin(), pending_.end(), [](bool b) { return b; });
}

// Of the toggles, only the inverter holds the picture while it is pending.
bool ViewState::PictureHeld() const {
    return photoPending || IsPending(PendingToggle::kInverterOn) || IsPending(PendingToggle::kInverterOff) ||
           quadActive || viewSuspended;
}

}  // namespace solvikar
