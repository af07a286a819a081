#include "platform/child_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/process_test_helpers.h"
#include "tests/support/test_support.h"

namespace {

using test::FakeToolPath;
using test::ScopedEnv;

constexpr int kLongWaitMs = 30000;
constexpr int kBufferSize = 32768;
// Set for a copy of this test program that plays a program with a tied child (below).
constexpr char kTiedHelperVariable[] = "MORVANE_TIED_CHILD_HELPER";

// This test program started again with kTiedHelperVariable set does no test: it starts the fake
// tool as a child tied to it, writes the child's pid to its output and waits to be killed.
const bool g_tiedHelper = [] {
    if (!std::getenv(kTiedHelperVariable)) return false;
    auto *child = new ZChildProcess;  // never destroyed: the process only ever ends by a kill
    child->SetEndsWithProgram(true);
    std::printf("%d\n", child->Start({}, ZChildProcess::kNoPipes, FakeToolPath()));
    std::fflush(stdout);
    for (;;) pause();
}();

std::string ThisProgram() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

// Ended: gone, or a zombie its new parent has not collected yet.
bool Ended(int pid) {
    const char state = test::ProcessState(pid);
    return state == 0 || state == 'Z';
}

// The standard signals (1 to 31) in one of the signal sets of a process's status ("SigBlk",
// "SigIgn"), bit n - 1 for signal n; all bits set when it cannot be read. The C library's own
// signals above them are its business.
uint64_t StandardSignals(int pid, const std::string &name) {
    const std::string status = test::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("\n" + name + ":\t");
    if (at == std::string::npos) return ~0ULL;
    constexpr uint64_t kStandard = (1ULL << 31) - 1;
    return std::strtoull(status.c_str() + at + name.size() + 3, nullptr, 16) & kStandard;
}

// Reads the output pipe until the child has ended and the pipe is drained.
std::string ReadUntilEnd(ZChildProcess &child, bool errorPipe = false) {
    std::string all;
    std::vector<char> buffer(kBufferSize);
    auto readSome = [&] {
        int count = errorPipe ? child.ReadError(buffer.data(), kBufferSize)
                              : child.ReadOutput(buffer.data(), kBufferSize);
        all.append(buffer.data(), count);
        return count;
    };
    test::WaitFor([&] {
        readSome();
        return child.WaitExit(1) == 1;
    });
    while (readSome() > 0) {
    }
    return all;
}

int CountOpenDescriptors() {
    int count = 0;
    DIR *folder = opendir("/proc/self/fd");
    while (struct dirent *entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count - 1;  // the listing's own descriptor
}

// CPU time (user + system, in clock ticks) of a process, -1 when it has gone.
long long CpuTicks(int pid) {
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the name: state is field 3, utime 14, stime 15.
    std::vector<std::string> fields;
    size_t start = close + 2;
    while (start < stat.size()) {
        size_t end = stat.find(' ', start);
        if (end == std::string::npos) end = stat.size();
        fields.push_back(stat.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < 13) return -1;
    return std::stoll(fields[11]) + std::stoll(fields[12]);
}

TEST(ChildProcessTest, EveryArgumentArrivesAsExactlyOneUnchangedWord) {
    test::TempFolder temp;
    ASSERT_EQ(mkdir(temp.File("My Tools").c_str(), 0700), 0);
    // A program path with blanks.
    const std::string program = temp.File("My Tools/fake tool");
    ASSERT_EQ(symlink(FakeToolPath().c_str(), program.c_str()), 0);
    const std::string argvFile = temp.File("argv");
    const std::string marker = temp.File("injected");
    ScopedEnv record("FAKE_TOOL_ARGV_FILE", argvFile);
    ScopedEnv script("FAKE_TOOL_SCRIPT", nullptr);

    const std::vector<std::string> words = {
        temp.File("a folder/clip one.mp4"),  // blanks
        "\"quoted\"",                        // quotes stay part of the word
        "say \"hi\" and 'bye'",
        "$(touch " + marker + ")",  // no shell ever sees this
        "`touch " + marker + "`",
        "; touch " + marker,
        "-rf",          // a leading dash stays a word
        "line\nbreak",  // a newline inside
        "\xff\xfe\x80 not UTF-8",
        "*",
        "\\\\server\\share",
    };
    std::vector<std::string> args = {program};  // repeated program path: skipped
    for (const std::string &word : words) {
        args.push_back(word);
        args.push_back("");  // empty words are dropped
    }

    ZChildProcess child;
    int pid = child.Start(args, ZChildProcess::kNoPipes, program);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(child.GetPid(), pid);
    ASSERT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), 0);

    std::vector<std::string> expected = {program};
    expected.insert(expected.end(), words.begin(), words.end());
    EXPECT_EQ(test::ReadArgvFile(argvFile), expected);
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "an argument was run as a command";
}

TEST(ChildProcessTest, RefusesWhatCannotStartAndLeaksNothing) {
    int before = CountOpenDescriptors();
    ZChildProcess child;
    struct Case {
        std::vector<std::string> args;
        int mode;
        std::string program;
    } cases[] = {
        {{}, ZChildProcess::kInputMergedOutput, "/nonexistent/folder/tool"},
        {{}, ZChildProcess::kInputOutputPipes, std::string(MORVANE_TEST_BIN_DIR)},  // a folder
        {{}, ZChildProcess::kNoPipes, ""},
        {{}, 8, FakeToolPath()},
        {{}, -1, FakeToolPath()},
        // A zero byte would cut the word short: refused rather than changed.
        {{std::string("a\0b", 3)}, ZChildProcess::kNoPipes, FakeToolPath()},
    };
    for (bool tied : {false, true}) {
        child.SetEndsWithProgram(tied);
        for (const Case &c : cases) {
            EXPECT_EQ(child.Start(c.args, c.mode, c.program), -1)
                << c.program << " " << c.mode << (tied ? " tied" : "");
            EXPECT_EQ(child.GetStatus(), -1);
            EXPECT_EQ(child.GetPid(), 0);
            EXPECT_EQ(child.WaitExit(0), -1);
        }
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST(ChildProcessTest, ObjectWithoutAChildGivesNeutralResults) {
    ZChildProcess child;
    char buffer[8] = "xxxxxxx";
    EXPECT_EQ(child.ReadOutput(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(child.ReadError(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(child.WriteInput("q"), 0);
    EXPECT_EQ(child.WaitExit(0), -1);
    EXPECT_EQ(child.Terminate(), -1);
    EXPECT_EQ(child.GetExitCode(), -1);
    child.Pause();
    EXPECT_FALSE(child.IsPaused());
    child.Resume();
    EXPECT_EQ(child.GetStatus(), 0);
}

TEST(ChildProcessTest, ReadsNeverBlockAndDeliverEverythingWithATerminator) {
    // A silent child: the read comes back at once with nothing.
    {
        ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\nsleep 60000");
        ZChildProcess child;
        ASSERT_GT(child.Start({}, ZChildProcess::kInputMergedOutput, FakeToolPath()), 0);
        std::vector<char> buffer(kBufferSize, 'x');
        EXPECT_EQ(child.ReadOutput(buffer.data(), kBufferSize), 0);
        EXPECT_EQ(buffer[0], 0);
        EXPECT_EQ(child.ReadError(buffer.data(), kBufferSize), 0);  // no error pipe in mode 7
        EXPECT_EQ(child.WaitExit(0), 0);
        EXPECT_EQ(child.GetExitCode(), ZChildProcess::kStillActive);
        EXPECT_EQ(child.Terminate(), 0);
        EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    }
    // 100 KB arrive whole, in reads of at most size - 1 bytes, each followed by a zero byte.
    {
        const int kTotal = 100 * 1024;
        ScopedEnv script("FAKE_TOOL_SCRIPT", "bytes " + std::to_string(kTotal));
        ZChildProcess child;
        ASSERT_GT(child.Start({}, ZChildProcess::kOutputPipe, FakeToolPath()), 0);
        std::string all;
        std::vector<char> buffer(kBufferSize);
        bool allTerminated = true;
        auto readSome = [&] {
            int count = child.ReadOutput(buffer.data(), kBufferSize);
            EXPECT_LE(count, kBufferSize - 1);
            allTerminated = allTerminated && buffer[count] == 0;
            all.append(buffer.data(), count);
            return count;
        };
        // The child cannot end before most of it has been read: the pipe holds less.
        test::WaitFor([&] {
            readSome();
            return child.WaitExit(1) == 1;
        });
        while (readSome() > 0) {
        }
        std::string expected;
        for (int i = 0; i < kTotal; ++i) expected += static_cast<char>('a' + i % 26);
        EXPECT_EQ(all.size(), expected.size());
        EXPECT_TRUE(all == expected);
        EXPECT_TRUE(allTerminated);
    }
}

TEST(ChildProcessTest, PipeModesConnectTheRightStreams) {
    const char *kScript = "out A\nerr B\nout C\nerr D";
    ScopedEnv script("FAKE_TOOL_SCRIPT", kScript);
    struct Case {
        int mode;
        const char *output;
        const char *error;
    } cases[] = {
        {ZChildProcess::kNoPipes, "", ""},
        {ZChildProcess::kOutputPipe, "AC", ""},
        {ZChildProcess::kErrorPipe, "", "BD"},
        {ZChildProcess::kInputOutputPipes, "AC", ""},
        {ZChildProcess::kInputErrorPipes, "", "BD"},
        // One pipe for both, in the order the child wrote them; nothing on the error side.
        {ZChildProcess::kMergedOutputPipe, "ABCD", ""},
        {ZChildProcess::kInputMergedOutput, "ABCD", ""},
    };
    for (bool tied : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + (tied ? " tied" : ""));
            ZChildProcess child;
            child.SetEndsWithProgram(tied);
            ASSERT_GT(child.Start({}, c.mode, FakeToolPath()), 0);
            ASSERT_EQ(child.WaitExit(kLongWaitMs), 1);
            // Both read after the end: what a child printed last is still there.
            EXPECT_EQ(ReadUntilEnd(child), c.output);
            EXPECT_EQ(ReadUntilEnd(child, true), c.error);
            EXPECT_EQ(child.GetExitCode(), 0);
        }
    }
}

TEST(ChildProcessTest, ExitCodesIncludingCrashesAndKills) {
    struct Case {
        const char *script;
        int code;
        bool tied = false;
        // Collected by someone else (here the test) before the object looks: its code is lost,
        // and a lost code must never read as a success.
        bool reapedElsewhere = false;
    } cases[] = {
        {"out last words\nexit 4", 4},
        {"exit 0", 0},
        {"crash", ZChildProcess::kSignalExitBase + SIGSEGV},
        {"exit 0", -1, false, true},
        {"exit 0", -1, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.script) + (c.tied ? " tied" : "") +
                     (c.reapedElsewhere ? " reaped elsewhere" : ""));
        ScopedEnv script("FAKE_TOOL_SCRIPT", c.script);
        ZChildProcess child;
        child.SetEndsWithProgram(c.tied);
        const int pid = child.Start({}, ZChildProcess::kMergedOutputPipe, FakeToolPath());
        ASSERT_GT(pid, 0);
        if (c.reapedElsewhere) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        ReadUntilEnd(child);
        EXPECT_EQ(child.WaitExit(0), 1);
        EXPECT_EQ(child.GetExitCode(), c.code);
    }

    ScopedEnv script("FAKE_TOOL_SCRIPT", "sleep 60000");
    ZChildProcess child;
    ASSERT_GT(child.Start({}, ZChildProcess::kNoPipes, FakeToolPath()), 0);
    EXPECT_EQ(child.Terminate(), 0);
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), ZChildProcess::kSignalExitBase + SIGKILL);
    // Already ended and reaped: nothing is sent, and that is not a failure.
    EXPECT_EQ(child.Terminate(), 0);
}

TEST(ChildProcessTest, PauseFreezesTheChildAndResumeLetsItGoOn) {
    // A busy counter: a line every 10 ms, ending by itself after about 1.5 s.
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\ncount 150 10 busy");
    ZChildProcess child;
    int pid = child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath());
    ASSERT_GT(pid, 0);
    std::vector<char> buffer(kBufferSize);
    ASSERT_TRUE(test::WaitFor([&] { return child.ReadOutput(buffer.data(), kBufferSize) > 0; }));

    child.Pause();
    ASSERT_TRUE(child.IsPaused());
    ASSERT_TRUE(test::WaitFor([&] { return test::ProcessState(pid) == 'T'; }));
    while (child.ReadOutput(buffer.data(), kBufferSize) > 0) {
    }
    long long ticks = CpuTicks(pid);
    // Past the child's planned end it is still reported running.
    EXPECT_EQ(child.WaitExit(2000), 0);
    EXPECT_EQ(child.WaitExit(1), 0);
    EXPECT_EQ(child.ReadOutput(buffer.data(), kBufferSize), 0) << "the counter went on";
    EXPECT_EQ(CpuTicks(pid), ticks) << "the frozen child used the processor";
    EXPECT_EQ(child.GetExitCode(), ZChildProcess::kStillActive);

    child.Resume();
    EXPECT_FALSE(child.IsPaused());
    EXPECT_TRUE(test::WaitFor([&] { return child.ReadOutput(buffer.data(), kBufferSize) > 0; }));
    EXPECT_EQ(child.WriteInput("q"), 2);
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), 0);

    // Reaped now: a late pause finds nothing to freeze.
    child.Pause();
    EXPECT_FALSE(child.IsPaused());
}

