#pragma once
// Where live pictures go on the View page: the 432 x 240 preview area, the letterboxing of
// pictures of any size into it (or into the whole screen), the zoom overlay's places, and
// the 180-degree turn of stills while the camera's image inverter is on.

#include <cstdint>
#include <string_view>
#include <vector>

namespace solvikar {

struct LiveRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const LiveRect&) const = default;
};

inline constexpr int kPreviewWidth = 432;
inline constexpr int kPreviewHeight = 240;
// The preview area in the page's client pixels.
inline constexpr LiveRect kPreviewArea{28, 47, kPreviewWidth, kPreviewHeight};

// The largest rectangle of the picture's aspect that fits `area`, centred along the axis
// with room to spare. A picture without size gets the whole area.
LiveRect Letterbox(int pictureWidth, int pictureHeight, const LiveRect& area = kPreviewArea);
// Full-screen form: the screen's whole size from (0, 0).
LiveRect LetterboxFullScreen(int pictureWidth, int pictureHeight, int screenWidth, int screenHeight);

// The zoom overlay is drawn while the zoom label reads anything but "1.0X": its icon and
// its label (white, ellipsis at the end) in these places of the composed picture.
inline constexpr std::string_view kZoomLabelNeutral = "1.0X";
inline constexpr LiveRect kZoomIconRect{10, 10, 27, 27};
inline constexpr LiveRect kZoomLabelRect{37, 10, 100, 30};
bool ZoomOverlayShown(std::string_view zoomLabel);

// Turns a packed 24-bit picture by 180 degrees in place.
void Rotate180(std::vector<uint8_t>& pixels, int width, int height);

}  // namespace solvikar
