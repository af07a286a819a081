#pragma once
// Worker threads with the program's stop protocol, and the event behind it.
//
// The protocol every worker body follows: loop on ShouldContinue(step) (or one of its twins),
// do one unit of work per pass, and return once it reports false. The owner calls Stop, which
// raises the stop request and waits for the body to return. A body that waits on something
// else between passes tests IsStopRequested() or calls ShouldContinue(0).
//
// There is no Kill: no thread can be killed safely (its locks, heap and C++ unwinding would be
// left in an unknown state), so a worker that will not stop is waited for or abandoned.

#include <pthread.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

// A request flag plus an auto-reset event. Any thread.
//
// Set raises both; a wait that sees the event consumes it (auto-reset), but the flag stays up
// until Reset, so every later test still sees the request.
class ZEvent {
public:
    ZEvent() = default;
    ZEvent(const ZEvent &) = delete;
    ZEvent &operator=(const ZEvent &) = delete;

    // Always true: the event is created with the object and cannot fail to exist.
    bool IsValid() const { return true; }
    // Raises the flag and wakes the waiters. Always true.
    bool Set();
    // Clears the flag and a signal that nobody consumed.
    void Reset();
    bool IsSet() const { return flag_.load(std::memory_order_acquire); }

    // Waits without limit; true once signalled or the flag is up.
    bool Wait();
    // Waits at most `milliseconds` / `microseconds` (negative = 0); true when signalled or the
    // flag is up, false on time-out.
    bool WaitMs(int64_t milliseconds);
    bool WaitUs(int64_t microseconds);
    // Waits until a GetMicroClock() deadline given as seconds + microseconds (the GetClockPair
    // split); a deadline in the past waits 0. Same result as WaitMs.
    bool WaitUntil(int64_t seconds, int64_t microseconds);
    // Waits until a TimeGetTime() deadline, compared modulo 2^32.
    bool WaitUntilMs(uint32_t deadlineMs);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;  // the auto-reset event; guarded by mutex_
    std::atomic<bool> flag_{false};
};

class ZThread;
using ZThreadCallback = void (*)(ZThread *thread, void *userData);

// Fires once when a thread run is completely over (for a self-deleting worker: after its object
// was freed). Owners hold it through a shared_ptr, so it outlives the ZThread; this is how an
// owner waits, bounded, for a self-deleting worker. Any thread.
class ZThreadCompletion {
public:
    void Signal();
    bool IsDone() const;
    // True when the run was over within `milliseconds`.
    bool WaitMs(int64_t milliseconds);

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
};

// A worker thread. Start/Stop/SetCallback/SetSelfDelete: the owning thread only (one thread at
// a time). ShouldContinue*, IsStopRequested: the worker's own thread. IsRunning, GetThreadId,
// RequestStop: any thread.
class ZThread {
public:
    ZThread() = default;
    // With startSuspended, the thread is created at once but waits; a later Start lets it run,
    // and a Stop before that ends it without running the body.
    ZThread(ZThreadCallback callback, void *userData, bool startSuspended);
    // Stops and waits (see Stop).
    ~ZThread();
    ZThread(const ZThread &) = delete;
    ZThread &operator=(const ZThread &) = delete;

    void SetCallback(ZThreadCallback callback, void *userData);

    // Resumes a suspended thread, or stops an earlier thread (waiting for it) and creates a new
    // one. False without a callback or when the thread cannot be created.
    bool Start() { return StartWithStackSize(0) == 0; }
    // As Start, with a stack of at least `stackSize` bytes (0 = default).
    // 0: resumed or created; -1: creation failed (or asked from the thread itself while it
    // runs); -2: no callback.
    int StartWithStackSize(size_t stackSize);
    // Creates the thread suspended when the object has none; false when a thread exists.
    bool StartSuspended();

    // Raises the stop request and, unless the object deletes itself, waits for the thread to
    // end and clears the request, so a later Start begins afresh. A self-deleting worker is not
    // waited for (use GetCompletion before Stop to wait a bounded time). Called from the
    // worker's own thread it only raises the request: a thread cannot wait for itself.
    void Stop();
    // Raises the stop request without waiting.
    void RequestStop() { stop_.Set(); }

    // The object frees itself when its thread ends. Only while it has no thread.
    void SetSelfDelete();

    // Polling waits on the stop event. True: the time ran out with no stop requested (keep
    // working). False: a stop is requested (now or earlier). Negative times wait 0.
    bool ShouldContinue(int64_t milliseconds);
    bool ShouldContinueUs(int64_t microseconds);
    // Deadline on GetMicroClock(), as seconds + microseconds (the GetClockPair split).
    bool ShouldContinueUntil(int64_t seconds, int64_t microseconds);
    // Deadline on TimeGetTime(), compared modulo 2^32.
    bool ShouldContinueUntilMs(uint32_t deadlineMs);
    bool IsStopRequested() const { return stop_.IsSet(); }

    // A thread was created by the last start and its body has not returned yet.
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // Kernel id of the thread, 0 before it began.
    uint32_t GetThreadId() const { return threadId_.load(std::memory_order_acquire); }
    // Completion of the current or last run; null before the first start.
    std::shared_ptr<ZThreadCompletion> GetCompletion() const { return completion_; }

private:
    static void *ThreadEntry(void *arg);
    void OpenGate(bool skipBody);
    bool IsOwnThread() const;

    // Owner-side state.
    pthread_t thread_{};
    bool hasThread_ = false;
    bool selfDelete_ = false;
    bool startSuspended_ = false;
    void *userData_ = nullptr;
    ZThreadCallback callback_ = nullptr;
    std::shared_ptr<ZThreadCompletion> completion_;

    ZEvent stop_;
    std::atomic<bool> running_{false};
    std::atomic<uint32_t> threadId_{0};

    // The start gate: a new thread waits here until its owner has finished setting it up and,
    // for a suspended start, until Start or Stop releases it.
    std::mutex gateMutex_;
    std::condition_variable gateCv_;
    bool gateOpen_ = false;  // guarded by gateMutex_
    bool skipBody_ = false;  // guarded by gateMutex_
};
