// SRT repair: end times before their start, cues beyond the video or out of order, blank lines
// after timing lines, the advertisement cue, line ends kept, files left alone when nothing changes.

#include "convert/srt_repair.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

// The text is streamed with each failure, so a failing row names its own input.
TEST(SrtTimeTest, ParsesAndFormats) {
    struct Case {
        const char *text;
        int64_t ms;
    };
    // Expected values are hours × 3,600,000 + minutes × 60,000 + seconds × 1000 + milliseconds:
    // 01:02:03,004 gives 3,600,000 + 120,000 + 3000 + 4 = 3,723,004. A dot also separates the
    // fraction, and one fraction digit counts as tenths (7 s + 500 = 7500). Input with no colon at
    // all gives 0. The 20-digit hour field is expected to stop at one billion hours.
    const Case cases[] = {
        {"00:00:05,999", 5999},  // digit by digit: no float rounding down
        {"01:02:03,004", 3723004},
        {"00:00:07.5", 7500},
        {"123:00:00,000", 442800000},
        {"02:30", 7200000},  // no second colon: the hours only
        {"5", 0},
        {"", 0},
        {"99999999999999999999:00:00,000", 1000000000LL * 3600000},  // clamped, no overflow
    };
    for (const Case &c : cases) EXPECT_EQ(ParseSrtTime(c.text), c.ms) << c.text;

    // Hours are padded to two digits and simply grow past them: 360002000 is 100 × 3,600,000 +
    // 2000, written as 100:00:02,000. Negative times format as zero.
    EXPECT_EQ(FormatSrtTime(7000), "00:00:07,000");
    EXPECT_EQ(FormatSrtTime(3723004), "01:02:03,004");
    EXPECT_EQ(FormatSrtTime(360002000), "100:00:02,000");
    EXPECT_EQ(FormatSrtTime(-5), "00:00:00,000");
}

// One repair example. The return value must be true exactly when `after` differs from `before`.
struct RepairCase {
    const char *what;
    std::string before;
    int64_t durationMs;
    std::string after;
};

