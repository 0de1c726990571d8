/*
 * Encodes a 24-bit number as 32 cells across the top band of an RGB picture, and decodes it back
 * from a luma plane or a packed 24-bit picture. Draw and Read share GeometryFor, so both place the
 * cells the same way. Read averages the middle of each cell and sets a threshold between the white
 * and black end cells. It rejects the reading unless the check nibble matches. The readers try the
 * picture upright first, then as if turned by 180 degrees.
 */
#include "sim/frame_code.h"

#include <algorithm>
#include <functional>

namespace solvikar {

namespace {

struct Geometry {
    int x0 = 0;
    int cellWidth = 0;
    int cellHeight = 0;
};

// Cells are width / 32 pixels wide and centred, with the leftover pixels split into margins: a
// width of 1000 gives cells of 31 pixels, 992 pixels in all, and x0 = 4.
Geometry GeometryFor(int width, int height) {
    Geometry g;
    g.cellWidth = width / FrameCode::kCells;
    g.cellHeight = FrameCode::RowHeight(height);
    g.x0 = (width - g.cellWidth * FrameCode::kCells) / 2;
    return g;
}

// Sums the six 4-bit nibbles of the number and keeps the low 4 bits of the sum's complement:
// number 1 sums to 1 and gives a check of 14.
uint32_t Check(uint32_t number) {
    uint32_t sum = 0;
    for (int i = 0; i < FrameCode::kDataBits; i += 4) sum += (number >> i) & 0xF;
    return ~sum & 0xF;
}

// Cell values, left to right: 1 white, 0 black.
std::vector<int> Cells(uint32_t number) {
    number &= FrameCode::kMaxNumber;
    std::vector<int> cells = {1, 0};
    for (int bit = FrameCode::kDataBits - 1; bit >= 0; --bit) cells.push_back((number >> bit) & 1);
    uint32_t check = Check(number);
    for (int bit = 3; bit >= 0; --bit) cells.push_back((check >> bit) & 1);
    cells.push_back(0);
    cells.push_back(1);
    return cells;
}

// `brightness(x, y)` of an upright picture; `turned` reads it as if turned by 180 degrees.
std::optional<FrameCode::Reading> Read(int width, int height, bool turned,
                                       const std::function<int(int, int)>& brightness) {
    Geometry g = GeometryFor(width, height);
    // Below 64 pixels of width a cell is under 2 pixels wide and cannot be sampled.
    if (g.cellWidth < 2 || g.cellHeight < 2) return std::nullopt;
    int levels[FrameCode::kCells];
    for (int cell = 0; cell < FrameCode::kCells; ++cell) {
        // The middle half of the cell, away from edges that compression blurs.
        int left = g.x0 + cell * g.cellWidth + g.cellWidth / 4;
        int right = left + std::max(1, g.cellWidth / 2);
        int top = g.cellHeight / 4;
        int bottom = top + std::max(1, g.cellHeight / 2);
        long sum = 0;
        long count = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = left; x < right; ++x) {
                // A turned reading mirrors both coordinates, so the code it looks for sits in the
                // bottom rows and runs right to left.
                int px = turned ? width - 1 - x : x;
                int py = turned ? height - 1 - y : y;
                sum += brightness(px, py);
                ++count;
            }
        }
        levels[cell] = static_cast<int>(sum / count);
    }
    // The weaker of the two white end cells and the stronger of the two black sync cells bound the
    // contrast; with less than 60 levels between them, the row is not taken as a code.
    int white = std::min(levels[0], levels[FrameCode::kCells - 1]);
    int black = std::max(levels[1], levels[FrameCode::kCells - 2]);
    if (white - black < 60) return std::nullopt;
    int threshold = (white + black) / 2;
    uint32_t number = 0;
    for (int i = 0; i < FrameCode::kDataBits; ++i) number = (number << 1) | (levels[2 + i] > threshold ? 1u : 0u);
    uint32_t check = 0;
    for (int i = 0; i < 4; ++i) check = (check << 1) | (levels[2 + FrameCode::kDataBits + i] > threshold ? 1u : 0u);
    if (check != Check(number)) return std::nullopt;
    return FrameCode::Reading{number, turned};
}

std::optional<FrameCode::Reading> ReadEitherWay(int width, int height, const std::function<int(int, int)>& brightness) {
    if (auto upright = Read(width, height, false, brightness)) return upright;
    return Read(width, height, true, brightness);
}

}  // namespace

int FrameCode::RowHeight(int height) { return std::max(4, height / 12); }

void FrameCode::Draw(std::vector<uint8_t>& rgb, int width, int height, uint32_t number) {
    Geometry g = GeometryFor(width, height);
    // Nothing is drawn into a buffer smaller than width*height*3 bytes, or into a picture shorter
    // than the code row (RowHeight is at least 4).
    if (rgb.size() < static_cast<size_t>(width) * height * 3 || g.cellHeight > height) return;
    // The whole row is mid grey first, so the cells stand out from whatever was there.
    for (int y = 0; y < g.cellHeight; ++y) std::fill_n(&rgb[static_cast<size_t>(y) * width * 3], width * 3, 128);
    std::vector<int> cells = Cells(number);
    for (int cell = 0; cell < kCells; ++cell) {
        uint8_t value = cells[static_cast<size_t>(cell)] != 0 ? 255 : 0;
        for (int y = 0; y < g.cellHeight; ++y) {
            uint8_t* row = &rgb[(static_cast<size_t>(y) * width + g.x0 + cell * g.cellWidth) * 3];
            std::fill_n(row, g.cellWidth * 3, value);
        }
    }
}

std::optional<FrameCode::Reading> FrameCode::ReadLuma(const uint8_t* luma, int width, int height, int stride) {
    if (luma == nullptr || width <= 0 || height <= 0) return std::nullopt;
    return ReadEitherWay(width, height, [&](int x, int y) { return luma[static_cast<size_t>(y) * stride + x]; });
}

std::optional<FrameCode::Reading> FrameCode::ReadPacked24(const uint8_t* pixels, int width, int height, int stride) {
    if (pixels == nullptr || width <= 0 || height <= 0) return std::nullopt;
    return ReadEitherWay(width, height, [&](int x, int y) {
        const uint8_t* p = pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        return (p[0] + p[1] + p[2]) / 3;
    });
}

}  // namespace solvikar
