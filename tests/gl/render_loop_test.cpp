// The render thread's lifecycle, controls and pacing, against a counting surface and a
// recording window-manager side (no display needed).

#include "gl/render_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/micro_clock.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono_literals;

// One shared, ordered record of everything the loop did, with the frame times the hooks saw.
struct Journal {
    std::mutex mutex;
    std::vector<std::string> events;
    std::vector<uint64_t> frameTimes;  // microseconds, from the per-frame hook's arguments
    std::vector<uint64_t> postTimes;
    std::vector<bool> onRenderThread;

    void Add(const std::string &event, RenderLoop *loop) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
        if (loop) onRenderThread.push_back(loop->IsRenderThread());
    }
    int Count(const std::string &event) {
        std::lock_guard<std::mutex> lock(mutex);
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
};

class FakeSurface : public RenderSurface {
public:
    explicit FakeSurface(Journal &journal) : journal_(journal) {}
    bool Exists() override {
        ++ticks;
        return exists.load();
    }
    void Present() override { journal_.Add("swap", nullptr); }
    void Clear() override { journal_.Add("clear", nullptr); }

    std::atomic<bool> exists{true};
    std::atomic<int> ticks{0};

private:
    Journal &journal_;
};

class FakeTarget : public GLFrameTarget {
public:
    explicit FakeTarget(Journal &journal) : journal_(journal) {}
    void FramePass() override { journal_.Add("pass", nullptr); }
    void DestroyAll() override { journal_.Add("destroy", nullptr); }

private:
    Journal &journal_;
};

struct RenderLoopFixture : ::testing::Test {
    RenderLoopFixture() {
        loop.SetSurface(&surface);
        loop.SetFrameTarget(&target);
        loop.SetStartHook(&Start, this);
        loop.SetEndHook(&End, this);
        loop.SetFrameHookMicros(&Frame, this);
        loop.SetPostHookMicros(&Post, this);
    }
    ~RenderLoopFixture() override { loop.Stop(); }

    static void Start(void *user) {
        auto *self = static_cast<RenderLoopFixture *>(user);
        self->journal.Add("start", &self->loop);
    }
    static void End(void *user) {
        auto *self = static_cast<RenderLoopFixture *>(user);
        self->journal.Add("end", &self->loop);
    }
    static void Frame(void *user, uint32_t seconds, uint32_t micros) {
        auto *self = static_cast<RenderLoopFixture *>(user);
        {
            std::lock_guard<std::mutex> lock(self->journal.mutex);
            self->journal.frameTimes.push_back(uint64_t{seconds} * 1000000 + micros);
        }
        self->journal.Add("frame", &self->loop);
        if (self->slowFrames > 0) {
            --self->slowFrames;
            SleepMicroseconds(self->slowUs);
        }
    }
    static void Post(void *user, uint32_t seconds, uint32_t micros) {
        auto *self = static_cast<RenderLoopFixture *>(user);
        {
            std::lock_guard<std::mutex> lock(self->journal.mutex);
            self->journal.postTimes.push_back(uint64_t{seconds} * 1000000 + micros);
        }
        self->journal.Add("post", &self->loop);
    }

    bool WaitFrames(int count) {
        return test::WaitFor([&] { return journal.Count("frame") >= count; });
    }

    Journal journal;
    FakeSurface surface{journal};
    FakeTarget target{journal};
    std::atomic<int> slowFrames{0};
    int64_t slowUs = 0;
    RenderLoop loop;
};

// Drops everything before the first "frame" after index `from`, returns the rest.
std::vector<std::string> Tail(const std::vector<std::string> &events, size_t from) {
    return {events.begin() + static_cast<long>(from), events.end()};
}

