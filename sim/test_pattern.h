#pragma once
// The simulated sensor: colour bars, a square that moves with the frame number, and
// text lines (a clock, a label) in a small bitmap font. RGB, 3 bytes a pixel, rows
// top-down.

#include <cstdint>
#include <string>
#include <vector>

namespace solvikar {

class TestPattern {
public:
    static std::vector<uint8_t> Render(int width, int height, uint32_t frame,
                                       const std::vector<std::string>& lines);
    // A live picture: the pattern, the camera's name, the frame number in text and as a
    // machine-readable code row across the top (sim/frame_code.h).
    static std::vector<uint8_t> RenderLive(int width, int height, uint32_t frame, const std::string& name);
    // Turns an RGB picture by 180 degrees in place (the image inverter).
    static void Turn180(std::vector<uint8_t>& rgb, int width, int height);
    // Draws `text` (upper-case letters, digits, ":-/._ ") with its top-left at (x, y).
    static void DrawText(std::vector<uint8_t>& rgb, int width, int height, int x, int y,
                         const std::string& text, int scale);
};

}  // namespace solvikar
