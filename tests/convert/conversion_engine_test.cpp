#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion_engine.h"
#include "convert/mo_conv_proc.h"
#include "platform/files.h"
#include "platform/system_info.h"
#include "tests/convert/engine_test_support.h"
#include "tests/support/test_support.h"

namespace {

using enginetest::Reports;

const std::string kFakeTool = std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool";
// How long a converter that was stopped may take to end on a loaded machine.
constexpr int kEndWaitMs = 30000;

// The doubled backslashes leave a literal \n in the script text of one out step, and the single \n
// ends the step. The Duration of 00:01:30.50 (90.5 s) is the base for progress, so
// time=00:00:45.25 reports 45.25 / 90.5 = 0.5.
const char *kBanner =
    "out   Duration: 00:01:30.50, start: 0.000000, bitrate: 176 kb/s\\n"
    "    Stream #0:0: Video: h264 (High), yuv420p, 1280x720, 25 fps, 25 tbr, 12800 tbn\\n"
    "Press [q] to stop, [?] for help\\n\n";

// The argv file holds NUL-terminated words: it splits on NUL, drops word 0 (the program path) and
// joins the rest with spaces. For example "tool\0-i\0a b\0" gives "-i a b". Trailing bytes without
// a NUL are dropped, and a space inside a word can't be told from a separator.
std::string ReadArgv(const std::string &path) {
    std::string bytes = test::ReadFile(path);
    std::vector<std::string> words;
    std::string word;
    for (char c : bytes) {
        if (c == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    std::string joined;
    for (size_t i = 1; i < words.size(); ++i) joined += (i > 1 ? " " : "") + words[i];
    return joined;
}

class EngineFakeTest : public ::testing::Test {
protected:
    // The source only has to exist as a file; the fake converter never reads it, and the
    // missing-source case relies on this one being present.
    void SetUp() override {
        enginetest::ResetEngine(&reports_, kFakeTool, temp_.Path());
        SetStopCheckBudget(200);
        source_ = temp_.File("source.mkv");
        ASSERT_TRUE(test::WriteFile(source_, "not really a video"));
        setenv("FAKE_TOOL_ARGV_FILE", temp_.File("argv").c_str(), 1);
    }
    // Unsetting the script and argv file keeps the next test from inheriting them, and the probe
    // goes back to nullptr.
    void TearDown() override {
        unsetenv("FAKE_TOOL_SCRIPT");
        unsetenv("FAKE_TOOL_ARGV_FILE");
        SetFreeSpaceProbe(nullptr);
    }

    void Script(const std::string &steps) { setenv("FAKE_TOOL_SCRIPT", steps.c_str(), 1); }

    // A valid baseline run: x264 and AAC in MP4 at 320x240 and 25 fps. Aspect keeps its default,
    // which the Xvid case shows is not enough for Xvid.
    ConverterRun Run() {
        ConverterRun r;
        r.source = source_;
        r.output = temp_.File("out.mp4");
        r.width = 320;
        r.height = 240;
        r.fps = 25;
        r.videoCodec = kVideoX264;
        r.videoKbps = 500;
        r.audioCodec = kAudioAac;
        r.audioKbps = 128;
        r.channels = 2;
        r.container = kContainerMp4;
        return r;
    }

    // Runs a job on a worker thread, as the queue does.
    std::future<int> RunAsync() {
        // The run is captured by value so it outlives this call while the worker thread uses it.
        ConverterRun r = Run();
        return std::async(std::launch::async, [r] { return RunConverterJob(r); });
    }

    Reports reports_;
    test::TempFolder temp_;
    std::string source_;
};

TEST_F(EngineFakeTest, ReportsProgressOnceAndSucceeds) {
    Script(
        std::string(kBanner) +
        "sleep 20\n"
        "out frame=  10 fps=0.0 q=28.0 size=       0kB time=00:00:45.25 bitrate=   0.0kbits/s\\r\n"
        "sleep 20\n"
        "exit 0\n");
    EXPECT_EQ(RunConverterJob(Run()), kConvertSuccess);
    // 0.5 comes from 45.25 of 90.5 seconds, and the final 1.0 is added on success even though the
    // script never reached the full duration.
    EXPECT_EQ(reports_.Progress(), (std::vector<float>{0.5f, 1.0f}));
    EXPECT_EQ(reports_.Status(), (std::vector<std::string>{kStatusConverting, kStatusDone}));
    EXPECT_FALSE(IsConverterRunning());
    // The converter received exactly the built argument vector.
    ConverterRun r = Run();
    // The expected vector is built with 2 threads; this must match the count the engine put on the
    // command line after ResetEngine.
    r.threads = 2;
    std::string want;
    for (const std::string &w : BuildConverterArgs(r)) want += (want.empty() ? "" : " ") + w;
    EXPECT_EQ(ReadArgv(temp_.File("argv")), want);
}

// Pads both strings with spaces so only whole words match: HasWords("-threads 30", "-threads 3")
// is false.
bool HasWords(const std::string &line, const std::string &words) {
    return (" " + line + " ").find(" " + words + " ") != std::string::npos;
}

// What the job's engine holds reaches the converter's command line: the thread count a factor
// gives, and the track choice's stream map until the choice is reset. Run through the
// positional form the presets call, which hands on every value; extra options it is not given
// are no words at all.
TEST_F(EngineFakeTest, ThreadFactorAndTrackChoiceReachTheConverter) {
    Script(std::string(kBanner) + "out time=00:00:45.25 bitrate=\\r\nexit 0\n");
    const std::string cpus = std::to_string(GetCpuCount());
    TrackChoice chosen;
    chosen.videoStream = 1;
    chosen.audioStream = 2;
    struct Case {
        const char *what;
        std::function<void()> change;
        std::string present;  // words the command line holds ("" = none to look for)
        std::string absent;   // and words it must not hold
        bool extras;          // the run is given extra video and audio options
    };
    // The cases run in order on shared engine state, so each one builds on the one before: the
    // reset case removes the choice set by the previous case, and later cases keep the last thread
    // setting.
    const Case cases[] = {
        {"a positive factor gives every processor", [] { SetThreadFactor(0.5f); },
         "-threads " + cpus, "-map", true},
        {"a negative factor changes nothing",
         [] {
             SetThreadCount(3);
             SetThreadFactor(-1.0f);
         },
         "-threads 3", "", true},
        {"a factor of 0 leaves the count to the converter", [] { SetThreadFactor(0.0f); },
         "-threads 0", "", true},
        {"the track choice maps its streams", [&] { SetEngineTrackChoice(&chosen); },
         "-map 0:1 -map 0:2", "", true},
        {"a reset choice lets the converter choose", [] { ResetTrackChoice(); }, "", "-map", true},
        {"no extra options", [] {}, "", "-async", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        ConverterRun r = Run();
        if (c.extras) {
            r.extraVideo = "-async 1";
            r.extraAudio = "-ar 16000";
        }
        // The 1920 and 1080 are passed as given. With extras off, nullptr is passed, and the last
        // case checks that no -async word appears.
        EXPECT_EQ(RunConverter(r.source.c_str(), r.output.c_str(), r.width, r.height,
                               static_cast<float>(r.aspect), static_cast<float>(r.fps),
                               r.videoCodec, r.videoKbps, r.audioCodec, r.audioKbps, r.channels,
                               r.container, c.extras ? r.extraVideo.c_str() : nullptr,
                               c.extras ? r.extraAudio.c_str() : nullptr, 1920, 1080),
                  kConvertSuccess);
        // The expected line is rebuilt from the engine's current track choice and thread count, so
        // the whole argv is compared; present and absent then pin the words each case is about.
        const std::string argv = ReadArgv(temp_.File("argv"));
        const TrackChoice track = GetEngineTrackChoice();
        r.videoStream = track.videoStream;
        r.audioStream = track.audioStream;
        r.threads = GetThreadCount();
        std::string want;
        for (const std::string &w : BuildConverterArgs(r)) want += (want.empty() ? "" : " ") + w;
        EXPECT_EQ(argv, want);
        if (!c.present.empty()) {
            EXPECT_TRUE(HasWords(argv, c.present)) << argv;
        }
        if (!c.absent.empty()) {
            EXPECT_FALSE(HasWords(argv, c.absent)) << argv;
        }
    }
}

// Every ending comes after a 0.5 progress row, so progress alone does not make a run succeed. An
// empty lastError means the text is not checked.
TEST_F(EngineFakeTest, FailuresAfterProgressAreFailures) {
    struct Case {
        const char *ending;
        const char *lastError;
    } cases[] = {
        {"exit 1\n", ""},
        {"crash\n", ""},
        // The converter's real complaint comes last, just before it ends.
        {"out Conversion failed!\\n[mp4 @ 0x55] Error writing trailer: No space\\n\nexit 1\n",
         "Error writing trailer: No space\n"},
    };
    for (const Case &c : cases) {
        // Only the third ending prints a complaint; GetLastErrorText must hold its last line,
        // newline included.
        Script(std::string(kBanner) + "out time=00:00:45.25 bitrate=\\r\n" + c.ending);
        EXPECT_EQ(RunConverterJob(Run()), kConvertFailed) << c.ending;
        if (*c.lastError) {
            EXPECT_EQ(GetLastErrorText(), c.lastError);
        }
    }
}

TEST_F(EngineFakeTest, NoProgressIsAFailureEvenWithExitZero) {
    // Exit 0 without a single time= line is still a failure: a job needs progress to count as
    // done.
    Script(std::string(kBanner) + "exit 0\n");
    EXPECT_EQ(RunConverterJob(Run()), kConvertFailed);
}

// No argv file at the end proves that none of these runs started the converter. The first three
// fail before any status row; the Xvid ones report Converting first, because their size is checked
// while the command is built.
TEST_F(EngineFakeTest, InvalidRunsStartNothing) {
    struct Case {
        const char *what;
        std::function<void(ConverterRun &)> change;
        std::vector<std::string> status;
    };
    const std::string missing = temp_.File("missing.mkv");
    const Case cases[] = {
        {"missing source", [&](ConverterRun &r) { r.source = missing; }, {}},
        {"unknown container", [](ConverterRun &r) { r.container = 42; }, {}},
        {"negative frame rate", [](ConverterRun &r) { r.fps = -1; }, {}},
        // Xvid's size is checked while the command is built, after the row says it converts.
        {"Xvid without a width",
         [](ConverterRun &r) {
             r.videoCodec = kVideoXvid;
             r.width = 0;
             // The aspect is set so that only the missing width makes this run fail.
             r.aspect = 1.3333;
         },
         {kStatusConverting}},
        {"Xvid without an aspect",
         [](ConverterRun &r) { r.videoCodec = kVideoXvid; },
         {kStatusConverting}},
    };
    for (const Case &c : cases) {
        reports_.Clear();
        ConverterRun r = Run();
        c.change(r);
        EXPECT_EQ(RunConverterJob(r), kConvertFailed) << c.what;
        EXPECT_EQ(reports_.Status(), c.status) << c.what;
        EXPECT_TRUE(reports_.Progress().empty()) << c.what;
    }
    EXPECT_FALSE(PathExists(temp_.File("argv")));
}

// The banner marks the video stream as DRM Protected, and the converter would otherwise sleep for
// a minute. WaitExit returns 1 once the process has ended, so it must end within 5 s of the engine
// stopping it. Only Converting is reported, never Done.
TEST_F(EngineFakeTest, ProtectedSourceStopsTheConverter) {
    Script(
        "out   Duration: 00:00:10.00, start: 0.0\\n    Stream #0:0: Video: wmv3 (DRM Protected), "
        "yuv420p, 25 tbr\\nPress [q] to stop\\n\n"
        "quit-on-q 0\nsleep 60000\n");
    EXPECT_EQ(RunConverterJob(Run()), kConvertProtectedSource);
    EXPECT_EQ(GetConverterProcess().WaitExit(5000), 1);
    EXPECT_EQ(reports_.Status(), std::vector<std::string>{kStatusConverting});
}

// FakeFreeSpace reads this global, and each case sets it before its run.
int64_t g_freeBytes = 0;
int64_t FakeFreeSpace(const std::string &) {
    return g_freeBytes;
}

// The cases pin the boundary: 1048576 free bytes or fewer after the run gives kConvertDiskFull,
// 1048577 passes, and the negative value -2 is not treated as a full disk.
TEST_F(EngineFakeTest, FullDiskAfterTheRun) {
    Script(std::string(kBanner) + "out time=00:00:45.25 bitrate=\\r\nexit 0\n");
    SetFreeSpaceProbe(FakeFreeSpace);
    const struct {
        int64_t free;
        int result;
    } cases[] = {{1048576, kConvertDiskFull},
                 {0, kConvertDiskFull},
                 {1048577, kConvertSuccess},
                 {-2, kConvertSuccess}};
    for (const auto &c : cases) {
        g_freeBytes = c.free;
        EXPECT_EQ(RunConverterJob(Run()), c.result) << c.free;
    }
}

// A converter that reports some progress, then works a while before it finishes the file.
const std::string kSlowRun = std::string(kBanner) +
                             "out time=00:00:01.00 bitrate=\\r\n"
                             "quit-on-q 0\n"
                             "sleep 1500\n"
                             "out time=00:01:30.50 bitrate=\\r\n"
                             "exit 0\n";

// The state letter follows the ") " that closes the command name in /proc/<pid>/stat; rfind is
// used because the name itself may contain ')'. 'T' means stopped.
bool IsFrozen(int pid) {
    std::string s = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = s.rfind(')');
    return close != std::string::npos && close + 2 < s.size() && s[close + 2] == 'T';
}

TEST_F(EngineFakeTest, PauseFreezesAndResumeCompletesTheFile) {
    Script(kSlowRun);
    std::future<int> job = RunAsync();
    ASSERT_TRUE(test::WaitFor([&] { return reports_.SawProgress(); }));
    MoConvProc &proc = GetConverterProcess();
    ASSERT_TRUE(PauseConversion());
    EXPECT_TRUE(IsConversionPaused());
    // Polled because the freeze may not have landed yet when PauseConversion returns.
    EXPECT_TRUE(test::WaitFor([&] { return IsFrozen(proc.GetPid()); }));
    EXPECT_EQ(proc.WaitExit(1), 0);  // a frozen converter still counts as running
    EXPECT_TRUE(IsConverterRunning());
    ResumeConversion();
    EXPECT_FALSE(IsConversionPaused());
    EXPECT_EQ(job.get(), kConvertSuccess);
    // After the resume the script reaches 00:01:30.50, the full duration, so the last progress is
    // 1.0.
    EXPECT_EQ(reports_.Progress().back(), 1.0f);
}

// Pausing freezes the process, so the stop has to thaw it before it can read the "q" it was sent;
// the cancel then marks the job failed, and a finished job can no longer be paused.
TEST_F(EngineFakeTest, StopThawsAFrozenConverterWhichQuits) {
    Script(kSlowRun);
    std::future<int> job = RunAsync();
    ASSERT_TRUE(test::WaitFor([&] { return reports_.SawProgress(); }));
    ASSERT_TRUE(PauseConversion());
    StopConversion();
    EXPECT_EQ(GetConverterProcess().GetExitCode(), 0);  // it ended on "q", not by a kill
    EXPECT_EQ(job.get(), kConvertFailed);
    EXPECT_TRUE(IsConversionCancelled());
    EXPECT_FALSE(PauseConversion());
}

TEST_F(EngineFakeTest, ConverterThatIgnoresQuitIsKilled) {
    // No quit-on-q step here, so this converter keeps running after the "q" until it is killed.
    Script(std::string(kBanner) + "out time=00:00:01.00 bitrate=\\r\ncount 100000 5\n");
    std::future<int> job = RunAsync();
    ASSERT_TRUE(test::WaitFor([&] { return reports_.SawProgress(); }));
    StopConversion();
    EXPECT_EQ(job.get(), kConvertFailed);
    // The kill lands a moment after the stop returns; the converter never quits on its own, so
    // an end by SIGKILL is the stop's doing.
    MoConvProc &proc = GetConverterProcess();
    EXPECT_EQ(proc.WaitExit(kEndWaitMs), 1);
    // A death by signal shows up as kSignalExitBase plus the signal number.
    EXPECT_EQ(proc.GetExitCode(), ZChildProcess::kSignalExitBase + SIGKILL);
}

TEST_F(EngineFakeTest, CancelledJobDoesNotStartAnotherRun) {
    Script(std::string(kBanner) + "exit 0\n");
    // Stopping before any job sets the cancel flag. The job still returns kConvertSuccess and
    // reports no status, and since the script has no progress (a failure when it runs, see above),
    // that shows the converter was never started.
    StopConversion();
    EXPECT_EQ(RunConverterJob(Run()), kConvertSuccess);  // the caller checks the cancel itself
    EXPECT_TRUE(IsConversionCancelled());
    EXPECT_TRUE(reports_.Status().empty());
}

// The subtitle step, with recording stand-ins for the subtitle tools.
struct SubtitleCalls {
    std::vector<std::string> calls;
    int embedResult = 1;
    int extractResult = 1;
};
SubtitleCalls g_sub;

// Records the subtitle file's name, the language, the time in ms and "+" if the file has content.
// The 90500 ms in the expected calls is the banner's 90.5 s duration.
int FakeEmbed(const std::string &output, const std::string &srt, const std::string &lang, int ms) {
    g_sub.calls.push_back("embed " + srt.substr(srt.rfind('/') + 1) + " " + lang + " " +
                          std::to_string(ms) + " " + (test::ReadFile(srt).empty() ? "-" : "+"));
    return g_sub.embedResult;
}
int FakeExtractMp4(const std::string &, std::string *srt, int stream) {
    g_sub.calls.push_back("mp4 " + std::to_string(stream));
    // Writes a small SRT so the embed that follows sees a non-empty file and records "+".
    test::WriteFile(*srt, "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    return g_sub.extractResult;
}
int FakeExtractMkv(const std::string &, int stream, const std::string &srt) {
    g_sub.calls.push_back("mkv " + std::to_string(stream));
    test::WriteFile(srt, "1\n00:00:01,000 --> 00:00:02,000\nhi\n");
    return g_sub.extractResult;
}

// The cases map subtitle sources to results. An external file is copied to temp.srt and embedded,
// where embed results 1, -2 and 0 give success, no space and embed failed. A stream index takes
// the MP4 extractor for the mp4-family and avi names and the MKV extractor for matroska; an
// extract result of 0 stops before any embed, and mpegts fails with no tool called at all.
TEST_F(EngineFakeTest, SubtitleStep) {
    SetSubtitleToolPaths("/bin/true", nullptr);
    SubtitleTools tools;
    tools.embed = FakeEmbed;
    tools.extractMp4 = FakeExtractMp4;
    tools.extractMkv = FakeExtractMkv;
    InstallSubtitleTools(tools);
    std::string user = temp_.File("mine.srt");
    test::WriteFile(user, "1\n00:00:01,000 --> 00:00:02,000\nhello\n");

    struct Case {
        int subtitle;
        const char *container;
        int embed, extract;
        int result;
        const char *calls;
        // Only the last case overrides this ending, to show a failed conversion gets no subtitle
        // step.
        const char *ending = "exit 0\n";  // how the converter ends after its progress
    } cases[] = {
        {kSubtitleExternalFile, "", 1, 1, kConvertSuccess, "embed temp.srt eng 90500 +"},
        {kSubtitleExternalFile, "", -2, 1, kConvertSubtitleNoSpace, "embed temp.srt eng 90500 +"},
        {kSubtitleExternalFile, "", 0, 1, kConvertSubtitleEmbedFailed,
         "embed temp.srt eng 90500 +"},
        {2, "mov,mp4,m4a,3gp,3g2,mj2", 1, 1, kConvertSuccess, "mp4 2|embed temp.srt eng 90500 +"},
        {2, "avi", 1, 0, kConvertSubtitleExtractFailed, "mp4 2"},
        {3, "matroska,webm", -2, 1, kConvertSubtitleNoSpace, "mkv 3|embed temp.srt eng 90500 +"},
        {3, "mpegts", 1, 1, kConvertSubtitleEmbedFailed, ""},
        {kSubtitleNone, "matroska,webm", 0, 0, kConvertSuccess, ""},
        // Progress, then a converter that gives up: what it left is no conversion, and nothing
        // is put into it.
        {kSubtitleExternalFile, "", 1, 1, kConvertFailed, "",
         "out Conversion failed!\\n\nexit 1\n"},
    };
    for (const Case &c : cases) {
        Script(std::string(kBanner) + "out time=00:00:45.25 bitrate=\\r\n" + c.ending);
        TrackChoice choice;
        choice.subtitle = c.subtitle;
        choice.subtitlePath = user;
        choice.language = "eng";
        SetEngineTrackChoice(&choice);
        MediaStreamTable table;
        table.containerName = c.container;
        SetEngineStreamTable(table);
        // Resetting the recorder for each case keeps earlier calls out of the joined string.
        g_sub = SubtitleCalls();
        g_sub.embedResult = c.embed;
        g_sub.extractResult = c.extract;
        EXPECT_EQ(RunConverterJob(Run()), c.result) << c.subtitle << " " << c.container;
        std::string calls;
        for (const std::string &s : g_sub.calls) calls += (calls.empty() ? "" : "|") + s;
        EXPECT_EQ(calls, c.calls);
        // Checked after every case, failures included, so temp.srt is removed on every path.
        EXPECT_FALSE(PathExists(temp_.File("temp.srt")));  // never left behind
    }
    InstallSubtitleTools(SubtitleTools());
}

}  // namespace
