/*
 * Checks that BuildConverterArgs turns a ConverterRun into the exact list of argument words for
 * the converter. Each table case copies one base run, changes a few fields and compares the whole
 * list. A second test expects an empty list whenever a field could not form a valid command. Two
 * further tests check that paths stay single words that cannot be read as options, and that
 * numbers keep a dot under a comma-decimal locale. That locale is built on demand under the test
 * work directory, and the test is skipped when it cannot be built or loaded.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "convert/converter_args.h"

namespace {

using Words = std::vector<std::string>;

// Base for every case. The "plain encode" case shows what it yields: 640x360 at 25.00 fps, libx264
// at 1000k, aac at 128k with two channels, mp4 and four threads. Aspect 0 adds no -aspect word.
// The blank in the source path shows that a path stays one word.
ConverterRun BaseRun() {
    ConverterRun r;
    r.source = "/media/in put.mkv";
    r.output = "/media/out.mp4";
    r.width = 640;
    r.height = 360;
    r.aspect = 0;
    r.fps = 25;
    r.videoCodec = kVideoX264;
    r.videoKbps = 1000;
    r.audioCodec = kAudioAac;
    r.audioKbps = 128;
    r.channels = 2;
    r.container = kContainerMp4;
    r.threads = 4;
    return r;
}

// The name is streamed on failure. change is a captureless lambda applied to a fresh base copy,
// and want is the full expected word list, in order.
struct ArgCase {
    const char *name;
    void (*change)(ConverterRun &);
    Words want;
};

// The expected lists fix the word order: input, -map words, size, aspect and rate, video codec and
// bit rate, extra video words, audio codec, bit rate and channels, extra audio words, -sn, -f,
// -threads, -y, then the output path.
TEST(BuildConverterArgs, Table) {
    const ArgCase cases[] = {
        {"plain encode",
         [](ConverterRun &) {},
         {"-i",
          "/media/in put.mkv",
          "-s",
          "640x360",
          "-r",
          "25.00",
          "-codec:v",
          "libx264",
          "-b:v",
          "1000k",
          "-codec:a",
          "aac",
          "-b:a",
          "128k",
          "-ac",
          "2",
          "-sn",
          "-f",
          "mp4",
          "-threads",
          "4",
          "-y",
          "/media/out.mp4"}},
        {"no video: one -vn and no picture words or video map",
         [](ConverterRun &r) {
             // The aspect is set even though there is no video, which checks that no -aspect word
             // appears. audioStream 2 yields "-map 0:2" and no map for video.
             r.videoCodec = kVideoNone;
             r.aspect = 1.5;
             r.audioStream = 2;
             r.container = kContainerMp3;
             r.audioCodec = kAudioMp3;
         },
         {"-i", "/media/in put.mkv", "-map", "0:2", "-vn", "-codec:a", "libmp3lame", "-b:a", "128k",
          "-ac", "2", "-sn", "-f", "mp3", "-threads", "4", "-y", "/media/out.mp4"}},
        {"copies: no sizes, rates, bit rates or channels; extra text still follows",
         [](ConverterRun &r) {
             // extraAudio has blanks at both ends, yet the expected list holds just "-async" and
             // "1", so the extra text is trimmed and split on blanks.
             r.videoCodec = kVideoCopy;
             r.audioCodec = kAudioCopy;
             r.aspect = 1.7778;
             r.extraVideo = "";
             r.extraAudio = " -async 1 ";
         },
         {"-i", "/media/in put.mkv", "-codec:v", "copy", "-codec:a", "copy", "-async", "1", "-sn",
          "-f", "mp4", "-threads", "4", "-y", "/media/out.mp4"}},
        {"audio left out still names a bit rate",
         [](ConverterRun &r) {
             // With no audio codec, both -codec:a and -ac are dropped, but "-b:a 128k" stays.
             r.audioCodec = kAudioNone;
             r.channels = 0;
         },
         {"-i", "/media/in put.mkv", "-s", "640x360", "-r", "25.00", "-codec:v", "libx264", "-b:v",
          "1000k", "-b:a", "128k", "-sn", "-f", "mp4", "-threads", "4", "-y", "/media/out.mp4"}},
        {"chosen tracks are mapped right after the source",
         [](ConverterRun &r) {
             // videoStream 0 still yields "-map 0:0", so index 0 counts as a chosen track. The
             // expected list for mjpeg with pcm has no -threads words.
             r.audioStream = 2;
             r.videoStream = 0;
             r.videoCodec = kVideoMjpeg;
             r.audioCodec = kAudioPcm;
         },
         {"-i",
          "/media/in put.mkv",
          "-map",
          "0:0",
          "-map",
          "0:2",
          "-s",
          "640x360",
          "-r",
          "25.00",
          "-codec:v",
          "mjpeg",
          "-b:v",
          "1000k",
          "-codec:a",
          "pcm_s16le",
          "-b:a",
          "128k",
          "-ac",
          "2",
          "-sn",
          "-f",
          "mp4",
          "-y",
          "/media/out.mp4"}},
        {"xvid: the size is scaled by -s only; deinterlacing heads the one filter chain",
         [](ConverterRun &r) {
             // An aspect of 4/3 is printed with four decimals as "1.3333". The -vf from the extra
             // text is merged into a single chain with yadif put in front of it, and
             // "-deinterlace" itself disappears.
             r.videoCodec = kVideoXvid;
             r.aspect = 4.0 / 3.0;
             r.extraVideo = "-vf pad=640:480:0:0,setdar=16/9 -g 250 -deinterlace";
             r.container = kContainerAvi;
         },
         {"-i",
          "/media/in put.mkv",
          "-s",
          "640x360",
          "-aspect",
          "1.3333",
          "-r",
          "25.00",
          "-codec:v",
          "libxvid",
          "-b:v",
          "1000k",
          "-vf",
          "yadif,pad=640:480:0:0,setdar=16/9",
          "-g",
          "250",
          "-codec:a",
          "aac",
          "-b:a",
          "128k",
          "-ac",
          "2",
          "-sn",
          "-f",
          "avi",
          "-threads",
          "4",
          "-y",
          "/media/out.mp4"}},
        {"deinterlacing alone becomes a filter; wmv2 takes no thread count",
         [](ConverterRun &r) {
             // "-deinterlace" with no -vf in the extra text becomes "-vf yadif" in its place,
             // between "-g 250" and "-async 1". The double blank produces no empty word.
             r.videoCodec = kVideoWmv2;
             r.audioCodec = kAudioWma;
             r.container = kContainerAsf;
             r.extraVideo = "-g 250  -deinterlace -async 1";
         },
         {"-i",
          "/media/in put.mkv",
          "-s",
          "640x360",
          "-r",
          "25.00",
          "-codec:v",
          "wmv2",
          "-b:v",
          "1000k",
          "-g",
          "250",
          "-vf",
          "yadif",
          "-async",
          "1",
          "-codec:a",
          "wmav2",
          "-b:a",
          "128k",
          "-ac",
          "2",
          "-sn",
          "-f",
          "asf",
          "-y",
          "/media/out.mp4"}},
    };
    // Each case starts from a new BaseRun copy, so one case's changes cannot leak into the next.
    for (const ArgCase &c : cases) {
        ConverterRun r = BaseRun();
        c.change(r);
        EXPECT_EQ(BuildConverterArgs(r), c.want) << c.name;
    }
}

// Each lambda breaks one rule, and the result must be empty. The rules are: empty source or
// output, negative width, negative or NaN aspect, infinite frame rate, zero video or audio bit
// rate, channel counts 9 and -1, and codec or container ids out of range, including container 0.
// The last two cases show that xvid needs both a nonzero width and a nonzero aspect.
TEST(BuildConverterArgs, RefusesWhatCannotBeAValidCommand) {
    void (*const refusals[])(ConverterRun &) = {
        [](ConverterRun &r) { r.source = ""; },
        [](ConverterRun &r) { r.output = ""; },
        [](ConverterRun &r) { r.width = -1; },
        [](ConverterRun &r) { r.aspect = -0.5; },
        [](ConverterRun &r) { r.aspect = std::numeric_limits<double>::quiet_NaN(); },
        [](ConverterRun &r) { r.fps = std::numeric_limits<double>::infinity(); },
        [](ConverterRun &r) { r.videoKbps = 0; },
        [](ConverterRun &r) { r.audioKbps = 0; },
        [](ConverterRun &r) { r.channels = 9; },
        [](ConverterRun &r) { r.channels = -1; },
        [](ConverterRun &r) { r.videoCodec = 8; },
        [](ConverterRun &r) { r.audioCodec = 7; },
        [](ConverterRun &r) { r.container = 10; },
        [](ConverterRun &r) { r.container = 0; },
        [](ConverterRun &r) {
            r.videoCodec = kVideoXvid;
            r.aspect = 1.5;
            r.width = 0;
        },
        [](ConverterRun &r) { r.videoCodec = kVideoXvid; },  // aspect 0
    };
    // The index is streamed on failure, because the lambdas have no names.
    for (size_t i = 0; i < std::size(refusals); ++i) {
        ConverterRun r = BaseRun();
        refusals[i](r);
        EXPECT_TRUE(BuildConverterArgs(r).empty()) << "case " << i;
    }
}

// The source holds quotes, a shell substitution and a " -c" fragment, and it must come through
// unchanged as the second word. The output "-y.mp4" must not be passed as given. The last word has
// to begin with '/' and end in "/-y.mp4", so that it cannot look like an option.
TEST(BuildConverterArgs, PathsStaySingleWordsAndNeverLookLikeOptions) {
    ConverterRun r = BaseRun();
    r.source = "/tmp/a \"b\" $(touch x) -c.mkv";
    r.output = "-y.mp4";
    Words args = BuildConverterArgs(r);
    // Stops the test before the indexing below if the list came back empty or short.
    ASSERT_GE(args.size(), 4u);
    EXPECT_EQ(args[1], r.source);
    EXPECT_EQ(args[args.size() - 2], "-y");
    EXPECT_EQ(args.back().front(), '/');
    EXPECT_EQ(args.back().substr(args.back().size() - 7), "/-y.mp4");
}

// A German locale built into the build tree once; empty when this machine cannot build one.
std::string CommaLocaleRoot() {
    // MORVANE_TEST_WORK_DIR is a macro the build must define; the locale is placed under it so the
    // system locales are left untouched.
    std::string root = std::string(MORVANE_TEST_WORK_DIR) + "/convert-locale";
    // localedef writes this LC_NUMERIC file. Once it exists, later runs skip the rebuild.
    std::string marker = root + "/de_DE.UTF-8/LC_NUMERIC";
    if (access(marker.c_str(), R_OK) != 0) {
        std::string command = "mkdir -p '" + root + "' && localedef -i de_DE -f UTF-8 '" + root +
                              "/de_DE.UTF-8' >/dev/null 2>&1";
        int status = std::system(command.c_str());
        (void)status;
        // An empty result tells the caller to skip.
        if (access(marker.c_str(), R_OK) != 0) return std::string();
    }
    return root;
}

TEST(BuildConverterArgs, NumbersIgnoreTheLocale) {
    std::string root = CommaLocaleRoot();
    if (root.empty()) GTEST_SKIP() << "localedef cannot build de_DE.UTF-8 here";
    // LOCPATH makes the C library look for locales under the generated root first.
    setenv("LOCPATH", root.c_str(), 1);
    // The locale is restored and any skip happens only after BuildConverterArgs has run. This way
    // the build runs under the comma locale, and nothing is left set for later tests.
    bool active = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    char printed[32];
    // Printed while the locale is active, as proof that "%.2f" really prints a comma under it.
    std::snprintf(printed, sizeof(printed), "%.2f", 29.97);
    ConverterRun r = BaseRun();
    r.fps = 29.97;
    r.aspect = 16.0 / 9.0;
    Words args = BuildConverterArgs(r);
    // The locale is reset and LOCPATH removed before any skip or assertion can leave the test
    // early.
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    if (!active) GTEST_SKIP() << "the generated de_DE.UTF-8 locale does not load";
    EXPECT_STREQ(printed, "29,97");  // the locale really was active
    // The base run has no -map words, so the words are: -i (0), source (1), -s (2), size (3),
    // -aspect (4), aspect value (5), -r (6), rate value (7).
    EXPECT_EQ(args[5], "1.7778");
    EXPECT_EQ(args[7], "29.97");
}

}  // namespace
