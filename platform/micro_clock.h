#pragma once
// Process-wide clocks, sleeps and thread ids. Any thread.
//
// Every clock here is CLOCK_MONOTONIC: it never goes backwards and is not moved by changes of
// the wall-clock time. Deadlines are computed in 64 bits so nothing wraps after 24.8 or 49.7
// days of uptime; only TimeGetTime() is 32 bits wide, and differences of it must be taken
// modulo 2^32 (TimeGetTimeDiff).

#include <pthread.h>
#include <cstdint>

// Microseconds since an arbitrary origin (boot), monotonic.
uint64_t GetMicroClock();

// The same time split into whole seconds and the microseconds within the second
// (0..999999). Either pointer may be null.
void GetClockPair(int32_t *seconds, int32_t *microseconds);

// Milliseconds of the same clock, truncated to 32 bits: wraps every 49.7 days. Compare two
// values only through TimeGetTimeDiff.
uint32_t TimeGetTime();

// later - earlier for two TimeGetTime() values, read as a signed 32-bit difference, so a
// deadline just past a wrap still compares as "in the future".
inline int32_t TimeGetTimeDiff(uint32_t later, uint32_t earlier) {
    return static_cast<int32_t>(later - earlier);
}

// Shifts every clock above by `offsetUs`. Tests use it to run the deadline code near the
// points where 32-bit millisecond arithmetic used to overflow. 0 restores the real clock.
void SetMicroClockTestOffset(uint64_t offsetUs);

// Sleeps that resume after signals until the whole time has passed. Negative values sleep 0.
void SleepSeconds(int64_t seconds);
void SleepMs(int64_t milliseconds);
void SleepMicroseconds(int64_t microseconds);

// Kernel thread id of the calling thread (gettid).
uint32_t GetCurrentThreadIdValue();
// pthread handle of the calling thread.
pthread_t GetCurrentThreadHandle();
// The id of the first thread that asked; the start-up code asks first, on the UI thread, so
// this is the UI thread's id.
uint32_t GetMainThreadId();
inline bool ThreadIdEquals(uint32_t a, uint32_t b) {
    return a == b;
}
