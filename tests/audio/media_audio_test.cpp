// The FFmpeg AAC decoder on frames encoded here, and the SDL devices on SDL's disk driver:
// its output file is what was played, its input file is what is captured.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "audio/adts.h"
#include "audio/ffmpeg_aac_decoder.h"
#include "audio/sdl_wave_device.h"
#include "audio/wave_in.h"
#include "audio/wave_out.h"
#include "platform/event.h"
#include "tests/audio/aac_test_media.h"
#include "tests/audio/audio_test_util.h"
#include "tests/audio/sdl_disk_driver.h"
#include "tests/live/captured_lines.h"
#include "tests/support/http_fixture.h"

namespace solvikar {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Builds ADTS header + frame + kAacInputPadding zero bytes. Callers pass the size without the
// padding, so the decoder may read past the frame's end into zeros.
std::vector<uint8_t> WithAdts(const std::vector<uint8_t>& aac) {
    // Made in one piece (GCC 12 misreads a vector grown from an array by insert).
    const auto h = AdtsHeader(aac.size());
    // Zero-initialised, so the padding is already zero and only the header and frame need copying.
    std::vector<uint8_t> f(h.size() + aac.size() + kAacInputPadding, 0);
    std::memcpy(f.data(), h.data(), h.size());
    std::memcpy(f.data() + h.size(), aac.data(), aac.size());
    return f;
}

TEST(FfmpegAacDecoder, EachFrameWithItsOwnHeaderDecodesToOnePacketOfTheTone) {
    const auto frames = test::EncodeAacTone(1000, 60);
    // EncodeAacTone returns at most the number asked for, so an exact 60 shows the encoder
    // produced enough packets.
    ASSERT_EQ(frames.size(), 60u);
    test::CapturedLines lines;
    auto decoder = MakeFfmpegAacDecoder(lines.Sink());
    ASSERT_EQ(decoder->Open(), AacDecoder::OpenResult::kOpen);
    std::vector<int16_t> pcm;
    std::vector<uint8_t> out(192000);
    for (size_t i = 0; i < frames.size(); ++i) {
        const std::vector<uint8_t> f = WithAdts(frames[i]);
        const int made = decoder->Decode(f.data(), f.size() - kAacInputPadding, out.data(), out.size());
        // 4096 bytes is 1024 samples × 2 channels × 2 bytes per sample.
        ASSERT_EQ(made, 4096) << i;
        const auto* s = reinterpret_cast<const int16_t*>(out.data());
        pcm.insert(pcm.end(), s, s + made / 2);
        // A frame that is no AAC fails alone; the next one decodes.
        if (i == 30) {
            std::vector<uint8_t> junk = WithAdts(std::vector<uint8_t>(200, 0xA5));
            // The junk carries a valid ADTS header but 200 bytes of 0xA5. It must fail, and the
            // next loop pass (i = 31) must still decode to 4096.
            EXPECT_LT(decoder->Decode(junk.data(), junk.size() - kAacInputPadding, out.data(), out.size()), 0);
        }
    }
    // Past the encoder's start-up, both channels hold the tone.
    const size_t skip = 4 * 1024;
    const size_t n = pcm.size() / 2 - skip;
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_GT(test::ToneShare(pcm.data() + 2 * skip, n, 2, channel, 48000, 1000), 0.9);
        // A low share at 1200 Hz shows the output is a narrow tone, not broadband noise that would
        // score high at any frequency.
        EXPECT_LT(test::ToneShare(pcm.data() + 2 * skip, n, 2, channel, 48000, 1200), 0.05);
    }

    // Output beyond the caller's room is counted, not written.
    std::vector<uint8_t> small(1000 + 16, 0x77);
    const std::vector<uint8_t> f = WithAdts(frames[40]);
    EXPECT_EQ(decoder->Decode(f.data(), f.size() - kAacInputPadding, small.data(), 1000), 4096);
    EXPECT_EQ(std::count(small.begin() + 1000, small.end(), 0x77), 16);
}


