#pragma once
// JPEG pictures from the camera (thumbnails, stills) decoded in memory with TurboJPEG.
// Sizes in a JPEG are untrusted: pictures larger than 8192 x 8192 are refused before
// anything is allocated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace solvikar {

inline constexpr int kMaxJpegSide = 8192;

// A decoded picture: 24 bits per pixel, blue first, rows top-down, no padding.
struct DecodedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};

// Formats a message; mode 1 writes it to the log and returns true, mode 0 is an error the
// user should see: it is logged as such and the result is false.
bool ReportError(int mode, const char* format, ...) __attribute__((format(printf, 2, 3)));

class CJPG2BMP {
public:
    CJPG2BMP() = default;
    virtual ~CJPG2BMP() = default;
    CJPG2BMP(const CJPG2BMP&) = delete;
    CJPG2BMP& operator=(const CJPG2BMP&) = delete;

    // Decodes `size` bytes of JPEG data into `picture`. False, with `picture` empty and a
    // log line, when the data is no JPEG, is damaged beyond decoding, or is too large.
    // With minWidth/minHeight the picture is decoded at the smallest DCT scale (1/8 to 1)
    // that is still at least that large, which is much faster for big photos.
    bool Load(const uint8_t* data, size_t size, int minWidth = 0, int minHeight = 0);

    std::unique_ptr<DecodedPicture> picture;  // null until Load succeeds
    uint32_t dataSize = 0;                    // set by the caller
    int32_t height = 0;                       // set by the caller from the picture
    int32_t width = 0;
};

// Live picture area: a JPEG still becomes a 432 x 240 picture (blue first, top-down). A
// larger still is decoded at the smallest scale that still covers 432 x 240 and its
// top-left part is kept; a still that does not decode or is smaller is refused, so that
// nothing is drawn from memory that no picture filled.
inline constexpr int kStillWidth = 432;
inline constexpr int kStillHeight = 240;
bool DecodeStill(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& picture);

}  // namespace solvikar
