#pragma once
// One started child process: its pid and pidfd. Any thread.
//
// Reaping and signalling happen under one mutex, so no signal is ever sent after the pid has
// been released to the system for reuse. Shared by the process object and the reaper.

#include <sys/types.h>

#include <memory>
#include <mutex>

class ChildHandle {
public:
    enum SignalResult { kSent, kGone, kFailed };
    // A child ended by a signal reports this plus the signal number, as a shell does.
    static constexpr int kSignalExitBase = 128;

    // For a child just started by us. Without pidfd support (very old kernels) signals go by
    // pid, still only before reaping.
    explicit ChildHandle(pid_t pid);
    ~ChildHandle();
    ChildHandle(const ChildHandle &) = delete;
    ChildHandle &operator=(const ChildHandle &) = delete;

    pid_t Pid() const { return pid_; }
    int Pidfd() const { return pidfd_; }

    // True when the child has ended; it is reaped then (once) and its exit code kept.
    bool TryReap();
    // The exit code after TryReap returned true: the code the child passed to exit, or 128 + the
    // signal that ended it; -1 when somebody else reaped it.
    int ExitCode();
    // kGone when the child has already ended: nothing is sent then.
    SignalResult Signal(int signal);
    // Waits up to `milliseconds` (negative: without limit) for the end; true when it has ended.
    bool WaitForEnd(int milliseconds);

private:
    bool TryReapLocked();

    const pid_t pid_;
    const int pidfd_;
    std::mutex mutex_;
    bool reaped_ = false;
    int exitCode_ = -1;
};
