// The whole job against the real converter: every preset family on a short generated clip, with
// ffprobe checking what the preset asks for.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "convert/convert_for_device.h"
#include "convert/mo_conv_proc.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/media_fixtures.h"
#include "tests/support/shown_picture.h"
#include "tests/support/test_support.h"

namespace {

using enginetest::Reports;
using Fields = std::map<std::string, std::string>;

int g_device = -1;
int SelectedDevice() {
    return g_device;
}

double Rate(const std::string &fraction) {
    size_t slash = fraction.find('/');
    if (slash == std::string::npos) return std::atof(fraction.c_str());
    double den = std::atof(fraction.c_str() + slash + 1);
    return den > 0 ? std::atof(fraction.substr(0, slash).c_str()) / den : 0;
}

class ConvertFfmpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::ResetEngine(&reports_, fixtures::Converter(), temp_.Path());
        SetDeviceIdAccessor(SelectedDevice);
    }
    void TearDown() override { SetDeviceIdAccessor(nullptr); }

    int Convert(int device, const std::string &source, const std::string &output,
                bool remux = false, SourceMediaInfo *info = nullptr) {
        g_device = device;
        return ConvertForDevice(info, source.c_str(), output.c_str(), false, remux, nullptr,
                                nullptr);
    }

    Reports reports_;
    test::TempFolder temp_;
};

struct Family {
    int device;
    const char *name;
    int source;  // 0 HD H.264, 1 interlaced SD MPEG-2 with 5.1, 2 anamorphic
    const char *format;
    const char *brand;  // "" = not checked
    const char *video;  // "" = no picture
    int width, height;
    double fps;
    const char *audio;
    int channels, rate;
};

const Family kFamilies[] = {
    {12, "h264_baseline_mp4", 0, "mov", "isom", "h264", 1280, 720, 25, "aac", 2, 44100},
    {43, "h264_main_mov_6ch", 1, "mov", "qt  ", "h264", 720, 480, 29.97, "aac", 6, 48000},
    {19, "h264_24fps", 0, "mov", "isom", "h264", 1280, 720, 24, "aac", 2, 44100},
    {26, "mpeg4_mp4", 0, "mov", "isom", "mpeg4", 640, 368, 25, "aac", 2, 44100},
    {33, "mpeg4_3gp", 0, "mov", "3gp", "mpeg4", 480, 272, 25, "aac", 2, 44100},
    {28, "wmv_asf", 0, "asf", "", "wmv2", 640, 360, 25, "wmav2", 2, 44100},
    {31, "mjpeg_wii_interlaced", 1, "avi", "", "mjpeg", 640, 432, 29.97, "pcm_s16le", 1, 32000},
    {41, "xvid_480", 0, "avi", "", "mpeg4", 640, 368, 25, "mp3", 2, 44100},
    {5, "xvid_pal_interlaced", 1, "avi", "", "mpeg4", 720, 576, 25, "mp3", 2, 48000},
    {6, "xvid_ntsc_anamorphic", 2, "avi", "", "mpeg4", 720, 480, 30, "mp3", 2, 48000},
    {23, "psp_letterbox_interlaced", 1, "mov", "MSNV", "mpeg4", 368, 208, 29.97, "aac", 2, 24000},
    {12, "anamorphic_widened", 2, "mov", "isom", "h264", 720, 576, 25, "aac", 2, 48000},
    {51, "mp3_only", 0, "mp3", "", "", 0, 0, 0, "mp3", 2, 44100},
    {53, "aac_only", 1, "mov", "isom", "", 0, 0, 0, "aac", 2, 48000},
};

class PresetFamilyTest : public ConvertFfmpegTest, public ::testing::WithParamInterface<Family> {};

