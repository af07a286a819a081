#include "platform/z_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/micro_clock.h"
#include "platform/z_lock.h"
#include "tests/support/test_support.h"

namespace {

// What a test body saw, shared with the test thread.
struct Probe {
    std::atomic<int> runs{0};
    std::atomic<int> firstContinueTrue{0};  // runs whose first ShouldContinue(0) said "go on"
    std::atomic<bool> loop{false};          // keep polling until stopped
    std::atomic<bool> hold{false};          // ignore stop requests until released
    std::atomic<int> stopStartResult{1};    // what Start said when the body called it on itself
};

void ProbeBody(ZThread *thread, void *user) {
    auto *probe = static_cast<Probe *>(user);
    if (thread->ShouldContinue(0)) probe->firstContinueTrue++;
    probe->runs++;
    while (probe->loop && thread->ShouldContinue(1)) {
    }
    while (probe->hold) SleepMs(1);
}

TEST(ZThreadTest, SuspendedThreadStoppedBeforeStartNeverRunsItsBody) {
    Probe probe;
    {
        ZThread thread(&ProbeBody, &probe, true);
        EXPECT_TRUE(test::WaitFor([&] { return thread.GetThreadId() != 0; }));
        thread.Stop();
        EXPECT_EQ(probe.runs, 0);
        EXPECT_FALSE(thread.IsRunning());

        // The stop ended the suspended mode: the next start runs the body, once.
        ASSERT_TRUE(thread.Start());
        EXPECT_TRUE(test::WaitFor([&] { return !thread.IsRunning(); }));
        thread.Stop();
        EXPECT_EQ(probe.runs, 1);
        EXPECT_EQ(probe.firstContinueTrue, 1);
    }
    // A suspended thread released by Start runs its body.
    Probe second;
    ZThread thread(&ProbeBody, &second, true);
    EXPECT_EQ(second.runs, 0);
    EXPECT_FALSE(thread.StartSuspended());  // a thread already exists
    ASSERT_TRUE(thread.Start());
    EXPECT_TRUE(test::WaitFor([&] { return second.runs == 1; }));
}

TEST(ZThreadTest, RestartBeginsWithoutTheEarlierStopRequest) {
    struct Case {
        const char *name;
        bool bodyRunningAtStop;
    };
    for (const Case &c :
         {Case{"body returned before Stop", false}, Case{"body running at Stop", true}}) {
        SCOPED_TRACE(c.name);
        Probe probe;
        probe.loop = c.bodyRunningAtStop;
        ZThread thread;
        thread.SetCallback(&ProbeBody, &probe);
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(test::WaitFor([&] { return probe.runs == 1; }));
        if (!c.bodyRunningAtStop) {
            ASSERT_TRUE(test::WaitFor([&] { return !thread.IsRunning(); }));
        }
        EXPECT_EQ(thread.IsRunning(), c.bodyRunningAtStop);
        thread.Stop();
        EXPECT_FALSE(thread.IsRunning());

        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(test::WaitFor([&] { return probe.runs == 2; }));
        // Start on a running thread stops it (and waits) before it makes the next one.
        ASSERT_TRUE(thread.Start());
        ASSERT_TRUE(test::WaitFor([&] { return probe.runs == 3; }));
        thread.Stop();
        EXPECT_EQ(probe.firstContinueTrue, 3);
    }
}

TEST(ZThreadTest, StopRequestStaysVisibleAfterTheEventWasConsumed) {
    ZEvent event;
    EXPECT_FALSE(event.WaitMs(0));
    EXPECT_TRUE(event.Set());
    EXPECT_TRUE(event.WaitMs(0));   // consumes the auto-reset signal
    EXPECT_TRUE(event.WaitMs(0));   // the flag still stands
    EXPECT_TRUE(event.WaitUs(-5));  // negative times wait 0, not for ever
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitMs(0));

    ZThread thread;  // no thread: the polling calls work on the stop event alone
    EXPECT_TRUE(thread.ShouldContinue(0));
    thread.RequestStop();
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(thread.ShouldContinue(0));
        EXPECT_FALSE(thread.ShouldContinue(20));
        EXPECT_FALSE(thread.ShouldContinueUs(-1000));
    }
}

// One waiter without a limit and one with a long one: a single Set wakes both. Afterwards the
// signal is consumed but the flag stands, so an unbounded wait returns at once.
TEST(ZThreadTest, SetWakesEveryWaiter) {
    ZEvent event;
    std::atomic<int> woken{0};
    std::atomic<int> waiting{0};
    std::thread waiters[2];
    waiters[0] = std::thread([&] {
        waiting++;
        if (event.Wait()) woken++;
    });
    waiters[1] = std::thread([&] {
        waiting++;
        if (event.WaitMs(600000)) woken++;
    });
    ASSERT_TRUE(test::WaitFor([&] { return waiting == 2; }));
    event.Set();
    EXPECT_TRUE(test::WaitFor([&] { return woken == 2; }));
    if (woken != 2) event.Set();  // let a stuck waiter go, so the join ends
    for (auto &waiter : waiters) waiter.join();

    std::atomic<bool> returned{false};
    std::thread late([&] { returned = event.Wait(); });
    EXPECT_TRUE(test::WaitFor([&] { return returned.load(); }));
    if (!returned) event.Set();
    late.join();
    EXPECT_TRUE(event.IsSet());
}