TEST_F(RenderLoopFixture, RunsHooksAroundTheFramePassAndEndsCleanly) {
    for (int cycle = 0; cycle < 2; ++cycle) {
        const size_t before = journal.Events().size();
        const int framesBefore = journal.Count("frame");
        ASSERT_TRUE(loop.Start()) << "cycle " << cycle;
        EXPECT_FALSE(loop.IsRenderThread());
        ASSERT_TRUE(WaitFrames(framesBefore + 3)) << "cycle " << cycle;
        loop.Stop();
        EXPECT_FALSE(loop.IsRunning());

        const std::vector<std::string> events = Tail(journal.Events(), before);
        ASSERT_GE(events.size(), 2u + 3 * 5 + 3);
        // Start hook, the initial clear, then frames of swap, clear, frame, pass, post.
        EXPECT_EQ(events[0], "start");
        EXPECT_EQ(events[1], "clear");
        size_t i = 2;
        int frames = 0;
        while (i + 5 <= events.size() && events[i] == "swap") {
            const std::vector<std::string> frame(events.begin() + static_cast<long>(i),
                                                 events.begin() + static_cast<long>(i + 5));
            EXPECT_EQ(frame, (std::vector<std::string>{"swap", "clear", "frame", "pass", "post"}))
                << "cycle " << cycle << " frame " << frames;
            i += 5;
            ++frames;
        }
        EXPECT_GE(frames, 3);
        // After the stop: exactly one more frame pass, then every window goes, then the end.
        EXPECT_EQ(Tail(events, i), (std::vector<std::string>{"pass", "destroy", "end"}))
            << "cycle " << cycle;
    }
    std::lock_guard<std::mutex> lock(journal.mutex);
    EXPECT_EQ(journal.frameTimes, journal.postTimes);  // both hooks of a frame see one time
    for (bool inside : journal.onRenderThread) EXPECT_TRUE(inside);
}

TEST_F(RenderLoopFixture, RateSetsThePeriodInTheHookForm) {
    struct Case {
        float rate;
        int micros;  // period with the microsecond hook
        int millis;  // period with the millisecond hook
    };
    const Case cases[] = {{33, 30303, 30}, {100, 10000, 10}, {60, 16666, 16}};
    for (const Case &c : cases) {
        loop.SetFrameHookMicros(&Frame, this);
        loop.SetRate(c.rate);
        EXPECT_EQ(loop.GetPeriod(), c.micros) << c.rate;
        EXPECT_EQ(loop.GetRate(), c.rate);
        loop.SetFrameHookMillis([](void *, uint32_t) {}, nullptr);
        loop.SetRate(c.rate);
        EXPECT_EQ(loop.GetPeriod(), c.millis) << c.rate;
    }
    // Rates of 0 and below are ignored; without a per-frame hook only the rate changes.
    for (float bad : {0.0f, -1.0f}) {
        loop.SetRate(bad);
        EXPECT_EQ(loop.GetRate(), 60.0f);
        EXPECT_EQ(loop.GetPeriod(), 16);
    }
    loop.SetFrameHookMicros(nullptr, nullptr);
    loop.SetRate(25);
    EXPECT_EQ(loop.GetRate(), 25.0f);
    EXPECT_EQ(loop.GetPeriod(), 16);
}

TEST_F(RenderLoopFixture, StartNeedsAnEnvironmentAndAFrameHook) {
    loop.SetFrameHookMicros(nullptr, nullptr);
    EXPECT_FALSE(loop.Start());
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_FALSE(loop.IsPaused());  // enabled all the same

    loop.SetFrameHookMicros(&Frame, this);
    surface.exists = false;
    EXPECT_FALSE(loop.Start());
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_EQ(journal.Count("start"), 0);

    surface.exists = true;
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(1));
    // While running: Start only re-enables, and the per-frame hook cannot be swapped.
    int foreignCalls = 0;
    loop.SetFrameHookMillis([](void *user, uint32_t) { ++*static_cast<int *>(user); },
                            &foreignCalls);
    loop.Pause();
    EXPECT_TRUE(loop.IsPaused());
    EXPECT_TRUE(loop.Start());
    EXPECT_FALSE(loop.IsPaused());
    ASSERT_TRUE(WaitFrames(journal.Count("frame") + 2));
    loop.Stop();
    EXPECT_EQ(foreignCalls, 0);
    EXPECT_EQ(journal.Count("start"), 1);
}

TEST_F(RenderLoopFixture, PausedLoopTicksWithoutDrawingAndStillStops) {
    loop.SetRate(100);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(2));
    loop.Pause();
    // Let a frame that was already under way finish, then watch three more ticks.
    const int ticks = surface.ticks;
    ASSERT_TRUE(test::WaitFor([&] { return surface.ticks >= ticks + 2; }));
    const int frames = journal.Count("frame");
    const int passes = journal.Count("pass");
    const int swaps = journal.Count("swap");
    const int settled = surface.ticks;
    ASSERT_TRUE(test::WaitFor([&] { return surface.ticks >= settled + 3; }));
    EXPECT_EQ(journal.Count("frame"), frames);
    EXPECT_EQ(journal.Count("pass"), passes);
    EXPECT_EQ(journal.Count("swap"), swaps);

    const uint64_t before = GetMicroClock();
    loop.Stop();
    // The stop ends the wait at once rather than after the period; generous on a busy host.
    EXPECT_LT(GetMicroClock() - before, 2000000u);
    const std::vector<std::string> events = journal.Events();
    EXPECT_EQ(Tail(events, events.size() - 3),
              (std::vector<std::string>{"pass", "destroy", "end"}));
}