TEST_P(PresetFamilyTest, GivesWhatThePresetAsksFor) {
    const Family &f = GetParam();
    const std::string sources[] = {fixtures::H264Hd(), fixtures::InterlacedSd(),
                                   fixtures::Anamorphic()};
    ASSERT_FALSE(sources[f.source].empty());
    std::string out = temp_.File(std::string(f.name) + ".out");
    SourceMediaInfo info;
    ASSERT_EQ(Convert(f.device, sources[f.source], out, false, &info), kConvertSuccess)
        << GetLastErrorText();
    Fields p = fixtures::Probe(out);
    EXPECT_NE(p["format.format_name"].find(f.format), std::string::npos) << p["format.format_name"];
    if (*f.brand) {
        EXPECT_EQ(p["format.major_brand"].rfind(f.brand, 0), 0u) << p["format.major_brand"];
    }
    if (*f.video) {
        EXPECT_EQ(p["video.codec_name"], f.video);
        EXPECT_EQ(p["video.width"], std::to_string(f.width));
        EXPECT_EQ(p["video.height"], std::to_string(f.height));
        EXPECT_NEAR(Rate(p["video.r_frame_rate"]), f.fps, 0.01);
    } else {
        EXPECT_EQ(p.count("video.codec_name"), 0u);
    }
    EXPECT_EQ(p["audio.codec_name"], f.audio);
    EXPECT_EQ(p["audio.channels"], std::to_string(f.channels));
    EXPECT_EQ(p["audio.sample_rate"], std::to_string(f.rate));
    // The reader saw the interlaced source as such, so the run deinterlaced it.
    EXPECT_EQ(info.interlaced, f.source == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Devices, PresetFamilyTest, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family> &i) {
                             return std::string(i.param.name);
                         });

// ffmpeg pads 4:2:0 pictures to even sides only; a picture with an odd side must still get a
// frame it fits into, whichever branch of the DVD Xvid presets it takes.
TEST_F(ConvertFfmpegTest, XvidDvdTakesAPictureWithAnOddSide) {
    const struct {
        int width, height;
        const char *dar;
    } sources[] = {{720, 405, "16:9"}, {721, 404, "4:3"}};
    for (const auto &s : sources) {
        const std::string source = fixtures::OddSizedMpeg2(s.width, s.height, s.dar);
        ASSERT_FALSE(source.empty());
        Fields in = fixtures::Probe(source);
        ASSERT_EQ(in["video.width"], std::to_string(s.width));
        ASSERT_EQ(in["video.height"], std::to_string(s.height));
        ASSERT_EQ(in["video.pix_fmt"], "yuv420p");
        ASSERT_EQ(in["video.display_aspect_ratio"], s.dar);
        for (int device : {5, 6}) {
            SCOPED_TRACE(std::string(s.dar) + " device " + std::to_string(device));
            const std::string out = temp_.File("odd" + std::to_string(device) + ".avi");
            ASSERT_EQ(Convert(device, source, out), kConvertSuccess) << GetLastErrorText();
            Fields got = fixtures::Probe(out);
            EXPECT_EQ(got["video.codec_name"], "mpeg4");
            EXPECT_EQ(got["video.width"], "720");
            EXPECT_EQ(got["video.height"], device == 5 ? "576" : "480");
            EXPECT_EQ(got["video.display_aspect_ratio"], s.dar);
        }
    }
}

// The time of the first sample of `media`'s sound that is clearly not silence, or -1.
double FirstLoudSecond(const std::string &media, const std::string &raw) {
    constexpr int kRate = 32000;
    constexpr int kLoud = 1000;  // the tone peaks near 4096; silence and dither stay far below
    if (fixtures::RunTool(fixtures::Ffmpeg(),
                          {"-v", "error", "-y", "-i", media, "-map", "0:a:0", "-ac", "1", "-ar",
                           std::to_string(kRate), "-f", "s16le", raw}) != 0)
        return -1;
    std::ifstream in(raw, std::ios::binary);
    int16_t sample;
    for (long n = 0; in.read(reinterpret_cast<char *>(&sample), sizeof(sample)); ++n) {
        if (std::abs(static_cast<int>(sample)) > kLoud) return static_cast<double>(n) / kRate;
    }
    return -1;
}

