#include "platform/z_thread.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/micro_clock.h"

namespace {

constexpr int64_t kMicrosecondsPerMillisecond = 1000;
constexpr int64_t kMicrosecondsPerSecond = 1000000;
// Longer waits are cut to this (about 31 years) so the condition variable's deadline arithmetic
// in nanoseconds cannot overflow.
constexpr int64_t kMaxWaitUs = INT64_C(1000000000000000);

int64_t ClampWaitUs(int64_t us) {
    return std::clamp<int64_t>(us, 0, kMaxWaitUs);
}

int64_t MsToUs(int64_t ms) {
    return ClampWaitUs(std::min<int64_t>(ms, kMaxWaitUs / kMicrosecondsPerMillisecond) *
                       kMicrosecondsPerMillisecond);
}

// Microseconds from now until a GetMicroClock() deadline, 0 when it has passed.
int64_t UsUntil(int64_t seconds, int64_t microseconds) {
    int64_t deadline = seconds * kMicrosecondsPerSecond + microseconds;
    int64_t now = static_cast<int64_t>(GetMicroClock());
    return deadline > now ? deadline - now : 0;
}

// Milliseconds from now until a TimeGetTime() deadline, 0 when it has passed.
int64_t MsUntil(uint32_t deadlineMs) {
    int32_t left = TimeGetTimeDiff(deadlineMs, TimeGetTime());
    return left > 0 ? left : 0;
}

size_t RoundedStackSize(size_t requested) {
    size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(requested, PTHREAD_STACK_MIN);
    return (size + page - 1) / page * page;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ZEvent

bool ZEvent::Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    flag_.store(true, std::memory_order_release);
    signalled_ = true;
    // Wake every waiter: one consumes the signal, the others still see the flag. Notify while
    // holding the mutex: a woken waiter may free the object that holds us.
    cv_.notify_all();
    return true;
}

void ZEvent::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signalled_ = false;
    flag_.store(false, std::memory_order_release);
}

bool ZEvent::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signalled_ || IsSet(); });
    signalled_ = false;
    return true;
}

bool ZEvent::WaitUs(int64_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The flag counts as well as the event, so a request whose signal an earlier wait already
    // consumed is still seen at once.
    bool woke = cv_.wait_for(lock, std::chrono::microseconds(ClampWaitUs(microseconds)),
                             [this] { return signalled_ || IsSet(); });
    if (woke) signalled_ = false;
    return woke;
}

bool ZEvent::WaitMs(int64_t milliseconds) {
    return WaitUs(MsToUs(milliseconds));
}

bool ZEvent::WaitUntil(int64_t seconds, int64_t microseconds) {
    return WaitUs(UsUntil(seconds, microseconds));
}

bool ZEvent::WaitUntilMs(uint32_t deadlineMs) {
    return WaitMs(MsUntil(deadlineMs));
}

// ---------------------------------------------------------------------------------------------
// ZThreadCompletion

void ZThreadCompletion::Signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    cv_.notify_all();
}

bool ZThreadCompletion::IsDone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

bool ZThreadCompletion::WaitMs(int64_t milliseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::microseconds(MsToUs(milliseconds)),
                        [this] { return done_; });
}

// ---------------------------------------------------------------------------------------------
// ZThread

ZThread::ZThread(ZThreadCallback callback, void *userData, bool startSuspended)
    : userData_(userData), callback_(callback) {
    if (startSuspended) StartSuspended();
}

ZThread::~ZThread() {
    Stop();
    // Deleted from its own body: nobody is left to join the thread.
    if (hasThread_ && IsOwnThread() && !selfDelete_) pthread_detach(thread_);
}

void ZThread::SetCallback(ZThreadCallback callback, void *userData) {
    callback_ = callback;
    userData_ = userData;
}

void ZThread::SetSelfDelete() {
    if (!hasThread_) selfDelete_ = true;
}

bool ZThread::IsOwnThread() const {
    return hasThread_ && pthread_equal(thread_, pthread_self());
}

void ZThread::OpenGate(bool skipBody) {
    std::lock_guard<std::mutex> lock(gateMutex_);
    gateOpen_ = true;
    skipBody_ = skipBody;
    // Notify under the mutex: once the gate opens, a self-deleting thread may free us.
    gateCv_.notify_one();
}

