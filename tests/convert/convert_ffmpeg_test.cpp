// The whole job against the real converter: every preset family on a short generated clip, with
// ffprobe checking what the preset asks for.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "convert/convert_for_device.h"
#include "convert/mo_conv_proc.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/media_fixtures.h"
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

}  // namespace
