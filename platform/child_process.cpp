/*
 * Starts external programs with posix_spawn, or through the tied spawn path, connecting only the
 * standard streams the pipe mode asks for and keeping our pipe ends non-blocking. ZChildProcess
 * keeps its current ChildHandle and Pipes as shared pointers behind lock_. Each operation copies
 * them out under that lock and then works without it, so a Reset on another thread only drops
 * references and never closes a descriptor still in use. Reset hands a child that has not been
 * reaped to ChildReaper. paused_ changes under pauseMutex_, and pauseChanged_ wakes a WaitExit
 * blocked on a frozen child. FindProcessId scans /proc, and FormatCommandLine builds log text.
 */
#include "platform/child_process.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "platform/child_handle.h"
#include "platform/child_reaper.h"
#include "platform/tied_spawn.h"

extern char **environ;

// GetExitCode returns ChildHandle::ExitCode unchanged, so both classes must agree on the base for
// signal endings.
static_assert(ZChildProcess::kSignalExitBase == ChildHandle::kSignalExitBase);

namespace {

constexpr char kNullDevice[] = "/dev/null";
// Bytes of the quit command: one letter and its terminating zero.
constexpr size_t kMaxInputBytes = 2;
// /proc/<pid>/comm holds at most this many characters of the name.
constexpr size_t kCommLength = 15;

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Close(); }
    // Moving transfers ownership and leaves the source at -1, so exactly one object closes the
    // descriptor.
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        // Without this check, self-assignment would close the descriptor and then take -1 back
        // from Release, losing it.
        if (this != &other) {
            Close();
            fd_ = other.Release();
        }
        return *this;
    }
    int Get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Close() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// Keeps a descriptor off 0, 1 and 2, so placing the child's standard streams can never
