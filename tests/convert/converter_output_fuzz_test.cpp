// The readers of tool output (converter banner and progress lines, subtitle tool progress)
// against thousands of generated and damaged chunks (fixed seeds): no crash, no sanitizer
// report, and every result in its documented range.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/converter_output.h"
#include "convert/subtitles.h"
#include "tests/support/fuzz_input.h"

namespace {

// Number of fuzzed chunks per test run.
constexpr size_t kRuns = 10000;

// Fragments the parsers search for, plus colour escape codes, line ends, and spellings such as
// inf, nan and e308 that could trip number reading.
const std::vector<std::string> kTokens = {
    "Duration: ",        "time=", ":",       ".",    ",",    " ",    "-",          "N/A",
    "bitrate: ",         " kb/s", "Video: ", " fps", " tbr", "DRM",  "Error",      "error",
    "swScaler: Unknown", "@ 0x",  "]",       "|",    "(",    "/",    "Progress: ", "%",
    "\x1b[0;33m",        "\r",    "\n",      "inf",  "nan",  "e308",
};

// Realistic samples: a probe banner, a progress line, an error line, two progress formats from the
// subtitle tool, and a bit rate broken up by colour codes.
const std::vector<std::string> kSeeds = {
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'in.mp4':\n  Duration: 00:01:30.50, start: "
    "0.000000, bitrate: 176 kb/s\n  Stream #0:0(und): Video: h264 (High), yuv420p, 1280x720, "
    "25 fps, 25 tbr, 12800 tbn\nPress [q] to stop\n",
    "frame=  12 fps=0.0 q=28.0 size=       0kB time=00:00:45.25 bitrate=   0.0kbits/s\r",
    "[mp4 @ 0x55d0c0a1b2c0] Error while opening encoder\n",
    "Importing SRT: |====      | (40/100)\r",
    "Progress: 57%\r",
    "  Duration: 00:00:04.00, start: 0.000000, bitrate: \x1b[0;33m;1m;812 kb/s\n",
};

// A line built from the pieces the parsers look for, with numbers of any length and sign.
std::string GeneratedLine(test::InputMutator &m) {
    // Adding 1 to the piece count means every generated line holds at least one piece.
    std::string line;
    for (size_t piece = 1 + m.Below(8); piece > 0; --piece) {
        switch (m.Below(4)) {
            case 0:
                line += m.Pick(kTokens);
                break;
            case 1:
                // A run of up to 40 digits, with an optional minus sign, is long enough to
                // overflow any integer type the parsers could use.
                line += (m.OneIn(4) ? "-" : "") + m.Digits(m.OneIn(3) ? 40 : 6);
                break;
            case 2:
                // A time-like field with 20-digit parts, so that hours, minutes and seconds each
                // overflow by themselves.
                line += m.Digits(20) + ":" + m.Digits(20) + ":" + m.Digits(20) + "." + m.Digits(3) +
                        (m.OneIn(2) ? " " : ",");
                break;
            default: {
                const std::string &seed = m.Pick(kSeeds);
                // substr cuts the length at the end of the seed, so a slice near the end is just
                // shorter.
                line += seed.substr(m.Below(seed.size()), m.Below(40));
            }
        }
    }
    return line;
}

TEST(ConverterOutputFuzz, EveryResultStaysInItsRange) {
    // A fixed seed makes every run repeatable, so a run number from the trace points to the same
    // chunk again.
    test::InputMutator m(0xc0417);
    for (test::FuzzBudget budget(kRuns); budget.Next();) {
        // Done() already counts the current run, hence the minus one.
        const size_t run = budget.Done() - 1;
        const std::string chunk =
            m.OneIn(2) ? GeneratedLine(m) : m.Mutate(m.Pick(kSeeds), kTokens, 4096);
        SCOPED_TRACE("run " + std::to_string(run));

        EXPECT_GE(ParseDuration(chunk), 0);
        EXPECT_GE(ParseTimePosition(chunk), 0);
        // Without the "bitrate: " marker, the result must be -1. When the marker is present, any
        // value is allowed, and the call only has to finish without a crash.
        if (chunk.find("bitrate: ") == std::string::npos) {
            EXPECT_EQ(ParseProbeBitrate(chunk), -1);
        } else {
            ParseProbeBitrate(chunk);
        }
        const std::string video = ParseVideoLine(chunk);
        // Same form as in the unit tests: either nothing, or a summary ending in the frame rate.
        EXPECT_TRUE(video.empty() || video.ends_with(" fps"));
        // The result is not checked; the call runs so that a sanitizer can catch bad reads on a
        // fuzzed line.
        IsProtectedVideoLine(video);

        std::string error;
        if (FindErrorLine(chunk, &error) == ErrorLineResult::Text) {
            // The text returned for an error line is always a tail of the chunk.
            EXPECT_TRUE(chunk.ends_with(error));
        }

        const int mp4Box = ParseMp4BoxProgress(chunk);
        EXPECT_TRUE(mp4Box >= 0 && mp4Box <= 100) << mp4Box;
        const int percent = ParsePercent(chunk);
        EXPECT_TRUE(percent >= 0 && percent <= 100) << percent;
        // Stops at the first failing chunk, so one fault does not repeat thousands of times in the
        // log.
        if (HasFailure()) break;
    }
}

}  // namespace
