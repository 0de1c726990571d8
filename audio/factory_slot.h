#pragma once
// One process-wide default factory, set and read from any thread.

#include <mutex>

namespace solvikar {

template <typename Factory>
class FactorySlot {
public:
    void Set(Factory factory) {
        std::lock_guard lock(mutex_);
        factory_ = std::move(factory);
    }
    Factory Get() const {
        std::lock_guard lock(mutex_);
        return factory_;
    }

private:
    mutable std::mutex mutex_;
    Factory factory_;
};

}  // namespace solvikar
