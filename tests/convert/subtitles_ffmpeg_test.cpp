// The subtitle step of real conversions: the engine's converter run, then our MP4Box over the real
// ffmpeg and Debian's mkvextract. ffprobe checks the text track and the streams kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/subtitles.h"
#include "platform/files.h"
#include "platform/string_helpers.h"
#include "tests/convert/engine_test_support.h"
#include "tests/convert/subtitle_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace subtitle_test;

// Container names in the comma-joined form the engine's stream table takes: the ISO family for
// every MP4-type source here, Matroska for the .mkv fixture.
constexpr const char *kIsoFamily = "mov,mp4,m4a,3gp,3g2,mj2";
constexpr const char *kMatroska = "matroska,webm";

// The sample's cues with CR LF line ends and a first cue that ends before it starts: the repair
// must mend it without losing the cue's text.
constexpr const char *kUserSrt =
    "1\r\n00:00:00,200 --> 00:00:00,100\r\nFirst line\r\n\r\n"
    "2\r\n00:00:01,000 --> 00:00:01,500\r\nCall 9999 | (50/100)\r\n\r\n"
    "3\r\n00:00:01,600 --> 00:00:01,900\r\nLast one\r\n";

class SubtitleConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a reset engine using the data folder's ffmpeg, with the user
        // folder as the place where temporary subtitle files may appear.
        enginetest::ResetEngine(&reports_, DataTool("ffmpeg"), userFolder_.Path() + "/");
        SetSubtitleToolPaths(DataTool("MP4Box").c_str(), DataTool("mkvextract").c_str());
        InstallSubtitleOperations();
        sampleSrt_ = userFolder_.File("sample.srt");
        // Every test gets its own sample.srt, because the folder is per fixture.
        ASSERT_TRUE(test::WriteFile(sampleSrt_, kSampleSrt));
    }
    // Installs a default-constructed SubtitleTools, so tools set in SetUp do not carry into later
    // tests.
    void TearDown() override { InstallSubtitleTools(SubtitleTools()); }

    // One copy run of the engine with the given subtitle choice.
    int Convert(const std::string &source, const std::string &container, int subtitle,
                const std::string &external, const std::string &language, const std::string &output,
                int containerNumber) {
        // The subtitle choice and the stream table reach the engine through these setters before
        // the run, not through the ConverterRun.
        TrackChoice choice;
        choice.subtitle = subtitle;
        choice.subtitlePath = external;
        choice.language = language;
        SetEngineTrackChoice(&choice);
        MediaStreamTable table;
        table.containerName = container;
        SetEngineStreamTable(table);
        ConverterRun run;
        run.source = source;
        run.output = output;
        run.videoCodec = kVideoCopy;
        run.videoKbps = 500;
        run.audioCodec = kAudioCopy;
        run.audioKbps = 64;
        run.container = containerNumber;
        // Returns the engine's result code, such as kConvertSuccess or
        // kConvertSubtitleEmbedFailed.
        return RunConverterJob(run);
    }

    std::vector<std::string> ExtractedCues(const std::string &file) {
        test::TempFolder folder;
        std::string log;
        // MP4Box names its result from the -out name plus the track and "_text", so x.srt becomes
        // x_3_text.srt. On failure, the log comes back as one "cue" so the comparison fails and
        // prints it.
        if (RunTool(DataTool("MP4Box"), {"-srt", "3", file, "-out", folder.File("x.srt")}, &log))
            return {log};
        return CueTexts(test::ReadFile(folder.File("x_3_text.srt")));
    }

    enginetest::Reports reports_;
    test::TempFolder userFolder_, outputs_;
    std::string sampleSrt_;
};

struct ConversionCase {
    const char *name;
    // Text passed to the engine as the language.
    int source;  // 0 plain clip + the user's file, 1 Matroska with a track, 2 MP4 with a track
    const char *output;
    int container;
    const char *language;
    // What ffprobe must report as tag:language.
    const char *stored;
};

