#pragma once
// The live picture from JPEG stills: for a camera that serves no H.264 stream, the page
// asks for one still after another and shows each. A still comes as the camera's sensor
// sees it, so while the camera's image inverter is on it is turned by 180 degrees here
// (the camera turns its H.264 pictures itself).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "live/picture_slot.h"
#include "platform/worker.h"

namespace solvikar {

// One JPEG still as a 432 x 240 live picture, turned when `inverted`. False, with the
// picture untouched, when the still does not decode to at least that size.
bool StillToPicture(const uint8_t* jpeg, size_t size, bool inverted, LivePicture& picture);

// Stills at most this often, so that a camera on the same machine is not asked in a spin.
inline constexpr uint32_t kStillPeriodMs = 40;
// After a failed still.
inline constexpr uint32_t kStillRetryMs = 500;

class TcpJpgRecv {
public:
    struct Stats {
        uint64_t stills = 0;    // published
        uint64_t failures = 0;  // no answer, or nothing that decodes
    };

    explicit TcpJpgRecv(PictureSlot& slot) : slot_(slot) {}
    ~TcpJpgRecv() { worker_.Stop(); }
    TcpJpgRecv(const TcpJpgRecv&) = delete;
    TcpJpgRecv& operator=(const TcpJpgRecv&) = delete;

    // Polls the camera at `address` (HTTP "ip" or "ip:port") until stopped.
    bool Start(const std::string& address);
    bool Stop() { return worker_.Stop(); }
    void RequestStop() { worker_.RequestStop(); }
    bool Running() const { return worker_.Running(); }
    void SetInverted(bool on) { inverted_ = on; }
    Stats GetStats() const { return {stills_.load(), failures_.load()}; }

private:
    PictureSlot& slot_;
    std::atomic<bool> inverted_{false};
    std::atomic<uint64_t> stills_{0};
    std::atomic<uint64_t> failures_{0};
    Worker worker_{"TcpJpgRecv"};
};

}  // namespace solvikar
