#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/log.h"
#include "platform/worker.h"

namespace solvikar {
namespace {

TEST(ManualResetEvent, StaysSetUntilResetAndWakesEveryWaiter) {
    ManualResetEvent ev;
    EXPECT_FALSE(ev.Wait(1));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(10000)) ++woken;
        });
    ev.Set();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(woken, 3);
    EXPECT_TRUE(ev.Wait(0));  // manual reset: still set
    ev.Reset();
    EXPECT_FALSE(ev.IsSet());
}

TEST(FakeClock, SleepAdvancesTimeAndHonoursStop) {
    FakeClock clock(5000);
    ScopedClock scoped(clock);
    EXPECT_EQ(TickCount(), 5000u);
    EXPECT_FALSE(GetClock().SleepFor(3000));
    EXPECT_EQ(clock.NowMs(), 8000u);
    ManualResetEvent stop;
    stop.Set();
    EXPECT_TRUE(GetClock().SleepFor(3000, &stop));
    EXPECT_EQ(clock.NowMs(), 8000u) << "a stopped sleep does not wait";
}

TEST(Worker, StopEndsRoutineWithHandshakeLine) {
    std::vector<std::string> lines;
    std::mutex m;
    LogTap tap([&](std::string_view l) {
        std::lock_guard lock(m);
        lines.emplace_back(l);
    });
    Worker w("ThreadStatus");
    std::atomic<int> steps{0};
    ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
        EXPECT_EQ(ctx.StopEvent().Name(), "StopThreadStatusEvent");
        while (!ctx.StopRequested()) {
            ++steps;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }));
    while (steps == 0) std::this_thread::yield();
    EXPECT_TRUE(w.Running());
    EXPECT_FALSE(w.Start([](WorkerContext&) {})) << "a running worker is not started twice";
    EXPECT_TRUE(w.Stop());
    EXPECT_FALSE(w.Running());
    std::lock_guard lock(m);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "set m_WaitThreadStatus event."), lines.end());
}

TEST(Worker, RestartsAfterRoutineEndedOnItsOwn) {
    Worker w("Once");
    std::atomic<int> runs{0};
    ASSERT_TRUE(w.Start([&](WorkerContext&) { ++runs; }));
    while (w.Running()) std::this_thread::yield();
    ASSERT_TRUE(w.Start([&](WorkerContext&) { ++runs; }));
    EXPECT_TRUE(w.Stop());
    EXPECT_EQ(runs, 2);
}

TEST(Worker, MissedDeadlineAbandonsAndBlocksLaterPosts) {
    ManualResetEvent release;
    std::atomic<int> posted{0};
    std::atomic<bool> lastPostRan{true};
    ManualResetEvent done;
    {
        Worker w("Stubborn", 20);
        ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
            ctx.Post([&] { ++posted; });
            release.WaitForever();  // ignores its stop event
            lastPostRan = ctx.Post([&] { ++posted; });
            done.Set();
        }));
        while (posted == 0) std::this_thread::yield();
        EXPECT_FALSE(w.Stop());
    }
    release.Set();
    ASSERT_TRUE(done.Wait(10000));
    EXPECT_FALSE(lastPostRan);
    EXPECT_EQ(posted, 1);
}

}  // namespace
}  // namespace solvikar
