// Speed of the live path's stages: packets through the assembler, frames through the
// decoder and colour conversion, stills through the JPEG decoder, and the EXIF reader.
// Run: build/bench/bench_live

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include "album/exif.h"
#include "album/jpg2bmp.h"
#include "live/h264_decoder.h"
#include "live/rtp_video_assembler.h"
#include "tests/live/h264_test_media.h"

namespace solvikar {
namespace {

const uint8_t kColour[3] = {40, 120, 200};

// Counts each unit offered and empties it before accepting it, so the timing covers assembly alone
// and no unit piles up.
struct Taker : RtpVideoSink {
    size_t units = 0;
    bool OfferUnit(RtpUnit& unit) override {
        ++units;
        unit.clear();
        return true;
    }
};

// Packetises the encoded stream once, outside the timed loop. Items are packets and bytes are the
// packets' summed size, so the figures are per packet and per byte of RTP. The packets_per_stream
// counter shows how many packets one pass feeds.
void BM_AssemblePackets(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto packets = test::Packetise(test::EncodeH264(width, height, 50, 25, kColour), 0, 0);
    size_t bytes = 0;
    for (const auto& p : packets) bytes += p.size();
    for (auto _ : state) {
        // A fresh taker and assembler on each iteration, so no partial frame or count carries from
        // one pass into the next.
        Taker taker;
        RtpVideoAssembler assembler(&taker, [](const std::string&) {});
        for (const auto& p : packets) assembler.OnPacket(p.data(), p.size());
        // Keeps the count observable, so the compiler cannot drop the feeding loop as having no
        // effect.
        benchmark::DoNotOptimize(taker.units);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(packets.size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
    state.counters["packets_per_stream"] = static_cast<double>(packets.size());
}
BENCHMARK(BM_AssemblePackets)->Args({432, 240})->Args({1280, 720});

// Decoding and conversion to BGR24 of one group of pictures, per picture.
void BM_DecodeAndConvert(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto frames = test::EncodeH264(width, height, 25, 25, kColour);
    // Each frame is copied with kDecoderPadding zero bytes after it. Decode is still given the
    // unpadded size, so the padding only sits beyond the data's end.
    std::vector<std::vector<uint8_t>> padded;
    for (const auto& f : frames) {
        padded.push_back(f.annexB);
        padded.back().resize(f.annexB.size() + kDecoderPadding, 0);
    }
    auto decoder = MakeFfmpegH264Decoder([](const std::string&) {});
    decoder->Open();
    LivePicture picture;
    for (auto _ : state) {
        // Reopening on each pass makes every pass start from the group's first picture, with no
        // reference pictures left from the pass before.
        decoder->Reopen();
        for (size_t i = 0; i < frames.size(); ++i) decoder->Decode(padded[i].data(), frames[i].annexB.size(), picture);
    }
    // Items are pictures, so the reported time is per picture rather than per group.
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames.size()));
}
BENCHMARK(BM_DecodeAndConvert)->Args({432, 240})->Args({1280, 720})->Unit(benchmark::kMillisecond);

// Builds the BGR source from i * 7 cut to a byte (byte 37 gives 259, stored as 3). It compresses
// with 4:2:0 sampling at quality 85. With out null and size 0, tjCompress2 allocates the buffer,
// which is copied into the string and then released with tjFree.
std::string Jpeg(int width, int height) {
    std::vector<uint8_t> bgr(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<uint8_t>(i * 7);
    tjhandle h = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(h, bgr.data(), width, 0, height, TJPF_BGR, &out, &size, TJSAMP_420, 85, 0);
    std::string jpeg(reinterpret_cast<char*>(out), size);
    tjFree(out);
    tjDestroy(h);
    return jpeg;
}

// A still into the 432 x 240 picture; large stills are decoded at a reduced DCT scale.
void BM_DecodeStill(benchmark::State& state) {
    const std::string jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The output buffer is shared by all iterations, so its allocation is not timed after the
    // first.
    std::vector<uint8_t> picture;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DecodeStill(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size(), picture));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeStill)->Args({432, 240})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// The same large still decoded at full size, for comparison.
void BM_DecodeFullSize(benchmark::State& state) {
    const std::string jpeg = Jpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        // The decoder object is constructed inside the timed loop, so its setup counts toward each
        // decode.
        CJPG2BMP jpg;
        benchmark::DoNotOptimize(jpg.Load(reinterpret_cast<const uint8_t*>(jpeg.data()), jpeg.size()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFullSize)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

void BM_ExifOrientation(benchmark::State& state) {
    const uint8_t jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                            0xFF, 0xE1, 0x00, 0x24, 'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0x00, 0x2A, 0x00, 0x00,
                            0x00, 0x08, 0x00, 0x01, 0x01, 0x12, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The reader runs over a fixed in-memory buffer, so only its walk through the markers is
    // measured.
    for (auto _ : state) benchmark::DoNotOptimize(GetExifOrientation(jpeg, sizeof jpeg));
}
BENCHMARK(BM_ExifOrientation);

}  // namespace
}  // namespace solvikar
