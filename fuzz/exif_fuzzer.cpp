// The EXIF orientation reader on arbitrary bytes, as a whole JPEG or as a bare APP1
// payload: it must never read outside the data (the sanitizer watches the copy's end).

#include <cstdint>
#include <vector>

#include "album/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> copy(data, data + size);
    (void)solvikar::GetExifOrientation(copy.data(), copy.size());
    return 0;
}
