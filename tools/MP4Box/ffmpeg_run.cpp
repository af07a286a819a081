/*
 * Runs ffmpeg as a forked child whose standard output and error share one pipe, and turns what it
 * writes into progress bars and a last error message. RunFfmpeg starts the child, polls the pipe's
 * read end, splits the bytes into lines and hands each one to a ProgressFollower. That follower
 * draws the bar from "key=value" lines and keeps any other line as the error. The stop flag set by
 * the handlers from InstallStopHandlers is checked on every pass of that loop, so those handlers
 * must be in place before RunFfmpeg for a signal to kill ffmpeg.
 */
#include "ffmpeg_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>

namespace mp4box {
namespace {

constexpr int kPollMs = 200;
constexpr int kBarWidth = 20;
constexpr int kMaxRunningPercent = 99;
constexpr int kExecFailedExit = 127;
constexpr size_t kMaxLineBytes = 4096;  // ffmpeg's lines are short; a longer one is cut
constexpr const char *kOutTimeKey = "out_time_us=";

// Written only by OnStopSignal and read by StopWasRequested; nothing here clears it, so once set
// every later RunFfmpeg stops on its first pass.
volatile std::sig_atomic_t stopRequested = 0;

void OnStopSignal(int) {
    stopRequested = 1;
}

void WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t count = write(fd, text.data() + done, text.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;  // the reader has gone; nothing left to tell
        done += static_cast<size_t>(count);
    }
}

// ffmpeg's "-progress" lines are "key=value" with a lower-case key; anything else is a message.
bool IsProgressLine(const std::string &line) {
    size_t equals = line.find('=');
    if (equals == std::string::npos || equals == 0) return false;
    for (size_t i = 0; i < equals; ++i) {
        char c = line[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

class ProgressFollower {
public:
    ProgressFollower(int64_t durationUs, const char *label)
        : durationUs_(durationUs), label_(label) {}

    void Line(const std::string &line, std::string &lastError) {
        if (line.empty()) return;
        // Any other line replaces lastError, so it ends as the last message ffmpeg printed.
        if (!IsProgressLine(line)) {
            lastError = line;
            return;
        }
        if (durationUs_ <= 0 ||
            line.compare(0, std::char_traits<char>::length(kOutTimeKey), kOutTimeKey) != 0)
            return;
        int64_t position = 0;
        const char *begin = line.data() + std::char_traits<char>::length(kOutTimeKey);
        auto [next, error] = std::from_chars(begin, line.data() + line.size(), position);
        if (error != std::errc() || position <= 0) return;
        // For example, out_time_us=30000000 against a 60000000 µs duration gives 50; a position
        // past the end is held at 99.
        int64_t percent = position * 100 / durationUs_;
        if (percent > kMaxRunningPercent) percent = kMaxRunningPercent;
        // shown_ only rises, so a repeated or smaller position prints nothing.
        if (percent > shown_) {
            shown_ = static_cast<int>(percent);
            PrintProgress(label_, shown_);
        }
    }

private:
    int64_t durationUs_;
    const char *label_;
    int shown_ = 0;
};

// Starts the child with its output and error output in `writeEnd`. The child is killed when this
// tool dies, so stopping the tool (the program kills it) never leaves ffmpeg writing on.
pid_t StartChild(const std::string &program, const std::vector<std::string> &args, int writeEnd) {
    // The argument array is built before fork so the child needs no allocation afterwards; the
    // pointers stay valid because program and args outlive execv.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls from here on.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl ran, the death signal would never arrive; the child has then
    // been reparented and exits instead of running unwatched.
    if (getppid() != parent) _exit(kExecFailedExit);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (devNull < 0 || dup2(devNull, STDIN_FILENO) < 0) _exit(kExecFailedExit);
    if (dup2(writeEnd, STDOUT_FILENO) < 0 || dup2(writeEnd, STDERR_FILENO) < 0)
        _exit(kExecFailedExit);
    // The parent ignores SIGPIPE, and an ignored signal stays ignored across execv, so ffmpeg gets
    // the default back.
    signal(SIGPIPE, SIG_DFL);
    execv(program.c_str(), argv.data());
    // Reached only when execv returns; RunFfmpeg reads this code as "could not be started".
    _exit(kExecFailedExit);
}

int WaitChild(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by a signal reports 128 plus its number, e.g. 137 for SIGKILL; -1 means
    // waitpid failed.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

bool StopWasRequested() {
    return stopRequested != 0;
}

void InstallStopHandlers() {
    struct sigaction action = {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: poll must wake up
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    // A reader that went away must not kill the tool before it has cleaned up.
    signal(SIGPIPE, SIG_IGN);
}

int RunFfmpeg(const std::string &program, const std::vector<std::string> &args, int64_t durationUs,
              const char *label, std::string &lastError) {
    if (access(program.c_str(), X_OK) != 0) {
        lastError = "ffmpeg is missing from the tool's folder";
        return -1;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    pid_t pid = StartChild(program, args, fds[1]);
    // The parent's copy of the write end must go, or read would never see end of file after ffmpeg
    // exits.
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    ProgressFollower follower(durationUs, label);
    std::string line;
    char buffer[4096];
    bool stopped = false;
    for (;;) {
        // poll waking on EINTR or on its 200 ms timeout brings the loop back here, so a stop is
        // acted on quickly.
        if (StopWasRequested()) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        struct pollfd entry = {fds[0], POLLIN, 0};
        int ready = poll(&entry, 1, kPollMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t count = read(fds[0], buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;  // ffmpeg closed its output: it has ended
        for (ssize_t i = 0; i < count; ++i) {
            char c = buffer[i];
            // '\r' also ends a line; the empty line left by "\r\n" is dropped by Line. Bytes
            // beyond kMaxLineBytes are skipped until the next break.
            if (c == '\n' || c == '\r') {
                follower.Line(line, lastError);
                line.clear();
            } else if (line.size() < kMaxLineBytes) {
                line += c;
            }
        }
    }
    // Hands over a last line that had no line break.
    follower.Line(line, lastError);
    close(fds[0]);
    int code = WaitChild(pid);
    // A stop takes precedence over whatever code the killed child left.
    if (stopped || StopWasRequested()) return kExitInterrupted;
    if (code == kExecFailedExit) lastError = "ffmpeg could not be started";
    return code;
}

void PrintProgress(const char *label, int percent) {
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    // e.g. 57 gives 57*20/100 = 11 '=' and 9 spaces.
    int filled = percent * kBarWidth / 100;
    std::string text = label;
    text += ": |";
    text.append(static_cast<size_t>(filled), '=');
    text.append(static_cast<size_t>(kBarWidth - filled), ' ');
    text += "| (" + std::to_string(percent) + "/100)\n";
    WriteAll(STDOUT_FILENO, text);
}

void PrintError(const std::string &text) {
    std::string safe = "MP4Box: " + text;
    for (char &c : safe)
        if (c == '|') c = '!';
    WriteAll(STDERR_FILENO, safe + "\n");
}

}  // namespace mp4box
