#pragma once
// The cameras the program works with: `currentCamera`, the camera that the protocol
// client and the single live view use, and the four quad-view slots `g_Camera4in1`,
// slot 0 always being the camera the connection workflow connected. Each slot keeps its
// own session text. Shared by the workflow, the status workers and the quad view, so
// every access is guarded and hands out copies.

#include <array>
#include <mutex>
#include <string>

#include "camera/records.h"

namespace solvikar {

inline constexpr int kQuadSlots = 4;

struct CameraSlot {
    CameraIdentity camera;
    std::string session;
};

class CameraSlots {
public:
    CameraIdentity Current() const;
    // The current camera's record without touching the session (the finder fills it in
    // step by step before the login).
    void SetCurrent(const CameraIdentity& camera);
    // Makes `camera` the current camera in one step: its record, the current session
    // (address, key, slot) and, for a slot of 0 to 3, that slot.
    void MakeCurrent(const CameraIdentity& camera, const std::string& key, int slot);
    // Updates the current camera's password (the password dialog's text).
    void SetCurrentPassword(const std::string& password);

    CameraSlot Slot(int index) const;
    void SetSlot(int index, const CameraSlot& slot);
    void SetSlotInverter(int index, bool on);
    // Forgets every slot's address (back to the connection screen).
    void ClearSlotAddresses();
    void Reset();

private:
    mutable std::mutex mutex_;
    CameraIdentity current_;
    std::array<CameraSlot, kQuadSlots> slots_;
};

// The process-wide cameras.
CameraSlots& Cameras();

}  // namespace solvikar
