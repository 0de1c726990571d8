#pragma once
// CameraProfile.ini in the application-data folder: the known pass phrases, one key per
// camera in the section "CameraList" (the SSID, or the camera's name), in clear text.
// The file is private to the user (mode 0600).

#include <string>

namespace solvikar {

std::string CameraProfilePath();
// "" when nothing is known.
std::string LoadCameraPassword(const std::string& key);
// An empty value is stored as an empty entry (nothing known).
bool SaveCameraPassword(const std::string& key, const std::string& value);

}  // namespace solvikar
