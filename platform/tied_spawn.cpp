#include "platform/tied_spawn.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

constexpr char kNullDevice[] = "/dev/null";
constexpr int kStartFailedExit = 127;
// The child makes a few system calls on this stack before it becomes the program.
constexpr size_t kChildStackBytes = 64 * 1024;
constexpr int kStandardStreams = 3;

// Shared with the child, which runs in our memory until it executes the program.
struct ChildStart {
    const TiedSpawnRequest *request = nullptr;
    pid_t program = 0;  // our pid: the child's parent for as long as we live
    std::atomic<int> error{0};
};

[[noreturn]] void FailInChild(ChildStart *start) {
    start->error.store(errno != 0 ? errno : ECHILD);
    _exit(kStartFailedExit);
}

// The child, on its own stack and in our memory until execve; we are suspended meanwhile. Only
// plain system calls: nothing here may allocate, lock or run our signal handlers (every signal
// is still blocked, as in the spawner thread). Not instrumented: this stack is none the
// sanitizer knows.
__attribute__((no_sanitize("address"))) int ChildMain(void *arg) {
    auto *start = static_cast<ChildStart *>(arg);
    const TiedSpawnRequest &request = *start->request;

    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &defaults, nullptr);

    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailInChild(start);
    // We may have ended before the tie held, and nobody would end this child then.
    if (getppid() != start->program) _exit(kStartFailedExit);

    // Pipe ends come from above the standard streams, so placing one never overwrites another.
    // A stream opened on /dev/null is the lowest free descriptor: the ones already placed are
    // taken, so it cannot land on them.
    for (int stream = 0; stream < kStandardStreams; ++stream) {
        int source = request.streams[stream];
        if (source < 0) {
            source = open(kNullDevice, stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (source < 0) FailInChild(start);
        }
        if (source != stream && dup2(source, stream) < 0) FailInChild(start);
    }
    // Nothing else of ours (other children's pipes, the X connection) reaches the program.
    close_range(kStandardStreams, ~0U, 0);

    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(request.path, request.argv, request.envp);
    FailInChild(start);
}

// On the spawner thread: the child shares our memory and we wait until it has executed the
// program (or failed to), as posix_spawn does.
pid_t StartChild(const TiedSpawnRequest &request) {
    void *stack = mmap(nullptr, kChildStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return -1;
    ChildStart start;
    start.request = &request;
    start.program = getpid();
    const pid_t pid = clone(ChildMain, static_cast<char *>(stack) + kChildStackBytes,
                            CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
    const int cloneError = errno;
    munmap(stack, kChildStackBytes);
    if (pid < 0) {
        errno = cloneError;
        return -1;
    }
    if (const int error = start.error.load(); error != 0) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        errno = error;
        return -1;
    }
    return pid;
}

class Spawner {
public:
    pid_t Spawn(const TiedSpawnRequest &request) {
        std::lock_guard<std::mutex> oneAtATime(callers_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!started_ && !Begin()) {
            errno = EAGAIN;
            return -1;
        }
        request_ = &request;
        done_ = false;
        wake_.notify_all();
        finished_.wait(lock, [this] { return done_; });
        errno = error_;
        return pid_;
    }

private:
    // mutex_ held. The thread starts with every signal blocked and keeps them so: no handler of
    // ours ever runs on it, and each child begins with them blocked until it has reset them.
    bool Begin() {
        sigset_t all, previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            // Detached on purpose: the thread lives as long as the process; so does this object.
            std::thread([this] { Run(); }).detach();
            started_ = true;
        } catch (const std::system_error &) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return started_;
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return request_ != nullptr; });
            const TiedSpawnRequest *request = request_;
            request_ = nullptr;
            lock.unlock();
            const pid_t pid = StartChild(*request);
            const int error = pid < 0 ? errno : 0;
            lock.lock();
            pid_ = pid;
            error_ = error;
            done_ = true;
            finished_.notify_all();
        }
    }

    std::mutex callers_;
    std::mutex mutex_;  // guards everything below
    std::condition_variable wake_, finished_;
    bool started_ = false;
    const TiedSpawnRequest *request_ = nullptr;
    bool done_ = false;
    pid_t pid_ = -1;
    int error_ = 0;
};

Spawner &TheSpawner() {
    // Never destroyed: its thread runs until the process ends.
    static Spawner *spawner = new Spawner;
    return *spawner;
}

}  // namespace

pid_t SpawnTiedToProgram(const TiedSpawnRequest &request) {
    if (!request.path || !request.argv || !request.envp) {
        errno = EINVAL;
        return -1;
    }
    return TheSpawner().Spawn(request);
}
