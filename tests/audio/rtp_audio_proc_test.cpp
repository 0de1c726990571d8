// The player over a fake decoder and a fake device: priming, the ring going round, and
// what a gap, a frame that does not decode, an odd decoded size and a lost device do.

#include "audio/rtp_audio_proc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/wave_out.h"
#include "platform/clock.h"
#include "tests/audio/fake_wave_devices.h"
#include "tests/live/captured_lines.h"

namespace solvikar {
namespace {

using test::CapturedLines;
using test::FakeOutState;

// The frame's first AAC byte (after the 7-byte header) says what the fake decoder does;
// the second is written into every byte of its output.
enum : uint8_t { kPlain = 0, kBroken = 1, kDouble = 2, kHalf = 3 };

class FakeAacDecoder final : public AacDecoder {
public:
    explicit FakeAacDecoder(int openFailures) : openFailures_(openFailures) {}
    OpenResult Open() override { return openFailures_-- > 0 ? OpenResult::kFailed : OpenResult::kOpen; }
    int Decode(const uint8_t* data, size_t size, uint8_t* out, size_t capacity) override {
        if (size < 9) return -1;
        int bytes = 4096;
        if (data[7] == kBroken) return -1;
        if (data[7] == kDouble) bytes = 8192;
        if (data[7] == kHalf) bytes = 2048;
        std::fill_n(out, std::min<size_t>(capacity, static_cast<size_t>(bytes)), data[8]);
        return bytes;
    }

private:
    int openFailures_;
};

template <typename Pred>
bool WaitFor(Pred pred, int ms = 3000) {
    for (int i = 0; i < ms && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

class Player : public ::testing::Test {
protected:
    void Start(RtpAudioProcOptions o = {}) {
        if (!o.decoder) o.decoder = [this](const LineSink&) { return std::make_unique<FakeAacDecoder>(openFailures_); };
        if (!o.device) o.device = test::FakeOutFactory(device_);
        o.lines = lines_.Sink();
        proc_ = std::make_unique<RtpAudioProc>(mailbox_, o);
        ASSERT_TRUE(proc_->Start());
    }
    void TearDown() override {
        if (proc_) proc_->Stop();
    }
    // Hands the player one frame of sequence number `sn` whose output bytes are `id`.
    void Frame(uint32_t sn, uint8_t id, uint8_t kind = kPlain, size_t nodes = 1) {
        RtpUnit unit;
        for (size_t i = 0; i < nodes; ++i) {
            RtpPacketNode n;
            n.sn = sn - static_cast<uint32_t>(nodes - 1 - i);
            n.ts = sn * 1024;
            n.marker = i + 1 == nodes;
            n.data = i == 0 ? std::vector<uint8_t>{0xFF, 0xF9, 0x0C, 0x80, 0x01, 0x5F, 0xFC, kind, id}
                            : std::vector<uint8_t>(1440, 0);
            unit.push_back(std::move(n));
        }
        ASSERT_TRUE(mailbox_.Offer(unit, 3000)) << sn;
    }
    // Waits until the player has taken the last frame and dealt with it.
    void Settle() {
        ASSERT_TRUE(WaitFor([&] { return mailbox_.DecoderReady(); }));
    }
    // The output byte (frame id) of every packet written, in order.
    std::string Ids() {
        std::string s;
        for (size_t i = 0; i < device_->Written(); ++i) {
            const auto p = device_->WrittenAt(i);
            s += (s.empty() ? "" : " ") + std::to_string(p.tag) + ":" + std::to_string(p.data[0]);
        }
        return s;
    }
    // Primes the ring with frames 1..6.
    void Prime(uint32_t firstSn = 1) {
        for (uint32_t i = 0; i < 6; ++i) Frame(firstSn + i, static_cast<uint8_t>(firstSn + i));
        ASSERT_TRUE(WaitFor([&] { return device_->Written() == 6; }));
    }

    int openFailures_ = 0;
    FrameMailbox mailbox_;
    std::shared_ptr<FakeOutState> device_ = std::make_shared<FakeOutState>();
    CapturedLines lines_;
    std::unique_ptr<RtpAudioProc> proc_;
};

TEST_F(Player, PrimesSixPacketsThenEachFrameRefillsAndRequeuesOneRoundTheRing) {
    Start();
    Prime();
    EXPECT_EQ(Ids(), "0:1 1:2 2:3 3:4 4:5 5:6");
    EXPECT_EQ(device_->format, PcmFormat(2, 48000, 16));
    for (uint32_t sn = 7; sn <= 19; ++sn) {
        device_->Play();
        Frame(sn, static_cast<uint8_t>(sn));
        ASSERT_TRUE(WaitFor([&] { return device_->Written() == sn; })) << sn;
    }
    EXPECT_EQ(Ids(), "0:1 1:2 2:3 3:4 4:5 5:6 0:7 1:8 2:9 3:10 4:11 5:12 0:13 1:14 2:15 3:16 4:17 5:18 0:19");
    const RtpAudioProc::Stats s = proc_->GetStats();
    EXPECT_EQ(s.plays, 1u);
    EXPECT_EQ(s.packetsQueued, 13u);
    EXPECT_EQ(s.decodeErrors + s.gaps + s.ranDry, 0u);
}

TEST_F(Player, AFrameThatDoesNotDecodeIsDroppedAndTheSoundGoesOn) {
    Start();
    Prime();
    device_->Play();
    Frame(7, 7, kBroken);
    Settle();
    EXPECT_EQ(lines_.Count("Error while decoding"), 1u);
    // Priming again: the device drains what it has, six new frames fill the ring.
    device_->Play(5);
    for (uint32_t sn = 8; sn <= 13; ++sn) Frame(sn, static_cast<uint8_t>(sn));
    ASSERT_TRUE(WaitFor([&] { return device_->Written() == 12; }));
    EXPECT_EQ(Ids(), "0:1 1:2 2:3 3:4 4:5 5:6 0:8 1:9 2:10 3:11 4:12 5:13");
    device_->Play();
    Frame(14, 14);
    ASSERT_TRUE(WaitFor([&] { return device_->Written() == 13; }));
    EXPECT_EQ(proc_->GetStats().decoded, 13u);
    EXPECT_TRUE(proc_->Running());
}

TEST_F(Player, ASequenceGapPrimesAgainAndTheOldestPacketPlaysFirst) {
    Start();
    Prime();
    device_->Play();
    Frame(7, 7);
    ASSERT_TRUE(WaitFor([&] { return device_->Written() == 7; }));
    Frame(20, 20);  // 8..19 lost
    Settle();
    EXPECT_EQ(lines_.Count("Audio preSN+1!=SN, nFilledAudioBuffer:6, nThisBufferIdx:1"), 1u);
    // While the device still plays, the ring keeps filling; the eighth frame since the gap
    // overwrites the oldest packet, and the ring is played from the oldest one on.
    for (uint32_t sn = 21; sn <= 27; ++sn) Frame(sn, static_cast<uint8_t>(sn));
    Settle();
    EXPECT_EQ(device_->Written(), 7u);
    device_->Play(6);
    Frame(28, 28);
    ASSERT_TRUE(WaitFor([&] { return device_->Written() == 13; }));
    EXPECT_EQ(Ids().substr(Ids().find("0:7") + 4), "3:23 4:24 5:25 0:26 1:27 2:28");
}

TEST_F(Player, DecodedSizesOtherThanOnePacketAreBoundedOrFilledWithSilence) {
    Start();
    Frame(1, 1, kDouble);
    Frame(2, 2, kHalf);
    for (uint32_t sn = 3; sn <= 6; ++sn) Frame(sn, static_cast<uint8_t>(sn));
    ASSERT_TRUE(WaitFor([&] { return device_->Written() == 6; }));
    EXPECT_EQ(lines_.Count("out_size(8192) != 4096"), 1u);
    EXPECT_EQ(lines_.Count("out_size(2048) != 4096"), 1u);
    const auto big = device_->WrittenAt(0);
    ASSERT_EQ(big.data.size(), 4096u);
    EXPECT_EQ(std::count(big.data.begin(), big.data.end(), 1), 4096);
    const auto half = device_->WrittenAt(1);
    ASSERT_EQ(half.data.size(), 4096u);
    EXPECT_EQ(std::count(half.data.begin(), half.data.begin() + 2048, 2), 2048);
    EXPECT_EQ(std::count(half.data.begin() + 2048, half.data.end(), 0), 2048);
    // The next packet of the ring is untouched by the larger output.
    EXPECT_EQ(device_->WrittenAt(2).data[0], 3);
}

TEST_F(Player, AJoinedFrameOverTheInputBufferIsDropped) {
    Start();
    Frame(700, 9, kPlain, 700);  // 699 x 1440 bytes after the first node
    Settle();
    EXPECT_EQ(lines_.Count("Audio frame of 1006569 bytes dropped: larger than the input buffer"), 1u);
    EXPECT_EQ(proc_->GetStats().oversize, 1u);
    EXPECT_EQ(proc_->GetStats().decoded, 0u);
}

TEST_F(Player, ALostDeviceLeavesTheSoundOffAndTheFramesStillTaken) {
    Start();
    Prime();
    {
        std::lock_guard lock(device_->mutex);
        device_->lost = true;
    }
    device_->Play();
    Frame(7, 7);
    Settle();
    EXPECT_TRUE(WaitFor([&] { return lines_.Count("Audio device lost") == 1; }));
    EXPECT_EQ(lines_.Count("======Audio waveOut.PlayPacket() failed!========="), 1u);
    EXPECT_EQ(lines_.Count("++++++ Audio IsError: 4"), 1u);
    for (uint32_t sn = 8; sn <= 20; ++sn) Frame(sn, static_cast<uint8_t>(sn));
    Settle();
    EXPECT_EQ(device_->Written(), 6u);
    EXPECT_EQ(proc_->GetStats().decoded, 20u);
    EXPECT_TRUE(proc_->GetStats().deviceLost);
}

TEST_F(Player, NoDeviceDecodesAndNoDecoderEnds) {
    Start(RtpAudioProcOptions{{}, [] { return nullptr; }, false, {}});
    for (uint32_t sn = 1; sn <= 8; ++sn) Frame(sn, static_cast<uint8_t>(sn));
    Settle();
    EXPECT_EQ(lines_.Count("=============Audio waveOut.Open() failed! no sound device ==========="), 1u);
    EXPECT_EQ(proc_->GetStats().decoded, 8u);
    proc_->Stop();

    Start(RtpAudioProcOptions{[](const LineSink&) { return nullptr; }, {}, false, {}});
    EXPECT_TRUE(WaitFor([&] { return !proc_->Running(); }));
    EXPECT_EQ(lines_.Count("codec not found\n"), 1u);
    EXPECT_EQ(lines_.Count("Audio get m_StopRtpAudioProcThread event and set m_WaitRtpAudioProcThread event."), 2u);
}

TEST_F(Player, TheDecoderIsOpenedUpToTenTimes) {
    FakeClock clock;
    ScopedClock scoped(clock);
    openFailures_ = 9;
    Start();
    Frame(1, 1);
    Settle();
    EXPECT_EQ(lines_.Count("could not open audio codec\n"), 9u);
    EXPECT_EQ(clock.SleptMs(), 9u * 130u);
    proc_->Stop();

    openFailures_ = 10;
    Start();
    EXPECT_TRUE(WaitFor([&] { return !proc_->Running(); }));
    EXPECT_EQ(lines_.Count("could not open audio codec\n"), 19u);
    EXPECT_EQ(lines_.Count("codec not found\n"), 0u);
}

}  // namespace
}  // namespace solvikar