// AVI keeps no start time per stream, so the Wii's output must carry a late sound start as
// silence; a sound that starts with the pictures must gain none.
TEST_F(ConvertFfmpegTest, WiiKeepsALateSoundInStepWithThePictures) {
    const struct {
        double delay;
        double earliest, latest;  // where the output's first loud sample may lie
    } cases[] = {{0.7, 0.65, 0.75}, {0, 0, 0.05}};
    for (const auto &c : cases) {
        SCOPED_TRACE("sound starts at " + std::to_string(c.delay) + " s");
        const std::string source = fixtures::LateSound(c.delay);
        ASSERT_FALSE(source.empty());
        ASSERT_NEAR(std::atof(fixtures::Probe(source)["audio.start_time"].c_str()), c.delay, 0.001);
        const std::string out = temp_.File("wii-late.avi");
        ASSERT_EQ(Convert(31, source, out), kConvertSuccess) << GetLastErrorText();
        const double loud = FirstLoudSecond(out, temp_.File("wii-late.raw"));
        EXPECT_GE(loud, c.earliest);
        EXPECT_LE(loud, c.latest);
    }
}

TEST_F(ConvertFfmpegTest, ProgressRisesToOne) {
    ASSERT_EQ(Convert(12, fixtures::H264Hd(), temp_.File("p.mp4")), kConvertSuccess);
    std::vector<float> p = reports_.Progress();
    ASSERT_FALSE(p.empty());
    for (size_t i = 1; i < p.size(); ++i) EXPECT_GE(p[i], p[i - 1]);
    EXPECT_EQ(p.back(), 1.0f);
    EXPECT_EQ(reports_.Status().back(), kStatusDone);
}

TEST_F(ConvertFfmpegTest, RefusedJobs) {
    EXPECT_EQ(Convert(23, fixtures::Silent(), temp_.File("psp.mp4")), kConvertPspWithoutAudio);
    EXPECT_EQ(Convert(7, fixtures::H264Hd(), temp_.File("none.mp4")), kConvertFailed);
    EXPECT_EQ(Convert(12, temp_.File("missing.mp4"), temp_.File("none.mp4")), kConvertFailed);
    EXPECT_TRUE(reports_.Status().empty());
}

std::string PictureDigest(const std::string &file) {
    std::string out;
    fixtures::RunTool(fixtures::Ffmpeg(),
                      {"-v", "error", "-i", file, "-map", "0:v:0", "-c", "copy", "-f", "md5", "-"},
                      &out);
    return out;
}

TEST_F(ConvertFfmpegTest, RemuxCopiesAFittingSource) {
    const std::string source = fixtures::H264Hd();
    const std::string out = temp_.File("copy.mp4");
    ASSERT_EQ(Convert(12, source, out, true), kConvertSuccess) << GetLastErrorText();
    Fields in = fixtures::Probe(source), got = fixtures::Probe(out);
    for (const char *key : {"video.codec_name", "video.width", "video.height", "video.nb_frames",
                            "audio.codec_name", "audio.channels", "audio.sample_rate"})
        EXPECT_EQ(got[key], in[key]) << key;
    EXPECT_EQ(PictureDigest(out), PictureDigest(source));  // the very same coded pictures
}