bool ZThread::StartSuspended() {
    if (hasThread_) return false;
    startSuspended_ = true;
    return Start();
}

int ZThread::StartWithStackSize(size_t stackSize) {
    if (hasThread_ && startSuspended_) {
        startSuspended_ = false;
        OpenGate(false);
        return 0;
    }
    if (!callback_) return -2;
    if (hasThread_) {
        // The body cannot restart its own thread: that would mean waiting for itself.
        if (IsOwnThread()) return -1;
        // A self-deleting thread frees this object when it ends; a second one would use it
        // after that.
        if (selfDelete_) return -1;
        Stop();
    }

    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return -1;
    bool ok = true;
    if (stackSize > 0) ok = pthread_attr_setstacksize(&attr, RoundedStackSize(stackSize)) == 0;
    // Nobody joins a self-deleting thread.
    if (ok && selfDelete_) ok = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED) == 0;

    {
        std::lock_guard<std::mutex> lock(gateMutex_);
        gateOpen_ = false;
        skipBody_ = false;
    }
    completion_ = std::make_shared<ZThreadCompletion>();
    threadId_.store(0, std::memory_order_release);
    running_.store(true, std::memory_order_release);

    pthread_t thread{};
    if (ok) ok = pthread_create(&thread, &attr, &ZThread::ThreadEntry, this) == 0;
    pthread_attr_destroy(&attr);
    if (!ok) {
        running_.store(false, std::memory_order_release);
        completion_.reset();
        startSuspended_ = false;
        return -1;
    }
    thread_ = thread;
    hasThread_ = true;
    // The new thread waits at the gate until everything above is stored.
    if (!startSuspended_) OpenGate(false);
    return 0;
}

void ZThread::Stop() {
    if (!hasThread_) return;
    // Read everything needed before the request goes out: a self-deleting thread may free the
    // object as soon as it sees it.
    const bool selfDelete = selfDelete_;
    const bool ownThread = IsOwnThread();
    const bool suspended = startSuspended_;
    const pthread_t thread = thread_;
    if (suspended) startSuspended_ = false;

    if (selfDelete && !suspended) {
        stop_.Set();
        return;
    }
    stop_.Set();
    if (suspended) {
        // Never released: let the thread end without running the body. A suspended thread is
        // still at the gate, so the object is alive until this returns.
        OpenGate(true);
    }
    if (selfDelete || ownThread) return;

    pthread_join(thread, nullptr);
    hasThread_ = false;
    // The body may have returned before this stop was requested; a later Start must not find
    // the request still pending.
    stop_.Reset();
}

bool ZThread::ShouldContinue(int64_t milliseconds) {
    if (stop_.IsSet()) return false;
    return !stop_.WaitMs(milliseconds);
}

bool ZThread::ShouldContinueUs(int64_t microseconds) {
    if (stop_.IsSet()) return false;
    return !stop_.WaitUs(microseconds);
}

bool ZThread::ShouldContinueUntil(int64_t seconds, int64_t microseconds) {
    if (stop_.IsSet()) return false;
    return !stop_.WaitUntil(seconds, microseconds);
}

bool ZThread::ShouldContinueUntilMs(uint32_t deadlineMs) {
    if (stop_.IsSet()) return false;
    return !stop_.WaitUntilMs(deadlineMs);
}

void *ZThread::ThreadEntry(void *arg) {
    auto *self = static_cast<ZThread *>(arg);
    self->threadId_.store(GetCurrentThreadIdValue(), std::memory_order_release);

    bool skipBody = false;
    {
        std::unique_lock<std::mutex> lock(self->gateMutex_);
        self->gateCv_.wait(lock, [self] { return self->gateOpen_; });
        skipBody = self->skipBody_;
    }
    // Held by value: for a self-deleting worker it must outlive the object.
    std::shared_ptr<ZThreadCompletion> completion = self->completion_;

    if (!skipBody) self->callback_(self, self->userData_);

    // Clear a stop request this run answered, so the object can be started again.
    if (self->stop_.IsSet()) self->stop_.Reset();
    self->running_.store(false, std::memory_order_release);
    if (self->selfDelete_) {
        // The thread is detached; the destructor must find no thread to stop.
        self->hasThread_ = false;
        self->threadId_.store(0, std::memory_order_release);
        delete self;
    }
    completion->Signal();
    return nullptr;
}