// overwrite a pipe end that another placement still needs.
bool MoveAboveStandardStreams(UniqueFd &fd) {
    if (fd.Get() > STDERR_FILENO) return true;
    // Duplicates to the lowest free number from 3 up, keeping close-on-exec; the assignment closes
    // the low original. For example, if the output pipe's write end came back as 0, placing stdin
    // first would overwrite it before it is placed as stdout.
    int moved = fcntl(fd.Get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return false;
    fd = UniqueFd(moved);
    return true;
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

// A pipe closed on exec in both ends; our own end does not block.
bool MakePipe(Pipe &pipe, bool oursIsRead) {
    int fds[2];
    // O_CLOEXEC on both ends means the child gets its end only through the dup2 actions in the
    // spawn. Without it, the child would also inherit our ends.
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = UniqueFd(fds[0]);
    pipe.write = UniqueFd(fds[1]);
    // On failure, the UniqueFd members close whatever was already opened.
    if (!MoveAboveStandardStreams(pipe.read) || !MoveAboveStandardStreams(pipe.write)) return false;
    int ours = oursIsRead ? pipe.read.Get() : pipe.write.Get();
    int flags = fcntl(ours, F_GETFL);
    // O_NONBLOCK belongs to the open file description of our end only, so the child's end stays
    // blocking. ReadPipe and WriteInput rely on this to never wait.
    return flags >= 0 && fcntl(ours, F_SETFL, flags | O_NONBLOCK) == 0;
}

// These mappings follow the PipeMode numbers. For example, mode 7 makes input and output pipes but
// no error pipe, and the child's stderr shares the output write end.
bool ModeHasInput(int mode) {
    return mode == 1 || mode == 4 || mode == 5 || mode == 7;
}
bool ModeHasOutput(int mode) {
    return mode == 2 || mode == 4 || mode == 6 || mode == 7;
}
bool ModeHasError(int mode) {
    return mode == 3 || mode == 5;
}
bool ModeMergesError(int mode) {
    return mode == 6 || mode == 7;
}

// Owns a posix_spawn file-action list.
class SpawnActions {
public:
    // ok_ becomes false on the first failed call and stays false, so callers check Ok once after
    // building the whole list.
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    bool Ok() const { return ok_; }
    // The child's `target` stream becomes `source`, or /dev/null when there is none.
    void Place(int source, int target, int nullFlags) {
        // A negative source means no pipe. nullFlags opens /dev/null read-only for stdin and
        // write-only for stdout and stderr.
        int result = source >= 0 ? posix_spawn_file_actions_adddup2(&actions_, source, target)
                                 : posix_spawn_file_actions_addopen(&actions_, target, kNullDevice,
                                                                    nullFlags, 0);
        ok_ = ok_ && result == 0;
    }
    // Nothing else of ours (other children's pipes, the X connection) reaches the child.
    void CloseTheRest() {
        // Actions run in the order added, so this close comes after the placements into 0 to 2
        // have been made.
        ok_ = ok_ && posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) == 0;
    }
    const posix_spawn_file_actions_t *Get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// Owns posix_spawn attributes: the child starts with no blocked signals and every signal at its
// default action (we ignore SIGPIPE ourselves; the tools must not inherit that).
class SpawnAttributes {
public:
    SpawnAttributes() {
        ok_ = posix_spawnattr_init(&attr_) == 0;
        if (!ok_) return;
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        // The sigmask and sigdefault settings only take effect with their flags set, hence the
        // third call.
        ok_ = posix_spawnattr_setsigmask(&attr_, &none) == 0 &&
              posix_spawnattr_setsigdefault(&attr_, &all) == 0 &&
              posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attr_); }
    bool Ok() const { return ok_; }
    const posix_spawnattr_t *Get() const { return &attr_; }

private:
    posix_spawnattr_t attr_;
    bool ok_ = false;
};

// posix_spawn reports failure by its return value rather than errno; any failure here becomes -1.
pid_t SpawnPlain(const std::string &programPath, char *const *argv, const int streams[3]) {
    SpawnActions actions;
    actions.Place(streams[0], STDIN_FILENO, O_RDONLY);
    actions.Place(streams[1], STDOUT_FILENO, O_WRONLY);
    actions.Place(streams[2], STDERR_FILENO, O_WRONLY);
    actions.CloseTheRest();
    SpawnAttributes attributes;
    if (!actions.Ok() || !attributes.Ok()) return -1;
    pid_t pid = 0;
    if (posix_spawn(&pid, programPath.c_str(), actions.Get(), attributes.Get(), argv, environ) != 0)
        return -1;
    return pid;
}

// Passes the same path, argv, environment and stream layout as SpawnPlain.
pid_t SpawnTied(const std::string &programPath, char *const *argv, const int streams[3]) {
    TiedSpawnRequest request;
    request.path = programPath.c_str();
    request.argv = argv;
    request.envp = environ;
    for (int i = 0; i < 3; ++i) request.streams[i] = streams[i];
    return SpawnTiedToProgram(request);
}

// An empty word needs quotes so it still shows in the line. Letters, digits and the listed
// punctuation stay bare, so "out.txt" is left as it is and "a b" gets quoted.
bool NeedsQuoting(const std::string &word) {
    if (word.empty()) return true;
    for (unsigned char c : word) {
        if (std::isalnum(c)) continue;
        if (std::strchr("_@%+=:,./-", c)) continue;
        return true;
    }
    return false;
}

// Wraps the word in double quotes, puts a backslash before the four characters that stay special
// inside them, and writes other control bytes as \xHH. For example, byte 0x1b becomes \x1b via
// kHex[1] and kHex[11]. Bytes from 0x80 up pass unchanged.
void AppendQuoted(std::string &line, const std::string &word) {
    if (!NeedsQuoting(word)) {
        line += word;
        return;
    }
    static const char kHex[] = "0123456789abcdef";
    line += '"';
    for (unsigned char c : word) {
        switch (c) {
            case '"':
            case '\\':
            case '$':
            case '`':
                line += '\\';
                line += static_cast<char>(c);
                break;
            case '\n':
                line += "\\n";
                break;
            case '\r':
                line += "\\r";
                break;
            case '\t':
                line += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    line += "\\x";
                    line += kHex[c >> 4];
                    line += kHex[c & 15];
                } else {
                    line += static_cast<char>(c);
                }
        }
    }
    line += '"';
}