// A backwards end becomes start + 2000 ms (5,000 gives 7,000; 100:00:00,000 gives 100:00:02,000).
// A duration of 0 cuts nothing by length. A cut keeps the blank line ending the cue before it and
// drops every later cue, even ones that start inside the video, like cue 3 at 20 s.
TEST(SrtRepairTest, RepairsTheTextAsDescribed) {
    const RepairCase cases[] = {
        {"end before start ends 2 s after the start", "1\n00:00:05,000 --> 00:00:04,000\nText\n",
         60000, "1\n00:00:05,000 --> 00:00:07,000\nText\n"},
        {"a CRLF file keeps its line ends and its cue text",
         "1\r\n00:00:05,000 --> 00:00:04,000\r\nText\r\n\r\n2\r\n00:00:08,000 --> "
         "00:00:09,000\r\nMore\r\n",
         60000,
         "1\r\n00:00:05,000 --> 00:00:07,000\r\nText\r\n\r\n2\r\n00:00:08,000 --> "
         "00:00:09,000\r\nMore\r\n"},
        {"cue settings after the end time stay",
         "1\n00:00:05,000 --> 00:00:04,000 X1:10 X2:20\nText\n", 60000,
         "1\n00:00:05,000 --> 00:00:07,000 X1:10 X2:20\nText\n"},
        {"100 hours and more do not spill into the next line",
         "1\n100:00:00,000 --> 00:00:01,000\nText\n", 0,
         "1\n100:00:00,000 --> 100:00:02,000\nText\n"},
        {"a cue beyond the video is cut from its number line on",
         "1\n00:00:10,000 --> 00:00:12,000\nIn\n\n2\n00:01:05,000 --> 00:01:06,000\nOut\n\n"
         "3\n00:00:20,000 --> 00:00:21,000\nAfter\n",
         60000, "1\n00:00:10,000 --> 00:00:12,000\nIn\n\n"},
        {"a cue ending before an earlier one cuts the rest",
         "1\n00:00:01,000 --> 00:00:05,000\nA\n\n2\n00:00:02,000 --> 00:00:03,000\nB\n\n"
         "3\n00:00:06,000 --> 00:00:07,000\nC\n",
         60000, "1\n00:00:01,000 --> 00:00:05,000\nA\n\n"},
        {"a repaired cue does not cut the cues after it",
         "1\n00:00:00,200 --> 00:00:00,100\nA\n\n2\n00:00:01,000 --> 00:00:01,500\nB\n", 60000,
         "1\n00:00:00,200 --> 00:00:02,200\nA\n\n2\n00:00:01,000 --> 00:00:01,500\nB\n"},
        {"blank lines after timing lines go",
         "1\n00:00:01,000 --> 00:00:02,000\n\n\nText\n\n2\r\n00:00:03,000 --> "
         "00:00:04,000\r\n\r\nMore\r\n",
         60000,
         "1\n00:00:01,000 --> 00:00:02,000\nText\n\n2\r\n00:00:03,000 --> "
         "00:00:04,000\r\nMore\r\n"},
        {"a line that is exactly 9999 starts the advertisement",
         "1\n00:00:01,000 --> 00:00:02,000\nText\n\n9999\n00:00:03,000 --> 00:00:04,000\nAd\n",
         60000, "1\n00:00:01,000 --> 00:00:02,000\nText\n\n"},
        {"9999 inside a line or a longer number does not",
         "1\n00:00:01,000 --> 00:00:02,000\nCall 9999 now\n\n19999\n00:00:03,000 --> "
         "00:00:04,000\n99990\n",
         60000,
         "1\n00:00:01,000 --> 00:00:02,000\nCall 9999 now\n\n19999\n00:00:03,000 --> "
         "00:00:04,000\n99990\n"},
        {"a text line that reads 9999 is no cue number",
         "1\n00:00:01,000 --> 00:00:02,000\nCall\n9999\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         60000,
         "1\n00:00:01,000 --> 00:00:02,000\nCall\n9999\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n"},
        {"a truncated last timing line", "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,0",
         60000, "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,0"},
        // A missing end time is read from the timing line alone, never from the cue text.
        {"a timing line that stops at the arrow gets an end; the text stays",
         "1\n00:00:05,000 -->\nHello world\n", 60000,
         "1\n00:00:05,000 --> 00:00:07,000\nHello world\n"},
        {"a missing end inside the file cuts nothing and keeps its line end",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:05,000 --> \r\nHello world\r\n\n"
         "3\n00:00:06,000 --> 00:00:08,000\nC\n",
         60000,
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:05,000 --> 00:00:07,000\r\nHello "
         "world\r\n\n3\n00:00:06,000 --> 00:00:08,000\nC\n"},
        {"an arrow at the very end of the text", "1\n00:00:00,000 -->", 0,
         "1\n00:00:00,000 --> 00:00:02,000"},
        // Lone CR line ends: the cue number is not read as part of the start time.
        {"lone CR line ends",
         "1\r00:00:05,000 --> 00:00:04,000\r\rText\r\r2\r00:00:08,000 --> "
         "00:00:09,000\rMore\r",
         60000,
         "1\r00:00:05,000 --> 00:00:07,000\rText\r\r2\r00:00:08,000 --> 00:00:09,000\rMore\r"},
    };
    // Each case works on its own copy, so one row's repair cannot leak into the next.
    for (const RepairCase &c : cases) {
        std::string text = c.before;
        const bool changed = RepairSrtText(text, c.durationMs);
        EXPECT_EQ(text, c.after) << c.what;
        EXPECT_EQ(changed, c.before != c.after) << c.what;
    }
}

