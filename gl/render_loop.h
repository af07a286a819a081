#pragma once
// The render thread: draws frames at a set rate around the window manager's frame pass.
//
// Every OpenGL call of the program happens on this thread: the start hook creates the
// OpenGL environment, the frame pass creates, paints and destroys windows, and the end hook
// releases the environment. Each frame, while enabled, the loop presents the previous frame
// (swap), clears, calls the per-frame hook, runs the frame pass and calls the post-frame hook;
// then it waits on its thread's stop event until the frame's deadline, so a stop ends the
// wait at once. After a stop it runs one more frame pass, destroys every window and calls the
// end hook, all on the render thread.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/z_thread.h"

using RenderHook = void (*)(void *user);
// The frame's start time on the process clock (GetClockPair split), cut to 32 bits.
using RenderFrameHookMicros = void (*)(void *user, uint32_t seconds, uint32_t microseconds);
// Milliseconds from the start of the frame loop to the start of this frame.
using RenderFrameHookMillis = void (*)(void *user, uint32_t elapsedMs);

// What the loop needs from the window manager, which lives in a higher layer and installs
// itself with RenderLoop::SetFrameTarget. Both are called on the render thread.
class GLFrameTarget {
public:
    virtual ~GLFrameTarget() = default;
    // Creates, paints and destroys windows for one frame.
    virtual void FramePass() = 0;
    // Destroys every window while the OpenGL context still exists.
    virtual void DestroyAll() = 0;
};

// What the loop does to the OpenGL environment. The default works on GLEnv::Current(); tests
// count the calls instead. Exists may be called on any thread, the rest on the render thread.
class RenderSurface {
public:
    virtual ~RenderSurface() = default;
    // A current environment exists (it need not have a context yet).
    virtual bool Exists() = 0;
    // Shows the frame drawn in the previous pass (a swap; nothing without a context).
    virtual void Present() = 0;
    // Clears with the environment's clear mask (nothing without a context).
    virtual void Clear() = 0;
};

// The process-wide render loop. Setters, Start, Stop and Pause: the UI thread unless a member
// says otherwise; the frame fields (enabled, period, auto-swap) and the hook pairs are safe to
// change while the thread runs.
class RenderLoop {
public:
    static constexpr float kDefaultRate = 60.0f;

    // The first loop built becomes the current one.
    RenderLoop();
    // Stops the thread (running the end hook) and clears Current when it names this loop.
    ~RenderLoop();
    RenderLoop(const RenderLoop &) = delete;
    RenderLoop &operator=(const RenderLoop &) = delete;

    // Any thread.
    static RenderLoop *Current();

    // Only while the thread is not running (ignored otherwise): the per-frame hook, which also
    // picks the loop's time form; setting one form clears the other.
    void SetFrameHookMicros(RenderFrameHookMicros hook, void *user);
    void SetFrameHookMillis(RenderFrameHookMillis hook, void *user);
    // At any time, any thread.
    void SetPostHookMicros(RenderFrameHookMicros hook, void *user);
    void SetPostHookMillis(RenderFrameHookMillis hook, void *user);
    void SetStartHook(RenderHook hook, void *user);
    void SetEndHook(RenderHook hook, void *user);

    // Ignored unless rate > 0. Sets the period from it for the per-frame hook's form
    // (microseconds or milliseconds); without a per-frame hook the period stays. A running
    // loop keeps its pace until the period changes: the rate is read when a loop starts.
    void SetRate(float rate);
    float GetRate() const { return rate_.load(); }
    // The frame period in the loop's unit, read at the start of every frame. Any thread.
    void SetPeriod(int period) { period_.store(period); }
    int GetPeriod() const { return period_.load(); }
    // Any thread.
    void SetAutoSwap(bool on) { autoSwap_.store(on); }
    bool GetAutoSwap() const { return autoSwap_.load(); }

    // The window manager's side; null skips the frame pass. Any thread.
    void SetFrameTarget(GLFrameTarget *target) { target_.store(target); }
    GLFrameTarget *GetFrameTarget() const { return target_.load(); }
    // Null restores the default surface (the current OpenGL environment). Not while running.
    void SetSurface(RenderSurface *surface);

    // Enables drawing. False without a current environment or per-frame hook (no thread is
    // started then); true when the thread already runs; otherwise the result of starting it.
    bool Start();
    // Ends the thread and waits for its final frame pass, the destruction of every window and
    // the end hook. From the render thread itself it only asks the thread to end.
    void Stop();
    // Any thread: the thread keeps waking once a period but draws nothing.
    void Pause() { enabled_.store(false); }
    bool IsPaused() const { return !enabled_.load(); }
    bool IsRunning() const { return thread_.IsRunning(); }

    // Any thread: the calling thread is this loop's render thread.
    bool IsRenderThread() const;

private:
    struct FramePair {
        RenderFrameHookMicros micros = nullptr;
        RenderFrameHookMillis millis = nullptr;
        void *user = nullptr;
    };
    struct HookPair {
        RenderHook hook = nullptr;
        void *user = nullptr;
    };

    static void ThreadBody(ZThread *thread, void *user);
    void Run();
    void RunMicrosecondLoop(const FramePair &frame);
    void RunMillisecondLoop(const FramePair &frame);
    // Swap, clear, hook, frame pass and post hook of one frame, when enabled.
    template <typename CallFrame, typename CallPost>
    void DrawFrame(CallFrame callFrame, CallPost callPost);
    void FramePass();
    FramePair CopyPost();
    HookPair CopyHook(const HookPair &pair);
    RenderSurface &Surface();

    // Hook pairs are copied under hooksMutex_ and called outside it, so a hook never runs
    // with another hook's user value.
    mutable std::mutex hooksMutex_;
    FramePair frame_;  // guarded by hooksMutex_
    FramePair post_;   // guarded by hooksMutex_
    HookPair start_;   // guarded by hooksMutex_
    HookPair end_;     // guarded by hooksMutex_

    std::atomic<bool> enabled_{false};
    std::atomic<float> rate_{kDefaultRate};
    std::atomic<bool> autoSwap_{true};
    std::atomic<int> period_{0};
    std::atomic<GLFrameTarget *> target_{nullptr};
    std::atomic<RenderSurface *> surface_{nullptr};
    std::atomic<uint32_t> renderThreadId_{0};
    ZThread thread_;
};