TEST(ChildProcessTest, TerminateEndsAFrozenChild) {
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\nsleep 60000");
    ZChildProcess child;
    int pid = child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath());
    ASSERT_GT(pid, 0);
    // A plain child has no way of its own to be asked to end: Stop sends it nothing.
    child.Stop();
    EXPECT_EQ(child.WaitExit(0), 0);
    child.Pause();
    ASSERT_TRUE(child.IsPaused());
    EXPECT_EQ(child.Terminate(), 0);
    EXPECT_FALSE(child.IsPaused());
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), ZChildProcess::kSignalExitBase + SIGKILL);
    EXPECT_FALSE(test::ProcessExists(pid));
}

TEST(ChildProcessTest, QuitCommandReachesTheChildAndAGoneReaderIsHarmless) {
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 7\nsleep 60000");
    ZChildProcess child;
    ASSERT_GT(child.Start({}, ZChildProcess::kInputMergedOutput, FakeToolPath()), 0);
    EXPECT_EQ(child.WriteInput("q"), 2);
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), 7);
    // The reader has gone: no SIGPIPE ends the test, and nothing counts as delivered.
    EXPECT_EQ(child.WriteInput("q"), 0);
    EXPECT_EQ(child.WriteInput(nullptr), 0);

    ScopedEnv echo("FAKE_TOOL_SCRIPT", "cat");
    ASSERT_GT(child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath()), 0);
    EXPECT_EQ(child.WriteInput("quit"), 2);  // never more than a letter and its zero
    EXPECT_EQ(child.WriteInput(""), 1);      // an empty text is just its zero
    child.Reset();                           // closes the input: cat ends
}