// Cut-off files must never read or write past the end (run under the address sanitizer).
TEST(SrtRepairTest, TruncatedTimingLinesStayInBounds) {
    // CR LF, a backwards end and a blank line after the timing line in one cue, so the cuts below
    // land in every part of a timing line.
    const std::string full = "1\r\n00:00:05,000 --> 00:00:04,000\r\n\r\nText\r\n";
    // Every prefix from 0 bytes to the whole text is tried, including cuts inside the times, the
    // arrow and a CR LF pair.
    for (size_t length = 0; length <= full.size(); ++length) {
        std::string text = full.substr(0, length);
        // The result is not checked here; only out-of-range access would fail this run.
        RepairSrtText(text, 60000);
        std::string dropped = full.substr(0, length);
        DropBlankLinesAfterTimings(dropped);
        // Dropping blank lines only removes bytes, so a prefix can never grow.
        EXPECT_LE(dropped.size(), length);
    }
    std::string arrowAtEnd = "1\n00:00:05,000 -->";
    RepairSrtText(arrowAtEnd, 60000);
    // The input is exactly 18 bytes, so this checks that all of it survives in front of whatever
    // end time is appended.
    EXPECT_EQ(arrowAtEnd.compare(0, 18, "1\n00:00:05,000 -->"), 0);
}

// `count` well-formed cues numbered from 1, one second apart, LF line ends.
std::string NumberedCues(int count) {
    // Cue n runs from n s to n s + 500 ms, so times rise steadily and the numbers pass 9999 as an
    // ordinary cue.
    std::string text;
    for (int n = 1; n <= count; ++n) {
        text += std::to_string(n) + "\n" + FormatSrtTime(n * 1000LL) + " --> " +
                FormatSrtTime(n * 1000LL + 500) + "\nLine " + std::to_string(n) + "\n\n";
    }
    return text;
}

// Duration 0 keeps the length cut out of the way, so only the number and order rules decide.
TEST(SrtRepairTest, LongFilesKeepCue9999AndLoseOnlyTheAppendedOne) {
    const std::string film = NumberedCues(10050);
    std::string text = film;
    // Cue 9999 here sits in sequence between 9998 and 10000, so nothing changes and false comes
    // back.
    EXPECT_FALSE(RepairSrtText(text, 0));
    EXPECT_EQ(text, film);

    // The film text ends in a blank line, so removing exactly these appended bytes gives the film
    // back.
    const std::string advert = "9999\n00:00:01,000 --> 00:00:04,000\nSubtitles by someone\n";
    text = film + advert;
    EXPECT_TRUE(RepairSrtText(text, 0));
    EXPECT_EQ(text, film);
}

TEST(SrtRepairFileTest, RewritesOnlyChangedFiles) {
    test::TempFolder folder;
    const std::string path = folder.File("temp.srt");

    // Untouched: not written at all (same bytes, same modification time).
    const std::string good =
        "\xEF\xBB\xBF"
        "1\r\n00:00:01,000 --> 00:00:02,000\r\nFine\r\n";
    ASSERT_TRUE(test::WriteFile(path, good));
    // Access and modification times are set to 1,000,000,000 s. Any write-back, even with the same
    // bytes, would move the modification time and fail the check below.
    struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    // The leading UTF-8 byte order mark is part of the expected bytes, so it does not count as a
    // change.
    EXPECT_FALSE(RepairSrtFile(path, 60000));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(test::ReadFile(path), good);

    // Changed: written back with its own line ends.
    ASSERT_TRUE(test::WriteFile(path, "1\r\n00:00:05,000 --> 00:00:04,000\r\nText\r\n"));
    EXPECT_TRUE(RepairSrtFile(path, 60000));
    EXPECT_EQ(test::ReadFile(path), "1\r\n00:00:05,000 --> 00:00:07,000\r\nText\r\n");

    // Zero bytes (UTF-16 text): not SRT bytes, left as it is even though it holds " -->".
    const std::string wide("1\0\n\0 -->\0 0\0\n\0", 14);
    ASSERT_TRUE(test::WriteFile(path, wide + "9999\n"));
    EXPECT_FALSE(RepairSrtFile(path, 60000));
    EXPECT_EQ(test::ReadFile(path), wide + "9999\n");

    // A path that does not exist reports no change instead of failing.
    EXPECT_FALSE(RepairSrtFile(folder.File("missing.srt"), 60000));
}

}  // namespace
