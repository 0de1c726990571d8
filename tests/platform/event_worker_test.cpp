/*
 * Exercises the platform threading pieces: a manual-reset event, a fake clock installed through
 * ScopedClock, the Worker start and stop lifecycle, and WaitFd. They are built to work together. A
 * Worker hands its routine a WorkerContext whose stop event is also the thread's own stop event.
 * Because of that, WaitFd and clock sleeps inside the routine end as soon as Stop or RequestStop
 * sets the event. Several tests read the log through a LogTap, both to check the handshake lines
 * and to time their own steps against the worker.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/interrupt.h"
#include "platform/log.h"
#include "platform/worker.h"

namespace solvikar {
namespace {

TEST(ManualResetEvent, StaysSetUntilResetAndWakesEveryWaiter) {
    ManualResetEvent ev;
    // Nothing has set the event yet, so the 1 ms wait times out and returns false.
    EXPECT_FALSE(ev.Wait(1));
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (ev.Wait(10000)) ++woken;
        });
    // The waiters may enter Wait before or after this Set. Either way each of them must see the
    // event, because a manual-reset event stays set instead of releasing just one waiter.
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
    // SleepFor returns false when it ran its full time. The fake clock jumps from 5000 to 8000 at
    // once, without really waiting.
    EXPECT_FALSE(GetClock().SleepFor(3000));
    EXPECT_EQ(clock.NowMs(), 8000u);
    ManualResetEvent stop;
    stop.Set();
    // With the stop event already set, SleepFor returns true at once and the clock does not move.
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
        // The worker's name builds its stop event's name: "ThreadStatus" gives
        // "StopThreadStatusEvent".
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
    // Stop writes this handshake line, built from the worker's name, to the log.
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

TEST(Worker, MissedDeadlineDropsLaterPostsButStillJoins) {
    ManualResetEvent release;
    std::atomic<int> posted{0};
    std::atomic<bool> lastPostRan{true};
    std::atomic<bool> ended{false};
    // The routine ignores its stop event until the late line was written.
    LogTap tap([&](std::string_view l) {
        // The tap releases the routine only once Stop has logged the missed 20 ms deadline. This
        // keeps the routine alive for the whole deadline.
        if (l.find("StopStubborn: no answer within 20 ms") != std::string_view::npos) release.Set();
    });
    // The second argument is the time in ms that Stop waits for an answer before it logs the miss.
    Worker w("Stubborn", 20);
    ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
        ctx.Post([&] { ++posted; });
        release.WaitForever();
        lastPostRan = ctx.Post([&] { ++posted; });
        ended = true;
    }));
    while (posted == 0) std::this_thread::yield();
    // Stop returns false because the deadline passed, yet it still joins the thread: ended is
    // already true when it returns.
    EXPECT_FALSE(w.Stop());
    EXPECT_TRUE(ended) << "Stop returns only once the routine is over";
    // After a missed deadline, Post returns false and its task never runs, so posted stays at 1.
    EXPECT_FALSE(lastPostRan);
    EXPECT_EQ(posted, 1);
}

TEST(Worker, RequestStopRetiresWithoutWaitingAndTheNextRunStartsAtOnce) {
    ManualResetEvent release;
    std::atomic<bool> latePost{true};
    std::atomic<int> runs{0};
    {
        Worker w("Scanner");
        ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
            ++runs;
            release.WaitForever();  // a step that does not look at its stop event
            latePost = ctx.Post([] {});
        }));
        while (runs == 0) std::this_thread::yield();
        // RequestStop retires the blocked run without joining it. Running is false at once, and a
        // new run may start while the old thread still waits on release.
        w.RequestStop();
        EXPECT_FALSE(w.Running());
        ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
            ++runs;
            // This sleep ends only through the stop event, which the worker's destructor sets.
            ctx.Sleep(60000);
        }));
        EXPECT_TRUE(w.Running());
        // Releasing the retired run lets the destructor join it. Its Post after the release is
        // refused.
        release.Set();
    }  // the destructor joins both runs
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(latePost) << "a retired run posts nothing";
}

TEST(Worker, StartAndStopFromTwoThreads) {
    Worker w("Contested", 1000);
    std::atomic<int> ran{0};
    // Two threads start the same worker 200 times each, one ending each run with a blocking Stop
    // and the other with RequestStop. Any Start may fail, and every routine ends only through its
    // stop event.
    auto hammer = [&](bool blocking) {
        for (int i = 0; i < 200; ++i) {
            w.Start([&](WorkerContext& ctx) {
                ++ran;
                ctx.Sleep(60000);
            });
            if (blocking)
                w.Stop();
            else
                w.RequestStop();
        }
    };
    std::thread a(hammer, true);
    std::thread b(hammer, false);
    a.join();
    b.join();
    // A last Stop ends whichever run is still left, so Running can be checked as false.
    w.Stop();
    EXPECT_FALSE(w.Running());
    EXPECT_GT(ran, 0);
}

TEST(WaitFd, EndsOnDataOnStopOrOnTime) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ManualResetEvent stop;
    // The pipe is empty and the event is unset, so the 10 ms wait can only time out.
    EXPECT_EQ(WaitFd(fds[0], POLLIN, 10, &stop), FdWait::kTimedOut);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    EXPECT_EQ(WaitFd(fds[0], POLLIN, 10, &stop), FdWait::kReady);
    char c;
    ASSERT_EQ(::read(fds[0], &c, 1), 1);
    // The setter sets the event while WaitFd waits up to 60 s on an empty pipe, so only the event
    // can end that wait.
    std::thread setter([&] { stop.Set(); });
    EXPECT_EQ(WaitFd(fds[0], POLLIN, 60000, &stop), FdWait::kStopped);
    setter.join();
    stop.Reset();
    EXPECT_EQ(WaitFd(fds[0], POLLIN, 10, &stop), FdWait::kTimedOut) << "a reset event no longer wakes";
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(WaitFd, WorkerRoutineSeesItsStopEventAsTheThreadsOwn) {
    std::atomic<bool> sawOwn{false};
    Worker w("Receiver");
    ASSERT_TRUE(w.Start([&](WorkerContext& ctx) {
        // Inside a routine, ThreadStopEvent points at the context's stop event. On the test thread
        // it is null again afterwards.
        sawOwn = ThreadStopEvent() == &ctx.StopEvent();
        int fds[2];
        if (::pipe(fds) != 0) return;
        // The pipe never gets data, so this wait ends only when Stop sets the worker's event.
        WaitFd(fds[0], POLLIN, 60000, ThreadStopEvent());
        ::close(fds[0]);
        ::close(fds[1]);
    }));
    EXPECT_TRUE(w.Stop());
    EXPECT_TRUE(sawOwn);
    EXPECT_EQ(ThreadStopEvent(), nullptr);
}

}  // namespace
}  // namespace solvikar
