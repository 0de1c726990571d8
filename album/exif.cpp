/*
 * Reads the EXIF Orientation value from JPEG bytes or from an APP1 payload. GetExifOrientation
 * first narrows a whole JPEG to its APP1 segment with FindApp1Segment. It then checks the "Exif"
 * header and reads the first directory through Tiff, which knows the byte order. Each offset taken
 * from the data is checked with Tiff::Has before it is read.
 */
#include "album/exif.h"

namespace solvikar {

namespace {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Byte order of the TIFF data being read; one per call.
struct Tiff {
    const uint8_t* data;
    size_t size;
    bool little;

    // Written as bytes <= size - offset so that a huge offset or count cannot overflow the sum;
    // offset <= size is tested first to keep the subtraction from wrapping.
    bool Has(size_t offset, size_t bytes) const { return offset <= size && bytes <= size - offset; }
    uint16_t U16(size_t at) const {
        const uint8_t* p = data + at;
        return little ? static_cast<uint16_t>(p[0] | p[1] << 8) : static_cast<uint16_t>(p[0] << 8 | p[1]);
    }
    uint32_t U32(size_t at) const {
        const uint8_t* p = data + at;
        return little ? static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                            static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24
                      : static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                            static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }
};

// Narrows data and size to the APP1 payload; false (and nothing changed) when there is none
// before the start of scan.
bool FindApp1Segment(const uint8_t*& data, size_t& size) {
    // The loop walks segment by segment and gives up at the scan or end marker, at a missing 0xFF,
    // or when fewer than 6 bytes remain.
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    size_t pos = 2;
    for (;;) {
        if (size - pos < 6) return false;
        if (data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xDA || marker == 0xD9) return false;
        const size_t length = Be16(data + pos + 2);  // counts itself
        if (length < 2) return false;
        if (marker == 0xE1) {
            const size_t available = size - (pos + 4);
            data += pos + 4;
            // For example, a segment at pos 2 with length 16 yields a 14-byte payload starting at
            // byte 6. A length that runs past the data is clipped to what is there.
            size = length - 2 < available ? length - 2 : available;
            return true;
        }
        // Only segments that fit whole are skipped; a truncated one ends the search.
        if (length > size - (pos + 2)) return false;
        pos += 2 + length;
    }
}

}  // namespace

uint16_t GetExifOrientation(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0) return 0;
    // When no APP1 segment is found, data still starts with 0xFF, so the "Exif" test below fails
    // and 0 is returned.
    if (data[0] == 0xFF) FindApp1Segment(data, size);
    // "Exif" 0 0, then the TIFF header.
    if (size <= 30 || data[0] != 'E' || data[1] != 'x' || data[2] != 'i' || data[3] != 'f' || data[4] != 0) return 0;
    // Byte 6 is the first byte of the TIFF header; 0x49 selects little-endian reading and 0x4D
    // big-endian.
    if (data[6] != 0x49 && data[6] != 0x4D) return 0;
    const Tiff tiff{data + 6, size - 6, data[6] == 0x49};
    if (!tiff.Has(4, 4)) return 0;
    // The directory offset is counted from the start of the TIFF header, not from "Exif".
    const size_t ifd = tiff.U32(4);
    if (!tiff.Has(ifd, 2)) return 0;
    const size_t count = tiff.U16(ifd);
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + i * 12;
        if (!tiff.Has(entry, 12)) return 0;
        // Only an Orientation entry holding exactly one value is read. The switch reads that value
        // as 1, 2 or 4 bytes according to its type, and an unknown type gives 0.
        if (tiff.U16(entry) != 0x0112 || tiff.U32(entry + 4) != 1) continue;
        switch (tiff.U16(entry + 2)) {
            case 1:
            case 6: return tiff.data[entry + 8];
            case 3:
            case 8: return tiff.U16(entry + 8);
            case 4:
            case 9: return static_cast<uint16_t>(tiff.U32(entry + 8) & 0xFFFF);
            default: return 0;
        }
    }
    return 0;
}

}  // namespace solvikar
