/*
 * Pins the readers of converter output to exact values. Durations and positions are in
 * milliseconds, and 0 means the text is refused: malformed, negative, missing its delimiter or too
 * large. The tests also cover the summary of a video stream line and its protection check, the
 * extraction of an error line with its three outcomes, and the probe bit rate, which is -1 when no
 * figure is found.
 */
#include <gtest/gtest.h>

#include <string>

#include "convert/converter_output.h"

namespace {

TEST(ConverterOutput, DurationAndPosition) {
    // Every text is given to both readers, so each row also checks that the other reader ignores
    // it. For example, 00:01:30.50 gives 90000 + 500 = 90500 ms.
    struct Case {
        std::string text;
        int duration;
        int position;
    } cases[] = {
        {"  Duration: 00:01:30.50, start: 0.000000, bitrate: 176 kb/s", 90500, 0},
        {"  Duration: N/A, start: 0.000000, bitrate: N/A", 0, 0},
        {"  Duration: 01:00:00.00,", 3600000, 0},
        {"Duration: 00:00:04.00", 0, 0},  // no closing comma
        {"frame=  12 fps=0.0 q=28.0 size=  0kB time=00:00:45.25 bitrate=  0.0kbits/s\r", 0, 45250},
        {"size=  0kB time=45.2 bitrate=", 0, 0},  // plain seconds are not a position
        {"time=00:00:45.25", 0, 0},               // no blank after the field
        {"time=N/A bitrate=N/A", 0, 0},
        {"time=aa:bb:cc ", 0, 0},
        // Times whose milliseconds do not fit are refused; the parts alone would overflow a
        // 64-bit product.
        {"time=2562047788016:00:00.00 ", 0, 0},
        {"time=-2562047788016:00:00.00 ", 0, 0},
        {"Duration: 00:153722867280913:00.00,", 0, 0},
        {"Duration: 00:00:" + std::string(400, '9') + ".00,", 0, 0},
        {"time=596:31:23.64 ", 0, 2147483640},  // the longest time that fits
        {"time=596:31:23.65 ", 0, 0},
        // The converter prints a negative time before the first frame of some sources: no
        // progress, and no duration either.
        {"frame=    0 fps=0.0 q=0.0 size=       0kB time=-00:00:00.02 bitrate=N/A\r", 0, 0},
        {"time=-00:00:05.00 ", 0, 0},
        {"time=00:-01:30.00 ", 0, 0},
        {"time=00:01:-30.00 ", 0, 0},
        {"  Duration: -00:00:05.00, start: 0.000000,", 0, 0},
        {"  Duration: -100:00:05.00,", 0, 0},
        {"  Duration: 00:00:-05.00,", 0, 0},
    };
    // The limit case: 596 h is 2145600000 ms, 31 min is 1860000 ms, and 23.64 s is 23640 ms, for
    // 2147483640 in total, just under the int maximum of 2147483647. One more hundredth gives
    // 2147483650, which is refused.
    for (const Case &c : cases) {
        EXPECT_EQ(ParseDuration(c.text), c.duration) << c.text;
        EXPECT_EQ(ParseTimePosition(c.text), c.position) << c.text;
    }
    // A field far longer than any real one is read without harm.
    std::string longField = "Duration: " + std::string(5000, '1') + ":00:00.00,";
    // Only a non-negative result is required for the 5000-digit hour field; the point is that
    // reading it does no harm.
    EXPECT_GE(ParseDuration(longField), 0);
    // A 4000-digit seconds field cannot fit in an int, so the position must be 0.
    EXPECT_EQ(ParseTimePosition("time=00:00:0" + std::string(4000, '1') + " "), 0);
}

// Per the expected values, the summary starts after "Video: " and ends at the frame rate. A line
// with only "tbr" reports that rate as "fps". A line with "fps" but no "tbr" gives nothing, and so
// do audio lines.
TEST(ConverterOutput, VideoLine) {
    const std::string banner =
        "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, "
        "176 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n";
    EXPECT_EQ(ParseVideoLine(banner),
              "h264 (High) (avc1 / 0x31637661), yuv420p, 1280x720, 176 kb/s, 25 fps");
    EXPECT_EQ(ParseVideoLine("Video: mpeg2video, yuv420p, 720x576, 25 tbr, 90k tbn"),
              "mpeg2video, yuv420p, 720x576, 25 fps");
    EXPECT_EQ(ParseVideoLine("Video: h264, 25 fps"), "");
    EXPECT_EQ(ParseVideoLine("Audio: aac, 25 tbr"), "");
    std::string longLine = "Video: " + std::string(3000, 'x') + " 30 fps, 30 tbr";
    // 3000 characters, plus " 30" (3), plus " fps" (4).
    EXPECT_EQ(ParseVideoLine(longLine).size(), 3000u + 3 + 4);

    // Both "DRM" and "drm" are detected, so the check ignores case.
    EXPECT_TRUE(IsProtectedVideoLine(ParseVideoLine("Video: wmv3 (DRM protected), 25 tbr")));
    EXPECT_TRUE(IsProtectedVideoLine("h264 drm, 25 fps"));
    EXPECT_FALSE(IsProtectedVideoLine(ParseVideoLine(banner)));
}

// Text returns the line from the error word to the end, including a trailing newline; the match
// can be "Error", "error" or a "swScaler: Unknown" line. After "[... @ 0x...]" only the text past
// the bracket and blank is kept, and an empty remainder still counts as Text. A bracket that never
// closes gives NoText, and no error marker at all gives None.
TEST(ConverterOutput, ErrorLines) {
    std::string text;
    EXPECT_EQ(FindErrorLine("frame= 1\nError while decoding stream #0:0\n", &text),
              ErrorLineResult::Text);
    EXPECT_EQ(text, "Error while decoding stream #0:0\n");
    EXPECT_EQ(FindErrorLine("Conversion failed: muxer error here", &text), ErrorLineResult::Text);
    EXPECT_EQ(text, "error here");
    EXPECT_EQ(FindErrorLine("swScaler: Unknown format 12", &text), ErrorLineResult::Text);
    EXPECT_EQ(text, "swScaler: Unknown format 12");
    EXPECT_EQ(FindErrorLine("[x @ 0x1] msg", &text), ErrorLineResult::Text);
    EXPECT_EQ(text, "msg");
    EXPECT_EQ(FindErrorLine("[x @ 0x1]", &text), ErrorLineResult::Text);  // nothing after "]"
    EXPECT_EQ(text, "");
    // The sentinel shows that NoText and None both leave the output string as it was.
    text = "kept";
    EXPECT_EQ(FindErrorLine("[x @ 0x1 no close", &text), ErrorLineResult::NoText);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(FindErrorLine("frame=  10 fps=0.0 time=00:00:01.00 ", &text), ErrorLineResult::None);
    EXPECT_EQ(text, "kept");
}

TEST(ConverterOutput, ProbeBitrate) {
    // The figure before " kb/s" after "bitrate: "; 176 here.
    EXPECT_EQ(ParseProbeBitrate("  Duration: 00:00:04.00, start: 0.000000, bitrate: 176 kb/s\n"),
              176);
    EXPECT_EQ(ParseProbeBitrate("bitrate: N/A\n"), -1);
    // A unit other than " kb/s" is refused with -1.
    EXPECT_EQ(ParseProbeBitrate("bitrate: 176 kbit"), -1);
    EXPECT_EQ(ParseProbeBitrate("no figure"), -1);
    // These two rows fix how digits mixed with colour codes are read: the first must be refused,
    // the second gives 812.
    EXPECT_EQ(ParseProbeBitrate("bitrate: \x1b[1;32m0000m812 kb/s"), -1);
    EXPECT_EQ(ParseProbeBitrate("bitrate: \x1b[0;33m;1m;812 kb/s"), 812);
}

}  // namespace
