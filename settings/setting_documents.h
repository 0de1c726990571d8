#pragma once
// The two documents the Setup page sends: <CameraSetup> and <CloudSetting>, byte for
// byte in the camera's order, values inserted as they stand (the input rules keep markup
// characters out of every typed field).

#include <string>

#include "camera/records.h"

namespace solvikar {

// Name and password always; with a settings record its modes, the time (only when
// `withTime`: it was changed on the page) and the sound and TV system.
std::string BuildCameraSetupDocument(const std::string& name, const std::string& password,
                                     const CameraSetting* setting, bool withTime);

// Entry 0 as the Ustream account, entry 1 as the YouTube account, the access-point list
// with at most the first ten access points; "<CloudSetting></CloudSetting>" without a
// record.
std::string BuildCloudSettingDocument(const CloudSetting* cloud);

inline constexpr size_t kMaxCloudApsSent = 10;

}  // namespace solvikar
