#pragma once
// The EXIF orientation of a JPEG in memory, so that a picture taken upside down can be
// drawn the right way round. Every read stays inside the given bytes.

#include <cstddef>
#include <cstdint>

namespace solvikar {

// The Orientation tag of the first image directory, or 0 when there is none. `data` may
// be a whole JPEG (its APP1 segment is looked up) or an APP1 payload starting "Exif\0".
uint16_t GetExifOrientation(const uint8_t* data, size_t size);

// The orientation that turns a picture by 180 degrees: the only one that changes drawing.
inline constexpr uint16_t kExifUpsideDown = 3;

}  // namespace solvikar