class SubtitleEmbedTest : public SubtitleConversionTest,
                          public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(SubtitleEmbedTest, ResultHasTheTextTrackAndItsOwnStreams) {
    const ConversionCase &c = GetParam();
    // Source 0 keeps the plain MP4 clip and adds the user's file; sources 1 and 2 pick subtitle
    // stream 2 of a fixture that carries one.
    std::string source = Clip("clip.mp4", "mp4"), container = kIsoFamily, external;
    int subtitle = kSubtitleExternalFile;
    if (c.source == 0) {
        external = userFolder_.File("mine.srt");
        ASSERT_TRUE(test::WriteFile(external, kUserSrt));
    } else {
        source = c.source == 1 ? MatroskaWithSubtitle(sampleSrt_) : Mp4WithSubtitle(sampleSrt_);
        container = c.source == 1 ? kMatroska : kIsoFamily;
        subtitle = 2;
    }
    ASSERT_FALSE(source.empty());
    const std::string output = outputs_.File(c.output);
    ASSERT_EQ(Convert(source, container, subtitle, external, c.language, output, c.container),
              kConvertSuccess)
        << GetLastErrorText();

    auto streams = ProbeStreams(output);
    ASSERT_EQ(streams.size(), 3u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");
    EXPECT_EQ(streams[1]["codec_name"], "aac");
    EXPECT_EQ(streams[2]["codec_name"], "mov_text");
    EXPECT_EQ(streams[2]["codec_tag_string"], "tx3g");
    EXPECT_EQ(streams[2]["tag:handler_name"], "zelmora_sub");
    EXPECT_EQ(streams[2]["tag:language"], c.stored);
    // For the user's file, this passes only if the backwards first cue was mended and all three
    // texts survived. CueTexts strips the CR, so the CR LF and LF versions compare equal.
    EXPECT_EQ(ExtractedCues(output), CueTexts(kSampleSrt));

    // Only temporary copies were repaired or written; nothing is left behind.
    if (!external.empty()) {
        // The repair ran on a copy; the user's own bytes, including the backwards end, must stay
        // as written.
        EXPECT_EQ(test::ReadFile(external), kUserSrt);
    }
    EXPECT_FALSE(FileExists(outputs_.Path() + "/.tmp." + GetFileExtension(output)));
    EXPECT_FALSE(FileExists(userFolder_.File("temp.srt")));
    EXPECT_FALSE(FileExists(userFolder_.File("temp_3_text.srt")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, SubtitleEmbedTest,
    ::testing::Values(ConversionCase{"user_file_mp4", 0, "out.mp4", kContainerMp4, "eng", "eng"},
                      ConversionCase{"user_file_m4v", 0, "out.m4v", kContainerMp4, "fra", "fra"},
                      ConversionCase{"user_file_mov", 0, "out.MOV", kContainerMov, "ger", "ger"},
                      ConversionCase{"user_file_3gp", 0, "out.3gp", kContainer3gp, "", "und"},
                      ConversionCase{"matroska_track", 1, "mkv.mp4", kContainerMp4, "ger", "ger"},
                      ConversionCase{"mp4_track", 2, "mp4.m4v", kContainerMp4, "jpn", "jpn"}),
    [](const ::testing::TestParamInfo<ConversionCase> &i) { return std::string(i.param.name); });

TEST_F(SubtitleConversionTest, RealToolsExtractTheSameCues) {
    std::string srt = userFolder_.File("temp.srt");
    // The path is passed by pointer because extraction replaces it with the name the tool actually
    // wrote.
    ASSERT_EQ(ExtractMp4Subtitles(Mp4WithSubtitle(sampleSrt_), &srt, 2), kSubtitleDone);
    EXPECT_EQ(srt, userFolder_.File("temp_3_text.srt"));
    EXPECT_EQ(CueTexts(test::ReadFile(srt)), CueTexts(kSampleSrt));

    const std::string mkvSrt = userFolder_.File("temp.srt");
    ASSERT_EQ(ExtractMkvSubtitles(MatroskaWithSubtitle(sampleSrt_), 2, mkvSrt), kSubtitleDone);
    EXPECT_EQ(CueTexts(test::ReadFile(mkvSrt)), CueTexts(kSampleSrt));
    // A track the file does not have.
    EXPECT_EQ(ExtractMkvSubtitles(MatroskaWithSubtitle(sampleSrt_), 7, mkvSrt), kSubtitleFailed);
}

TEST_F(SubtitleConversionTest, AviOutputIsLeftAlone) {
    const std::string output = outputs_.File("out.avi");
    // AVI has no text track type, so the run is expected to end with the embed failure code.
    ASSERT_EQ(Convert(Clip("clip.mp4", "mp4"), kIsoFamily, kSubtitleExternalFile, sampleSrt_, "eng",
                      output, kContainerAvi),
              kConvertSubtitleEmbedFailed);
    const std::string converted = test::ReadFile(output);
    auto streams = ProbeStreams(output);
    // The converted video and audio are still written; only the text track is missing.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["codec_name"], "h264");

    // Even asked directly, and even with the stand-in's own refusal out of the way.
    EXPECT_EQ(EmbedSubtitles(output, sampleSrt_, "eng", 2000), kSubtitleFailed);
    // The refused embed must leave the output byte for byte as converted and leave no .tmp file.
    EXPECT_EQ(test::ReadFile(output), converted);
    EXPECT_FALSE(FileExists(outputs_.File(".tmp.avi")));
}

}  // namespace
