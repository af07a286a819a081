// The job driver: what it measures and derives, and the encoding run after a failed copy run.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "convert/convert_for_device.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/media_fixtures.h"
#include "tests/support/test_support.h"

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/avutil.h>
}

namespace {

using enginetest::Reports;

constexpr const char *kStandInLog = "MORVANE_CONVERT_TEST_STAND_IN_LOG";

// When the engine starts this test program as its converter (kStandInLog set), it logs its
// arguments, refuses every copy run the way a failing converter does, and hands every other run
// to the real converter.
struct ConverterStandIn {
    ConverterStandIn() {
        const char *log = getenv(kStandInLog);
        if (!log) return;
        std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
        std::vector<std::string> args;
        for (std::string word; std::getline(cmdline, word, '\0');) args.push_back(word);
        std::string line;
        bool copy = false;
        for (size_t i = 1; i < args.size(); ++i) {
            line += (i > 1 ? " " : "") + args[i];
            copy = copy || args[i] == "copy";
        }
        if (FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", line.c_str());
            std::fclose(f);
        }
        if (copy) {
            std::printf("Press [q] to stop\nCould not write header for output file #0\n");
            std::fflush(stdout);
            _exit(1);
        }
        std::vector<char *> argv;
        args[0] = fixtures::Ffmpeg();
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
} g_standIn;

std::string SelfPath() {
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int g_device = -1;
int SelectedDevice() {
    return g_device;
}

ProbedSource g_measured;
bool FakeMeasure(const char *, ProbedSource *out) {
    *out = g_measured;
    return out->opened;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    size_t pos = 0, end;
    while ((end = text.find('\n', pos)) != std::string::npos) {
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

bool Has(const std::string &line, const std::string &words) {
    return (" " + line + " ").find(" " + words + " ") != std::string::npos;
}

class JobDriverTest : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceIdAccessor(SelectedDevice); }
    void TearDown() override {
        SetDeviceIdAccessor(nullptr);
        SetSourceMeasurer(nullptr);
        unsetenv(kStandInLog);
        unsetenv("FAKE_TOOL_SCRIPT");
        unsetenv("FAKE_TOOL_ARGV_FILE");
        InstallProgressHook(nullptr, nullptr);
    }
    Reports reports_;
    test::TempFolder temp_;
};

TEST_F(JobDriverTest, FailedCopyRunIsFollowedByOneEncodingRun) {
    enginetest::ResetEngine(&reports_, SelfPath(), temp_.Path());
    const std::string log = temp_.File("runs.log");
    setenv(kStandInLog, log.c_str(), 1);
    g_device = 12;
    const std::string source = fixtures::H264Hd();
    const std::string out = temp_.File("out.mp4");
    SourceMediaInfo info;
    ASSERT_EQ(ConvertForDevice(&info, source.c_str(), out.c_str(), true, true, nullptr, nullptr),
              kConvertSuccess)
        << GetLastErrorText();
    std::vector<std::string> runs = Lines(test::ReadFile(log));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(Has(runs[0], "-codec:v copy") && Has(runs[0], "-codec:a copy")) << runs[0];
    EXPECT_TRUE(Has(runs[0], "-async 1"));
    EXPECT_TRUE(Has(runs[1], "-codec:v libx264") && Has(runs[1], "-codec:a aac")) << runs[1];
    EXPECT_TRUE(Has(runs[1], "-b:v " + std::to_string(info.videoKbps + 50) + "k")) << runs[1];
    EXPECT_FALSE(Has(runs[1], "-async 1"));  // the re-run leaves the sync addition out
    std::vector<float> p = reports_.Progress();
    EXPECT_NE(std::find(p.begin(), p.end(), 0.0f), p.end());  // the row starts again from 0
    EXPECT_EQ(fixtures::Probe(out)["video.codec_name"], "h264");
}

void CancelOnRestart(float fraction, void *) {
    if (fraction == 0.0f) StopConversion();
}

TEST_F(JobDriverTest, CancelBetweenRunsPreventsTheSecond) {
    enginetest::ResetEngine(&reports_, SelfPath(), temp_.Path());
    InstallProgressHook(CancelOnRestart, nullptr);
    const std::string log = temp_.File("runs.log");
    setenv(kStandInLog, log.c_str(), 1);
    g_device = 12;
    const std::string source = fixtures::H264Hd();
    const std::string out = temp_.File("out.mp4");
    ConvertForDevice(nullptr, source.c_str(), out.c_str(), false, true, nullptr, nullptr);
    EXPECT_TRUE(IsConversionCancelled());
    EXPECT_EQ(Lines(test::ReadFile(log)).size(), 1u);
}

struct DeriveCase {
    const char *file;
    int width, height;
    float aspect, pixelAspect;
    int readerKbps;
    const char *probeLine;  // what the converter says of the whole file
    int device;
    int wantKbps;
    const char *wantWords;  // words the conversion run must contain
    int rotation = 0;       // the turn that shows the stored picture upright
};

TEST_F(JobDriverTest, DerivedFigures) {
    const DeriveCase cases[] = {
        {"a.mkv", 1280, 720, 1, 1, 0, "bitrate: 1500 kb/s", 12, 16000, "-s 1280x720"},
        {"a.mkv", 720, 576, 1, 1, 0, "bitrate: 1500 kb/s", 12, 6000, "-s 720x576"},
        {"a.mkv", 640, 480, 1, 1, 0, "bitrate: 1500 kb/s", 12, 1500, "-b:v 1550k"},
        // The extension's letter case changes neither the container nor how little its stated
        // rate says: the Matroska guess holds for "MKV" too.
        {"a.MKV", 1280, 720, 1, 1, 0, "bitrate: 1500 kb/s", 12, 16000, "-b:v 12000k"},
        {"a.mp4", 1280, 720, 1, 1, 50, "bitrate: 1500 kb/s", 12, 1500, "-b:v 1550k"},
        {"a.mp4", 1280, 720, 1, 1, 0, "bitrate: N/A", 12, 4000, "-b:v 4050k"},
        {"a.mp4", 1280, 720, 1, 1, 2500, "bitrate: 9 kb/s", 12, 2500, "-b:v 2550k"},
        // Square stream pixels but a wide decoder aspect: the picture is widened.
        {"a.mp4", 640, 480, 1, 4.0f / 3, 2000, "", 12, 2000, "-s 854x480 -aspect 1.7771"},
        // Stored 360 wide with 2:1 pixels: shown 720 wide, 1.25 as the PSP letterbox shows.
        {"a.mp4", 360, 576, 2, 2, 2000, "", 23, 2000, "-vf scale=300:240,pad=320:240:10:0"},
        // 9:10 pixels show 720 as exactly 648: even already, so no aspect of its own.
        {"a.mp4", 720, 576, 0.9f, 0.9f, 2000, "", 12, 2000, "-s 648x576 -r 25.00"},
        // Stored on its side: fitted as shown, 720x1280, while the Matroska guess still sees a
        // 1280-wide picture.
        {"a.mkv", 1280, 720, 1, 1, 0, "bitrate: 1500 kb/s", 12, 16000, "-s 406x720 -aspect 0.5625",
         90},
        // Turned 4:3 pixels become 3:4 ones: shown exactly 360 wide, so no aspect is needed.
        {"a.mp4", 640, 480, 4.0f / 3, 4.0f / 3, 2000, "", 12, 2000, "-s 360x640 -r 25.00", 270},
        {"a.mp4", 1280, 720, 1, 1, 2000, "", 12, 2000, "-s 1280x720", 180},
    };
    enginetest::ResetEngine(&reports_, std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool",
                            temp_.Path());
    SetSourceMeasurer(FakeMeasure);
    const std::string argv = temp_.File("argv");
    setenv("FAKE_TOOL_ARGV_FILE", argv.c_str(), 1);
    for (const DeriveCase &c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.width) + " turned " +
                     std::to_string(c.rotation));
        std::string source = temp_.File(c.file);
        test::WriteFile(source, "x");
        setenv("FAKE_TOOL_SCRIPT",
               (std::string("out   Duration: 00:00:10.00, start: 0.000000, ") + c.probeLine +
                "\\n\nexit 1\n")
                   .c_str(),
               1);
        g_measured = ProbedSource();
        g_measured.opened = true;
        g_measured.width = c.width;
        g_measured.height = c.height;
        g_measured.aspect = c.aspect;
        g_measured.pixelAspect = c.pixelAspect;
        g_measured.rotation = c.rotation;
        g_measured.fps = 25;
        g_measured.audioFrequency = 48000;
        g_measured.audioChannels = 2;
        g_measured.videoKbps = c.readerKbps;
        g_measured.audioKbps = 128;
        g_measured.table.count = 2;
        g_measured.table.entries[0].codecType = AVMEDIA_TYPE_VIDEO;
        g_measured.table.entries[0].codecId = AV_CODEC_ID_MPEG4;
        g_measured.table.entries[1].codecType = AVMEDIA_TYPE_AUDIO;
        g_measured.table.entries[1].codecId = AV_CODEC_ID_MP3;
        g_device = c.device;
        SourceMediaInfo info;
        EXPECT_EQ(ConvertForDevice(&info, source.c_str(), temp_.File("o.mp4").c_str(), false, false,
                                   nullptr, nullptr),
                  kConvertFailed);
        EXPECT_EQ(info.videoKbps, c.wantKbps);
        std::string run = test::ReadFile(argv);
        for (char &ch : run)
            if (ch == 0) ch = ' ';
        EXPECT_NE(run.find(c.wantWords), std::string::npos) << run;
    }
}

TEST(DisplayWidthTest, SampleAspectsWidenOrNarrowToWholePixels) {
    struct Case {
        int stored;
        float aspect, pixelAspect;
        int want;
    };
    const Case cases[] = {
        // Ratios whose float lies a hair below the exact value still give the exact width.
        {720, 9.0f / 10, 9.0f / 10, 648},
        {720, 33.0f / 40, 1, 594},
        {720, 7.0f / 6, 1, 840},
        {720, 5.0f / 3, 1, 1200},
        {704, 18.0f / 11, 1, 1152},
        // Square stream pixels: the decoder's aspect counts only when it is wider.
        {640, 1, 4.0f / 3, 853},
        {640, 1, 0.9f, 640},
        // No usable figure: no width rather than a wrapped or undefined one.
        {720, -1, 1, 0},
        {720, std::numeric_limits<float>::quiet_NaN(), 1, 0},
        {720, std::numeric_limits<float>::infinity(), 1, 0},
        {1 << 30, 16, 1, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DisplayWidth(c.stored, c.aspect, c.pixelAspect), c.want)
            << c.stored << " x " << c.aspect << " / " << c.pixelAspect;
    }
}

// A probe gives the figures a job measures before anything else: the picture as shown (a turned
// one upright), the shape of its pixels, the frame rate, the sound and the streams, as read from
// the file itself; a file that does not open gives nothing and leaves both records alone.
TEST_F(JobDriverTest, ProbingGivesWhatAJobMeasures) {
    struct Case {
        const char *what;
        std::string path;
        int width, height;
        float aspect, fps, frequency;
        int channels, interlaced;
    };
    const Case cases[] = {
        {"HD H.264", fixtures::H264Hd(), 1280, 720, 1, 25, 44100, 2, 0},
        {"interlaced MPEG-2 with 5.1", fixtures::InterlacedSd(), 720, 480, 1, 30000.0f / 1001,
         48000, 6, 1},
        {"pixels twice as wide", fixtures::Anamorphic(), 360, 576, 2, 25, 48000, 2, 0},
        {"stored on its side", fixtures::Marked(90), 180, 320, 1, 10, 44100, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.path.empty());
        SourceMediaInfo info;
        MediaStreamTable table;
        ASSERT_TRUE(ProbeMediaInfo(c.path.c_str(), &info, &table));
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_FLOAT_EQ(info.aspect, c.aspect);
        EXPECT_NEAR(info.fps, c.fps, 0.01);
        EXPECT_EQ(info.audioFrequency, c.frequency);
        EXPECT_EQ(info.audioChannels, c.channels);
        EXPECT_EQ(info.interlaced, c.interlaced);
        EXPECT_GT(info.audioKbps, 0);
        ASSERT_EQ(table.count, 2);
        EXPECT_EQ(table.entries[0].codecType, AVMEDIA_TYPE_VIDEO);
        EXPECT_EQ(table.entries[1].codecType, AVMEDIA_TYPE_AUDIO);
        EXPECT_TRUE(ProbeMediaInfo(c.path.c_str(), nullptr, nullptr));
    }

    SourceMediaInfo untouched;
    untouched.width = -7;
    MediaStreamTable table;
    table.count = 9;
    const std::string missing = temp_.File("missing.mp4");
    EXPECT_FALSE(ProbeMediaInfo(missing.c_str(), &untouched, &table));
    EXPECT_FALSE(ProbeMediaInfo(nullptr, &untouched, &table));
    EXPECT_EQ(untouched.width, -7);
    EXPECT_EQ(table.count, 9);
}

TEST_F(JobDriverTest, UnreadableSourceAndUnknownDevice) {
    enginetest::ResetEngine(&reports_, std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool",
                            temp_.Path());
    SetSourceMeasurer(FakeMeasure);
    g_measured = ProbedSource();  // did not open, no size
    g_device = 12;
    // The last words of the previous job's converter.
    ASSERT_TRUE(DetectErrorLine("[aac @ 0x55d0c0a1b2c0] Qavg: 60293.895\n"));
    ASSERT_FALSE(GetLastErrorText().empty());
    EXPECT_EQ(
        ConvertForDevice(nullptr, "/nowhere.mp4", "/tmp/o.mp4", false, false, nullptr, nullptr),
        kConvertFailed);
    EXPECT_TRUE(reports_.Status().empty());
    // This job's report must not quote them.
    EXPECT_EQ(GetLastErrorText(), "");
}

}  // namespace
