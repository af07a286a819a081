// The MP4Box stand-in with the real ffmpeg behind it: the two command forms the program uses, the
// result's text track as ffprobe sees it, and refusals that leave every file as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/string_helpers.h"
#include "tests/convert/subtitle_fixtures.h"
#include "tests/support/test_support.h"

namespace {

using namespace subtitle_test;

// The embedding command exactly as the program builds it.
std::vector<std::string> EmbedArgs(const std::string &tmpFolder, const std::string &srt,
                                   const std::string &lang, bool ipod, const std::string &output,
                                   const std::string &temp) {
    std::string add = srt + ":hdlr=sbtl" + (lang.empty() ? "" : ":lang=" + lang) + ":group=2";
    std::vector<std::string> args = {"-tmp", tmpFolder, "-add", add, "-name", "3=zelmora_sub"};
    if (ipod) args.push_back("-ipod");
    args.insert(args.end(), {output, "-out", temp});
    return args;
}

bool ShowsProgress(const std::string &output) {
    size_t bar = output.find('|');
    return bar != std::string::npos && output.find('(', bar) != std::string::npos;
}

struct EmbedCase {
    const char *fixture;
    const char *muxer;
    const char *outputName;  // the name the file has when the tool gets it
    const char *lang;        // as passed
    const char *storedLang;  // as ffprobe shows it
    const char *brand;       // the brand the result keeps
};

class Mp4BoxEmbedTest : public ::testing::TestWithParam<EmbedCase> {};

TEST_P(Mp4BoxEmbedTest, AddsNamedTextTrackAndKeepsTheOriginalStreams) {
    const EmbedCase &c = GetParam();
    const std::string clip = Clip(c.fixture, c.muxer);
    ASSERT_FALSE(clip.empty());
    test::TempFolder folder;
    // Colons in folder and file names: the -add value is read from the right.
    const std::string dir = folder.File("out:put");
    ASSERT_TRUE(CreateFolder(dir));
    const std::string output = dir + "/" + c.outputName;
    const std::string srt = dir + "/sub:1.srt";
    ASSERT_TRUE(FileCopy(clip, output, true));
    ASSERT_TRUE(test::WriteFile(srt, kSampleSrt));
    const std::string ext = GetFileExtension(output);
    const std::string temp = dir + "/.tmp." + ext;
    const std::string before = test::ReadFile(output);

    std::string log;
    const bool ipod = ToLower(ext) == "mov";
    ASSERT_EQ(RunTool(DataTool("MP4Box"), EmbedArgs(folder.Path(), srt, c.lang, ipod, output, temp),
                      &log),
              0)
        << log;
    EXPECT_NE(log.find("(100/100)"), std::string::npos) << log;
    EXPECT_EQ(test::ReadFile(output), before) << "the tool writes only its -out file";

    auto original = ProbeStreams(output);
    auto streams = ProbeStreams(temp);
    ASSERT_EQ(original.size(), 2u);
    ASSERT_EQ(streams.size(), 3u) << log;
    for (size_t i = 0; i < original.size(); ++i) {
        EXPECT_EQ(streams[i]["codec_name"], original[i]["codec_name"]);
        EXPECT_EQ(streams[i]["codec_tag_string"], original[i]["codec_tag_string"]);
    }
    EXPECT_EQ(streams[2]["codec_name"], "mov_text");
    EXPECT_EQ(streams[2]["codec_tag_string"], "tx3g");
    EXPECT_EQ(streams[2]["tag:handler_name"], "zelmora_sub");
    EXPECT_EQ(streams[2]["tag:language"], c.storedLang);
    const std::string bytes = test::ReadFile(temp);
    EXPECT_NE(bytes.find("sbtl"), std::string::npos) << "subtitle handler type";
    EXPECT_EQ(bytes.substr(8, 4), c.brand) << "major brand kept";

    // And back out again: the same cue texts.
    const std::string extracted = folder.File("temp.srt");
    ASSERT_EQ(RunTool(DataTool("MP4Box"), {"-srt", "3", temp, "-out", extracted}, &log), 0) << log;
    EXPECT_FALSE(FileExists(extracted));
    EXPECT_EQ(CueTexts(test::ReadFile(folder.File("temp_3_text.srt"))), CueTexts(kSampleSrt));
}

// The conversion tests (tests/convert) embed into mp4, m4v, mov and 3gp results; here the forms
// whose file brand must survive, under names with colons.
INSTANTIATE_TEST_SUITE_P(
    Containers, Mp4BoxEmbedTest,
    ::testing::Values(EmbedCase{"clip.m4v", "ipod", "clip.m4v", "FRA", "fra", "M4V "},
                      EmbedCase{"clip.mov", "mov", "clip.MOV", "ger", "ger", "qt  "},
                      // The portable player's files: the psp muxer takes no text track.
                      EmbedCase{"clip-psp.mp4", "psp", "M4V00001.MP4", "jpn", "jpn", "MSNV"}),
    [](const ::testing::TestParamInfo<EmbedCase> &i) { return std::string(i.param.muxer); });

TEST(Mp4BoxExtractTest, TakesTheTextTrackOutOfMatroska) {
    test::TempFolder folder;
    const std::string srt = folder.File("in.srt");
    ASSERT_TRUE(test::WriteFile(srt, kSampleSrt));
    const std::string mkv = MatroskaWithSubtitle(srt);
    ASSERT_FALSE(mkv.empty());
    const std::string out = folder.File("temp.srt");
    std::string log;
    ASSERT_EQ(RunTool(DataTool("MP4Box"), {"-srt", "3", mkv, "-out", out}, &log), 0) << log;
    EXPECT_NE(log.find("(100/100)"), std::string::npos) << log;
    EXPECT_EQ(CueTexts(test::ReadFile(folder.File("temp_3_text.srt"))), CueTexts(kSampleSrt));

    // Stream 1 is the audio: refused, nothing written.
    EXPECT_NE(RunTool(DataTool("MP4Box"), {"-srt", "2", mkv, "-out", out}, &log), 0);
    EXPECT_FALSE(ShowsProgress(log)) << log;
    EXPECT_FALSE(FileExists(folder.File("temp_2_text.srt")));
}

// Every refusal leaves the input as it was, writes no -out file and prints no progress.
TEST(Mp4BoxRefusalTest, RefusesWhatItCannotDoAndTouchesNothing) {
    test::TempFolder folder;
    const std::string srt = folder.File("sub.srt");
    ASSERT_TRUE(test::WriteFile(srt, kSampleSrt));
    const std::string notSrt = folder.File("playlist.srt");
    ASSERT_TRUE(test::WriteFile(notSrt, "#EXTM3U\n#EXTINF:1,\nclip.mp4\n"));
    const std::string mp4 = folder.File("clip.mp4");
    ASSERT_TRUE(FileCopy(Clip("clip.mp4", "mp4"), mp4, true));
    const std::string avi = folder.File("clip.avi");
    ASSERT_TRUE(FileCopy(AviClip(), avi, true));
    // Devices that write AVI pictures name their files ".mjpeg"; an AVI under ".mp4" is no MP4.
    const std::string mjpeg = folder.File("clip.mjpeg");
    ASSERT_TRUE(FileCopy(AviClip(), mjpeg, true));
    const std::string aviAsMp4 = folder.File("avi.mp4");
    ASSERT_TRUE(FileCopy(AviClip(), aviAsMp4, true));
    const std::string temp = folder.File(".tmp.out");
    // Only for the case that names the same file twice; the others expect no temp file at all.
    const std::string sameAsOut = folder.File(".tmp.mp4");

    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string input;
    };
    const std::string tmp = folder.Path();
    ASSERT_TRUE(FileCopy(mp4, sameAsOut, true));
    const Case cases[] = {
        {"avi output", EmbedArgs(tmp, srt, "eng", false, avi, temp), avi},
        {"mjpeg output", EmbedArgs(tmp, srt, "eng", false, mjpeg, temp), mjpeg},
        {"avi content named mp4", EmbedArgs(tmp, srt, "eng", false, aviAsMp4, temp), aviAsMp4},
        {"subtitle that is no subtitle", EmbedArgs(tmp, notSrt, "", false, mp4, temp), mp4},
        {"language with a colon", EmbedArgs(tmp, srt, "e:g", false, mp4, temp), mp4},
        {"-out is the input", EmbedArgs(tmp, srt, "", false, sameAsOut, sameAsOut), sameAsOut},
        {"no handler", {"-add", srt + ":group=2", "-name", "3=x", mp4, "-out", temp}, mp4},
        {"unknown option",
         {"-add", srt + ":hdlr=sbtl:group=2", "-name", "3=x", "-cat", mp4, "-out", temp},
         mp4},
        {"no -out", {"-add", srt + ":hdlr=sbtl:group=2", "-name", "3=x", mp4}, mp4},
        {"video track", {"-srt", "1", mp4, "-out", temp}, mp4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = test::ReadFile(c.input);
        std::string log;
        const int code = RunTool(DataTool("MP4Box"), c.args, &log);
        EXPECT_GT(code, 0) << log;
        EXPECT_FALSE(ShowsProgress(log)) << log;
        EXPECT_FALSE(FileExists(temp));
        EXPECT_FALSE(FileExists(folder.File(".tmp_1_text.srt")));
        EXPECT_EQ(test::ReadFile(c.input), before);
    }
}

}  // namespace
