/*
 * Tests the small helpers: aligned allocation, integers and floats to and from text, in-place
 * ReplaceAll and SubString. Table-driven cases fix the edge behaviour: padding width, clamping to
 * the int range, and null or empty input. One test builds a decimal-comma locale with localedef to
 * show that StringToFloat reads a dot whatever LC_NUMERIC says. That test skips when the locale
 * cannot be built or loaded.
 */
#include "platform/small_helpers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(SmallHelpers, AlignedBlocksAreAlignedAndWholeBlockIsWritable) {
    // The sizes include zero, both sides of 32, a page plus one byte, and 1 MiB.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33},
                              size_t{4097}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        void *block = AlignedAlloc(size);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kBufferAlignment, 0u);
        std::memset(block, 0xAB, size);  // ASan reports any byte outside the block
        AlignedFree(block);
    }
    // AlignedFree must accept nullptr.
    AlignedFree(nullptr);
}

TEST(SmallHelpers, NumbersToText) {
    const struct {
        int value, width;
        std::string text;
    } cases[] = {
        {7, 2, "07"},
        {42, 2, "42"},
        {123, 2, "123"},
        {2026, 2, "2026"},
        {0, 0, "0"},
        {-7, 3, "-07"},
        {-5, 0, "-5"},
        {7, -3, "7"},
        {INT_MIN, 2, "-2147483648"},
        {5, 20, std::string(19, '0') + "5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IntToPaddedString(c.value, c.width), c.text) << c.value << " " << c.width;
    EXPECT_EQ(IntToString(-123), "-123");
    EXPECT_EQ(IntToString(INT_MAX), "2147483647");
}

TEST(SmallHelpers, TextToIntClampsToTheIntRange) {
    const std::pair<const char *, int> cases[] = {
        {"42abc", 42},
        {"", 0},
        {"  -7", -7},
        {"\t+8", 8},
        {"abc", 0},
        {"99999999999", INT_MAX},
        {"4294967297", INT_MAX},
        {"-99999999999", INT_MIN},
        {"-2147483648", INT_MIN},
        {"2147483647", INT_MAX},
        {"00012", 12},
        {"- 5", 0},
    };
    for (const auto &[text, value] : cases) EXPECT_EQ(StringToInt(text), value) << text;
    EXPECT_EQ(StringToInt(static_cast<const char *>(nullptr)), 0);
    EXPECT_EQ(StringToInt(std::string("17")), 17);
}

TEST(SmallHelpers, TextToFloat) {
    EXPECT_FLOAT_EQ(StringToFloat("0.5"), 0.5f);
    EXPECT_FLOAT_EQ(StringToFloat(" -29.97fps"), -29.97f);
    EXPECT_FLOAT_EQ(StringToFloat(std::string("1e3")), 1000.0f);
    EXPECT_EQ(StringToFloat(""), 0.0f);
    EXPECT_EQ(StringToFloat(static_cast<const char *>(nullptr)), 0.0f);
    EXPECT_EQ(StringToFloat("x"), 0.0f);
    // Unlike StringToInt, a value beyond float range gives infinity rather than a clamped number.
    EXPECT_TRUE(std::isinf(StringToFloat("1e300")));
}

// Builds a German locale (decimal comma) in the build tree once; "" when that is impossible here.
std::string CommaLocaleFolder() {
    const std::string root = std::string(MORVANE_TEST_WORK_DIR) + "/locale-float";
    const std::string target = root + "/de_DE.UTF-8";
    // A locale already built by an earlier run is reused.
    if (access((target + "/LC_NUMERIC").c_str(), R_OK) == 0) return root;
    mkdir(root.c_str(), 0755);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // localedef's output and warnings are discarded so they do not mix with the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char *argv[] = {"localedef", "-i", "de_DE", "-f", "UTF-8", target.c_str(), nullptr};
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, "localedef", &actions, nullptr, const_cast<char *const *>(argv),
                     environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn and a failed localedef both end here with "".
    return access((target + "/LC_NUMERIC").c_str(), R_OK) == 0 ? root : std::string();
}

TEST(SmallHelpers, TextToFloatIgnoresADecimalCommaLocale) {
    const std::string root = CommaLocaleFolder();
    if (root.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    // LOCPATH makes setlocale look in the generated folder.
    setenv("LOCPATH", root.c_str(), 1);
    const bool active = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const float half = StringToFloat("0.5");
    const float rate = StringToFloat("29.97");
    // A control reading with strtod under the same locale, to prove that the comma locale is
    // really in force.
    const double localeReading = std::strtod("0.5", nullptr);
    // The C locale is restored before any skip or expectation, so no later test runs under decimal
    // commas.
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
    if (!active) GTEST_SKIP() << "the generated locale does not load";
    EXPECT_EQ(localeReading, 0.0);  // the locale really reads "0.5" as 0
    EXPECT_FLOAT_EQ(half, 0.5f);
    EXPECT_FLOAT_EQ(rate, 29.97f);
}

TEST(SmallHelpers, ReplaceAll) {
    const struct {
        std::string subject, find, replacement, result;
        bool replaced;
    } cases[] = {
        {"one\ntwo\n", "\n", "\r\n", "one\r\ntwo\r\n", true},
        {"aaa", "a", "aa", "aaaaaa", true},  // the replacement holds the search text
        {"abc", "", "x", "abc", false},
        {"text", "###", "x", "text", false},
        {"a.b.c", ".", "", "abc", true},
    };
    // Taken by value because ReplaceAll changes the subject in place.
    for (auto c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(ReplaceAll(c.subject, c.find, c.replacement), c.replaced);
        EXPECT_EQ(c.subject, c.result);
    }
}

TEST(SmallHelpers, SubString) {
    EXPECT_EQ(SubString("abcdef", 2, 3), "cde");
    // The length is clamped to the end of the text, and a start at or past the end gives "".
    EXPECT_EQ(SubString("abcdef", 4, 100), "ef");
    EXPECT_EQ(SubString("abc", 3, 1), "");
    EXPECT_EQ(SubString("abc", 10, 1), "");
}

}  // namespace