// "/usr/bin/tool" gives "tool", a path without a slash comes back whole, and a trailing slash
// gives an empty name.
std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// readlink does not add a terminating zero. A result that fills the buffer may be cut short, so it
// counts as unreadable, like an error.
std::string ReadLink(const std::string &path) {
    char buffer[4096];
    ssize_t length = readlink(path.c_str(), buffer, sizeof(buffer));
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer)) return std::string();
    return std::string(buffer, length);
}

// A single read of up to 256 bytes is enough for a comm file.
std::string ReadSmallFile(const std::string &path) {
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return std::string();
    char buffer[256];
    ssize_t length = read(fd.Get(), buffer, sizeof(buffer));
    return length > 0 ? std::string(buffer, length) : std::string();
}

}  // namespace

// Runs when the last shared pointer lets go, which may be on a thread that was still reading.
ZChildProcess::Pipes::~Pipes() {
    for (int fd : {inputWrite, outputRead, errorRead})
        if (fd >= 0) close(fd);
}

// ---------------------------------------------------------------------------------------------

ZChildProcess::ZChildProcess() = default;

// Reset passes a still-running child on to the reaper instead of killing it.
ZChildProcess::~ZChildProcess() {
    Reset();
}

std::shared_ptr<ChildHandle> ZChildProcess::CurrentProcess() const {
    std::lock_guard<std::mutex> guard(lock_);
    return process_;
}

std::shared_ptr<ZChildProcess::Pipes> ZChildProcess::CurrentPipes() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pipes_;
}

void ZChildProcess::Reset() {
    std::shared_ptr<ChildHandle> process;
    std::shared_ptr<Pipes> pipes;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Only the swap happens under lock_; the handles are released after it, so no close or
        // signal runs while the lock is held.
        process.swap(process_);
        pipes.swap(pipes_);
        pid_ = 0;
        status_ = 0;
    }
    bool wasPaused;
    {
        std::lock_guard<std::mutex> guard(pauseMutex_);
        // The exchange under pauseMutex_ pairs with the predicate in WaitExit, so a waiter on a
        // frozen child cannot miss this change.
        wasPaused = paused_.exchange(false);
    }
    pauseChanged_.notify_all();
    // Our pipe ends close here (or when another thread's read in progress finishes), so a child
    // that writes on gets EPIPE instead of blocking forever on a full pipe.
    pipes.reset();
    if (!process) return;
    // A child left frozen would never end and never be reaped.
    if (wasPaused) process->Signal(SIGCONT);
    // ChildReaper keeps the handle, and with it the pidfd, alive until the child has been reaped.
    if (!process->TryReap()) ChildReaper::Adopt(std::move(process));
}

int ZChildProcess::Start(const std::vector<std::string> &args, int mode,
                         const std::string &programPath) {
    // A previous child is handed off before anything else, so a failed Start also leaves no child
    // behind.
    Reset();
    auto fail = [this] {
        status_ = -1;
        return -1;
    };
    // status_ is set to -1 by fail only; pid_ stays 0 from Reset.
    if (programPath.empty() || mode < 0 || mode > kMaxPipeMode) return fail();
    if (programPath.find('\0') != std::string::npos) return fail();

    // argv[0] is always the program path; empty words are dropped (they add nothing to a
    // command line either), and every other word goes over unchanged as one argument.
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(programPath.c_str()));
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &word = args[i];
        if (word.empty()) continue;
        // For example, path "/bin/x" with args {"/bin/x", "-v", ""} gives argv {"/bin/x", "-v",
        // NULL}. The pointers stay valid because the spawn happens within this call.
        if (i == 0 && word == programPath) continue;
        // A zero byte would silently cut the argument short.
        if (word.find('\0') != std::string::npos) return fail();
        argv.push_back(const_cast<char *>(word.c_str()));
    }
    argv.push_back(nullptr);

    // This is done before any pipe exists, so a write to a child that has gone yields EPIPE.
    IgnoreBrokenPipeSignal();

    Pipe input, output, error;
    if (ModeHasInput(mode) && !MakePipe(input, false)) return fail();
    if (ModeHasOutput(mode) && !MakePipe(output, true)) return fail();
    if (ModeHasError(mode) && !MakePipe(error, true)) return fail();

    // A default UniqueFd gives -1, which Place turns into /dev/null. For example, mode 6 gives
    // {-1, w, w}, with the same write end used for stdout and stderr.
    const int streams[3] = {input.read.Get(), output.write.Get(),
                            ModeMergesError(mode) ? output.write.Get() : error.write.Get()};
    const pid_t pid = endsWithProgram_ ? SpawnTied(programPath, argv.data(), streams)
                                       : SpawnPlain(programPath, argv.data(), streams);
    // Returning here closes every pipe end through the locals.
    if (pid <= 0) return fail();

    auto process = std::make_shared<ChildHandle>(pid);

    auto pipes = std::make_shared<Pipes>();
    pipes->inputWrite = input.write.Release();
    pipes->outputRead = output.read.Release();
    pipes->errorRead = error.read.Release();
    // The child's ends close here with the locals: the child holds its own copies.

    std::lock_guard<std::mutex> guard(lock_);
    process_ = std::move(process);
    pipes_ = std::move(pipes);
    pid_ = pid;
    status_ = 0;
    return pid;
}

