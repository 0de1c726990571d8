#include "app/messages.h"

#include <map>

namespace solvikar {

std::optional<std::pair<WindowId, uint32_t>> RemoteControlTarget(const std::string& action) {
    static const std::map<std::string, std::pair<WindowId, uint32_t>> table = {
        {"LOGOUT", {WindowId::Main, UWM_LOGOUT_DONE}},
        {"DELETE", {WindowId::Album, UWM_ALBUM_DELETE_COMPLETE}},
        {"FORMATSD", {WindowId::Setup, UWM_SETTING_FORMAT_COMPLETE}},
        {"DEFAULT", {WindowId::Setup, UWM_SETTING_DEFAULT_COMPLETE}},
        {"GOCLOUD", {WindowId::Setup, UWM_SETTING_GOCLOUD_COMPLETE}},
        {"ZOOM_IN", {WindowId::View, WM_USER + 100}},
        {"ZOOM_OUT", {WindowId::View, WM_USER + 101}},
        {"LED_LIGHT", {WindowId::View, WM_USER + 102}},
        {"VIDEO_START", {WindowId::View, WM_USER + 103}},
        {"VIDEO_STOP", {WindowId::View, WM_USER + 104}},
        {"VIDEO_PAUSE", {WindowId::View, WM_USER + 105}},
        {"PHOTO", {WindowId::View, WM_USER + 106}},
        {"SELF_TIMER", {WindowId::View, WM_USER + 107}},
        {"INVERTER_ON", {WindowId::View, WM_USER + 108}},
        {"INVERTER_OFF", {WindowId::View, WM_USER + 109}},
        {"LOOP_ON", {WindowId::View, WM_USER + 110}},
        {"LOOP_OFF", {WindowId::View, WM_USER + 111}},
        {"AUDIO_ON", {WindowId::View, WM_USER + 112}},
        {"AUDIO_OFF", {WindowId::View, WM_USER + 113}},
        {"STREAM_CHANGE", {WindowId::View, WM_USER + 116}},
        {"PHOTO_TIMELAPSE_START", {WindowId::View, WM_USER + 120}},
        {"PHOTO_TIMELAPSE_STOP", {WindowId::View, WM_USER + 121}},
    };
    auto it = table.find(action);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

std::string MessageName(uint32_t message) {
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
