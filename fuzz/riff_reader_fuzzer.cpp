// The RIFF/WAVE reader on arbitrary files: it never reads past the input, and whatever it
// accepts is written back as a file it reads again to the same wave.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past it is caught.
    std::vector<uint8_t> file(data, data + size);
    solvikar::CWave wave;
    std::string error;
    if (!wave.FromRiff(file.data(), file.size(), &error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (wave.GetBufferLength() > size) std::abort();
    if (wave.GetBufferLength() != wave.GetNumSamples() * wave.GetFormat().blockAlign) std::abort();
    const std::vector<uint8_t> again = wave.ToRiff();
    solvikar::CWave back;
    if (!back.FromRiff(again.data(), again.size(), &error)) std::abort();
    solvikar::WaveFormat f = wave.GetFormat();
    f.cbSize = 0;  // the written form has the 16-byte format chunk
    if (!(back.GetFormat() == f) || back.GetBufferLength() != wave.GetBufferLength()) std::abort();
    if (wave.GetBufferLength() > 0 && std::memcmp(back.GetData(), wave.GetData(), wave.GetBufferLength()) != 0) std::abort();
    return 0;
}
