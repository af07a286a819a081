/*
 * Tests for the version text, the processor count and number formatting that ignores the locale.
 * Most checks are tables of inputs with the exact output expected. The locale test builds a German
 * locale with localedef in the build tree and switches to it for the duration of the formatting
 * calls.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/app_version.h"
#include "platform/number_format.h"
#include "platform/system_info.h"

namespace {

// Only inputs with at least three numeric parts give text: the first three are kept and " for
// Linux" is appended, and anything else gives an empty string.
TEST(VersionTextTest, KeepsThreeNumbersAndNamesThePlatform) {
    struct Case {
        const char *dotted;
        const char *expected;
    } cases[] = {
        {"2.1.3.1", "2.1.3 for Linux"},
        {"1.0.0", "1.0.0 for Linux"},
        {"10.20.300", "10.20.300 for Linux"},
        {"1.2", ""},
        {"", ""},
        {"a.b.c", ""},
        {"1..3", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(FormatVersionText(c.dotted), c.expected) << c.dotted;

    const std::string &text = VersionText();
    ASSERT_FALSE(text.empty());
    // The text before the first space of VersionText must format back to the whole VersionText.
    EXPECT_EQ(FormatVersionText(text.substr(0, text.find(' '))), text);
}

TEST(CpuCountTest, FollowsTheAffinityOfTheCallingThread) {
    EXPECT_GE(GetCpuCount(), 1);
    EXPECT_LE(GetCpuCount(), sysconf(_SC_NPROCESSORS_CONF));

    // A process limited to one processor (taskset, a container) must not start more converter
    // threads than it may run.
    int pinned = -1;
    // The affinity is changed in a separate thread, so the test's own threads keep theirs. If
    // sched_setaffinity fails, pinned stays -1 and the check fails.
    std::thread worker([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(sched_getcpu(), &set);
        if (sched_setaffinity(0, sizeof(set), &set) == 0) pinned = GetCpuCount();
    });
    worker.join();
    EXPECT_EQ(pinned, 1);
}

// Negative decimals act as 0, so 1.5 gives "2". The values -0.25 and 0.125 are exact in binary, so
// they round to "-0.2" and "0.12". The largest float prints all its digits.
TEST(FormatFloatTest, PrintsTheAskedDecimals) {
    struct Case {
        float value;
        int decimals;
        const char *expected;
    } cases[] = {
        {29.97f, 2, "29.97"},    {25.0f, 0, "25"},
        {23.976f, 4, "23.9760"}, {1.5f, -3, "2"},
        {-0.25f, 1, "-0.2"},     {-3.4028235e38f, 2, "-340282346638528859811704183484516925440.00"},
        {0.125f, 2, "0.12"},     {1.0f, 3, "1.000"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatFloat(c.value, c.decimals), c.expected) << c.value << " " << c.decimals;
    // Asking for 1000 decimals gives "1." followed by 60 digits, so the count is capped at 60.
    EXPECT_EQ(FormatFloat(1.0f, 1000).size(), 2u + 60u);
}

// Builds a German locale into the build tree once; empty when this machine cannot.
std::string BuildCommaLocale() {
    // The marker file shows whether a previous run already built the locale, so localedef runs
    // only once.
    std::string root = std::string(MORVANE_TEST_WORK_DIR) + "/locale";
    std::string marker = root + "/de_DE.UTF-8/LC_NUMERIC";
    if (access(marker.c_str(), R_OK) != 0) {
        std::string command = "mkdir -p '" + root + "' && localedef -i de_DE -f UTF-8 '" + root +
                              "/de_DE.UTF-8' >/dev/null 2>&1";
        // The exit status is ignored; success is judged by whether the marker exists afterwards.
        int status = std::system(command.c_str());
        (void)status;
        if (access(marker.c_str(), R_OK) != 0) return std::string();
    }
    return root;
}

TEST(FormatFloatTest, IgnoresACommaDecimalLocale) {
    std::string root = BuildCommaLocale();
    if (root.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    setenv("LOCPATH", root.c_str(), 1);
    const char *set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (!set) {
        unsetenv("LOCPATH");
        GTEST_SKIP() << "the generated de_DE.UTF-8 locale does not load";
    }
    // Formatting under the active locale should print a comma, which proves the locale really took
    // effect.
    char printed[32];
    std::snprintf(printed, sizeof(printed), "%.2f", 29.97);
    std::string localeText = printed;

    std::string formatted = FormatFloat(29.97f, 2);
    std::string whole = FormatFloat(25.0f, 0);
    // The C locale and LOCPATH are restored before the checks, so the rest of the process runs
    // unaffected.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");

    EXPECT_EQ(localeText, "29,97");  // the locale really is active
    EXPECT_EQ(formatted, "29.97");
    EXPECT_EQ(whole, "25");
}

}  // namespace
