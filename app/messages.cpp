/*
 * Routes the result of each remote-control action to the window and completion message that
 * receive it, and names the main window's private messages for logs. Both are pure lookups with no
 * state beyond a table built once.
 */
#include "app/messages.h"

#include <map>

namespace solvikar {

std::optional<std::pair<WindowId, uint32_t>> RemoteControlTarget(const std::string& action) {
    // A function-local static, built on the first call (thread-safe since C++11) and shared by
    // every later call. Lookup is exact and case-sensitive: "FORMATSD" gives the Setup page and
    // UWM_FORMATSD_COMPLETE (WM_USER+303), while "formatsd" finds nothing. LOGOUT is the only
    // action whose result goes to the main window.
    static const std::map<std::string, std::pair<WindowId, uint32_t>> table = {
        {"LOGOUT", {WindowId::Main, UWM_LOGOUT_DONE}},
        {"DELETE", {WindowId::Album, UWM_ALBUM_DELETE_COMPLETE}},
        {"FORMATSD", {WindowId::Setup, UWM_FORMATSD_COMPLETE}},
        {"DEFAULT", {WindowId::Setup, UWM_DEFAULT_COMPLETE}},
        {"GOCLOUD", {WindowId::Setup, UWM_GOCLOUD_COMPLETE}},
        {"ZOOM_IN", {WindowId::View, UWM_ZOOM_IN_DONE}},
        {"ZOOM_OUT", {WindowId::View, UWM_ZOOM_OUT_DONE}},
        {"LED_LIGHT", {WindowId::View, UWM_LED_LIGHT_DONE}},
        {"VIDEO_START", {WindowId::View, UWM_VIDEO_START_DONE}},
        {"VIDEO_STOP", {WindowId::View, UWM_VIDEO_STOP_DONE}},
        {"VIDEO_PAUSE", {WindowId::View, UWM_VIDEO_PAUSE_DONE}},
        {"PHOTO", {WindowId::View, UWM_PHOTO_DONE}},
        {"SELF_TIMER", {WindowId::View, UWM_SELF_TIMER_DONE}},
        {"INVERTER_ON", {WindowId::View, UWM_INVERTER_ON_DONE}},
        {"INVERTER_OFF", {WindowId::View, UWM_INVERTER_OFF_DONE}},
        {"LOOP_ON", {WindowId::View, UWM_LOOP_ON_DONE}},
        {"LOOP_OFF", {WindowId::View, UWM_LOOP_OFF_DONE}},
        {"AUDIO_ON", {WindowId::View, UWM_AUDIO_ON_DONE}},
        {"AUDIO_OFF", {WindowId::View, UWM_AUDIO_OFF_DONE}},
        {"STREAM_CHANGE", {WindowId::View, UWM_STREAM_CHANGE_DONE}},
        {"PHOTO_TIMELAPSE_START", {WindowId::View, UWM_PHOTO_TIMELAPSE_START_DONE}},
        {"PHOTO_TIMELAPSE_STOP", {WindowId::View, UWM_PHOTO_TIMELAPSE_STOP_DONE}},
    };
    auto it = table.find(action);
    // An action missing from the table gives nullopt and leaves the caller to decide what to do.
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string MessageName(uint32_t message) {
    // Only the main window's messages have names. Page messages fall to the default case, so
    // UWM_PHOTO_DONE (WM_USER+106) is logged as "WM_USER+106".
    switch (message) {
        case UWM_CAMERA_AP_CONNECTED: return "UWM_CAMERA_AP_CONNECTED";
        case UWM_SCAN_CAMERA_AP_COMPLETE: return "UWM_SCAN_CAMERA_AP_COMPLETE";
        case UWM_CAMERA_FINDER_COMPLETE: return "UWM_CAMERA_FINDER_COMPLETE";
        case UWM_LOGOUT_DONE: return "UWM_LOGOUT_DONE";
        case UWM_CAMERA_STATUS: return "UWM_CAMERA_STATUS";
        case UWM_WAITING_BEGIN: return "UWM_WAITING_BEGIN";
        case UWM_WAITING_END: return "UWM_WAITING_END";
        case UWM_SELECT_PAGE: return "UWM_SELECT_PAGE";
        case UWM_EXIT: return "UWM_EXIT";
        case UWM_IN_RECORDING: return "UWM_IN_RECORDING";
        case UWM_CONNECTION_LOST: return "UWM_CONNECTION_LOST";
        default: return "WM_USER+" + std::to_string(message - WM_USER);
    }
}

}  // namespace solvikar
