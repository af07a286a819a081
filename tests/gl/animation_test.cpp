// Timing curves, eased values and the sampled 3D path.

#include "gl/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// x(s) and y(s) of a CSS-style cubic Bezier, written out from the Bernstein form so it shares
// nothing with the code under test.
double Bernstein(double p1, double p2, double s) {
    const double r = 1.0 - s;
    return 3.0 * r * r * s * p1 + 3.0 * r * s * s * p2 + s * s * s;
}

// y at x = t, solving x(s) = t by bisection (x is monotonic for control x in [0, 1]).
double SolveTiming(double x1, double y1, double x2, double y2, double t) {
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = (lo + hi) / 2.0;
        (Bernstein(x1, x2, mid) < t ? lo : hi) = mid;
    }
    return Bernstein(y1, y2, (lo + hi) / 2.0);
}

struct FakeClock {
    uint32_t now = 0;
    static uint32_t Read(void *user) { return static_cast<FakeClock *>(user)->now; }
};

struct EndRecord {
    int calls = 0;
    float value = 0.0f;
    Animator *animator = nullptr;
    static void Hook(Animator *animator, float value, void *user) {
        auto *self = static_cast<EndRecord *>(user);
        ++self->calls;
        self->value = value;
        self->animator = animator;
    }
};

// The application's curve, range and duration, on a clock the test moves.
struct AnimatorFixture : ::testing::Test {
    AnimatorFixture() {
        animator.SetCurve(0.25f, 0.5f, 0.75f, 1.0f);
        animator.SetRange(10.0f, 110.0f);
        animator.SetDuration(500);
        animator.SetClock(&FakeClock::Read, &clock);
        animator.SetEndHook(&EndRecord::Hook, &end);
    }
    FakeClock clock;
    EndRecord end;
    Animator animator;
};

TEST(EaseCurve, MatchesAnIndependentSolverAndStaysMonotonic) {
    struct Curve {
        float x1, y1, x2, y2;
    };
    const Curve curves[] = {{0.25f, 0.5f, 0.75f, 1.0f},  // the application's curve
                            {0.42f, 0.0f, 0.58f, 1.0f},  // ease-in-out
                            {0.0f, 0.0f, 1.0f, 1.0f}};   // linear
    for (const Curve &c : curves) {
        EaseCurve curve;
        curve.Build(c.x1, c.y1, c.x2, c.y2);
        for (float t : {0.0f, 0.1f, 0.5f, 0.9f, 0.999f}) {
            EXPECT_NEAR(curve.Evaluate(t), SolveTiming(c.x1, c.y1, c.x2, c.y2, t), 0.01)
                << "curve " << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2 << " t=" << t;
        }
        // The last table segment is extended up to x = 1, so the very end may overshoot 1
        // by a hair (the animator returns `to` exactly once t reaches 1).
        float previous = -1.0f;
        for (int i = 0; i < 1000; ++i) {
            const float value = curve.Evaluate(i / 1000.0f);
            EXPECT_GE(value, previous - 1e-6f) << "t=" << i / 1000.0f;
            EXPECT_GE(value, -1e-6f);
            EXPECT_LE(value, 1.005f);
            previous = value;
        }
    }
}

