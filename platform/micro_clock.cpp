/*
 * Reads CLOCK_MONOTONIC as 64-bit microseconds plus a process-wide test offset. The
 * seconds/microseconds pair and the 32-bit millisecond count are both derived from that one
 * reading, so the offset shifts all of them together. Each sleep builds a timespec and repeats
 * clock_nanosleep on the remaining time after every interruption. Thread ids come from gettid, and
 * GetMainThreadId records the first id it sees exactly once.
 */
#include "platform/micro_clock.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;
constexpr uint64_t kNanosecondsPerMicrosecond = 1000;
constexpr uint64_t kMicrosecondsPerMillisecond = 1000;

std::atomic<uint64_t> g_testOffsetUs{0};
std::atomic<uint32_t> g_mainThreadId{0};

void SleepTimespec(timespec remaining) {
    // nanosleep on CLOCK_MONOTONIC reports the time left when a signal cuts it short.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

}  // namespace

uint64_t GetMicroClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Sub-microsecond nanoseconds are truncated: tv_sec 3 and tv_nsec 250000999 give 3000000 +
    // 250000 = 3250000.
    uint64_t us = static_cast<uint64_t>(now.tv_sec) * kMicrosecondsPerSecond +
                  static_cast<uint64_t>(now.tv_nsec) / kNanosecondsPerMicrosecond;
    return us + g_testOffsetUs.load(std::memory_order_relaxed);
}

void GetClockPair(int32_t *seconds, int32_t *microseconds) {
    uint64_t us = GetMicroClock();
    // Splits the microseconds: 3250000 gives seconds 3 and microseconds 250000.
    if (seconds) *seconds = static_cast<int32_t>(us / kMicrosecondsPerSecond);
    if (microseconds) *microseconds = static_cast<int32_t>(us % kMicrosecondsPerSecond);
}

uint32_t TimeGetTime() {
    // The 64-bit millisecond count is cut to its low 32 bits, so the value wraps every 2^32 ms.
    return static_cast<uint32_t>(GetMicroClock() / kMicrosecondsPerMillisecond);
}

void SetMicroClockTestOffset(uint64_t offsetUs) {
    g_testOffsetUs.store(offsetUs, std::memory_order_relaxed);
}

void SleepSeconds(int64_t seconds) {
    if (seconds <= 0) return;
    SleepTimespec(timespec{static_cast<time_t>(seconds), 0});
}

void SleepMs(int64_t milliseconds) {
    if (milliseconds <= 0) return;
    // Converted in 64 bits: 1500 ms becomes 1500000 µs, which SleepMicroseconds splits into 1 s
    // and 500000000 ns.
    SleepMicroseconds(milliseconds * static_cast<int64_t>(kMicrosecondsPerMillisecond));
}

void SleepMicroseconds(int64_t microseconds) {
    if (microseconds <= 0) return;
    const auto perSecond = static_cast<int64_t>(kMicrosecondsPerSecond);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(microseconds / perSecond);
    // The remainder is below 1000000 µs, so tv_nsec stays below 10^9 as clock_nanosleep requires.
    ts.tv_nsec = static_cast<long>((microseconds % perSecond) *
                                   static_cast<int64_t>(kNanosecondsPerMicrosecond));
    SleepTimespec(ts);
}

uint32_t GetCurrentThreadIdValue() {
    return static_cast<uint32_t>(gettid());
}

pthread_t GetCurrentThreadHandle() {
    return pthread_self();
}

uint32_t GetMainThreadId() {
    // 0 means no id has been recorded yet.
    uint32_t id = g_mainThreadId.load(std::memory_order_acquire);
    if (id != 0) return id;
    uint32_t mine = GetCurrentThreadIdValue();
    // Two first callers at once: the one that stores first wins, both return its id.
    if (g_mainThreadId.compare_exchange_strong(id, mine, std::memory_order_acq_rel)) return mine;
    return id;
}