TEST(ZThreadTest, StopWakesAWorkerWaitingOnALongPoll) {
    std::atomic<bool> sawStop{false};
    ZThread thread;
    thread.SetCallback(
        [](ZThread *self, void *user) {
            if (!self->ShouldContinue(600000)) static_cast<std::atomic<bool> *>(user)->store(true);
        },
        &sawStop);
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(test::WaitFor([&] { return thread.GetThreadId() != 0; }));
    thread.Stop();
    EXPECT_TRUE(sawStop);
}

TEST(ZThreadTest, SelfDeletingWorkerIsNotWaitedForAndFreesItself) {
    Probe probe;
    probe.loop = true;
    probe.hold = true;  // the body ignores the stop until the test lets it go
    auto *thread = new ZThread;
    thread->SetSelfDelete();
    thread->SetCallback(&ProbeBody, &probe);
    ASSERT_TRUE(thread->Start());
    std::shared_ptr<ZThreadCompletion> completion = thread->GetCompletion();
    ASSERT_TRUE(completion);
    ASSERT_TRUE(test::WaitFor([&] { return probe.runs == 1; }));

    std::atomic<bool> stopReturned{false};
    std::thread owner([&] {
        thread->Stop();
        stopReturned = true;
    });
    EXPECT_TRUE(test::WaitFor([&] { return stopReturned.load(); }));
    EXPECT_FALSE(completion->IsDone());
    probe.hold = false;
    owner.join();
    // The completion outlives the object: the owner's bounded wait is safe.
    EXPECT_TRUE(completion->WaitMs(30000));

    // Stopped before it ever ran: it still ends and frees itself.
    Probe never;
    auto *suspended = new ZThread(&ProbeBody, &never, true);
    suspended->SetSelfDelete();  // ignored: it already has a thread
    auto *selfDeleting = new ZThread;
    selfDeleting->SetSelfDelete();
    selfDeleting->SetCallback(&ProbeBody, &never);
    ASSERT_TRUE(selfDeleting->StartSuspended());
    auto done = selfDeleting->GetCompletion();
    selfDeleting->Stop();
    EXPECT_TRUE(done->WaitMs(30000));
    EXPECT_EQ(never.runs, 0);
    delete suspended;
}

TEST(ZThreadTest, StartResultsAndCallsFromTheWorkersOwnThread) {
    ZThread empty;
    EXPECT_EQ(empty.StartWithStackSize(0), -2);
    EXPECT_FALSE(empty.Start());

    Probe probe;
    ZThread thread;
    thread.SetCallback(
        [](ZThread *self, void *user) {
            auto *p = static_cast<Probe *>(user);
            // Neither may wait for the thread they run on.
            p->stopStartResult = self->StartWithStackSize(0);
            self->Stop();
            EXPECT_FALSE(self->ShouldContinue(0));
            p->runs++;
        },
        &probe);
    ASSERT_EQ(thread.StartWithStackSize(1), 0);  // rounded up to the smallest usable stack
    ASSERT_TRUE(test::WaitFor([&] { return probe.runs == 1; }));
    thread.Stop();
    EXPECT_EQ(probe.stopStartResult, -1);
    EXPECT_TRUE(thread.ShouldContinue(0));  // the request is gone after the join
}

// Moves the clocks so that they sit just below `pointMs` milliseconds.
class ClockOffset {
public:
    explicit ClockOffset(uint64_t pointMs, uint64_t belowMs = 20) {
        uint64_t target = (pointMs - belowMs) * 1000;
        SetMicroClockTestOffset(0);
        uint64_t now = GetMicroClock();
        SetMicroClockTestOffset(target > now ? target - now : 0);
    }
    ~ClockOffset() { SetMicroClockTestOffset(0); }
};

