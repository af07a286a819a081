#include "platform/child_handle.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>

namespace {

// Without a pidfd, waiting falls back to checking once a millisecond.
constexpr long kFallbackPollNs = 1000000L;

int ExitCodeFromStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return ChildHandle::kSignalExitBase + WTERMSIG(status);
    return -1;
}

// Called directly: glibc 2.36's wrappers are not declared for C++.
int PidfdOpen(pid_t pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int pidfd, int signal) {
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace

ChildHandle::ChildHandle(pid_t pid) : pid_(pid), pidfd_(PidfdOpen(pid)) {}

ChildHandle::~ChildHandle() {
    if (pidfd_ >= 0) close(pidfd_);
}

bool ChildHandle::TryReapLocked() {
    if (reaped_) return true;
    for (;;) {
        int status = 0;
        // No WUNTRACED: a frozen child is still running.
        pid_t result = waitpid(pid_, &status, WNOHANG);
        if (result == pid_) {
            exitCode_ = ExitCodeFromStatus(status);
            reaped_ = true;
            return true;
        }
        if (result == 0) return false;
        if (errno == EINTR) continue;
        // ECHILD: somebody else reaped it. It has ended, but its code is lost.
        exitCode_ = -1;
        reaped_ = true;
        return true;
    }
}

bool ChildHandle::TryReap() {
    std::lock_guard<std::mutex> guard(mutex_);
    return TryReapLocked();
}

int ChildHandle::ExitCode() {
    std::lock_guard<std::mutex> guard(mutex_);
    return exitCode_;
}

ChildHandle::SignalResult ChildHandle::Signal(int signal) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (TryReapLocked()) return kGone;
    // Until it is reaped the pid cannot be reused, so even the pid fallback is safe here.
    int result = pidfd_ >= 0 ? PidfdSendSignal(pidfd_, signal) : kill(pid_, signal);
    if (result == 0) return kSent;
    return errno == ESRCH ? kGone : kFailed;
}

bool ChildHandle::WaitForEnd(int milliseconds) {
    using Clock = std::chrono::steady_clock;
    const bool forever = milliseconds < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : milliseconds);
    for (;;) {
        if (TryReap()) return true;
        int remaining = -1;
        if (!forever) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            remaining = static_cast<int>(left.count());
        }
        if (pidfd_ >= 0) {
            // Readable once the child has ended; a stop does not wake it.
            struct pollfd entry = {pidfd_, POLLIN, 0};
            if (poll(&entry, 1, remaining) < 0 && errno != EINTR) return TryReap();
        } else {
            struct timespec pause = {0, kFallbackPollNs};
            nanosleep(&pause, nullptr);
        }
    }
}
