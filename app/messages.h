#pragma once
// The program's private window messages. A message carries (message, wParam, lParam) and,
// where it hands a record over (a status, a file list), the record itself: the receiver
// owns it from then on.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "camera/records.h"
#include "wifi/camera_ap_list.h"

namespace solvikar {

inline constexpr uint32_t WM_USER = 0x400;

// Main window.
inline constexpr uint32_t UWM_CAMERA_AP_CONNECTED = WM_USER + 1;
inline constexpr uint32_t UWM_SCAN_CAMERA_AP_COMPLETE = WM_USER + 2;
inline constexpr uint32_t UWM_CAMERA_FINDER_COMPLETE = WM_USER + 3;
inline constexpr uint32_t UWM_LOGOUT_DONE = WM_USER + 5;
inline constexpr uint32_t UWM_CAMERA_STATUS = WM_USER + 6;  // also the pages' status message
inline constexpr uint32_t UWM_WAITING_BEGIN = WM_USER + 7;
inline constexpr uint32_t UWM_WAITING_END = WM_USER + 8;
inline constexpr uint32_t UWM_SELECT_PAGE = WM_USER + 9;
inline constexpr uint32_t UWM_EXIT = WM_USER + 10;
inline constexpr uint32_t UWM_IN_RECORDING = WM_USER + 11;
inline constexpr uint32_t UWM_CONNECTION_LOST = WM_USER + 12;

// View page: the result of each remote action (wParam = result), the quad view's steps,
// and the press and release of its image buttons.
inline constexpr uint32_t UWM_ZOOM_IN_DONE = WM_USER + 100;
inline constexpr uint32_t UWM_ZOOM_OUT_DONE = WM_USER + 101;
inline constexpr uint32_t UWM_LED_LIGHT_DONE = WM_USER + 102;
inline constexpr uint32_t UWM_VIDEO_START_DONE = WM_USER + 103;
inline constexpr uint32_t UWM_VIDEO_STOP_DONE = WM_USER + 104;
inline constexpr uint32_t UWM_VIDEO_PAUSE_DONE = WM_USER + 105;
inline constexpr uint32_t UWM_PHOTO_DONE = WM_USER + 106;
inline constexpr uint32_t UWM_SELF_TIMER_DONE = WM_USER + 107;
inline constexpr uint32_t UWM_INVERTER_ON_DONE = WM_USER + 108;
inline constexpr uint32_t UWM_INVERTER_OFF_DONE = WM_USER + 109;
inline constexpr uint32_t UWM_LOOP_ON_DONE = WM_USER + 110;
inline constexpr uint32_t UWM_LOOP_OFF_DONE = WM_USER + 111;
inline constexpr uint32_t UWM_AUDIO_ON_DONE = WM_USER + 112;
inline constexpr uint32_t UWM_AUDIO_OFF_DONE = WM_USER + 113;
inline constexpr uint32_t UWM_STREAM_CHANGE_DONE = WM_USER + 116;
inline constexpr uint32_t UWM_RESCAN_AP_DONE = WM_USER + 117;      // RescanAP ended: configure the quad view
inline constexpr uint32_t UWM_CFG_QUAD_VIEW_DONE = WM_USER + 118;  // CfgQuadView ended: tiles and polling
inline constexpr uint32_t UWM_PHOTO_TIMELAPSE_START_DONE = WM_USER + 120;
inline constexpr uint32_t UWM_PHOTO_TIMELAPSE_STOP_DONE = WM_USER + 121;
inline constexpr uint32_t UWM_VIEW_REMOTE_FIRST = UWM_ZOOM_IN_DONE;
inline constexpr uint32_t UWM_VIEW_REMOTE_LAST = UWM_PHOTO_TIMELAPSE_STOP_DONE;
inline constexpr uint32_t UWM_VIEW_BUTTON_DOWN = WM_USER + 198;
inline constexpr uint32_t UWM_VIEW_BUTTON_UP = WM_USER + 199;

// Album page.
inline constexpr uint32_t UWM_ALBUM_GET_TOTAL_FILE_NUM_COMPLETE = WM_USER + 200;
inline constexpr uint32_t UWM_ALBUM_DELETE_COMPLETE = WM_USER + 203;

// Setup page.
inline constexpr uint32_t UWM_SETTING_GET_COMPLETE = WM_USER + 300;
inline constexpr uint32_t UWM_SETTING_SAVE_COMPLETE = WM_USER + 301;
inline constexpr uint32_t UWM_CLOUD_SAVE_COMPLETE = WM_USER + 302;
inline constexpr uint32_t UWM_FORMATSD_COMPLETE = WM_USER + 303;
inline constexpr uint32_t UWM_DEFAULT_COMPLETE = WM_USER + 304;
inline constexpr uint32_t UWM_GOCLOUD_COMPLETE = WM_USER + 305;
inline constexpr uint32_t UWM_RESCAN_COMPLETE = WM_USER + 306;

// Cloud access-point page.
inline constexpr uint32_t UWM_CLOUD_AP_LIST_READY = WM_USER + 400;

// Pages of the main window (`currentPage`).
inline constexpr int kPageConnection = 0;
inline constexpr int kPageView = 2;
inline constexpr int kPageAlbum = 3;
inline constexpr int kPageSetup = 4;
inline constexpr int kPageCloudAp = 5;

// The finder's own result for "no camera answered" (UWM_CAMERA_FINDER_COMPLETE).
inline constexpr int kCameraNotFound = 24;

enum class WindowId { Main, View, Album, Setup, CloudAp };

struct Message {
    uint32_t message = 0;
    intptr_t wParam = 0;
    intptr_t lParam = 0;
    std::unique_ptr<CameraRecord> record;

    Message() = default;
    Message(uint32_t m, intptr_t w = 0, intptr_t l = 0, std::unique_ptr<CameraRecord> r = nullptr)
        : message(m), wParam(w), lParam(l), record(std::move(r)) {}
};

// The scanner's rows, handed to the main window with UWM_SCAN_CAMERA_AP_COMPLETE.
struct CameraApList : CameraRecord {
    std::vector<CameraApRecord> rows;
};

// Where the result of a remote action goes; nothing for an action outside the table.
std::optional<std::pair<WindowId, uint32_t>> RemoteControlTarget(const std::string& action);

// Name of a private message for logs ("UWM_EXIT"), or its number.
std::string MessageName(uint32_t message);

}  // namespace solvikar
