#pragma once
// Helpers for the sound tests: running one test again in a child process with another OpenAL
// back end, the WAV files OpenAL Soft's wave writer leaves behind, and what a tone in them
// measures.
//
// OpenAL Soft reads its back end and configuration once per process, so a test that needs the
// wave writer or no device at all runs its body in a child: the test calls RunInChild, which
// starts this test program again for the same test with the extra environment, and inside the
// child InChild() is true and the body runs.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

extern char **environ;

namespace sound_test {

inline constexpr const char *kChildMark = "MORVANE_SOUND_TEST_CHILD";

inline bool InChild() {
    return std::getenv(kChildMark) != nullptr;
}

// Runs the current test again in a child process with `env` ("NAME=value") added; returns
// the child's exit status (0 when the test passed there).
inline int RunInChild(const std::vector<std::string> &env) {
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string &add : env)
            if (entry.compare(0, add.find('=') + 1, add, 0, add.find('=') + 1) == 0)
                replaced = true;
        if (!replaced) envStrings.push_back(entry);
    }
    for (const std::string &add : env) envStrings.push_back(add);
    envStrings.push_back(std::string(kChildMark) + "=1");
    std::vector<char *> envp;
    for (std::string &s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::vector<char *> argv = {self.data(), const_cast<char *>(filter.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The environment that sends OpenAL Soft's output into `wavPath` as 16-bit stereo at 44100 Hz.
inline std::vector<std::string> WaveWriterEnv(const test::TempFolder &dir,
                                              const std::string &wavPath) {
    const std::string conf = dir.File("alsoft.conf");
    test::WriteFile(conf,
                    "[general]\nchannels = stereo\nsample-type = int16\nfrequency = 44100\n"
                    "[wave]\nfile = " +
                        wavPath + "\n");
    return {"ALSOFT_DRIVERS=wave", "ALSOFT_CONF=" + conf};
}

// Left-channel samples of a 16-bit stereo WAV file (the wave writer's output), whatever its
// header says about sizes: the writer fixes them only when the device closes.
inline std::vector<int16_t> LeftChannelOf(const std::string &path) {
    const std::string bytes = test::ReadFile(path);
    size_t at = 12;
    while (at + 8 <= bytes.size() && bytes.compare(at, 4, "data") != 0) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        at += 8 + size + (size & 1);
    }
    std::vector<int16_t> left;
    for (size_t i = at + 8; i + 4 <= bytes.size(); i += 4) {
        int16_t v;
        std::memcpy(&v, bytes.data() + i, 2);
        left.push_back(v);
    }
    return left;
}

// A stretch of sound between silences, in samples.
struct Span {
    size_t begin = 0, end = 0;
    size_t Length() const { return end - begin; }
};

// The stretches where the signal is louder than `threshold`, split by gaps longer than
// `minGap` samples.
inline std::vector<Span> SoundSpans(const std::vector<int16_t> &s, int threshold, size_t minGap) {
    std::vector<Span> spans;
    size_t lastLoud = 0;
    bool in = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (std::abs(s[i]) <= threshold) continue;
        if (!in || i - lastLoud > minGap) {
            if (in) spans.back().end = lastLoud + 1;
            spans.push_back({i, i});
            in = true;
        }
        lastLoud = i;
    }
    if (in) spans.back().end = lastLoud + 1;
    return spans;
}

// Frequency of a tone from its rising zero crossings over the middle of a span.
inline double ToneFrequency(const std::vector<int16_t> &s, const Span &span, int rate) {
    const size_t margin = span.Length() / 10;
    const size_t from = span.begin + margin, to = span.end - margin;
    size_t first = 0, last = 0, crossings = 0;
    for (size_t i = from + 1; i < to; ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

}  // namespace sound_test
