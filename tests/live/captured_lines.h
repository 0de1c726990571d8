#pragma once
// Log lines of the live path collected from any thread, for tests to look at.

#include <mutex>
#include <string>
#include <vector>

#include "live/rtp_packet.h"

namespace solvikar::test {

class CapturedLines {
public:
    LineSink Sink() {
        return [this](const std::string& l) {
            std::lock_guard<std::mutex> lock(mutex_);
            all_.push_back(l);
        };
    }
    std::vector<std::string> All() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return all_;
    }
    // Lines that contain `text`.
    size_t Count(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& l : all_) n += l.find(text) != std::string::npos;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> all_;
};

}  // namespace solvikar::test