TEST(SdlWaveOut, TheDiskDriverPlaysTheRingRoundAndRoundInOrder) {
    TempFolder dir;
    test::SdlDiskDriver disk(dir / "out.raw", dir / "in.raw", "1");
    ManualResetEvent feed;
    CWaveOut out(feed, MakeSdlWaveOut);
    out.SetWaveFormat(PcmFormat(2, 48000, 16));
    ASSERT_TRUE(out.Open()) << out.GetError();
    CWave ring = test::Ring();
    // Cleared before Play, so each wait below sees only signals raised after playback began.
    feed.Reset();
    ASSERT_TRUE(out.Play(&ring));
    std::vector<uint8_t> expected;
    // The ring's first turn plays its own fill bytes 0x10 to 0x15. The 18 refills (0x40 to 0x51)
    // follow.
    for (int i = 0; i < kWaveOutPackets; ++i) expected.push_back(static_cast<uint8_t>(0x10 + i));
    // Each played packet is refilled and queued again: three turns of the ring.
    for (int k = 0; k < 3 * kWaveOutPackets; ++k) {
        ASSERT_TRUE(feed.Wait(3000)) << k;
        feed.Reset();
        // The slot just played, which is refilled with a new byte and queued again.
        const int slot = out.NextPacket();
        std::fill_n(ring.MutableData() + slot * kWaveOutPacketBytes, kWaveOutPacketBytes, static_cast<uint8_t>(0x40 + k));
        ASSERT_TRUE(out.PlayPacket()) << out.GetError();
        expected.push_back(static_cast<uint8_t>(0x40 + k));
    }
    while (out.Queued() > 0 && feed.Wait(3000)) feed.Reset();
    ASSERT_TRUE(out.Close());

    // What was played, without the silence of the moments nothing was queued.
    const std::string raw = ReadFile(dir / "out.raw");
    std::vector<uint8_t> played;
    // Reads the file in packet-sized steps. No fill byte is zero, so a chunk starting with 0 is
    // silence, and every other chunk must be uniform.
    for (size_t at = 0; at + kWaveOutPacketBytes <= raw.size(); at += kWaveOutPacketBytes) {
        const auto first = static_cast<uint8_t>(raw[at]);
        if (first == 0) continue;
        EXPECT_TRUE(std::all_of(raw.begin() + static_cast<ptrdiff_t>(at),
                                raw.begin() + static_cast<ptrdiff_t>(at + kWaveOutPacketBytes),
                                [&](char c) { return static_cast<uint8_t>(c) == first; }))
            << "a packet played in pieces at " << at;
        played.push_back(first);
    }
    // Compared as hex text, so a mismatch shows which packet came out of order.
    EXPECT_EQ(test::Hex(played.data(), played.size()), test::Hex(expected.data(), expected.size()));
}

TEST(SdlWaveIn, TheDiskDriverInputIsRecordedIntoAlternatingBuffers) {
    TempFolder dir;
    std::string input(60000, '\0');
    // A pattern that differs between neighbouring bytes and between 256-byte stretches, so a
    // shifted or repeated chunk would not compare equal.
    for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7 + (i >> 8));
    WriteFile(dir / "in.raw", input);
    test::SdlDiskDriver disk(dir / "out.raw", dir / "in.raw", "1");
    ManualResetEvent capture;
    CWaveIn in(capture, MakeSdlWaveIn);
    // Mono 16-bit audio at 12 kHz is 24000 bytes a second.
    const WaveFormat format = PcmFormat(1, 12000, 16);
    in.SetWaveFormat(format);
    ASSERT_TRUE(in.IsInputFormatSupported(format));
    ASSERT_TRUE(in.Open()) << in.GetError();
    ASSERT_TRUE(in.Record(24000)) << in.GetError();
    std::string got;
    // Collects buffers until 48000 bytes have arrived, or stops after 100 signals or a 3-second
    // timeout.
    for (int i = 0; i < 100 && got.size() < 48000; ++i) {
        if (!capture.Wait(3000)) break;
        capture.Reset();
        const CWave w = in.GetWave();
        got.append(reinterpret_cast<const char*>(w.GetData()), w.GetBufferLength());
    }
    ASSERT_TRUE(in.Close());
    ASSERT_GE(got.size(), 48000u);
    // The first 48000 captured bytes must equal the file's first 48000, in order.
    EXPECT_TRUE(got.compare(0, 48000, input, 0, 48000) == 0);
}

TEST(SdlWaveDevices, RefusedFormatsAndAMissingSoundSystem) {
    TempFolder dir;
    {
        test::SdlDiskDriver disk(dir / "out.raw", dir / "in.raw", "1");
        ManualResetEvent feed;
        CWaveOut out(feed, MakeSdlWaveOut);
        EXPECT_FALSE(out.IsOutputFormatSupported(PcmFormat(2, 48000, 24)));
        EXPECT_EQ(out.GetError(),
                  "the sound device does not take this format (PCM of 8 or 16 bits, 1 to 8 channels and 1000 to "
                  "384000 samples a second only)");
    }
    // Names a driver that does not exist, so both devices must fail with kWaveNoDevice instead of
    // opening.
    test::SdlDiskDriver nowhere(dir / "out.raw", dir / "in.raw", "1", "no-such-driver");
    ManualResetEvent feed;
    CWaveOut out(feed, MakeSdlWaveOut);
    out.SetWaveFormat(PcmFormat(2, 48000, 16));
    EXPECT_FALSE(out.Open());
    EXPECT_EQ(out.GetLastResult(), kWaveNoDevice);
    EXPECT_NE(out.GetError().find("no sound device ("), std::string::npos) << out.GetError();
    ManualResetEvent capture;
    CWaveIn in(capture, MakeSdlWaveIn);
    in.SetWaveFormat(PcmFormat(1, 12000, 16));
    EXPECT_FALSE(in.Open());
    EXPECT_EQ(in.GetLastResult(), kWaveNoDevice);
}

}  // namespace
}  // namespace solvikar
