#pragma once
// Makes SDL's devices and FFmpeg's AAC decoder the process's defaults (the companion and
// the tests; the desktop program gets them from its media module instead).

namespace solvikar {

void UseMediaAudio();

}  // namespace solvikar
