/*
 * Drives a dedicated render thread. Run calls the start hook and clears the surface, then loops at
 * the set period through DrawFrame, which presents and clears when auto-swap is on, calls the
 * per-frame hook, runs the frame target's pass and calls the post hook. Hooks live under one mutex
 * and are copied out before each call. Rate, period, enable and auto-swap flags, target and
 * surface are atomics read without the lock. A global pointer names the first loop built, and the
 * render-thread probe handed to texture loading asks it.
 */
#include "gl/render_loop.h"

#include <algorithm>

#include "gl/gl_env.h"
#include "gl/render_thread.h"
#include "platform/micro_clock.h"

namespace {

constexpr int64_t kMicrosPerSecond = 1000000;
constexpr float kMillisPerSecond = 1000.0f;

// Set by the first loop constructed and cleared only by that loop's destructor.
std::atomic<RenderLoop *> g_current{nullptr};

// The current OpenGL environment, as the program runs it.
class EnvSurface : public RenderSurface {
public:
    // Checks only that an environment exists; it may still lack a context.
    bool Exists() override { return GLEnv::Current() != nullptr; }
    void Present() override {
        if (GLEnv *env = GLEnv::Current()) env->SwapBuffers();
    }
    void Clear() override {
        GLEnv *env = GLEnv::Current();
        // Clearing needs a context, so an environment without one is skipped.
        if (env && env->HasContext()) GLClearScreen();
    }
};

EnvSurface g_envSurface;

bool ProbeLoopExists() {
    return RenderLoop::Current() != nullptr;
}

bool ProbeIsRenderThread() {
    RenderLoop *loop = RenderLoop::Current();
    return loop && loop->IsRenderThread();
}

}  // namespace

RenderLoop::RenderLoop() {
    thread_.SetCallback(&RenderLoop::ThreadBody, this);
    RenderLoop *expected = nullptr;
    // Only the loop that becomes current installs the probe.
    if (g_current.compare_exchange_strong(expected, this)) {
        // Texture loads ask this whether they may upload at once.
        GLSetRenderThreadProbe({&ProbeLoopExists, &ProbeIsRenderThread});
    }
}

RenderLoop::~RenderLoop() {
    Stop();
    RenderLoop *expected = this;
    // Clears the pointer only if it still names this loop.
    g_current.compare_exchange_strong(expected, nullptr);
}

RenderLoop *RenderLoop::Current() {
    return g_current.load();
}

void RenderLoop::SetFrameHookMicros(RenderFrameHookMicros hook, void *user) {
    // The loop picks its form once when it starts; a change under it would mix the forms.
    if (thread_.IsRunning()) return;
    std::lock_guard<std::mutex> lock(hooksMutex_);
    frame_ = {hook, nullptr, user};
}

void RenderLoop::SetFrameHookMillis(RenderFrameHookMillis hook, void *user) {
    if (thread_.IsRunning()) return;
    std::lock_guard<std::mutex> lock(hooksMutex_);
    frame_ = {nullptr, hook, user};
}

void RenderLoop::SetPostHookMicros(RenderFrameHookMicros hook, void *user) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    post_.micros = hook;
    post_.user = user;
}

void RenderLoop::SetPostHookMillis(RenderFrameHookMillis hook, void *user) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    post_.millis = hook;
    post_.user = user;
}

void RenderLoop::SetStartHook(RenderHook hook, void *user) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    start_ = {hook, user};
}

void RenderLoop::SetEndHook(RenderHook hook, void *user) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    end_ = {hook, user};
}

void RenderLoop::SetRate(float rate) {
    // The negated test also rejects NaN.
    if (!(rate > 0.0f)) return;
    rate_.store(rate);
    std::lock_guard<std::mutex> lock(hooksMutex_);
    // At rate 60 the micro period is 16666 µs and the milli period 16 ms, truncated.
    if (frame_.micros) {
        period_.store(static_cast<int>(static_cast<float>(kMicrosPerSecond) / rate));
    } else if (frame_.millis) {
        period_.store(static_cast<int>(kMillisPerSecond / rate));
    }
}

void RenderLoop::SetSurface(RenderSurface *surface) {
    if (thread_.IsRunning()) return;
    surface_.store(surface);
}

RenderSurface &RenderLoop::Surface() {
    RenderSurface *surface = surface_.load();
    // With no surface set, the current environment is used.
    return surface ? *surface : g_envSurface;
}

bool RenderLoop::Start() {
    // Drawing is enabled even when false is returned below, so any Start call undoes a Pause.
    enabled_.store(true);
    bool hasFrameHook;
    {
        std::lock_guard<std::mutex> lock(hooksMutex_);
        hasFrameHook = frame_.micros || frame_.millis;
    }
    if (!Surface().Exists() || !hasFrameHook) return false;
    if (thread_.IsRunning()) return true;
    return thread_.Start();
}

