/*
 * Turns result codes into fixed text and keeps the process-wide default device factories that
 * CWaveOut and CWaveIn fall back to.
 */
#include "audio/wave_device.h"

#include "audio/factory_slot.h"

namespace solvikar {

namespace {

// Made on first use: registrations may come from other files' static initialisers.
FactorySlot<WaveOutFactory>& OutSlot() {
    static FactorySlot<WaveOutFactory> slot;
    return slot;
}
FactorySlot<WaveInFactory>& InSlot() {
    static FactorySlot<WaveInFactory> slot;
    return slot;
}

}  // namespace

const char* WaveResultText(int code) {
    switch (code) {
        case kWaveOk: return "no error";
        case kWaveError: return "the sound system refused";
        case kWaveNoDevice: return "no sound device";
        case kWaveBadFormat: return "the sound device does not take this format";
        case kWaveDeviceLost: return "the sound device went away";
        case kWaveNotOpen: return "the sound device is not open";
        case kWaveStillQueued: return "every packet is still queued";
        case kWaveBadParameter: return "a bad parameter";
    }
    // Any code outside the enum, such as a platform's own number, lands here.
    return "unknown sound error";
}

void SetDefaultWaveOutFactory(WaveOutFactory factory) { OutSlot().Set(std::move(factory)); }
// CWaveDevice::Make reads this at every Probe and Open when it has no factory of its own, so a
// factory set later still applies to objects built earlier.
WaveOutFactory DefaultWaveOutFactory() { return OutSlot().Get(); }
void SetDefaultWaveInFactory(WaveInFactory factory) { InSlot().Set(std::move(factory)); }
WaveInFactory DefaultWaveInFactory() { return InSlot().Get(); }

}  // namespace solvikar
