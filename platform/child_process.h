#pragma once
// ZChildProcess: runs an external program with up to three pipes, reads what it prints without
// blocking, writes to its input, waits for it, freezes, thaws and ends it.
//
// The owning thread starts, reads and waits; any other thread may Pause, Resume, Terminate,
// WriteInput or Stop at the same time. Every member is safe to call from any thread: pipe and
// process handles are kept alive by whoever is using them, so a Reset on one thread never lets
// another thread touch a reused descriptor, and a late Pause or Terminate never reaches another
// process (signals go through a pidfd, and never after the child has been reaped).

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ChildHandle;

class ZChildProcess {
public:
    // Which standard streams of the child are connected to pipes of ours. Streams that are not
    // connected read from or write to /dev/null.
    enum PipeMode {
        kNoPipes = 0,            // none
        kInputPipe = 1,          // input
        kOutputPipe = 2,         // output
        kErrorPipe = 3,          // error
        kInputOutputPipes = 4,   // input, output
        kInputErrorPipes = 5,    // input, error
        kMergedOutputPipe = 6,   // output and error into the one output pipe
        kInputMergedOutput = 7,  // input; output and error into the one output pipe
    };
    static constexpr int kMaxPipeMode = 7;

    // GetExitCode while the child runs (or is frozen).
    static constexpr int kStillActive = 259;
    // A child ended by a signal (Terminate, a crash) reports 128 + the signal number, as a shell
    // does: never 0, so a killed or crashed tool is never mistaken for a successful run.
    static constexpr int kSignalExitBase = 128;

    ZChildProcess();
    // Releases everything; a running child keeps running and is reaped when it ends.
    virtual ~ZChildProcess();
    ZChildProcess(const ZChildProcess &) = delete;
    ZChildProcess &operator=(const ZChildProcess &) = delete;

    // Closes the pipes and forgets the child (which keeps running and is reaped when it ends).
    void Reset();
    void Close() { Reset(); }

    // Starts `programPath` (a full path; no search, no shell) with `args` as its arguments, each
    // element passed unchanged as exactly one argument. Empty elements are dropped, and a first
    // element equal to `programPath` is skipped (the child's argv[0] is always the program path).
    // Returns the child's process id, or -1 (status -1) when the path is empty, the mode is
    // unknown, an argument holds a zero byte, or the program cannot be started.
    int Start(const std::vector<std::string> &args, int mode, const std::string &programPath);
    int Start(const std::vector<std::string> &args, const std::string &programPath) {
        return Start(args, kNoPipes, programPath);
    }

    // Bytes waiting in the output (or error) pipe, at most size - 1 of them, into `buffer`, which
    // is zeroed first so the text always ends in a zero byte. 0 when nothing is waiting, at the
    // end of the stream, without a started child or without that pipe. Never blocks.
    int ReadOutput(char *buffer, int size);
    int ReadError(char *buffer, int size);

    // Writes `text` and its terminating zero, at most two bytes ("q" and NUL is the converter's
    // quit command). Returns the bytes written; 0 without a child or input pipe, or when the
    // child no longer reads (it ended, or its pipe is full). Never blocks.
    int WriteInput(const char *text);

    // 1 when the child has ended, 0 while it runs or stays frozen, -1 without a started child.
    // A frozen child is waited for until it is thawed or the time is up. Negative milliseconds
    // wait without a limit. No lock is held while waiting, so other threads may pause, resume or
    // terminate meanwhile.
    int WaitExit(int milliseconds);

    // Kills the child (also a frozen one) and clears `paused`. 0 on success or when it had already
    // ended, -1 without a started child or when the signal cannot be sent.
    virtual int Terminate();
    // Asks the child to end in its own way; nothing here (the converter process overrides it).
    virtual void Stop() {}

    // Children started from now on end with this program, however it ends (tied_spawn.h); by
    // default a child runs on by itself. Before Start, on the owning thread.
    void SetEndsWithProgram(bool ends) { endsWithProgram_ = ends; }
    bool EndsWithProgram() const { return endsWithProgram_; }

    int GetStatus() const { return status_.load(); }
    // The exit code once ended (see kSignalExitBase), kStillActive while running, -1 without a
    // started child.
    int GetExitCode();
    int GetPid() const { return pid_.load(); }
    bool IsPaused() const { return paused_.load(); }

    // Freezes (SIGSTOP) and thaws (SIGCONT) the child. From any thread; nothing after the child
    // has been reaped.
    void Pause();
    void Resume();

    // The program path and arguments as one line, each word quoted where needed, for logs and
    // error reports only. It is never parsed again.
    static std::string FormatCommandLine(const std::string &programPath,
                                         const std::vector<std::string> &args);

    // Our ends of the pipes; closed when the last user lets go.
    struct Pipes {
        int inputWrite = -1;
        int outputRead = -1;
        int errorRead = -1;
        Pipes() = default;
        Pipes(const Pipes &) = delete;
        Pipes &operator=(const Pipes &) = delete;
        ~Pipes();
    };

private:
    std::shared_ptr<ChildHandle> CurrentProcess() const;
    std::shared_ptr<Pipes> CurrentPipes() const;
    int ReadPipe(int Pipes::*end, char *buffer, int size);

    // Guards process_ and pipes_ (held briefly, never across a wait).
    mutable std::mutex lock_;
    std::shared_ptr<ChildHandle> process_;
    std::shared_ptr<Pipes> pipes_;

    bool endsWithProgram_ = false;
    std::atomic<int> pid_{0};
    std::atomic<int> status_{0};
    std::atomic<bool> paused_{false};
    // Lets a WaitExit on a frozen child return as soon as it is thawed.
    std::mutex pauseMutex_;
    std::condition_variable pauseChanged_;
};

// The process id of a running program whose executable file name is `exeFileName` (exact, no
// folder), or -1 when there is none.
int FindProcessId(const std::string &exeFileName);

// Makes writing into a pipe whose reader has gone an EPIPE error instead of a fatal signal.
// Called by the first Start; the program entry calls it too. Idempotent, any thread.
void IgnoreBrokenPipeSignal();
