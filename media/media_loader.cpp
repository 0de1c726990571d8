/*
 * Finds the media module's shared library, loads it once per process and hands its factories to
 * the rest of the program. Candidates builds the search order: the environment variable, then the
 * program's folder, then the folder configured at build time. Load stops at the first readable
 * candidate, whether or not that one loads. LoadMediaModule caches the result behind call_once, so
 * every caller on any thread gets the same module or the same error. UseMediaModuleDecoders
 * registers factories that trigger that load only when first called.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "media/media_module.h"
#include "platform/log.h"

namespace solvikar {

namespace {

constexpr const char* kModuleFile = "libsolvikar_media.so";

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

std::vector<std::string> Candidates() {
    std::vector<std::string> paths;
    if (const char* given = std::getenv("SOLVIKAR_MEDIA_MODULE"); given != nullptr && *given != '\0')
        paths.emplace_back(given);
    if (std::string folder = ProgramFolder(); !folder.empty()) paths.push_back(folder + "/" + kModuleFile);
#ifdef SOLVIKAR_MEDIA_MODULE_DIR
    paths.push_back(std::string(SOLVIKAR_MEDIA_MODULE_DIR) + "/" + kModuleFile);
#endif
    return paths;
}

struct Loaded {
    const MediaModule* module = nullptr;
    std::string error;
};

Loaded Load() {
    Loaded result;
    std::string tried;
    for (const std::string& path : Candidates()) {
        // Unreadable paths are only collected for the error message; a readable one that then
        // fails to load ends the search without trying later candidates.
        if (::access(path.c_str(), R_OK) != 0) {
            tried += (tried.empty() ? "" : ", ") + path;
            continue;
        }
        // RTLD_LOCAL: the module's copies of the core stay its own.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            result.error = std::string("cannot load ") + path + ": " + ::dlerror();
            return result;
        }
        using Entry = const MediaModule* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, "solvikar_media_module"));
        const MediaModule* module = entry != nullptr ? entry() : nullptr;
        // The version check rejects a library whose MediaModule layout differs from the one this
        // program was built with.
        if (module == nullptr || module->version != kMediaModuleVersion) {
            result.error = path + " is not this program's media module";
            return result;
        }
        // Never unloaded: objects it made may live until the process ends.
        log("media module loaded from %s", path.c_str());
        // Runs inside the call_once, so it runs once per process.
        module->announce();
        result.module = module;
        return result;
    }
    // For example "no media module found (looked for a, b)"; with no candidates at all the list is
    // empty.
    result.error = "no media module found (looked for " + tried + ")";
    return result;
}

// The module, or null with a log line naming what went without it.
const MediaModule* ModuleFor(const char* what) {
    std::string error;
    const MediaModule* media = LoadMediaModule(&error);
    // Logged on every call that finds no module, since the failure is cached and returned again
    // each time.
    if (media == nullptr) log("no %s: %s", what, error.c_str());
    return media;
}

}  // namespace

void UseMediaModuleDecoders() {
    // Each factory loads the module on the thread that first asks for that decoder or device, and
    // yields null when loading failed.
    SetDefaultDecoderFactory([](const LineSink& lines) -> std::unique_ptr<VideoDecoder> {
        const MediaModule* media = ModuleFor("video decoder");
        return media != nullptr ? media->makeH264Decoder(lines) : nullptr;
    });
    SetDefaultAacDecoderFactory([](const LineSink& lines) -> std::unique_ptr<AacDecoder> {
        const MediaModule* media = ModuleFor("audio decoder");
        return media != nullptr ? media->makeAacDecoder(lines) : nullptr;
    });
    SetDefaultWaveOutFactory([]() -> std::unique_ptr<WaveOutDevice> {
        const MediaModule* media = ModuleFor("sound output");
        return media != nullptr ? media->makeWaveOut() : nullptr;
    });
    SetDefaultWaveInFactory([]() -> std::unique_ptr<WaveInDevice> {
        const MediaModule* media = ModuleFor("sound input");
        return media != nullptr ? media->makeWaveIn() : nullptr;
    });
}

std::unique_ptr<FrameRecorder> MakeMediaModuleRecorder(const std::string& path, const LineSink& lines,
                                                       std::string* error) {
    const MediaModule* media = LoadMediaModule(error);
    if (media == nullptr) return nullptr;
    return media->makeFrameRecorder(path, lines);
}

const MediaModule* LoadMediaModule(std::string* error) {
    static std::once_flag once;
    static Loaded loaded;
    // A failed load is cached as well and is never retried.
    std::call_once(once, [] { loaded = Load(); });
    // The error is copied only on failure; a successful call leaves `error` as it was.
    if (loaded.module == nullptr && error != nullptr) *error = loaded.error;
    return loaded.module;
}

}  // namespace solvikar
