/*
 * Computes where live pictures are placed and turns packed 24-bit pixel buffers. Letterbox fits a
 * picture's aspect into an area, and LetterboxFullScreen applies it to a whole screen from the
 * origin. Rotate180 reverses the pixel order in place.
 */
#include "live/live_geometry.h"

#include <utility>

namespace solvikar {

LiveRect Letterbox(int pictureWidth, int pictureHeight, const LiveRect& area) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || area.width <= 0 || area.height <= 0) return area;
    // Single precision as the layout has always been computed; 1280 x 720 gives 426 x 240.
    const float ratio = static_cast<float>(pictureHeight) / static_cast<float>(pictureWidth);
    const float areaRatio = static_cast<float>(area.height) / static_cast<float>(area.width);
    LiveRect r;
    // A picture relatively taller than the area fills the height and is centred horizontally;
    // otherwise it fills the width and is centred vertically. For example, a square picture in the
    // preview area has ratio 1 > 240 / 432, so it becomes 240 x 240 at x = 28 + (432 - 240) / 2 =
    // 124.
    if (ratio > areaRatio) {
        r.height = area.height;
        r.width = static_cast<int>(static_cast<float>(area.height) / ratio);
        r.x = area.x + (area.width - r.width) / 2;
        r.y = area.y;
    } else {
        r.width = area.width;
        r.height = static_cast<int>(static_cast<float>(area.width) * ratio);
        r.x = area.x;
        r.y = area.y + (area.height - r.height) / 2;
    }
    return r;
}

LiveRect LetterboxFullScreen(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight) {
    return Letterbox(pictureWidth, pictureHeight, LiveRect{0, 0, screenWidth, screenHeight});
}

bool ZoomOverlayShown(std::string_view zoomLabel) { return zoomLabel != kZoomLabelNeutral; }

void Rotate180(std::vector<uint8_t>& pixels, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // A buffer shorter than width * height * 3 bytes is left untouched.
    if (pixels.size() < count * 3) return;
    uint8_t* p = pixels.data();
    // Swapping pixel a with pixel count - 1 - a reverses the whole picture, which flips rows and
    // columns at once. The loop stops at the middle, so with an odd count the centre pixel stays
    // in place.
    for (size_t a = 0, b = count - 1; a < b; ++a, --b) {
        std::swap(p[a * 3], p[b * 3]);
        std::swap(p[a * 3 + 1], p[b * 3 + 1]);
        std::swap(p[a * 3 + 2], p[b * 3 + 2]);
    }
}

}  // namespace solvikar
