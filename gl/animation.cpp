#include "gl/animation.h"

#include <cmath>

#include "platform/micro_clock.h"

namespace {

constexpr float kEaseStep = 1.0f / EaseCurve::kPoints;  // 0.015625
constexpr float kPathStep = 1.0f / BezierPath::kSegments;

// The last index in [0, last] whose key lies below t, an exact hit returning that index; 0
// when t lies at or below the first key. `key(i)` reads the sorted keys.
template <typename Key>
int FindSegment(float t, int last, Key key) {
    int lo = 0;
    int hi = last;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const float value = key(mid);
        if (value == t) return mid;
        if (value < t) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return hi < 0 ? 0 : hi;
}

struct Cubic {
    float a, b, c;
    float At(float s) const { return ((a * s + b) * s + c) * s; }
};

// Coefficients of one coordinate of a Bezier from 0 to 1 through control values p1 and p2.
Cubic TimingCubic(float p1, float p2) {
    const float c = 3.0f * p1;
    const float b = 3.0f * (p2 - p1) - c;
    return {1.0f - c - b, b, c};
}

uint32_t ProcessClock(void *) {
    return TimeGetTime();
}

}  // namespace

void EaseCurve::Build(float x1, float y1, float x2, float y2) {
    const Cubic cx = TimingCubic(x1, x2);
    const Cubic cy = TimingCubic(y1, y2);
    float s0 = 0.0f;
    for (int i = 0; i < kPoints - 1; ++i) {
        const float s1 = s0 + kEaseStep;
        const float dx = cx.At(s1) - cx.At(s0);
        // Control points outside [0, 1] can make x stand still; a flat segment beats a NaN.
        points_[i].slope = dx != 0.0f ? (cy.At(s1) - cy.At(s0)) / dx : 0.0f;
        points_[i].x = cx.At(s0);
        points_[i].y = cy.At(s0);
        s0 = s1;
    }
    points_[kPoints - 1] = {1.0f, 1.0f, 1.0f};
}

int EaseCurve::Find(float t) const {
    return FindSegment(t, kPoints - 1, [this](int i) { return points_[i].x; });
}

float EaseCurve::Evaluate(float t) const {
    const EasePoint &p = points_[Find(t)];
    return (t - p.x) * p.slope + p.y;
}

void EaseCurve::Copy(const EaseCurve &other) {
    for (int i = 0; i < kPoints; ++i) points_[i] = other.points_[i];
}

void Animator::SetRange(float from, float to) {
    from_.store(from);
    to_.store(to);
}

void Animator::SetEndHook(AnimatorEndHook hook, void *user) {
    onEnd_ = hook;
    endUser_ = user;
}

void Animator::SetClock(AnimatorClock clock, void *user) {
    clock_ = clock;
    clockUser_ = user;
}

uint32_t Animator::Now() const {
    return clock_ ? clock_(clockUser_) : ProcessClock(nullptr);
}

uint32_t Animator::Start() {
    uint32_t now = Now();
    // 0 means idle: a start at that instant would never run nor end.
    if (now == 0) now = 1;
    startMs_.store(now);
    return now;
}

float Animator::Value() {
    const uint32_t start = startMs_.load();
    if (start == 0) return 0.0f;
    const uint32_t duration = durationMs_.load();
    // Unsigned difference: correct across the 2^32 wrap of the millisecond clock.
    const uint32_t elapsed = Now() - start;
    const float to = to_.load();
    // Duration 0 is over at once (0 / 0 would be NaN and slip past the test below).
    const bool over =
        duration == 0 || static_cast<float>(elapsed) / static_cast<float>(duration) >= 1.0f;
    if (over) {
        uint32_t expected = start;
        // Only the call that ends this run calls the hook, even if two threads ask at once.
        if (startMs_.compare_exchange_strong(expected, 0) && onEnd_) onEnd_(this, to, endUser_);
        return to;
    }
    const float t = static_cast<float>(elapsed) / static_cast<float>(duration);
    const float from = from_.load();
    return from + curve_.Evaluate(t) * (to - from);
}

void Animator::Copy(const Animator &other) {
    curve_.Copy(other.curve_);
    startMs_.store(other.startMs_.load());
    from_.store(other.from_.load());
    to_.store(other.to_.load());
    durationMs_.store(other.durationMs_.load());
    onEnd_ = other.onEnd_;
    endUser_ = other.endUser_;
    clock_ = other.clock_;
    clockUser_ = other.clockUser_;
}

void BezierPath::Build(const float *p0, const float *p1, const float *p2, const float *p3) {
    const float *points[4] = {p0, p1, p2, p3};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) control_[k][i] = points[k][i];
    }
    float chord[3];
    for (int i = 0; i < 3; ++i) chord[i] = p3[i] - p0[i];
    const float length = std::sqrt(chord[0] * chord[0] + chord[1] * chord[1] + chord[2] * chord[2]);
    Cubic cubic[3];
    for (int i = 0; i < 3; ++i) {
        const float c = 3.0f * (p1[i] - p0[i]);
        const float b = 3.0f * (p2[i] - p1[i]) - c;
        cubic[i] = {p3[i] - p0[i] - c - b, b, c};
    }
    // Progress of a point along the chord, 0 at P0 and 1 at P3.
    auto progress = [&](const float *offset) {
        float dot = 0.0f;
        for (int i = 0; i < 3; ++i) dot += offset[i] * chord[i];
        return dot / (length * length);
    };
    float s0 = 0.0f;
    for (int k = 0; k < kSegments; ++k) {
        const float s1 = s0 + kPathStep;
        float off0[3], off1[3];
        for (int i = 0; i < 3; ++i) {
            off0[i] = cubic[i].At(s0);
            off1[i] = cubic[i].At(s1);
        }
        BezierSegment &seg = segments_[k];
        if (length == 0.0f) {
            seg.u = 0.0f;
            seg.du = 1.0f;
        } else {
            seg.u = progress(off0);
            seg.du = progress(off1) - seg.u;
        }
        seg.dx = off1[0] - off0[0];
        seg.dy = off1[1] - off0[1];
        seg.dz = off1[2] - off0[2];
        seg.x = p0[0] + off0[0];
        seg.y = p0[1] + off0[1];
        seg.z = p0[2] + off0[2];
        s0 = s1;
    }
}

void BezierPath::Evaluate(float *out, float u) const {
    const int i = FindSegment(u, kSegments - 1, [this](int k) { return segments_[k].u; });
    const BezierSegment &seg = segments_[i];
    // A path that doubles back across the chord has segments with no progress at all.
    const float f = seg.du != 0.0f ? (u - seg.u) / seg.du : 0.0f;
    out[0] = seg.x + f * seg.dx;
    out[1] = seg.y + f * seg.dy;
    out[2] = seg.z + f * seg.dz;
}

void BezierPath::Copy(const BezierPath &other) {
    for (int k = 0; k < kSegments; ++k) segments_[k] = other.segments_[k];
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i) control_[k][i] = other.control_[k][i];
    }
}