TEST(ChildProcessTest, FakeToolEchoesItsInputUntilTheEnd) {
    ScopedEnv script("FAKE_TOOL_SCRIPT", "cat");
    ZChildProcess child;
    ASSERT_GT(child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath()), 0);
    EXPECT_EQ(child.WriteInput("q"), 2);
    std::vector<char> buffer(16);
    ASSERT_TRUE(test::WaitFor([&] { return child.ReadOutput(buffer.data(), 16) == 2; }));
    EXPECT_EQ(std::string(buffer.data(), 2), std::string("q\0", 2));
    child.Terminate();
}

TEST(ChildProcessTest, ChildSeesOnlyItsStandardStreamsAndNoOtherChildsPipes) {
    // A first child holds pipes of its own while the second one starts.
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\nsleep 60000");
    ZChildProcess first;
    ASSERT_GT(first.Start({}, ZChildProcess::kInputMergedOutput, FakeToolPath()), 0);
    // And this process has a descriptor open without close-on-exec.
    int stray = open("/dev/null", O_RDONLY);
    ASSERT_GE(stray, 0);

    for (bool tied : {false, true}) {
        SCOPED_TRACE(tied ? "tied" : "plain");
        ScopedEnv fds("FAKE_TOOL_SCRIPT", "fds");
        for (int mode : {ZChildProcess::kOutputPipe, ZChildProcess::kInputMergedOutput}) {
            ZChildProcess second;
            second.SetEndsWithProgram(tied);
            ASSERT_GT(second.Start({}, mode, FakeToolPath()), 0);
            EXPECT_EQ(ReadUntilEnd(second), "0 1 2\n") << "mode " << mode;
        }

        // Streams that are not redirected read from and write to /dev/null.
        ScopedEnv sleeper("FAKE_TOOL_SCRIPT", "sleep 60000");
        ZChildProcess quiet;
        quiet.SetEndsWithProgram(tied);
        int pid = quiet.Start({}, ZChildProcess::kOutputPipe, FakeToolPath());
        ASSERT_GT(pid, 0);
        char target[64] = {};
        for (int fd : {0, 2}) {
            std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
            ssize_t length = readlink(link.c_str(), target, sizeof(target) - 1);
            ASSERT_GT(length, 0);
            EXPECT_EQ(std::string(target, length), "/dev/null") << "fd " << fd;
        }
        // Nothing blocked and nothing ignored, although this process ignores SIGPIPE.
        EXPECT_EQ(StandardSignals(pid, "SigBlk"), 0u);
        EXPECT_EQ(StandardSignals(pid, "SigIgn"), 0u);
        quiet.Terminate();
    }
    close(stray);
    EXPECT_EQ(first.WriteInput("q"), 2);
    EXPECT_EQ(first.WaitExit(kLongWaitMs), 1);
}

