/*
 * Paints the simulated camera picture into a flat RGB buffer, 3 bytes a pixel with rows top-down.
 * Render lays down seven colour bars over the top two thirds, a white square placed by the frame
 * number, a red corner mark and text lines under the bars. DrawText turns each character into
 * white blocks from a 5 x 7 font table. RenderLive adds the name and frame number, then a frame
 * code drawn last, and Turn180 reverses a finished picture in place. All painting goes through
 * Fill, which clips to the picture, so positions may lie partly or wholly outside it.
 */
#include "sim/test_pattern.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "sim/frame_code.h"

namespace solvikar {

namespace {

// 5 x 7 glyphs, one string of 7 rows of 5 columns each ('#' = ink).
struct Glyph {
    char c;
    const char* rows;
};

constexpr Glyph kFont[] = {
    {'0', " ### #   ##  ### # ###  ##   # ### "}, {'1', "  #   ##    #    #    #    #   ### "},
    {'2', " ### #   #    #   #   #   #   #####"}, {'3', "#####   #   #     #     ##   # ### "},
    {'4', "   #   ##  # # #  # #####   #    # "}, {'5', "######    ####     #    ##   # ### "},
    {'6', "  ##  #   #    #### #   ##   # ### "}, {'7', "#####    #   #   #   #    #    #   "},
    {'8', " ### #   ##   # ### #   ##   # ### "}, {'9', " ### #   ##   # ####    #   #  ##  "},
    {'A', " ### #   ##   #######   ##   ##   #"}, {'B', "#### #   ##   ##### #   ##   ##### "},
    {'C', " ### #   ##    #    #    #   # ### "}, {'D', "#### #   ##   ##   ##   ##   ##### "},
    {'E', "######    #    #### #    #    #####"}, {'F', "######    #    #### #    #    #    "},
    {'G', " ### #   ##    # ####   ##   # ####"}, {'H', "#   ##   ##   #######   ##   ##   #"},
    {'I', " ###   #    #    #    #    #   ### "}, {'J', "  ###   #    #    #    # #  #  ##  "},
    {'K', "#   ##  # # #  ##   # #  #  # #   #"}, {'L', "#    #    #    #    #    #    #####"},
    {'M', "#   ### ### # ##   ##   ##   ##   #"}, {'N', "#   ##   ###  ## # ##  ###   ##   #"},
    {'O', " ### #   ##   ##   ##   ##   # ### "}, {'P', "#### #   ##   ##### #    #    #    "},
    {'Q', " ### #   ##   ##   ## # ##  #  ## #"}, {'R', "#### #   ##   ##### # #  #  # #   #"},
    {'S', " ####    #     ###     #    #####  "}, {'T', "#####  #    #    #    #    #    #  "},
    {'U', "#   ##   ##   ##   ##   ##   # ### "}, {'V', "#   ##   ##   ##   ##   # # #   #  "},
    {'W', "#   ##   ##   ## # ## # ## # # # # "}, {'X', "#   ##   # # #   #   # # #   ##   #"},
    {'Y', "#   ##   # # #   #    #    #    #  "}, {'Z', "#####    #   #   #   #   #    #####"},
    {':', "       ##   ##         ##   ##     "}, {'-', "               #####               "},
    {'/', "    #    #   #   #   #   #    #    "}, {'.', "                          ##   ##  "},
    {'_', "                              #####"}, {' ', "                                   "},
};

// The character is upper-cased first, so lower-case letters use the capital glyphs; a character
// missing from the table gives nullptr, and DrawText then leaves its cell blank.
const char* GlyphRows(char c) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& g : kFont) {
        if (g.c == c) return g.rows;
    }
    return nullptr;
}

