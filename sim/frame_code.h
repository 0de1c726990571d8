#pragma once
// The frame number drawn into a live picture as a row of big black and white cells, so that
// a decoder-side check (tests, benchmarks) can read it back from a decoded picture after
// compression, and tell whether the picture was turned by 180 degrees.
//
// 32 cells across the top of the picture: white, black (sync), 24 bits of the number (most
// significant first), a 4-bit check, black, white.

#include <cstdint>
#include <optional>
#include <vector>

namespace solvikar {

class FrameCode {
public:
    static constexpr int kCells = 32;
    static constexpr int kDataBits = 24;
    static constexpr uint32_t kMaxNumber = (1u << kDataBits) - 1;

    struct Reading {
        uint32_t number = 0;
        bool turned = false;  // the picture was turned by 180 degrees
    };

    // Draws `number` (modulo 2^24) across the top rows of an RGB picture (3 bytes a pixel).
    static void Draw(std::vector<uint8_t>& rgb, int width, int height, uint32_t number);
    // Reads the code from a luma plane (8 bits a pixel, `stride` bytes a row).
    static std::optional<Reading> ReadLuma(const uint8_t* luma, int width, int height, int stride);
    // Reads the code from a 24-bit picture, BGR or RGB (the cells are grey, so either does).
    static std::optional<Reading> ReadPacked24(const uint8_t* pixels, int width, int height, int stride);
    // Height of the code row in pixels for a picture of that height.
    static int RowHeight(int height);
};

}  // namespace solvikar
