// The worker threads' control: pulses, periods, suspend and resume, and stopping that
// never holds the caller up for long.
#include "online/core/WorkerThread.h"

#include <QElapsedTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace worker_thread_test {

namespace {

using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& condition, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

constexpr int kHour = 3600000;

} // namespace

TEST(WorkerThreadTest, PulseWakesAWaitingThreadAndIsLostWhileBusy)
{
    std::atomic<bool> release{false};
    std::atomic<int> steps{0};
    WorkerThread t("test", [] { return kHour; }, [&](WorkerFlags& flags) {
        ++steps;
        while (!release && flags.running)
            std::this_thread::sleep_for(1ms);
    });
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.InWait(); }));
    EXPECT_TRUE(t.Pulse());
    ASSERT_TRUE(WaitFor([&] { return steps == 1; }));
    EXPECT_EQ(t.Flags().waiting.load(), 0);
    EXPECT_FALSE(t.Pulse());  // busy: lost
    release = true;
    ASSERT_TRUE(WaitFor([&] { return t.Cycles() == 1 && t.Flags().waiting == 1; }));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(steps.load(), 1);
}

TEST(WorkerThreadTest, APulseRightAfterStartWakesTheThreadThatHasNotRunYet)
{
    // The window that pulses as it opens may do so before the new thread was scheduled:
    // its wait counts from Start, or the pulse would wait out a whole period.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        std::atomic<int> steps{0};
        WorkerThread t("test", [] { return kHour; }, [&](WorkerFlags&) { ++steps; });
        EXPECT_FALSE(t.Pulse());  // not started: nothing to wake
        t.Start();
        EXPECT_TRUE(t.InWait());
        EXPECT_TRUE(t.Pulse());
        ASSERT_TRUE(WaitFor([&] { return steps == 1 && t.InWait(); }));
    }
}

TEST(WorkerThreadTest, PeriodIsReadBeforeEveryWait)
{
    std::atomic<int> period{kHour};
    WorkerThread t("test", [&] { return period.load(); }, [](WorkerFlags&) {});
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.InWait(); }));
    period = 5;
    t.Pulse();  // ends the long wait; the next one uses 5 ms
    EXPECT_TRUE(WaitFor([&] { return t.Cycles() >= 3; }));
}

TEST(WorkerThreadTest, SuspendedThreadKeepsStillUntilResumed)
{
    WorkerThread t("test", [] { return 5; }, [](WorkerFlags&) {});
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.Cycles() >= 1; }));
    t.Suspend();
    t.Suspend();  // twice changes nothing
    // A step under way may end; once the thread is back in its wait it keeps still.
    ASSERT_TRUE(WaitFor([&] { return t.InWait(); }));
    const int before = t.Cycles();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(t.Cycles(), before);
    EXPECT_EQ(t.Flags().suspended.load(), 1);
    t.Resume();
    EXPECT_TRUE(WaitFor([&] { return t.Cycles() > before + 2; }));
    EXPECT_FALSE(t.Ended());
}

TEST(WorkerThreadTest, StopWhileWaitingOrSuspendedEndsAtOnce)
{
    for (bool suspend : {false, true}) {
        WorkerThread t("test", [] { return kHour; }, [](WorkerFlags&) {});
        t.Start();
        ASSERT_TRUE(WaitFor([&] { return t.InWait(); }));
        if (suspend)
            t.Suspend();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(t.Stop());
        EXPECT_LT(clock.elapsed(), 30000);  // the wait is an hour: only a hang fails
        EXPECT_TRUE(t.Ended());
        EXPECT_EQ(t.Cycles(), 0);
    }
}

TEST(WorkerThreadTest, StopWhileWorkingCancelsTheStepAndNeverWaitsBeyondTheBound)
{
    std::atomic<bool> sawCancel{false};
    {
        WorkerThread t("test", [] { return 1; }, [&](WorkerFlags& flags) {
            while (!flags.cancel)
                std::this_thread::sleep_for(1ms);
            sawCancel = flags.running == 0;
        });
        t.Start();
        ASSERT_TRUE(WaitFor([&] { return t.Flags().waiting == 0; }));
        EXPECT_TRUE(t.Stop());
        EXPECT_TRUE(sawCancel);
    }

    // A step that does not listen: the caller gets back after the bound.
    auto stubborn = std::make_shared<std::atomic<bool>>(false);
    WorkerThread t("test", [] { return 1; }, [stubborn](WorkerFlags&) {
        while (!*stubborn)
            std::this_thread::sleep_for(1ms);
    });
    t.Start();
    ASSERT_TRUE(WaitFor([&] { return t.Flags().waiting == 0; }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(t.Stop(100));
    EXPECT_LT(clock.elapsed(), WorkerThread::kStopBoundMs);  // the bound given, not the usual one
    *stubborn = true;
    EXPECT_TRUE(WaitFor([&] { return t.Ended(); }));
}

} // namespace worker_thread_test