TEST(EaseCurve, TableEndsAndSearchBounds) {
    EaseCurve curve;
    curve.Build(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(curve.Point(0).x, 0.0f);
    EXPECT_EQ(curve.Point(0).y, 0.0f);
    EXPECT_EQ(curve.Point(63).x, 1.0f);
    EXPECT_EQ(curve.Point(63).y, 1.0f);
    EXPECT_EQ(curve.Point(63).slope, 1.0f);
    // Find returns the segment whose start lies below t; an exact hit is that point.
    EXPECT_EQ(curve.Find(0.0f), 0);
    EXPECT_EQ(curve.Find(curve.Point(20).x), 20);
    EXPECT_EQ(curve.Find((curve.Point(20).x + curve.Point(21).x) / 2), 20);
    EXPECT_EQ(curve.Find(0.9999f), 62);
    EXPECT_EQ(curve.Find(5.0f), 63);
    EXPECT_EQ(curve.Find(-1.0f), 0);

    EaseCurve copy;
    copy.Copy(curve);
    EXPECT_EQ(copy.Evaluate(0.37f), curve.Evaluate(0.37f));
}

TEST_F(AnimatorFixture, EasesThenEndsOnceWithTheEndValue) {
    clock.now = 1000;
    EXPECT_EQ(animator.Start(), 1000u);
    EXPECT_TRUE(animator.IsRunning());
    EXPECT_FLOAT_EQ(animator.Value(), 10.0f);

    clock.now = 1250;
    const float half = animator.Value();
    EXPECT_GT(half, 60.0f);  // ahead of the linear midpoint
    EXPECT_LT(half, 110.0f);
    EXPECT_EQ(end.calls, 0);

    clock.now = 1500;
    EXPECT_FLOAT_EQ(animator.Value(), 110.0f);
    EXPECT_EQ(end.calls, 1);
    EXPECT_FLOAT_EQ(end.value, 110.0f);
    EXPECT_EQ(end.animator, &animator);
    EXPECT_FALSE(animator.IsRunning());

    clock.now = 2000;
    EXPECT_EQ(animator.Value(), 0.0f);
    EXPECT_EQ(end.calls, 1);

    // The curve and range stay for the next run.
    animator.Start();
    clock.now = 2250;
    EXPECT_FLOAT_EQ(animator.Value(), half);
}

TEST_F(AnimatorFixture, ZeroDurationEndsAtTheFirstValue) {
    animator.SetDuration(0);
    clock.now = 77;
    animator.Start();
    EXPECT_FLOAT_EQ(animator.Value(), 110.0f);
    EXPECT_EQ(end.calls, 1);
    EXPECT_FALSE(animator.IsRunning());
}

TEST_F(AnimatorFixture, StartAtClockZeroStillRunsAndEnds) {
    clock.now = 0;
    animator.Start();
    EXPECT_TRUE(animator.IsRunning());
    clock.now = 250;
    EXPECT_GT(animator.Value(), 10.0f);
    clock.now = 501;
    EXPECT_FLOAT_EQ(animator.Value(), 110.0f);
    EXPECT_EQ(end.calls, 1);
}

TEST_F(AnimatorFixture, RunsAcrossTheClockWrap) {
    clock.now = 0xFFFFFF00u;  // 256 ms before the wrap
    animator.Start();
    clock.now = 0xFFFFFF00u + 250u;  // 6 ms before the wrap
    const float before = animator.Value();
    clock.now = 100;  // 356 ms in
    const float after = animator.Value();
    EXPECT_GT(after, before);
    EXPECT_LT(after, 110.0f);
    EXPECT_EQ(end.calls, 0);
    clock.now = 300;  // 556 ms in
    EXPECT_FLOAT_EQ(animator.Value(), 110.0f);
    EXPECT_EQ(end.calls, 1);
}

TEST_F(AnimatorFixture, StopMakesItIdleWithoutTheHook) {
    clock.now = 10;
    animator.Start();
    animator.Stop();
    clock.now = 2000;
    EXPECT_EQ(animator.Value(), 0.0f);
    EXPECT_EQ(end.calls, 0);
}

TEST_F(AnimatorFixture, CopyTakesTheRunningState) {
    clock.now = 1000;
    animator.Start();
    Animator copy;
    copy.Copy(animator);
    clock.now = 1300;
    EXPECT_FLOAT_EQ(copy.Value(), animator.Value());
}

TEST(BezierPath, FollowsTheChordAndSurvivesDegenerateShapes) {
    const float p0[3] = {0, 0, 0}, p1[3] = {1, 1, 0}, p2[3] = {2, 1, 0}, p3[3] = {3, 0, 0};
    BezierPath path;
    path.Build(p0, p1, p2, p3);
    float out[3];
    path.Evaluate(out, 0.0f);
    EXPECT_NEAR(out[0], 0.0f, 1e-5f);
    path.Evaluate(out, 0.5f);
    // The projection on the chord is the x coordinate here; the middle is the arch's top.
    EXPECT_NEAR(out[0], 1.5f, 1e-3f);
    EXPECT_NEAR(out[1], 0.75f, 1e-3f);
    path.Evaluate(out, 1.0f);
    EXPECT_NEAR(out[0], 3.0f, 1e-3f);
    EXPECT_EQ(path.GetP2()[0], 2.0f);

    // A copy follows the same path with the same control points.
    BezierPath copy;
    copy.Copy(path);
    for (float u : {0.0f, 0.3f, 0.5f, 0.9f}) {
        float a[3], b[3];
        path.Evaluate(a, u);
        copy.Evaluate(b, u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a[i], b[i]) << "u=" << u;
    }
    EXPECT_EQ(copy.GetP1()[1], 1.0f);
    EXPECT_EQ(copy.GetP3()[0], 3.0f);

    // P0 = P3: no chord, every segment has u = 0 and du = 1.
    const float loop1[3] = {1, 2, 0}, loop2[3] = {-1, 2, 0};
    BezierPath closed;
    closed.Build(p0, loop1, loop2, p0);
    for (int k = 0; k < BezierPath::kSegments; ++k) {
        EXPECT_EQ(closed.Segment(k).u, 0.0f);
        EXPECT_EQ(closed.Segment(k).du, 1.0f);
    }
    closed.Evaluate(out, 0.5f);
    EXPECT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));

    // A path that runs back along its own chord: straight, control points beyond the ends.
    const float back1[3] = {4, 0, 0}, back2[3] = {-1, 0, 0};
    BezierPath doubled;
    doubled.Build(p0, back1, back2, p3);
    for (float u : {0.0f, 0.3f, 0.6f, 1.0f, 2.0f}) {
        doubled.Evaluate(out, u);
        EXPECT_TRUE(std::isfinite(out[0])) << "u=" << u;
    }
}

}  // namespace
