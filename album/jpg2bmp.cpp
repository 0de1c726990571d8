/*
 * Decodes JPEG data with TurboJPEG into 24-bit BGR pictures. CJPG2BMP::Load reads the header first
 * and refuses bad or oversized sizes before allocating anything. It then picks a reduced DCT scale
 * when a minimum size is given and decodes into a new DecodedPicture, which replaces picture only
 * on success. DecodeStill builds on Load to cut a fixed 432 x 240 area from a still. ReportError
 * formats and logs the messages of both.
 */
#include "album/jpg2bmp.h"

#include <turbojpeg.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

namespace solvikar {

namespace {

// Owns one decompressor for the length of a Load call and destroys it on every return path; h is
// null when creation failed.
struct TjHandle {
    tjhandle h = tjInitDecompress();
    ~TjHandle() {
        if (h != nullptr) tjDestroy(h);
    }
};

}  // namespace

// The text is cut at 511 characters. Mode 0 returns false, so callers can write return
// ReportError(0, ...). Mode 1 returns true, so callers return false themselves after it.
bool ReportError(int mode, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (mode == 0) {
        log("CPicture Error: %s", text);
        return false;
    }
    log("%s", text);
    return true;
}

bool CJPG2BMP::Load(const uint8_t* data, size_t size, int minWidth, int minHeight) {
    // Reset first, so every failing return below leaves picture null.
    picture.reset();
    // The upper bound keeps the size within the 32-bit range before it is narrowed to unsigned
    // long for TurboJPEG.
    if (data == nullptr || size == 0 || size > 0xFFFFFFFFul) return ReportError(0, "No JPEG data (%zu bytes)", size);
    TjHandle tj;
    if (tj.h == nullptr) return ReportError(0, "JPEG decoder not available");
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj.h, data, static_cast<unsigned long>(size), &w, &h, &subsamp, &colorspace) != 0) {
        ReportError(1, "jpg2bmp: not a JPEG: %s", tjGetErrorStr2(tj.h));
        return false;
    }
    if (w <= 0 || h <= 0 || w > kMaxJpegSide || h > kMaxJpegSide) {
        ReportError(1, "jpg2bmp: picture of %d x %d refused (limit %d x %d)", w, h, kMaxJpegSide, kMaxJpegSide);
        return false;
    }
    // The smallest DCT scale, never above 1, that still covers the wanted size.
    int outW = w, outH = h;
    int factors = 0;
    const tjscalingfactor* scales = tjGetScalingFactors(&factors);
    const bool scaled = minWidth > 0 || minHeight > 0;
    // For example, a 4000 x 3000 photo with a 432 x 240 minimum ends at the 1/8 factor, 500 x 375.
    // sw <= w keeps the loop from enlarging, and the area test keeps the smallest fitting factor
    // whatever order the table has.
    for (int i = 0; scaled && scales != nullptr && i < factors; ++i) {
        const int sw = TJSCALED(w, scales[i]);
        const int sh = TJSCALED(h, scales[i]);
        const bool smaller = static_cast<int64_t>(sw) * sh < static_cast<int64_t>(outW) * outH;
        if (sw <= w && sh <= h && sw >= minWidth && sh >= minHeight && smaller) {
            outW = sw;
            outH = sh;
        }
    }
    auto out = std::make_unique<DecodedPicture>();
    // Width and height are at most 8192, so the byte count is at most 8192 x 8192 x 3 and is
    // computed in size_t.
    const size_t bytes = static_cast<size_t>(outW) * static_cast<size_t>(outH) * 3;
    out->bgr.assign(bytes, 0);
    if (tjDecompress2(tj.h, data, static_cast<unsigned long>(size), out->bgr.data(), outW, outW * 3, outH, TJPF_BGR,
                      TJFLAG_ACCURATEDCT) != 0) {
        // Only a warning lets decoding go on; the buffer was zero-filled, so rows the decoder did
        // not reach hold zeros.
        if (tjGetErrorCode(tj.h) != TJERR_WARNING) {
            ReportError(1, "jpg2bmp: decoding failed: %s", tjGetErrorStr2(tj.h));
            return false;
        }
        // Damaged but decodable (a truncated file): the missing part stays grey or black.
        ReportError(1, "jpg2bmp: %s", tjGetErrorStr2(tj.h));
    }
    out->width = outW;
    out->height = outH;
    picture = std::move(out);
    return true;
}

bool DecodeStill(const uint8_t* jpeg, size_t size, std::vector<uint8_t>& picture) {
    CJPG2BMP decoder;
    if (!decoder.Load(jpeg, size, kStillWidth, kStillHeight)) {
        log("DecodeStill: the still does not decode, not drawn");
        return false;
    }
    const DecodedPicture& p = *decoder.picture;
    if (p.width < kStillWidth || p.height < kStillHeight) {
        log("DecodeStill: still of %d x %d is smaller than %d x %d, not drawn", p.width, p.height, kStillWidth,
            kStillHeight);
        return false;
    }
    // Each of the 240 rows copies 1296 bytes from a source row that is p.width x 3 bytes long. For
    // a 500 x 375 picture, row r starts at byte r x 1500.
    picture.resize(static_cast<size_t>(kStillWidth) * kStillHeight * 3);
    for (int row = 0; row < kStillHeight; ++row) {
        std::memcpy(picture.data() + static_cast<size_t>(row) * kStillWidth * 3,
                    p.bgr.data() + static_cast<size_t>(row) * p.width * 3, static_cast<size_t>(kStillWidth) * 3);
    }
    return true;
}

}  // namespace solvikar
