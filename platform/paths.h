#pragma once
// Where the program keeps its files.

#include <string>

namespace solvikar {

// The folder of CameraProfile.ini and MediaFolder.ini: $APPDATA when set, else
// $XDG_CONFIG_HOME (or ~/.config) + "/solvikar-sync". Not created here.
std::string AppDataFolder();
// As AppDataFolder, creating it (mode 0700) when missing; empty when that fails.
std::string EnsureAppDataFolder();

// The user's private runtime folder: $XDG_RUNTIME_DIR, else /tmp/solvikar-<uid>
// (created with mode 0700 and checked to belong to this user).
std::string UserRuntimeDir();

// Private folder (mode 0700) for the transport's answer files, created on first use.
std::string RuntimeFolder();

// Creates every missing folder of `path` (mode `mode` for new ones); true when it exists.
bool MakeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace solvikar
