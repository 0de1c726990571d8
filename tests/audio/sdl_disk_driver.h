#pragma once
// SDL's "disk" audio driver for a test: what is played goes to `output`, what is captured
// comes from `input` (silence after its end), `delayMs` per device buffer ("" for real
// time). Restores the environment afterwards.

#include <cstdlib>
#include <string>

#include "tests/support/env_guard.h"

namespace solvikar::test {

class SdlDiskDriver {
public:
    SdlDiskDriver(const std::string& output, const std::string& input, const std::string& delayMs,
                  const char* driver = "disk") {
        ::setenv("SDL_AUDIODRIVER", driver, 1);
        ::setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        ::setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        if (delayMs.empty()) {
            ::unsetenv("SDL_DISKAUDIODELAY");
        } else {
            ::setenv("SDL_DISKAUDIODELAY", delayMs.c_str(), 1);
        }
    }

private:
    EnvGuard driver_{"SDL_AUDIODRIVER"};
    EnvGuard output_{"SDL_DISKAUDIOFILE"};
    EnvGuard input_{"SDL_DISKAUDIOFILEIN"};
    EnvGuard delay_{"SDL_DISKAUDIODELAY"};
};

}  // namespace solvikar::test
