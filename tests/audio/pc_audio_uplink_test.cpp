// The PC microphone's uplink over a fake capture device and a fake post: the document of
// each 3-second buffer, the ends of a run, and a stop during a post.

#include "audio/pc_audio_uplink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "platform/log.h"
#include "tests/audio/audio_test_util.h"
#include "tests/audio/fake_wave_devices.h"
#include "tests/live/captured_lines.h"

namespace solvikar {
namespace {

using test::CapturedLines;
using test::FakeInState;
using test::Hex;

// Polls pred every millisecond, about ms times, and returns pred's final value, so a condition
// that turns true on the last tick still counts.
template <typename Pred>
bool WaitFor(Pred pred, int ms = 3000) {
    for (int i = 0; i < ms && !pred(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return pred();
}

struct Posted {
    std::string address;
    std::string key;
    std::vector<uint8_t> document;
};

class Uplink : public ::testing::Test {
protected:
    // The lambda feeds each diagnostic log line into log_, which is separate from the uplink's own
    // lines in lines_.
    Uplink() : tap_([this](std::string_view l) { log_.Sink()(std::string(l)); }) {}

    // The post stub records the address, key and a copy of the document under mutex_, then returns
    // whatever answer() gives. The default answer is 1.
    std::unique_ptr<PcAudioUplink> Make(std::function<int()> answer = [] { return 1; }) {
        return std::make_unique<PcAudioUplink>(
            test::FakeInFactory(device_),
            [this, answer](const CameraSession& s, const uint8_t* data, uint32_t length) {
                {
                    std::lock_guard lock(mutex_);
                    posts_.push_back({s.address, s.key, std::vector<uint8_t>(data, data + length)});
                }
                return answer();
            },
            lines_.Sink());
    }
    size_t Posts() {
        std::lock_guard lock(mutex_);
        return posts_.size();
    }

    // Make passes this state to the factory, so replacing device_ before Make gives the next
    // uplink a fresh device.
    std::shared_ptr<FakeInState> device_ = std::make_shared<FakeInState>();
    CapturedLines lines_;
    CapturedLines log_;  // the diagnostic log (the worker's hand-shake)
    LogTap tap_;
    std::mutex mutex_;
    std::vector<Posted> posts_;
    const CameraSession session_{"127.0.0.1:8080", "S3SS10N", 554, -1};
};

TEST_F(Uplink, EachThreeSecondBufferIsPostedAsOneWaveDocument) {
    auto uplink = Make();
    ASSERT_TRUE(uplink->Start(session_));
    // Two queued buffers show the worker has opened the device and handed over its buffers.
    ASSERT_TRUE(WaitFor([&] { return device_->Queued() == 2; }));
    EXPECT_EQ(lines_.Count("_ThreadTcpPCMPost, Frequency:12000, Channel:1, Bits:16, Interval:3000"), 1u);

    std::vector<uint8_t> sound(2 * kPcmBufferBytes);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    // Exactly one buffer's worth of bytes completes one buffer and so causes one post. Waiting
    // before the second Record keeps the posts in order.
    device_->Record(std::vector<uint8_t>(sound.begin(), sound.begin() + kPcmBufferBytes));
    ASSERT_TRUE(WaitFor([&] { return Posts() == 1; }));
    device_->Record(std::vector<uint8_t>(sound.begin() + kPcmBufferBytes, sound.end()));
    ASSERT_TRUE(WaitFor([&] { return Posts() == 2; }));
    uplink->Stop();

    for (size_t i = 0; i < 2; ++i) {
        const Posted& p = posts_[i];
        EXPECT_EQ(p.address, "127.0.0.1:8080");
        EXPECT_EQ(p.key, "S3SS10N");
        // 44 header bytes + 72000 bytes of samples.
        ASSERT_EQ(p.document.size(), 44u + 72000u);
        // The fixed header is compared byte for byte.
        EXPECT_EQ(Hex(p.document.data(), 44),
                  "52494646" "64190100" "57415645666d7420" "10000000" "0100" "0100" "e02e0000" "c05d0000" "0200"
                  "1000" "64617461" "40190100");
        // The samples after the header must be exactly the bytes recorded into buffer i.
        EXPECT_TRUE(std::equal(p.document.begin() + 44, p.document.end(),
                               sound.begin() + static_cast<ptrdiff_t>(i * kPcmBufferBytes)));
    }
    EXPECT_EQ(lines_.Count("go post pcm"), 2u);
    EXPECT_EQ(lines_.Count("postPcAudio(127.0.0.1:8080), ret:1, t:"), 2u);
    EXPECT_EQ(lines_.Count("_ThreadTcpPCMPost, get m_CaptureAudio event."), 2u);
    EXPECT_EQ(uplink->LastEnd(), PcAudioUplink::End::kStopped);
    EXPECT_FALSE(device_->open);
}

// Every way the device can fail ends the run by itself, with its line and the hand-shake,
// so that a stop afterwards does not wait.
TEST_F(Uplink, DeviceFailuresEndTheRunWithItsHandShake) {
    struct Case {
        const char* name;
        int formatResult, openResult, addResult;
        PcAudioUplink::End end;
        const char* line;
    } cases[] = {
        {"format refused", kWaveBadFormat, kWaveOk, kWaveOk, PcAudioUplink::End::kFormat, "Format not support?!"},
        {"open refused", kWaveOk, kWaveNoDevice, kWaveOk, PcAudioUplink::End::kOpen,
         "============_ThreadTcpPCMPost, waveIn.Open fail: no sound device (fake) ========"},
        {"recording refused", kWaveOk, kWaveOk, kWaveError, PcAudioUplink::End::kRecord,
         "=============_ThreadTcpPCMPost, waveOut.Record() failed! the sound system refused (fake) ==========="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh state per case, so one case's refused results do not carry into the next.
        device_ = std::make_shared<FakeInState>();
        device_->formatResult = c.formatResult;
        device_->openResult = c.openResult;
        device_->addResult = c.addResult;
        // log_ accumulates across cases, so the test waits for one hand-shake line more than this
        // baseline.
        const size_t before = log_.Count("set m_WaitTcpPCMPost event.");
        auto uplink = Make();
        ASSERT_TRUE(uplink->Start(session_));
        // Ended by itself, with the hand-shake.
        ASSERT_TRUE(WaitFor([&] { return log_.Count("set m_WaitTcpPCMPost event.") == before + 1; }));
        EXPECT_FALSE(uplink->Running());
        EXPECT_EQ(lines_.Count(c.line), 1u);
        EXPECT_EQ(uplink->LastEnd(), c.end);
        // A Stop that returns in under a second shows it did not wait on the run that had already
        // ended.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_TRUE(uplink->Stop());
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
        EXPECT_FALSE(device_->open);
        EXPECT_EQ(Posts(), 0u);
    }
}

TEST_F(Uplink, AStopDuringAPostLetsThePostFinish) {
    std::mutex gate;
    std::condition_variable cv;
    bool release = false;
    bool inPost = false;
    // The post signals that it has started, then blocks until release is set, which holds the
    // worker inside a post.
    auto uplink = Make([&] {
        std::unique_lock lock(gate);
        inPost = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
        return 1;
    });
    ASSERT_TRUE(uplink->Start(session_));
    ASSERT_TRUE(WaitFor([&] { return device_->Queued() == 2; }));
    // One full buffer triggers exactly one post.
    device_->Record(std::vector<uint8_t>(kPcmBufferBytes, 7));
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(3), [&] { return inPost; }));
    }
    uplink->RequestStop();  // as the page does: no waiting
    // No result line yet, because the blocked post has not returned.
    EXPECT_EQ(lines_.Count("postPcAudio("), 0u);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    cv.notify_all();
    // The post that was in flight completes and is logged once. The device is closed after it
    // finishes.
    uplink->Stop();
    EXPECT_EQ(Posts(), 1u);
    EXPECT_EQ(lines_.Count("postPcAudio(127.0.0.1:8080), ret:1, t:"), 1u);
    EXPECT_FALSE(device_->open);
    // The next run takes the same device again.
    ASSERT_TRUE(uplink->Start(session_));
    ASSERT_TRUE(WaitFor([&] { return device_->Queued() == 2; }));
    uplink->Stop();
}

}  // namespace
}  // namespace solvikar