int ZChildProcess::ReadPipe(int Pipes::*end, char *buffer, int size) {
    if (!buffer || size < 1) return 0;
    std::shared_ptr<Pipes> pipes = CurrentPipes();
    if (!pipes) return 0;
    // Zeroing the whole buffer and reading at most size - 1 bytes keeps a final zero. A size of
    // 4096 returns at most 4095 bytes.
    std::memset(buffer, 0, size);
    int fd = (*pipes).*end;
    // A size of 1 leaves room only for the zero.
    if (fd < 0 || size < 2) return 0;
    struct pollfd entry = {fd, POLLIN, 0};
    // The poll has no wait. POLLHUP counts as readable so that read can report the end of the
    // stream as 0.
    if (poll(&entry, 1, 0) <= 0 || !(entry.revents & (POLLIN | POLLHUP))) return 0;
    for (;;) {
        // On this non-blocking end, EAGAIN ends up as 0 like any other error except EINTR.
        ssize_t count = read(fd, buffer, size - 1);
        if (count >= 0) return static_cast<int>(count);
        if (errno != EINTR) return 0;
    }
}

int ZChildProcess::ReadOutput(char *buffer, int size) {
    return ReadPipe(&Pipes::outputRead, buffer, size);
}

int ZChildProcess::ReadError(char *buffer, int size) {
    return ReadPipe(&Pipes::errorRead, buffer, size);
}

int ZChildProcess::WriteInput(const char *text) {
    if (!text) return 0;
    std::shared_ptr<Pipes> pipes = CurrentPipes();
    if (!pipes || pipes->inputWrite < 0) return 0;
    // "q" sends 'q' and the zero (2 bytes), "" sends only the zero, and "quit" sends just "qu".
    // Two bytes are below PIPE_BUF, so the write is all or nothing.
    size_t length = std::min(kMaxInputBytes, std::strlen(text) + 1);
    for (;;) {
        ssize_t count = write(pipes->inputWrite, text, length);
        if (count >= 0) return static_cast<int>(count);
        // EPIPE (the child has gone) and EAGAIN (it does not read) both mean "not delivered".
        if (errno != EINTR) return 0;
    }
}

int ZChildProcess::WaitExit(int milliseconds) {
    std::shared_ptr<ChildHandle> process = CurrentProcess();
    if (!process) return -1;
    // The wait happens under pauseMutex_, which Resume, Terminate and Reset take before they
    // notify.
    if (paused_) {
        std::unique_lock<std::mutex> guard(pauseMutex_);
        auto thawed = [this] { return !paused_.load(); };
        if (milliseconds < 0)
            pauseChanged_.wait(guard, thawed);
        else if (!pauseChanged_.wait_for(guard, std::chrono::milliseconds(milliseconds), thawed))
            return 0;
        // After a thaw, even an unlimited wait makes only a 1 ms check for the end.
        milliseconds = 1;
    }
    return process->WaitForEnd(milliseconds) ? 1 : 0;
}

