/*
 * Computes the program's configuration and runtime folders from the environment, with fallbacks,
 * and creates them as needed. PrivateDir creates a folder with mode 0700 and then accepts it only
 * when IsPrivateDir confirms the owner and the permissions, so an existing folder of another user
 * is refused.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace solvikar {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string HomeFolder() {
    std::string home = Env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/tmp";
}

// A folder that only we may use: ours, not a link, no access for others.
bool IsPrivateDir(const std::string& path) {
    struct stat st;
    // lstat makes a symbolic link fail the directory test; any group or other permission bit
    // rejects the folder.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

std::string PrivateDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
    return IsPrivateDir(path) ? path : std::string();
}

}  // namespace

std::string AppDataFolder() {
    std::string appData = Env("APPDATA");
    if (!appData.empty()) return appData;
    std::string config = Env("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME unset and HOME=/home/u this gives /home/u/.config/solvikar-sync.
    if (config.empty()) config = HomeFolder() + "/.config";
    return config + "/solvikar-sync";
}

std::string EnsureAppDataFolder() {
    std::string folder = AppDataFolder();
    return MakeDirs(folder) ? folder : std::string();
}

std::string UserRuntimeDir() {
    std::string dir = Env("XDG_RUNTIME_DIR");
    struct stat st;
    if (!dir.empty() && ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dir;
    dir = PrivateDir("/tmp/solvikar-" + std::to_string(::getuid()));
    return dir.empty() ? std::string("/tmp") : dir;
}

std::string RuntimeFolder() {
    std::string dir = PrivateDir(UserRuntimeDir() + "/solvikar-sync");
    // When the private subfolder cannot be had, the runtime folder itself is used.
    return dir.empty() ? UserRuntimeDir() : dir;
}

bool MakeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        // Each prefix ending before a '/' or at the end is checked in turn: "/a/b" tests "/a" and
        // then "/a/b"; starting at 1 skips the root alone.
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) return false;
            continue;
        }
        // EEXIST is tolerated for a folder created meanwhile, and the final stat confirms that the
        // whole path is a folder.
        if (::mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
    }
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace solvikar
