// CWaveOut and CWaveIn over fake devices: the ring of six packets, the two alternating
// capture buffers, and the failures with their lines.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "audio/wave_in.h"
#include "audio/wave_out.h"
#include "platform/event.h"
#include "tests/audio/audio_test_util.h"
#include "tests/audio/fake_wave_devices.h"

namespace solvikar {
namespace {

using test::FakeInState;
using test::FakeOutState;


// (tag, first byte, size) of every packet written.
std::string Written(FakeOutState& s) {
    // Each packet appears as "tag:first byte in hex:size", joined by spaces. An empty packet shows
    // its first byte as 00.
    std::string text;
    for (size_t i = 0; i < s.Written(); ++i) {
        const auto p = s.WrittenAt(i);
        char one[32];
        snprintf(one, sizeof one, "%s%u:%02x:%zu", text.empty() ? "" : " ", p.tag, p.data.empty() ? 0 : p.data[0],
                 p.data.size());
        text += one;
    }
    return text;
}

TEST(CWaveOut, RefilledPacketsArePlayedRoundTheRing) {
    auto s = std::make_shared<FakeOutState>();
    ManualResetEvent feed;
    // The fake device and this test share `s`, so the test can play packets and read back what was
    // written.
    CWaveOut out(feed, test::FakeOutFactory(s));
    out.SetWaveFormat(PcmFormat(2, 48000, 16));
    ASSERT_TRUE(out.Open());
    CWave ring = test::Ring();
    // Queues all six packets, starting at 0. The expected text shows packet i starting with byte
    // 0x10 + i and 4096 bytes long.
    ASSERT_TRUE(out.Play(&ring));
    EXPECT_EQ(Written(*s), "0:10:4096 1:11:4096 2:12:4096 3:13:4096 4:14:4096 5:15:4096");
    EXPECT_EQ(out.Queued(), 6);
    // All six are queued: a seventh waits for one to be played.
    EXPECT_FALSE(out.PlayPacket());
    // A seventh packet is refused while all six are still with the device.
    EXPECT_EQ(out.GetLastResult(), kWaveStillQueued);

    // Two turns of the ring: each played packet is refilled and queued again.
    for (int turn = 0; turn < 2 * kWaveOutPackets; ++turn) {
        // Resetting first means IsSet below proves that this one played packet set the event.
        feed.Reset();
        s->Play();
        EXPECT_TRUE(feed.IsSet());
        // One packet played leaves five of the six queued.
        EXPECT_EQ(out.Queued(), 5);
        // Over 12 turns the slot cycles through 0..5 twice.
        const int slot = turn % kWaveOutPackets;
        ring.MutableData()[slot * kWaveOutPacketBytes] = static_cast<uint8_t>(0x60 + turn);
        // The packet just played is the one to refill next.
        ASSERT_EQ(out.NextPacket(), slot);
        ASSERT_TRUE(out.PlayPacket()) << turn;
        // Copied when queued: a later refill does not touch what the device has.
        ring.MutableData()[slot * kWaveOutPacketBytes] = 0xEE;
        const auto p = s->WrittenAt(s->Written() - 1);
        EXPECT_EQ(p.tag, static_cast<uint32_t>(slot));
        EXPECT_EQ(p.data.size(), kWaveOutPacketBytes);
        // The device's copy keeps 0x60 + turn, not the 0xEE written after queueing.
        EXPECT_EQ(p.data[0], 0x60 + turn);
    }
    // Six from Play and one more per turn: 6 + 12.
    EXPECT_EQ(s->Written(), 6u + 12u);

    // Close hands every queued packet back.
    EXPECT_TRUE(out.Close());
    EXPECT_EQ(out.Queued(), 0);
}

TEST(CWaveOut, PlayFromAPacketKeepsTheRingInOrder) {
    auto s = std::make_shared<FakeOutState>();
    ManualResetEvent feed;
    CWaveOut out(feed, test::FakeOutFactory(s));
    ASSERT_TRUE(out.Open());
    CWave ring = test::Ring();
    // Starting at 4 queues packets 4, 5, then wraps to 0..3.
    ASSERT_TRUE(out.Play(&ring, 4));
    EXPECT_EQ(Written(*s), "4:14:4096 5:15:4096 0:10:4096 1:11:4096 2:12:4096 3:13:4096");
    // The first packet queued, 4, is also the next to be refilled.
    EXPECT_EQ(out.NextPacket(), 4);
    // Packets are numbered 0..5, so a start of 6 fails with kWaveBadParameter.
    EXPECT_FALSE(out.Play(&ring, 6));
    EXPECT_EQ(out.GetLastResult(), kWaveBadParameter);
}

TEST(CWaveOut, FailuresAndTheirLines) {
    struct Case {
        const char* name;
        bool device;
        int formatResult, openResult, writeResult;
        bool lost;
        bool opens;
        const char* error;
        const char* line;
    } cases[] = {
        {"no device", false, kWaveOk, kWaveOk, kWaveOk, false, false, "no sound device", "++++++ Audio IsError: 2"},
        {"refused format", true, kWaveBadFormat, kWaveOk, kWaveOk, false, true,
         "the sound device does not take this format (fake)", "++++++ Audio IsError: 3"},
        {"open refused", true, kWaveOk, kWaveNoDevice, kWaveOk, false, false, "no sound device (fake)",
         "++++++ Audio IsError: 2"},
        {"write refused", true, kWaveOk, kWaveOk, kWaveError, false, true, "the sound system refused (fake)",
         "+++++++++++ Audio AddPacketHeader, waveOutWrite error: the sound system refused (fake)"},
        {"device gone", true, kWaveOk, kWaveOk, kWaveOk, true, true, "the sound device went away (fake)",
         "+++++++++++ Audio AddPacketHeader, waveOutWrite error: the sound device went away (fake)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<FakeOutState>();
        s->formatResult = c.formatResult;
        s->openResult = c.openResult;
        s->writeResult = c.writeResult;
        s->lost = c.lost;
        std::vector<std::string> lines;
        ManualResetEvent feed;
        // A factory that returns nullptr stands for a machine with no output device.
        CWaveOut out(feed, c.device ? test::FakeOutFactory(s) : WaveOutFactory([] { return nullptr; }),
                     [&](const std::string& l) { lines.push_back(l); });
        const WaveFormat f = PcmFormat(2, 48000, 16);
        const bool supported = out.IsOutputFormatSupported(f);
        // A format counts as supported only when there is a device and it accepts the format.
        EXPECT_EQ(supported, c.formatResult == kWaveOk && c.device);
        bool ok = supported && out.Open();
        // The refused-format case has `opens` set, but Open is never tried, so `c.opens &&
        // supported` expects it closed.
        EXPECT_EQ(out.IsOpen(), c.opens && supported);
        if (ok) {
            CWave ring = test::Ring();
            // In the last two cases Play is the step that fails, either at the write or because
            // the device is gone.
            ok = out.Play(&ring);
            EXPECT_EQ(out.Lost(), c.lost);
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(out.GetError(), c.error);
        // Called so that it writes its "IsError" line for the cases that expect one. The search
        // below looks through every line captured.
        out.IsError();
        bool found = false;
        for (const auto& l : lines) found = found || l == c.line;
        EXPECT_TRUE(found) << c.line;
        // After any failure nothing is left queued with the device.
        EXPECT_EQ(out.Queued(), 0);
    }
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    // Bytes go seed, seed + 3, seed + 6, … wrapping at 256, so neighbours differ and a shift or a
    // gap in a copy shows.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 3);
    return v;
}

TEST(CWaveIn, TwoBuffersAlternateAndGetWaveTakesThemInOrder) {
    auto s = std::make_shared<FakeInState>();
    ManualResetEvent capture;
    std::vector<std::string> lines;
    CWaveIn in(capture, test::FakeInFactory(s), [&](const std::string& l) { lines.push_back(l); });
    // Mono 16-bit, so each sample is 2 bytes.
    in.SetWaveFormat(PcmFormat(1, 12000, 16));
    ASSERT_TRUE(in.IsInputFormatSupported(PcmFormat(1, 12000, 16)));
    ASSERT_TRUE(in.Open());
    // Queues two capture buffers. From the line below they hold 100 bytes each.
    ASSERT_TRUE(in.Record(100));
    EXPECT_EQ(s->Queued(), 2u);
    EXPECT_TRUE(s->started);

    const std::vector<uint8_t> sound = Pattern(250, 1);
    // 250 bytes fill the first buffer (100), then the second (100), and leave 50 in the first
    // again, which is re-queued and now half full.
    s->Record(sound);
    EXPECT_TRUE(capture.IsSet());
    // Both full buffers went back to the device; the half-filled one waits.
    EXPECT_EQ(s->Queued(), 2u);
    EXPECT_EQ(lines[0], "+++++++++++ Audio waveInProc, MM_WIM_DATA");
    EXPECT_EQ(lines[1], "+++++++++++ Audio waveInProc, WHDR_DONE, pWaveHdr->dwBytesRecorded:100");

    CWave wave = in.GetWave();
    EXPECT_EQ(wave.GetFormat(), PcmFormat(1, 12000, 16));
    // 200 bytes at 2 bytes per sample are 100 samples.
    ASSERT_EQ(wave.GetNumSamples(), 100u);
    EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + 200, wave.GetData()));
    // Taken samples are removed, so a second take right away is empty.
    EXPECT_EQ(in.GetWave().GetNumSamples(), 0u);

    // Closing hands back the half-filled buffer, whose samples are kept; nothing goes
    // back to the device once it is stopping.
    const size_t added = s->added;
    EXPECT_TRUE(in.Close());
    EXPECT_EQ(s->added, added);
    EXPECT_EQ(s->Queued(), 0u);
    wave = in.GetWave();
    // The 50 bytes left after the two full buffers are 25 samples.
    ASSERT_EQ(wave.GetNumSamples(), 25u);
    EXPECT_TRUE(std::equal(sound.begin() + 200, sound.end(), wave.GetData()));
}

// The device appends while the uplink takes: nothing is lost, doubled or torn.
TEST(CWaveIn, AppendAndGetWaveNeverInterleave) {
    auto s = std::make_shared<FakeInState>();
    ManualResetEvent capture;
    CWaveIn in(capture, test::FakeInFactory(s));
    in.SetWaveFormat(PcmFormat(1, 12000, 16));
    ASSERT_TRUE(in.Open());
    ASSERT_TRUE(in.Record(64));
    // Record(64) makes the buffers 64 bytes, so each device call fills exactly one. Its bytes are
    // its index modulo 256.
    constexpr int kBuffers = 2000;
    std::atomic<bool> done{false};
    std::thread device([&] {
        for (int i = 0; i < kBuffers; ++i) s->Record(std::vector<uint8_t>(64, static_cast<uint8_t>(i)));
        done = true;
    });
    std::vector<uint8_t> all;
    for (;;) {
        // `done` is read before taking. When it was already true, every append happened before
        // this take, so an empty take proves nothing is left.
        const bool finished = done;
        const CWave w = in.GetWave();
        all.insert(all.end(), w.GetData(), w.GetData() + w.GetBufferLength());
        if (finished && w.GetNumSamples() == 0) break;
    }
    device.join();
    // Exactly 2000 × 64 bytes must arrive: a missing or doubled buffer changes the total.
    ASSERT_EQ(all.size(), kBuffers * 64u);
    for (int i = 0; i < kBuffers; ++i) {
        // First and last byte of each 64-byte block must both be that buffer's index, so a block
        // split or mixed with another fails.
        ASSERT_EQ(all[i * 64], static_cast<uint8_t>(i)) << i;
        ASSERT_EQ(all[i * 64 + 63], static_cast<uint8_t>(i)) << i;
    }
}

TEST(CWaveIn, FailuresLeaveItClosed) {
    struct Case {
        const char* name;
        int formatResult, openResult, addResult;
        const char* error;
    } cases[] = {
        {"format refused", kWaveBadFormat, kWaveOk, kWaveOk, "the sound device does not take this format (fake)"},
        {"open refused", kWaveOk, kWaveNoDevice, kWaveOk, "no sound device (fake)"},
        {"buffers refused", kWaveOk, kWaveOk, kWaveError, "the sound system refused (fake)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = std::make_shared<FakeInState>();
        s->formatResult = c.formatResult;
        s->openResult = c.openResult;
        s->addResult = c.addResult;
        ManualResetEvent capture;
        CWaveIn in(capture, test::FakeInFactory(s));
        in.SetWaveFormat(PcmFormat(1, 12000, 16));
        // Short-circuits, so each case fails at a different step: format, open, or the buffers.
        const bool ok = in.IsInputFormatSupported(PcmFormat(1, 12000, 16)) && in.Open() && in.Record(64);
        EXPECT_FALSE(ok);
        EXPECT_EQ(in.GetError(), c.error);
        // The device is never started, whichever step failed.
        EXPECT_FALSE(s->started);
    }
    ManualResetEvent capture;
    // With no device at all, Open fails with the plain message, without the "(fake)" suffix.
    CWaveIn none(capture, [] { return nullptr; });
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(none.GetError(), "no sound device");
}

}  // namespace
}  // namespace solvikar