void RenderLoop::Stop() {
    thread_.Stop();
}

bool RenderLoop::IsRenderThread() const {
    const uint32_t id = renderThreadId_.load();
    // 0 means no render thread: it is set when Run starts and reset when it ends.
    return id != 0 && id == GetCurrentThreadIdValue();
}

void RenderLoop::ThreadBody(ZThread *, void *user) {
    static_cast<RenderLoop *>(user)->Run();
}

RenderLoop::HookPair RenderLoop::CopyHook(const HookPair &pair) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    return pair;
}

RenderLoop::FramePair RenderLoop::CopyPost() {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    return post_;
}

void RenderLoop::FramePass() {
    if (GLFrameTarget *target = target_.load()) target->FramePass();
}

void RenderLoop::Run() {
    // Set first so the start hook and the probes already see this thread as the render thread.
    renderThreadId_.store(GetCurrentThreadIdValue());
    const HookPair start = CopyHook(start_);
    if (start.hook) start.hook(start.user);
    // Checked after the start hook, which may be what creates the environment.
    if (Surface().Exists()) Surface().Clear();

    FramePair frame;
    {
        // Fixed for the whole run: the setters refuse while the thread runs.
        std::lock_guard<std::mutex> lock(hooksMutex_);
        frame = frame_;
    }
    if (frame.micros) {
        RunMicrosecondLoop(frame);
    } else if (frame.millis) {
        RunMillisecondLoop(frame);
    }

    // One last pass after the stop, then every window is destroyed while the context still exists,
    // then the end hook runs.
    FramePass();
    if (GLFrameTarget *target = target_.load()) target->DestroyAll();
    const HookPair end = CopyHook(end_);
    if (end.hook) end.hook(end.user);
    renderThreadId_.store(0);
}

template <typename CallFrame, typename CallPost>
void RenderLoop::DrawFrame(CallFrame callFrame, CallPost callPost) {
    // Paused, or with no environment, the frame is skipped but the loop keeps waking.
    if (!Surface().Exists() || !enabled_.load()) return;
    // The previous frame is shown and the buffer cleared before this frame's hooks draw.
    if (autoSwap_.load()) {
        Surface().Present();
        Surface().Clear();
    }
    callFrame();
    FramePass();
    callPost(CopyPost());
}

void RenderLoop::RunMicrosecondLoop(const FramePair &frame) {
    // Recomputed from the rate when the loop starts, replacing any earlier SetPeriod.
    period_.store(static_cast<int>(static_cast<float>(kMicrosPerSecond) / rate_.load()));
    for (;;) {
        // 64-bit deadline: a 32-bit millisecond one overflows after 49.7 days of uptime.
        const uint64_t start = GetMicroClock();
        // A negative period counts as 0, so the next frame follows at once.
        const uint64_t deadline = start + static_cast<uint64_t>(std::max(period_.load(), 0));
        // For example, a start of 5,250,000 µs gives 5 seconds and 250000 microseconds.
        const auto seconds = static_cast<uint32_t>(start / kMicrosPerSecond);
        const auto micros = static_cast<uint32_t>(start % kMicrosPerSecond);
        DrawFrame([&] { frame.micros(frame.user, seconds, micros); },
                  [&](const FramePair &post) {
                      if (post.micros) post.micros(post.user, seconds, micros);
                  });
        const uint64_t now = GetMicroClock();
        // A late frame is followed at once; no catch-up.
        const int64_t wait = deadline > now ? static_cast<int64_t>(deadline - now) : 0;
        // The wait ends early on a stop, and false ends the loop.
        if (!thread_.ShouldContinueUs(wait)) return;
    }
}

void RenderLoop::RunMillisecondLoop(const FramePair &frame) {
    period_.store(static_cast<int>(kMillisPerSecond / rate_.load()));
    const uint32_t t0 = TimeGetTime();
    for (;;) {
        const uint32_t frameStart = TimeGetTime();
        const int64_t period = period_.load();
        // Unsigned subtraction keeps the elapsed time right across a clock wrap.
        const uint32_t elapsedMs = frameStart - t0;
        DrawFrame([&] { frame.millis(frame.user, elapsedMs); },
                  [&](const FramePair &post) {
                      if (post.millis) post.millis(post.user, elapsedMs);
                  });
        // Differences of the 32-bit clock are taken modulo 2^32, so a wrap is harmless.
        const int64_t drawn = TimeGetTime() - frameStart;
        // For example, a 16 ms period and 5 ms of drawing wait 11 ms, while 20 ms of drawing waits
        // 0.
        const int64_t wait = drawn < period ? period - drawn : 0;
        if (!thread_.ShouldContinue(wait)) return;
    }
}