TEST(MicroClockTest, DeadlinesHoldAcrossThe32BitMillisecondLimits) {
    // 2^31 ms: signed 32-bit milliseconds overflow; 2^32 ms: TimeGetTime wraps.
    for (uint64_t pointMs : {uint64_t{1} << 31, uint64_t{1} << 32}) {
        SCOPED_TRACE(pointMs);
        ClockOffset offset(pointMs);
        ZThread thread;

        auto timed = [](auto wait) {
            uint64_t start = GetMicroClock();
            bool result = wait();
            return std::make_pair(result, (GetMicroClock() - start) / 1000);
        };
        int32_t s = 0, us = 0;
        GetClockPair(&s, &us);
        auto past = timed([&] { return thread.ShouldContinueUntil(s - 1, us); });
        EXPECT_TRUE(past.first);
        EXPECT_LT(past.second, 1000u);

        GetClockPair(&s, &us);
        int64_t deadlineUs = int64_t{s} * 1000000 + us + 50000;  // crosses the limit point
        auto future = timed(
            [&] { return thread.ShouldContinueUntil(deadlineUs / 1000000, deadlineUs % 1000000); });
        EXPECT_TRUE(future.first);
        EXPECT_GE(future.second, 45u);
        EXPECT_LT(future.second, 10000u);

        auto pastMs = timed([&] { return thread.ShouldContinueUntilMs(TimeGetTime() - 10); });
        EXPECT_TRUE(pastMs.first);
        EXPECT_LT(pastMs.second, 1000u);

        auto futureMs = timed([&] { return thread.ShouldContinueUntilMs(TimeGetTime() + 50); });
        EXPECT_TRUE(futureMs.first);
        EXPECT_GE(futureMs.second, 45u);
        EXPECT_LT(futureMs.second, 10000u);

        auto negative = timed([&] { return thread.ShouldContinueUs(-1000); });
        EXPECT_TRUE(negative.first);
        EXPECT_LT(negative.second, 1000u);

        EXPECT_GT(GetMicroClock() / 1000, pointMs);  // the run really crossed the point
    }
}

TEST(MicroClockTest, ClocksAreMonotonicAndAgree) {
    ClockOffset offset(uint64_t{1} << 32, 1);  // 2^32 us wrapped long ago; the ms one now
    uint64_t last = GetMicroClock();
    for (int i = 0; i < 10000; ++i) {
        uint64_t now = GetMicroClock();
        ASSERT_GE(now, last);
        last = now;
        int32_t s = -1, us = -1;
        GetClockPair(&s, &us);
        ASSERT_GE(us, 0);
        ASSERT_LT(us, 1000000);
        uint64_t pair = uint64_t(s) * 1000000 + uint64_t(us);
        ASSERT_GE(pair, now);
        ASSERT_LT(pair - now, 10000000u);
    }
    // Each sleep form sleeps at least its time; times of 0 or below do not sleep.
    struct Sleep {
        const char *name;
        void (*sleep)();
        uint64_t atLeastUs;
    };
    const Sleep sleeps[] = {
        {"microseconds", [] { SleepMicroseconds(2000); }, 2000},
        {"milliseconds", [] { SleepMs(3); }, 3000},
        {"seconds", [] { SleepSeconds(1); }, 1000000},
        {"no seconds",
         [] {
             SleepSeconds(0);
             SleepSeconds(-5);
         },
         0},
    };
    for (const Sleep &sleep : sleeps) {
        SCOPED_TRACE(sleep.name);
        const uint64_t before = GetMicroClock();
        sleep.sleep();
        const uint64_t slept = GetMicroClock() - before;
        EXPECT_GE(slept, sleep.atLeastUs);
        if (sleep.atLeastUs == 0) {
            EXPECT_LT(slept, 1000000u);
        }
    }
    EXPECT_EQ(TimeGetTimeDiff(5, 0xFFFFFFF0u), 21);
    EXPECT_EQ(TimeGetTimeDiff(0xFFFFFFF0u, 5), -21);
}

TEST(MicroClockTest, MainThreadIdIsTheFirstAsker) {
    uint32_t main = GetMainThreadId();
    EXPECT_EQ(main, GetCurrentThreadIdValue());
    uint32_t fromOther = 0, otherId = 0;
    std::thread([&] {
        fromOther = GetMainThreadId();
        otherId = GetCurrentThreadIdValue();
    }).join();
    EXPECT_EQ(fromOther, main);
    EXPECT_FALSE(ThreadIdEquals(otherId, main));
}

TEST(ZLockTest, ReentrantForTheOwnerExclusiveForOthers) {
    ZLock lock;
    auto otherCanTake = [&] {
        bool taken = false;
        std::thread([&] {
            taken = lock.TryLock();
            if (taken) lock.Unlock();
        }).join();
        return taken;
    };
    lock.Lock();
    EXPECT_TRUE(lock.TryLock());
    {
        ZLockGuard guard(lock);
        EXPECT_FALSE(otherCanTake());
    }
    lock.Unlock();
    EXPECT_FALSE(otherCanTake());  // still held once
    EXPECT_TRUE(lock.UnlockChecked());
    EXPECT_TRUE(otherCanTake());
    EXPECT_TRUE(lock.LockChecked());
    lock.Unlock();
}

}  // namespace