TEST_F(ConvertFfmpegTest, StopEndsTheConverterPolitely) {
    const std::string source = fixtures::H264Hd(12);
    ASSERT_FALSE(source.empty());
    const std::string out = temp_.File("stopped.mp4");
    std::future<int> job = std::async(std::launch::async, [&] { return Convert(12, source, out); });
    ASSERT_TRUE(test::WaitFor([&] {
        return reports_.SawProgress() ||
               job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    StopConversion();
    EXPECT_EQ(job.get(), kConvertFailed);
    EXPECT_TRUE(IsConversionCancelled());
    // It quit on "q" (exit 0) and finished the file, rather than being killed.
    EXPECT_EQ(GetConverterProcess().GetExitCode(), 0);
    EXPECT_EQ(fixtures::Probe(out)["video.codec_name"], "h264");
}

// How one preset is run on a phone's clip: the picture stored on its side, with the turn that
// shows it upright.
struct TurnedRun {
    int device;
    const char *name;
    bool remux;
    bool fillsFrame;  // the frame is the picture (no black bars)
    int slack;        // pixels a side may be off the source's shape: the preset's alignment
};

const TurnedRun kTurnedRuns[] = {
    {12, "ipod_720p_box", false, true, 2},    // fitted into a box
    {23, "psp_letterbox", false, false, 16},  // scaled and padded into the PSP frame
    {5, "xvid_pal_bars", false, false, 4},    // bars computed from the picture's sides
    {41, "xvid_480p_box", false, true, 16},   // box with an alignment of 16
    {12, "ipod_720p_copy", true, true, 0},    // copied as it is
};

class TurnedSourceTest : public ConvertFfmpegTest, public ::testing::WithParamInterface<TurnedRun> {
protected:
    test::ShownPicture Show(const std::string &media) {
        const std::string ppm = temp_.File("shown.ppm");
        RemoveFile(ppm);
        fixtures::RunTool(fixtures::Ffmpeg(), test::ShowFirstPictureArgs(media, ppm));
        return test::ReadShownPicture(ppm);
    }
};

// A picture of `width` x `height` has `shape` (width / height) once one of its sides is moved by
// at most `slack` pixels.
::testing::AssertionResult HasShape(double width, double height, double shape, double slack) {
    if (height > 0 && shape > 0 &&
        std::min(std::abs(width - height * shape), std::abs(height - width / shape)) <= slack)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << width << "x" << height << " is not of shape " << shape;
}

// Every turn is converted into a picture of the upright shape with the marker where the upright
// source has it; an encoded picture is stored upright, a copied one keeps its turn.
TEST_P(TurnedSourceTest, KeepsTheUprightShapeAndOrientation) {
    const TurnedRun &r = GetParam();
    for (int word : {0, 90, 180, 270}) {
        SCOPED_TRACE("rotate=" + std::to_string(word));
        const std::string source = fixtures::Marked(word);
        ASSERT_FALSE(source.empty());
        const test::ShownPicture upright = Show(source);
        ASSERT_GT(upright.PictureHeight(), 0);
        ASSERT_NE(upright.marker, test::Corner::None);
        const double shape = static_cast<double>(upright.PictureWidth()) / upright.PictureHeight();

        const std::string out = temp_.File(std::string(r.name) + std::to_string(word) + ".out");
        ASSERT_EQ(Convert(r.device, source, out, r.remux), kConvertSuccess) << GetLastErrorText();
        Fields in = fixtures::Probe(source), got = fixtures::Probe(out);
        if (r.remux) {
            EXPECT_EQ(PictureDigest(out), PictureDigest(source));
            EXPECT_EQ(got["video.rotation"], in["video.rotation"]);
        } else {
            EXPECT_EQ(got.count("video.rotation"), 0u) << got["video.rotation"];
        }
        if (r.fillsFrame) {
            // The stored frame itself has the shape, for players that ignore the sample aspect.
            double w = std::atof(got["video.width"].c_str());
            double h = std::atof(got["video.height"].c_str());
            if (std::abs(std::atoi(got["video.rotation"].c_str())) % 180 == 90) std::swap(w, h);
            EXPECT_TRUE(HasShape(w, h, shape, r.slack));
        }
        const test::ShownPicture shown = Show(out);
        EXPECT_TRUE(HasShape(shown.PictureWidth(), shown.PictureHeight(), shape, r.slack + 2))
            << "in a frame of " << shown.width << "x" << shown.height;
        EXPECT_EQ(shown.marker, upright.marker);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, TurnedSourceTest, ::testing::ValuesIn(kTurnedRuns),
                         [](const ::testing::TestParamInfo<TurnedRun> &i) {
                             return std::string(i.param.name);
                         });

}  // namespace