TEST_F(RenderLoopFixture, WithoutAutoSwapTheHooksDoTheirOwnSwapAndClear) {
    loop.SetAutoSwap(false);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(3));
    loop.Stop();
    EXPECT_EQ(journal.Count("swap"), 0);
    EXPECT_EQ(journal.Count("clear"), 1);  // only the one before the first frame
    EXPECT_EQ(journal.Count("post"), journal.Count("frame"));
}

// The post-frame hook of the millisecond form gets the same time as the frame's own hook.
TEST_F(RenderLoopFixture, MillisecondFormGivesElapsedTimeFromTheLoopStart) {
    static std::vector<uint32_t> seen, posted;
    static std::mutex seenMutex;
    seen.clear();
    posted.clear();
    loop.SetFrameHookMillis(
        [](void *, uint32_t elapsed) {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back(elapsed);
        },
        nullptr);
    loop.SetPostHookMillis(
        [](void *user, uint32_t elapsed) {
            std::lock_guard<std::mutex> lock(seenMutex);
            if (user == &posted) posted.push_back(elapsed);
        },
        &posted);
    loop.SetRate(100);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(test::WaitFor([&] {
        std::lock_guard<std::mutex> lock(seenMutex);
        return seen.size() >= 5;
    }));
    loop.Stop();
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_LT(seen.front(), 1000u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_GT(seen.back(), seen.front());
    EXPECT_EQ(posted, seen);
    EXPECT_EQ(journal.Count("post"), 0);  // the microsecond post hook belongs to the other form
}

// Loose bounds: what they catch is a busy loop (hundreds of frames too many) or a loop that
// drifts far behind, not jitter.
TEST_F(RenderLoopFixture, PacesFramesAtTheRate) {
    loop.SetRate(100);
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(1));
    const int first = journal.Count("frame");
    const uint64_t from = GetMicroClock();
    ASSERT_TRUE(test::WaitFor([&] { return GetMicroClock() - from >= 1000000; }));
    const int frames = journal.Count("frame") - first;
    const double seconds = static_cast<double>(GetMicroClock() - from) / 1e6;
    loop.Stop();
    EXPECT_LE(frames, static_cast<int>(100 * seconds * 1.1) + 2);
    EXPECT_GE(frames, static_cast<int>(100 * seconds * 0.2));
}

TEST_F(RenderLoopFixture, SlowFrameIsFollowedAtOnceWithoutABurst) {
    // Long periods, so scheduling delays on a busy host stay small beside them.
    loop.SetRate(5);  // 200 ms
    slowUs = 400000;
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(1));
    slowFrames = 1;
    const int slowIndex = journal.Count("frame");  // the next frame sleeps two periods
    ASSERT_TRUE(WaitFrames(slowIndex + 4));
    loop.Stop();
    std::lock_guard<std::mutex> lock(journal.mutex);
    const auto &t = journal.frameTimes;
    const uint64_t afterSlow = t[slowIndex + 1] - t[slowIndex];
    EXPECT_GE(afterSlow, 400000u);
    // Waiting a whole period after it would make this 600 ms.
    EXPECT_LT(afterSlow, 550000u) << "the frame after a slow one should not wait a period";
    // No catch-up: the frames after it keep the normal period.
    for (int k = slowIndex + 2; k <= slowIndex + 3; ++k) {
        EXPECT_GE(t[k] - t[k - 1], 180000u) << "frame " << k;
    }
}

TEST_F(RenderLoopFixture, DirectPeriodWriteTakesEffectOnTheNextFrame) {
    loop.SetRate(2);  // 500 ms
    ASSERT_TRUE(loop.Start());
    ASSERT_TRUE(WaitFrames(1));
    loop.SetPeriod(10000);
    const int frames = journal.Count("frame");
    const uint64_t from = GetMicroClock();
    ASSERT_TRUE(WaitFrames(frames + 20));
    // At the old rate 20 frames would take ten seconds.
    EXPECT_LT(GetMicroClock() - from, 3000000u);
    EXPECT_EQ(loop.GetRate(), 2.0f);
}

TEST(RenderLoop, FirstLoopIsCurrentUntilItGoes) {
    RenderLoop *outer = RenderLoop::Current();
    {
        RenderLoop first;
        RenderLoop second;
        if (!outer) {
            EXPECT_EQ(RenderLoop::Current(), &first);
        }
    }
    EXPECT_EQ(RenderLoop::Current(), outer);
}

}  // namespace
