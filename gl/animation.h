#pragma once
// Eased values over time and a sampled 3D curve.
//
// EaseCurve is a cubic Bezier timing curve from (0, 0) to (1, 1), the form CSS timing functions
// use, sampled into a table so that evaluating it per frame costs one binary search. Animator
// moves a value from one number to another along such a curve over a duration in milliseconds
// and calls an end hook once, from inside the Value() call that sees the time run out.
// BezierPath samples a 3D cubic Bezier and is evaluated by progress along its chord.

#include <atomic>
#include <cstdint>

struct EasePoint {
    float slope = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
};

// A timing curve table. Plain value; any thread that owns it.
class EaseCurve {
public:
    static constexpr int kPoints = 64;

    EaseCurve() = default;

    // Samples the curve with control points (x1, y1) and (x2, y2).
    void Build(float x1, float y1, float x2, float y2);
    // Index of the table segment holding t: the last point whose x lies below t (an exact hit
    // returns that point). Always inside the table.
    int Find(float t) const;
    // The eased value of t along the segment Find(t) picks.
    float Evaluate(float t) const;
    void Copy(const EaseCurve &other);

    const EasePoint &Point(int index) const { return points_[index]; }

private:
    EasePoint points_[kPoints];
};

class Animator;
using AnimatorEndHook = void (*)(Animator *animator, float finalValue, void *user);
// A millisecond clock that wraps at 2^32 like TimeGetTime; tests inject their own.
using AnimatorClock = uint32_t (*)(void *user);

// A value eased between two numbers. Start, Stop, IsRunning, SetRange and SetDuration may be
// called from any thread (the UI thread starts animations that the render thread draws);
// Value runs where the value is drawn, normally the render thread, and calls the end hook
// there. Set the curve, the end hook and the clock before starting.
class Animator {
public:
    Animator() = default;
    Animator(const Animator &) = delete;
    Animator &operator=(const Animator &) = delete;

    void SetCurve(float x1, float y1, float x2, float y2) { curve_.Build(x1, y1, x2, y2); }
    const EaseCurve &Curve() const { return curve_; }
    void SetRange(float from, float to);
    void SetDuration(uint32_t milliseconds) { durationMs_.store(milliseconds); }
    void SetEndHook(AnimatorEndHook hook, void *user);
    // Null restores the process clock (TimeGetTime).
    void SetClock(AnimatorClock clock, void *user);

    // Starts (or restarts) the run; returns the start time it recorded.
    uint32_t Start();
    void Stop() { startMs_.store(0); }
    bool IsRunning() const { return startMs_.load() != 0; }

    // While running: from + eased progress * (to - from). The call that finds the duration over
    // stops the animator, calls the end hook once with `to` and returns `to`. Idle: 0.
    float Value();

    // Curve, range, duration, hook, clock and run state of `other`.
    void Copy(const Animator &other);

private:
    uint32_t Now() const;

    EaseCurve curve_;
    // The clock reading at the start; 0 marks an idle animator, so a start that reads 0
    // records 1 instead.
    std::atomic<uint32_t> startMs_{0};
    std::atomic<float> from_{0.0f};
    std::atomic<float> to_{0.0f};
    std::atomic<uint32_t> durationMs_{0};
    AnimatorEndHook onEnd_ = nullptr;
    void *endUser_ = nullptr;
    AnimatorClock clock_ = nullptr;
    void *clockUser_ = nullptr;
};

struct BezierSegment {
    float u = 0.0f;   // chord progress at the segment start
    float du = 0.0f;  // chord progress across the segment
    float dx = 0.0f, dy = 0.0f, dz = 0.0f;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A 3D cubic Bezier sampled into straight segments. Plain value; any thread that owns it.
class BezierPath {
public:
    static constexpr int kSegments = 128;

    BezierPath() = default;

    // Each point is 3 floats.
    void Build(const float *p0, const float *p1, const float *p2, const float *p3);
    // The point whose projection on the chord lies at progress u (0 at P0, 1 at P3).
    void Evaluate(float *out, float u) const;
    void Copy(const BezierPath &other);

    const float *GetP0() const { return control_[0]; }
    const float *GetP1() const { return control_[1]; }
    const float *GetP2() const { return control_[2]; }
    const float *GetP3() const { return control_[3]; }
    const BezierSegment &Segment(int index) const { return segments_[index]; }

private:
    BezierSegment segments_[kSegments];
    float control_[4][3] = {};
};
