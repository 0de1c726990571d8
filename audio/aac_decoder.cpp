#include "audio/aac_decoder.h"

#include "audio/factory_slot.h"

namespace solvikar {

namespace {
// Made on first use: registrations may come from other files' static initialisers.
FactorySlot<AacDecoderFactory>& Slot() {
    static FactorySlot<AacDecoderFactory> slot;
    return slot;
}
}  // namespace

void SetDefaultAacDecoderFactory(AacDecoderFactory factory) { Slot().Set(std::move(factory)); }
AacDecoderFactory DefaultAacDecoderFactory() { return Slot().Get(); }

}  // namespace solvikar
