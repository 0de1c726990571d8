#include "live/video_decoder.h"

#include <mutex>

namespace solvikar {

namespace {

struct Registry {
    std::mutex mutex;
    DecoderFactory factory;
};

// Made on first use: registrations may come from other files' static initialisers.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

void SetDefaultDecoderFactory(DecoderFactory factory) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.factory = std::move(factory);
}

DecoderFactory DefaultDecoderFactory() {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.factory;
}

}  // namespace solvikar