TEST(ChildProcessTest, ForgottenChildrenAreReapedWhenTheyEnd) {
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\nsleep 200");
    int running, frozen, destroyed;
    {
        ZChildProcess child;
        running = child.Start({}, ZChildProcess::kNoPipes, FakeToolPath());
        ASSERT_GT(running, 0);
        child.Reset();
        EXPECT_EQ(child.GetPid(), 0);
        EXPECT_EQ(child.WaitExit(0), -1);

        // A child reset while frozen is thawed, so it can end and be reaped too.
        frozen = child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath());
        ASSERT_GT(frozen, 0);
        child.Pause();
        // A second start releases the first child first; it keeps running on its own.
        destroyed = child.Start({}, ZChildProcess::kNoPipes, FakeToolPath());
        ASSERT_GT(destroyed, 0);
        EXPECT_FALSE(child.IsPaused());
    }
    // Gone entirely from /proc: no zombie is left behind.
    for (int pid : {running, frozen, destroyed})
        EXPECT_TRUE(test::WaitFor([&] { return !test::ProcessExists(pid); })) << pid;
}

TEST(ChildProcessTest, ATiedChildEndsWithTheProgramButNotWithTheThreadThatStartedIt) {
    // Started from a thread that ends at once: the child lives on and still takes its "q".
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 5\nsleep 60000");
    ZChildProcess child;
    child.SetEndsWithProgram(true);
    int pid = 0;
    pid_t starter = 0;
    std::thread([&] {
        starter = gettid();
        pid = child.Start({}, ZChildProcess::kInputOutputPipes, FakeToolPath());
    }).join();
    ASSERT_GT(pid, 0);
    // The thread has gone entirely, its children handed on.
    ASSERT_TRUE(test::WaitFor(
        [&] { return access(("/proc/self/task/" + std::to_string(starter)).c_str(), F_OK) != 0; }));
    EXPECT_EQ(child.WriteInput("q"), 2);
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), 5);

    // A program killed outright takes its tied child along.
    ScopedEnv helperMode(kTiedHelperVariable, "1");
    ScopedEnv sleeper("FAKE_TOOL_SCRIPT", "sleep 60000");
    ZChildProcess program;
    ASSERT_GT(program.Start({}, ZChildProcess::kOutputPipe, ThisProgram()), 0);
    std::string said;
    std::vector<char> buffer(64);
    ASSERT_TRUE(test::WaitFor([&] {
        said.append(buffer.data(), program.ReadOutput(buffer.data(), buffer.size()));
        return said.find('\n') != std::string::npos;
    }));
    const int tied = std::atoi(said.c_str());
    ASSERT_GT(tied, 0) << said;
    // Held while it is still the helper's child, so a late kill below cannot hit a reused pid.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, tied, 0));
    ASSERT_GE(pidfd, 0);
    ASSERT_FALSE(Ended(tied));
    EXPECT_EQ(program.Terminate(), 0);
    EXPECT_EQ(program.WaitExit(kLongWaitMs), 1);
    EXPECT_TRUE(test::WaitFor([&] { return Ended(tied); })) << "the tied child outlived it";
    syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    close(pidfd);
}

