/*
 * Stores and reads per-camera pass phrases in an INI file in the application-data folder. Loading
 * only reads the file, while saving first makes sure the folder exists.
 */
#include "wifi/camera_profile.h"

#include "platform/ini_file.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace solvikar {

namespace {
constexpr const char* kSection = "CameraList";
constexpr const char* kFileName = "CameraProfile.ini";
}  // namespace

std::string CameraProfilePath() { return AppDataFolder() + "/" + kFileName; }

std::string LoadCameraPassword(const std::string& key) {
    std::string folder = AppDataFolder();
    log("APPDATA Dir: %s", folder.c_str());
    // A missing file or key yields the default "".
    return GetPrivateProfileString(kSection, key, "", folder + "/" + kFileName);
}

bool SaveCameraPassword(const std::string& key, const std::string& value) {
    std::string folder = EnsureAppDataFolder();
    log("APPDATA Dir: %s", folder.c_str());
    // An empty folder path counts as failure, and nothing is written. Mode 0600 is passed as the
    // file mode for the write.
    if (folder.empty()) return false;
    if (!WritePrivateProfileString(kSection, key, value, folder + "/" + kFileName, 0600)) {
        log("SaveCameraPassword: cannot store the entry of %s", key.c_str());
        return false;
    }
    return true;
}

}  // namespace solvikar
