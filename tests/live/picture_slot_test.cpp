// The picture slot keeps the newest picture, counts the ones nobody took, and hands
// buffers back for reuse; the mailbox passes one unit at a time.

#include "live/picture_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "live/frame_mailbox.h"
#include "platform/event.h"

namespace solvikar {
namespace {

LivePicture Picture(int64_t number) {
    LivePicture p;
    p.width = 2;
    p.height = 1;
    p.bgr.assign(6, static_cast<uint8_t>(number));
    p.frameNumber = number;
    return p;
}

TEST(PictureSlot, KeepsTheNewestAndCountsTheDropped) {
    PictureSlot slot;
    int notified = 0;
    slot.SetListener([&] { ++notified; });
    LivePicture out;
    EXPECT_FALSE(slot.Take(out));
    for (int64_t n = 1; n <= 3; ++n) {
        LivePicture p = Picture(n);
        slot.Publish(p);
    }
    ASSERT_TRUE(slot.Take(out));
    EXPECT_EQ(out.frameNumber, 3);
    EXPECT_EQ(out.bgr, std::vector<uint8_t>(6, 3));
    EXPECT_FALSE(slot.Take(out));
    const PictureSlot::Stats s = slot.GetStats();
    EXPECT_EQ(s.published, 3u);
    EXPECT_EQ(s.taken, 1u);
    EXPECT_EQ(s.dropped, 2u);
    EXPECT_EQ(notified, 3);
}

TEST(PictureSlot, ConcurrentPublisherAndPainter) {
    PictureSlot slot;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        LivePicture p;
        for (int64_t n = 1; n <= 2000; ++n) {
            p.width = 2;
            p.height = 1;
            p.bgr.assign(6, static_cast<uint8_t>(n));
            p.frameNumber = n;
            slot.Publish(p);
        }
        done = true;
    });
    int64_t last = 0;
    LivePicture out;
    while (!done || slot.HasPicture()) {
        if (slot.Take(out)) {
            EXPECT_GT(out.frameNumber, last);  // never an older picture after a newer one
            EXPECT_EQ(out.bgr, std::vector<uint8_t>(6, static_cast<uint8_t>(out.frameNumber)));
            last = out.frameNumber;
        }
    }
    producer.join();
    const PictureSlot::Stats s = slot.GetStats();
    EXPECT_EQ(s.published, 2000u);
    EXPECT_EQ(s.taken + s.dropped, 2000u);
    EXPECT_EQ(last, 2000);
}

RtpUnit UnitOf(uint32_t sn) {
    RtpPacketNode n;
    n.sn = sn;
    n.marker = true;
    n.data = {1, 2, 3};
    return RtpUnit{n};
}

TEST(FrameMailbox, OneUnitAtATime) {
    FrameMailbox box;
    RtpUnit unit = UnitOf(1);
    EXPECT_FALSE(box.Offer(unit, 0));  // the decoder has not said it is ready
    EXPECT_EQ(unit.size(), 1u);
    box.Ready();
    EXPECT_TRUE(box.Offer(unit, 0));
    EXPECT_TRUE(unit.empty());
    RtpUnit second = UnitOf(2);
    EXPECT_FALSE(box.Offer(second, 0));  // slot full until the decoder asks again
    RtpUnit got;
    EXPECT_EQ(box.Take(got, 0, nullptr), FrameMailbox::TakeResult::kUnit);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].sn, 1u);
    EXPECT_EQ(box.Take(got, 0, nullptr), FrameMailbox::TakeResult::kTimedOut);
    ManualResetEvent stop;
    stop.Set();
    EXPECT_EQ(box.Take(got, 10000, &stop), FrameMailbox::TakeResult::kStopped);
}

TEST(FrameMailbox, ReceiverAndDecoderOnTwoThreads) {
    FrameMailbox box;
    ManualResetEvent stop;
    std::vector<uint32_t> received;
    std::thread decoder([&] {
        box.Ready();
        RtpUnit got;
        while (box.Take(got, 5000, &stop) == FrameMailbox::TakeResult::kUnit) {
            for (const auto& n : got) received.push_back(n.sn);
            got.clear();
            box.Ready();
        }
    });
    RtpUnit pending;
    for (uint32_t sn = 1; sn <= 200; ++sn) {
        RtpUnit u = UnitOf(sn);
        pending.insert(pending.end(), u.begin(), u.end());
        box.Offer(pending, 10);  // left pending (and merged) when the decoder is busy
    }
    while (!pending.empty()) box.Offer(pending, 10);
    while (box.DecoderReady() == false) std::this_thread::yield();
    stop.Set();
    decoder.join();
    ASSERT_EQ(received.size(), 200u);
    for (uint32_t i = 0; i < 200; ++i) EXPECT_EQ(received[i], i + 1);
}

}  // namespace
}  // namespace solvikar
