#pragma once
// The sound devices on SDL2's audio API: the default playback and capture devices of
// whatever SDL picks (PipeWire, PulseAudio, ALSA). Tests use SDL's "disk" driver (the
// output file holds what was played, the input file is what is captured) or "dummy".

#include <memory>

#include "audio/wave_device.h"

namespace solvikar {

std::unique_ptr<WaveOutDevice> MakeSdlWaveOut();
std::unique_ptr<WaveInDevice> MakeSdlWaveIn();

}  // namespace solvikar