TEST(ChildProcessTest, ThreadsMayPauseStopAndResetWhileTheOwnerWorks) {
    ScopedEnv script("FAKE_TOOL_SCRIPT", "quit-on-q 0\ncount 1000 1");
    ZChildProcess child;
    std::atomic<bool> done{false};
    std::thread meddler([&] {
        while (!done) {
            child.Pause();
            child.Resume();
            child.WriteInput("q");
            child.Terminate();
            child.GetExitCode();
        }
    });
    std::vector<char> buffer(512);
    for (int round = 0; round < 30; ++round) {
        if (child.Start({}, ZChildProcess::kInputMergedOutput, FakeToolPath()) <= 0) continue;
        for (int i = 0; i < 20 && child.WaitExit(1) != 1; ++i)
            child.ReadOutput(buffer.data(), buffer.size());
        child.Reset();
    }
    done = true;
    meddler.join();
    child.Terminate();
}

TEST(ChildProcessTest, FindProcessIdByExecutableName) {
    test::TempFolder temp;
    const std::string name = "morvane-find-" + std::to_string(getpid());
    const std::string program = temp.File(name);
    ASSERT_TRUE(test::WriteFile(program, test::ReadFile(FakeToolPath())));
    ASSERT_EQ(chmod(program.c_str(), 0700), 0);
    ScopedEnv script("FAKE_TOOL_SCRIPT", "sleep 60000");
    ZChildProcess child;
    int pid = child.Start({}, ZChildProcess::kNoPipes, program);
    ASSERT_GT(pid, 0);

    EXPECT_EQ(FindProcessId(name), pid);
    EXPECT_EQ(FindProcessId(name.substr(0, name.size() - 1)), -1);  // whole names only
    EXPECT_EQ(FindProcessId(program), -1);                          // no folders
    EXPECT_EQ(FindProcessId(""), -1);
    child.Terminate();
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(FindProcessId(name), -1);
}

