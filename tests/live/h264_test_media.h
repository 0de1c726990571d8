#pragma once
// H.264 made in the test: libx264 through libavcodec (Main profile, no B frames), a picture
// of flat colour bands per frame, and an RTP packetiser that sends it the way the camera
// does (one NAL unit per packet, FU-A above 1400 bytes, marker on a frame's last packet).

#include <cstdint>
#include <string>
#include <vector>

namespace solvikar::test {

struct EncodedFrame {
    std::vector<uint8_t> annexB;  // the access unit with start codes
    bool key = false;
};

// `frames` pictures of width x height; an I frame every `gop` frames. The picture's top
// half is `bgr` (blue, green, red), its bottom half grey.
std::vector<EncodedFrame> EncodeH264(int width, int height, int frames, int gop, const uint8_t bgr[3]);

// RTP datagrams for the frames, from sequence number `firstSn` and timestamp `firstTs`
// (3600 ticks per frame).
std::vector<std::vector<uint8_t>> Packetise(const std::vector<EncodedFrame>& frames, uint32_t firstSn,
                                            uint32_t firstTs);

}  // namespace solvikar::test