// Paints a w x h block clipped to the picture: with x0 = -3, w = 10 and width 640, columns 0 to 6
// are filled, and a block wholly outside fills nothing. rgb must hold width * height * 3 bytes.
void Fill(std::vector<uint8_t>& rgb, int width, int height, int x0, int y0, int w, int h,
          uint8_t r, uint8_t g, uint8_t b) {
    int x1 = std::min(width, x0 + w);
    int y1 = std::min(height, y0 + h);
    for (int y = std::max(0, y0); y < y1; ++y) {
        for (int x = std::max(0, x0); x < x1; ++x) {
            uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

}  // namespace

void TestPattern::DrawText(std::vector<uint8_t>& rgb, int width, int height, int x, int y,
                           const std::string& text, int scale) {
    for (char c : text) {
        const char* rows = GlyphRows(c);
        // The length check keeps the 35 reads (7 rows of 5) inside the string.
        if (rows != nullptr && std::strlen(rows) >= 35) {
            for (int row = 0; row < 7; ++row) {
                for (int col = 0; col < 5; ++col) {
                    if (rows[row * 5 + col] == '#')
                        Fill(rgb, width, height, x + col * scale, y + row * scale, scale, scale, 255, 255, 255);
                }
            }
        }
        // Every character moves the pen by 5 columns of ink plus 1 of gap, whether drawn or not,
        // so at scale 3 each cell is 18 pixels wide.
        x += 6 * scale;
    }
}

std::vector<uint8_t> TestPattern::Render(int width, int height, uint32_t frame,
                                         const std::vector<std::string>& lines) {
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    static const uint8_t kBars[7][3] = {{192, 192, 192}, {192, 192, 0}, {0, 192, 192}, {0, 192, 0},
                                        {192, 0, 192},   {192, 0, 0},   {0, 0, 192}};
    // At 640 x 480 the bars are 320 rows high, and bar i spans width*i/7 to width*(i+1)/7: bar 0
    // covers x 0..90 and bar 1 covers x 91..181, with no gap left at the right edge.
    int barsHeight = height * 2 / 3;
    for (int i = 0; i < 7; ++i) {
        int x0 = width * i / 7;
        int x1 = width * (i + 1) / 7;
        Fill(rgb, width, height, x0, 0, x1 - x0, barsHeight, kBars[i][0], kBars[i][1], kBars[i][2]);
    }
    // The moving square shows at a glance that pictures are live.
    int side = std::max(4, height / 6);
    // The square bounces: pos runs from 0 to 2*span-1 and its second half is folded back. At 640 x
    // 480, side is 80 and span is 560, so frame 100 gives pos 800 and x = 1120 - 800 = 320.
    int span = std::max(1, width - side);
    int pos = static_cast<int>((frame * 8) % static_cast<uint32_t>(2 * span));
    int x = pos < span ? pos : 2 * span - pos;
    Fill(rgb, width, height, x, barsHeight / 2 - side / 2, side, side, 255, 255, 255);
    // An orientation mark in the top-left corner, so a turned picture can be told.
    Fill(rgb, width, height, 0, 0, std::max(2, width / 20), std::max(2, height / 12), 255, 0, 0);

    // One font pixel per 80 rows of height: at 480 rows the scale is 6, text starts at row 332,
    // and each line takes 54 rows (7 glyph rows plus 2 of gap).
    int scale = std::max(1, height / 80);
    int y = barsHeight + 2 * scale;
    for (const auto& line : lines) {
        TestPattern::DrawText(rgb, width, height, 2 * scale, y, line, scale);
        y += 9 * scale;
    }
    return rgb;
}

std::vector<uint8_t> TestPattern::RenderLive(int width, int height, uint32_t frame, const std::string& name) {
    // The frame code is drawn after Render has finished, so no bar, square, mark or text paints
    // over it.
    std::vector<uint8_t> rgb = Render(width, height, frame, {name, "FRAME " + std::to_string(frame)});
    FrameCode::Draw(rgb, width, height, frame);
    return rgb;
}

void TestPattern::Turn180(std::vector<uint8_t>& rgb, int width, int height) {
    size_t pixels = static_cast<size_t>(width) * height;
    // Swaps pixel i with pixel pixels-1-i, working in from both ends until they meet; with an odd
    // count the middle pixel stays put. Reversing the pixel order is a 180-degree turn.
    for (size_t i = 0, j = pixels - 1; i < j; ++i, --j) {
        std::swap_ranges(&rgb[i * 3], &rgb[i * 3 + 3], &rgb[j * 3]);
    }
}

}  // namespace solvikar