int ZChildProcess::Terminate() {
    std::shared_ptr<ChildHandle> process = CurrentProcess();
    if (!process) return -1;
    {
        std::lock_guard<std::mutex> guard(pauseMutex_);
        // paused_ is cleared first, so a waiter blocked on a frozen child wakes. SIGKILL also ends
        // a stopped process.
        paused_ = false;
    }
    pauseChanged_.notify_all();
    // kGone counts as success: the child had already ended.
    return process->Signal(SIGKILL) == ChildHandle::kFailed ? -1 : 0;
}

int ZChildProcess::GetExitCode() {
    std::shared_ptr<ChildHandle> process = CurrentProcess();
    if (!process) return -1;
    // TryReap may reap the child right here, after which its code is kept in the handle.
    return process->TryReap() ? process->ExitCode() : kStillActive;
}

void ZChildProcess::Pause() {
    std::shared_ptr<ChildHandle> process = CurrentProcess();
    if (!process) return;
    std::lock_guard<std::mutex> guard(pauseMutex_);
    // paused_ becomes true only when SIGSTOP was actually sent; kGone and kFailed both leave it
    // false.
    paused_ = process->Signal(SIGSTOP) == ChildHandle::kSent;
}

void ZChildProcess::Resume() {
    std::shared_ptr<ChildHandle> process = CurrentProcess();
    if (!process) return;
    {
        std::lock_guard<std::mutex> guard(pauseMutex_);
        // A child that has gone is not frozen any more either.
        paused_ = process->Signal(SIGCONT) == ChildHandle::kFailed;
    }
    pauseChanged_.notify_all();
}

std::string ZChildProcess::FormatCommandLine(const std::string &programPath,
                                             const std::vector<std::string> &args) {
    std::string line;
    AppendQuoted(line, programPath);
    for (size_t i = 0; i < args.size(); ++i) {
        // Skips the same words as Start, so the line matches the argv the child got. For example,
        // "/opt/my tool" with {"-i", "a b"} gives "/opt/my tool" -i "a b", each part in its own
        // quotes.
        if (args[i].empty() || (i == 0 && args[i] == programPath)) continue;
        line += ' ';
        AppendQuoted(line, args[i]);
    }
    return line;
}

int FindProcessId(const std::string &exeFileName) {
    if (exeFileName.empty()) return -1;
    DIR *proc = opendir("/proc");
    if (!proc) return -1;
    int found = -1;
    // The first match in readdir order wins, so with several matches the pid returned is not
    // defined.
    while (struct dirent *entry = readdir(proc)) {
        char *end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips entries that are not purely numeric, such as "self".
        if (pid <= 0 || *end != '\0') continue;
        std::string folder = std::string("/proc/") + entry->d_name;
        std::string exe = ReadLink(folder + "/exe");
        // The exe link ends in " (deleted)" when the file has since been removed or replaced; the
        // suffix is cut before comparing.
        const std::string kDeleted = " (deleted)";
        if (exe.size() > kDeleted.size() &&
            exe.compare(exe.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
            exe.resize(exe.size() - kDeleted.size());
        bool match;
        if (!exe.empty()) {
            match = BaseName(exe) == exeFileName;
        } else {
            // Another user's process: only its (shortened) command name is readable.
            std::string comm = ReadSmallFile(folder + "/comm");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            // comm holds only the first 15 characters, so "averylongprogramname" is compared as
            // "averylongprogra".
            match = !comm.empty() && comm == exeFileName.substr(0, kCommLength);
        }
        if (match) {
            found = static_cast<int>(pid);
            break;
        }
    }
    closedir(proc);
    return found;
}

void IgnoreBrokenPipeSignal() {
    static std::once_flag once;
    // call_once runs the change once, even when several threads call this at the same time.
    std::call_once(once, [] { signal(SIGPIPE, SIG_IGN); });
}
