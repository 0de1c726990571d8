/*
 * Keeps the current camera and the four quad-view slots behind one mutex. Every method holds the
 * lock for its whole body, and the getters return copies, so a reader on another thread never sees
 * a half-written record.
 */
#include "camera/camera_slots.h"

#include "camera/camera_endpoints.h"

namespace solvikar {

CameraIdentity CameraSlots::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void CameraSlots::SetCurrent(const CameraIdentity& camera) {
    std::lock_guard lock(mutex_);
    current_ = camera;
}

void CameraSlots::MakeCurrent(const CameraIdentity& camera, const std::string& key, int slot) {
    std::lock_guard lock(mutex_);
    current_ = camera;
    // A slot outside 0 to 3, such as -1, leaves the slots alone but still changes the current
    // camera and session.
    if (slot >= 0 && slot < kQuadSlots) slots_[static_cast<size_t>(slot)] = CameraSlot{camera, key};
    // Under this lock too, so that the record, the slot and the session change together.
    SetCurrentSession(SessionFor(camera.ip, key, slot));
}

void CameraSlots::SetCurrentPassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    current_.password = password;
}

CameraSlot CameraSlots::Slot(int index) const {
    std::lock_guard lock(mutex_);
    // An index out of range reads as an empty slot instead of failing.
    return index >= 0 && index < kQuadSlots ? slots_[static_cast<size_t>(index)] : CameraSlot{};
}

void CameraSlots::SetSlot(int index, const CameraSlot& slot) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < kQuadSlots) slots_[static_cast<size_t>(index)] = slot;
}

void CameraSlots::SetSlotInverter(int index, bool on) {
    std::lock_guard lock(mutex_);
    if (index >= 0 && index < kQuadSlots) slots_[static_cast<size_t>(index)].camera.bInverter = on;
}

void CameraSlots::ClearSlotAddresses() {
    std::lock_guard lock(mutex_);
    // Only the addresses are cleared; the rest of each camera record and the session text stay.
    for (CameraSlot& s : slots_) s.camera.ip.clear();
}

void CameraSlots::Reset() {
    std::lock_guard lock(mutex_);
    current_ = CameraIdentity{};
    slots_ = {};
}

CameraSlots& Cameras() {
    // A function-local static is built on first use, and C++11 makes that construction
    // thread-safe.
    static CameraSlots cameras;
    return cameras;
}

}  // namespace solvikar