TEST(ChildProcessTest, CommandLineForLogsQuotesWhatNeedsIt) {
    EXPECT_EQ(ZChildProcess::FormatCommandLine("/opt/my tools/ffmpeg",
                                               {"/opt/my tools/ffmpeg", "-i", "/v/a \"b\".mp4", "",
                                                "$(x)", "a\nb", "-r", "29.97", "\x01"}),
              "\"/opt/my tools/ffmpeg\" -i \"/v/a \\\"b\\\".mp4\" \"\\$(x)\" \"a\\nb\" -r 29.97 "
              "\"\\x01\"");
}

TEST(ChildProcessTest, RealConverterStopsOnTheQuitCommand) {
    const std::string ffmpeg = "/usr/bin/ffmpeg";
    if (access(ffmpeg.c_str(), X_OK) != 0) GTEST_SKIP() << "no ffmpeg on this machine";
    ZChildProcess child;
    ASSERT_GT(child.Start({"-hide_banner", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t",
                           "600", "-f", "null", "-"},
                          ZChildProcess::kInputMergedOutput, ffmpeg),
              0);
    std::string output;
    std::vector<char> buffer(kBufferSize);
    ASSERT_TRUE(test::WaitFor([&] {
        output.append(buffer.data(), child.ReadOutput(buffer.data(), kBufferSize));
        return output.find("frame=") != std::string::npos;
    })) << output;
    EXPECT_EQ(child.WriteInput("q"), 2);
    EXPECT_EQ(child.WaitExit(kLongWaitMs), 1);
    EXPECT_EQ(child.GetExitCode(), 0);
}

}  // namespace
