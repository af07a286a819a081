// The subtitle operations against a fake MP4Box and mkvextract that record their arguments: the
// argument forms, the naming of extracted files, and that nothing but a complete result ever
// replaces the converted file.

#include "convert/subtitles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <future>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/string_helpers.h"
#include "tests/convert/engine_test_support.h"
#include "tests/support/test_support.h"

namespace {

using enginetest::Reports;

// The one fake binary that SetUp links under the names MP4Box and mkvextract; the environment
// variables set for it end in those names, so each link is driven and recorded separately.
const std::string kFakeTool = std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool";
// Contents of every converted file made by Output; a test that still reads this text afterwards
// has shown the output was not replaced.
const std::string kConverted = "converted video bytes";

// The argv file holds NUL-terminated words, so splitting on NUL rebuilds the argument list; for
// example "prog\0-srt\03\0" gives {"-srt", "3"} once the program path is dropped, and bytes after
// the last NUL are never pushed.
std::vector<std::string> ReadArgv(const std::string &path) {
    std::vector<std::string> words;
    std::string word;
    for (char c : test::ReadFile(path)) {
        if (c == 0) {
            words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    // The guard keeps an empty or missing file from erasing past the end; such a file yields an
    // empty list.
    if (!words.empty()) words.erase(words.begin());  // the program path
    return words;
}

TEST(SubtitleParsersTest, ProgressLanguageAndContainers) {
    struct Progress {
        const char *chunk;
        int mp4Box;
    } progress[] = {
        {"Importing SRT: |==========          | (50/100)\n", 50},
        {"Importing SRT: |====================| (100/100)", 100},
        {"(50/100) before any bar", 0},
        {"| (50 without a slash", 0},
        {"|(99999999999999999999/100)", 0},  // too long: no overflow
        {"|(250/100)", 100},
    };
    // As the table asserts, a count needs a "|" somewhere before "(n/total)", and is otherwise 0;
    // a count above the total is capped at 100, and a number too long to fit gives 0.
    for (const Progress &p : progress) EXPECT_EQ(ParseMp4BoxProgress(p.chunk), p.mp4Box) << p.chunk;

    // Only the first "N%" in a chunk counts, so the carriage-return case gives 98 rather than 100;
    // digits without "%" give 0.
    EXPECT_EQ(ParsePercent("Progress: 98%\rProgress: 100%"), 98);
    EXPECT_EQ(ParsePercent("Progress: 100%"), 100);
    EXPECT_EQ(ParsePercent("Progress: 100"), 0);
    EXPECT_EQ(ParsePercent("Progress"), 0);

    // A code is two or three ASCII letters in either case. The colon and quote cases matter
    // because the code is placed inside the ":lang=" part of the -add argument.
    for (const char *good : {"en", "eng", "FRA"}) EXPECT_TRUE(IsValidLanguageCode(good)) << good;
    for (const char *bad : {"", "e", "engl", "e:g", "e\"g", "ä"})
        EXPECT_FALSE(IsValidLanguageCode(bad)) << bad;

    // Chosen by extension regardless of case (".M4V" passes); "/a/mp4" has no extension and is
    // refused.
    for (const char *yes : {"/a/b.mp4", "/a/b.M4V", "/a/b.mov", "/a/b.3gp", "/a/b.m4a"})
        EXPECT_TRUE(CanHoldTextTrack(yes)) << yes;
    for (const char *no : {"/a/b.avi", "/a/b.mjpeg", "/a/b.wmv", "/a/b.mp3", "/a/mp4"})
        EXPECT_FALSE(CanHoldTextTrack(no)) << no;
}

class SubtitleFakeToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        enginetest::ResetEngine(&reports_, kFakeTool, userFolder_.Path() + "/");
        mp4Box_ = tools_.File("MP4Box");
        mkvExtract_ = tools_.File("mkvextract");
        // The links must exist before any test runs, so a failed symlink ends the test at once.
        ASSERT_EQ(symlink(kFakeTool.c_str(), mp4Box_.c_str()), 0);
        ASSERT_EQ(symlink(kFakeTool.c_str(), mkvExtract_.c_str()), 0);
        SetSubtitleToolPaths(mp4Box_.c_str(), mkvExtract_.c_str());
        argv_ = tools_.File("argv");
        // Both tools record into one file, so each ReadArgv reads the arguments of whichever tool
        // ran last.
        setenv("FAKE_TOOL_ARGV_FILE_MP4BOX", argv_.c_str(), 1);
        setenv("FAKE_TOOL_ARGV_FILE_MKVEXTRACT", argv_.c_str(), 1);
        srt_ = userFolder_.File("temp.srt");
        // A one-cue subtitle rewritten for every test; the embedding tests pass it as the track to
        // add.
        ASSERT_TRUE(test::WriteFile(srt_, "1\n00:00:01,000 --> 00:00:02,000\nHello\n"));
    }
    void TearDown() override {
        // Scripts and argv files would otherwise carry over into later tests run in the same
        // process.
        for (const char *name : {"FAKE_TOOL_ARGV_FILE_MP4BOX", "FAKE_TOOL_ARGV_FILE_MKVEXTRACT",
                                 "FAKE_TOOL_SCRIPT_MP4BOX", "FAKE_TOOL_SCRIPT_MKVEXTRACT"})
            unsetenv(name);
        // Drops any probe a test installed.
        SetSubtitleFreeSpaceProbe(nullptr);
    }

    // Each newline-separated line of the steps is one step for the fake tool; an escaped "\\n"
    // inside a step is output text, not a step break.
    void Script(const char *tool, const std::string &steps) {
        setenv((std::string("FAKE_TOOL_SCRIPT_") + tool).c_str(), steps.c_str(), 1);
    }
    // A converted file in the output folder.
    std::string Output(const std::string &name) {
        std::string path = outputs_.File(name);
        // EXPECT rather than ASSERT lets a case still run when writing fails, and the later reads
        // then report the problem.
        EXPECT_TRUE(test::WriteFile(path, kConverted));
        return path;
    }

    Reports reports_;
    test::TempFolder userFolder_, outputs_, tools_;
    std::string mp4Box_, mkvExtract_, argv_, srt_;
};

TEST_F(SubtitleFakeToolTest, EmbedBuildsTheToolArgumentsAndReplacesTheOutput) {
    struct Case {
        const char *name;
        const char *language;
        bool ipod;
        const char *langOption;
    } cases[] = {
        {"clip.m4v", "eng", false, ":lang=eng"},
        {"clip.MOV", "fra", true, ":lang=fra"},
        {"clip.mp4", "engl", false, ""},  // four letters: no language
        {"clip.3gp", "e:g", false, ""},   // would add an option of its own
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = Output(c.name);
        // MP4Box is made to write ".tmp." plus the output's extension in the output's own folder,
        // so the replacement never crosses folders.
        const std::string temp = outputs_.Path() + "/.tmp." + GetFileExtension(output);
        // The script reports half progress, writes the temp file, then reports completion, which
        // is what a complete run looks like.
        Script("MP4BOX", "out Importing SRT: |==========          | (50/100)\\n\nfile " + temp +
                             " with subtitles\nout |====================| (100/100)\\n\n");
        EXPECT_EQ(EmbedSubtitles(output, srt_, c.language, 60000), kSubtitleDone);
        // The user folder goes in as -tmp. Only cases with a valid code get ":lang=", and only the
        // .MOV case sets ipod and so adds "-ipod".
        std::vector<std::string> want = {"-tmp",  userFolder_.Path(),
                                         "-add",  srt_ + ":hdlr=sbtl" + c.langOption + ":group=2",
                                         "-name", "3=zelmora_sub"};
        if (c.ipod) want.push_back("-ipod");
        want.insert(want.end(), {output, "-out", temp});
        EXPECT_EQ(ReadArgv(argv_), want);
        // The output now holds the temp's contents and the temp is gone.
        EXPECT_EQ(test::ReadFile(output), "with subtitles");
        EXPECT_FALSE(FileExists(temp));
    }
    // Status is checked first and progress last across all four cases: embedding is announced, and
    // the final report is complete.
    EXPECT_EQ(reports_.Status().front(), kStatusEmbeddingSubtitles);
    EXPECT_EQ(reports_.Progress().back(), 1.0f);
}

// Whatever goes wrong, the converted file stays byte for byte as it was and no temp file is left.
TEST_F(SubtitleFakeToolTest, FailedEmbeddingLeavesTheOutputAsItWas) {
    const std::string output = Output("clip.mp4");
    const std::string temp = outputs_.Path() + "/.tmp.mp4";
    struct Case {
        const char *what;
        std::string script;
    } cases[] = {
        {"progress, partial file, then exit 1",
         "out |=====     | (50/100)\\n\nfile " + temp + " half\nexit 1\n"},
        {"progress and exit 0 but no file", "out |==========| (100/100)\\n\nexit 0\n"},
        {"progress and an empty file", "out |==========| (100/100)\\n\nfile " + temp + " \n"},
        {"a file but no progress", "file " + temp + " whole\nexit 0\n"},
        {"crash after progress", "out |=====     | (50/100)\\n\nfile " + temp + " half\ncrash\n"},
    };
    // Together the cases show that a zero exit is not enough: the temp must exist and be non-empty
    // and progress must have been seen, and a crash or non-zero exit fails even after progress.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script("MP4BOX", c.script);
        EXPECT_EQ(EmbedSubtitles(output, srt_, "eng", 60000), kSubtitleFailed);
        EXPECT_EQ(test::ReadFile(output), kConverted);
        EXPECT_FALSE(FileExists(temp));
    }
}

TEST_F(SubtitleFakeToolTest, EmbedRefusesBeforeStartingTheTool) {
    Script("MP4BOX", "exit 0\n");
    // A container without text tracks (devices that write AVI under ".mjpeg").
    const std::string mjpeg = Output("clip.mjpeg");
    // Refused by extension alone; the output is untouched.
    EXPECT_EQ(EmbedSubtitles(mjpeg, srt_, "eng", 60000), kSubtitleFailed);
    EXPECT_EQ(test::ReadFile(mjpeg), kConverted);
    // Not room for a second copy.
    const std::string output = Output("clip.mp4");
    // With the probe reporting 41 bytes the code answers NoSpace.
    SetSubtitleFreeSpaceProbe([](const std::string &) -> int64_t { return 41; });
    EXPECT_EQ(EmbedSubtitles(output, srt_, "eng", 60000), kSubtitleNoSpace);
    // With the probe still at 41, a missing subtitle gives Failed, not NoSpace.
    EXPECT_EQ(EmbedSubtitles(output, userFolder_.File("missing.srt"), "eng", 60000),
              kSubtitleFailed);
    // No argv file means none of the three calls above started MP4Box.
    EXPECT_FALSE(FileExists(argv_));

    // Free space that cannot be read counts as enough.
    SetSubtitleFreeSpaceProbe([](const std::string &) -> int64_t { return kFreeSpaceUnknown; });
    // This time the script writes a non-empty temp and reports completion, so the only question
    // left is the unknown free space.
    Script("MP4BOX", "file " + outputs_.Path() + "/.tmp.mp4 new\nout |==| (100/100)\\n\n");
    EXPECT_EQ(EmbedSubtitles(output, srt_, "eng", 60000), kSubtitleDone);
}

TEST_F(SubtitleFakeToolTest, EmbedRepairsTheSubtitleFirst) {
    // CRLF line ends and an end time earlier than the start.
    ASSERT_TRUE(test::WriteFile(srt_, "1\r\n00:00:05,000 --> 00:00:04,000\r\nText\r\n"));
    Script("MP4BOX", "exit 1\n");
    // The result is ignored: the repair is written before MP4Box runs, so it stays even though the
    // tool exits 1, and an empty language is accepted.
    EmbedSubtitles(Output("clip.mp4"), srt_, "", 60000);
    // The bad end 00:00:04,000 becomes start plus two seconds, 00:00:07,000, and the CRLF endings
    // survive.
    EXPECT_EQ(test::ReadFile(srt_), "1\r\n00:00:05,000 --> 00:00:07,000\r\nText\r\n");
}

TEST_F(SubtitleFakeToolTest, StopKillsTheToolAndRemovesItsTempFile) {
    const std::string output = Output("clip.m4v");
    const std::string temp = outputs_.Path() + "/.tmp.m4v";
    // The 120-second sleep outlasts the 30-second wait below, so only a stop that kills the tool
    // lets the job end in time.
    Script("MP4BOX", "file " + temp + " partial\nout |=====     | (50/100)\\n\nsleep 120000\n");
    std::future<int> job =
        std::async(std::launch::async, [&] { return EmbedSubtitles(output, srt_, "eng", 60000); });
    // Waiting for progress makes sure the tool has started and written its partial temp before the
    // stop.
    ASSERT_TRUE(test::WaitFor([&] { return reports_.SawProgress(); }));
    StopConversion();
    ASSERT_EQ(job.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(job.get(), kSubtitleStopped);
    EXPECT_FALSE(FileExists(temp));
    EXPECT_EQ(test::ReadFile(output), kConverted);
    // A later call in the same (stopped) job does not start anything.
    EXPECT_EQ(EmbedSubtitles(output, srt_, "eng", 60000), kSubtitleStopped);
}

TEST_F(SubtitleFakeToolTest, ExtractionArgumentsAndNames) {
    const std::string source = outputs_.File("source.mp4");
    ASSERT_TRUE(test::WriteFile(source, "source"));
    // MP4Box writes beside the asked name with the track number and "_text" added, and the call
    // returns that name through the pointer.
    const std::string written = userFolder_.File("temp_3_text.srt");

    // MP4Box: stream 2 is track 3, written beside the asked name.
    Script("MP4BOX", "file " + written + " 1\\n\nout |====| (100/100)\\n\n");
    std::string srt = srt_;
    // Stream index 2 is passed to MP4Box as track 3, one more than the index.
    EXPECT_EQ(ExtractMp4Subtitles(source, &srt, 2), kSubtitleDone);
    EXPECT_EQ(ReadArgv(argv_), (std::vector<std::string>{"-srt", "3", source, "-out", srt_}));
    EXPECT_EQ(srt, written);
    EXPECT_EQ(reports_.Status().back(), kStatusExtractingSubtitles);

    // A failure keeps the name and leaves no file behind.
    Script("MP4BOX", "file " + written + " 1\\n\nout |====| (100/100)\\n\nexit 1\n");
    srt = srt_;
    EXPECT_EQ(ExtractMp4Subtitles(source, &srt, 2), kSubtitleFailed);
    EXPECT_EQ(srt, srt_);
    // Even the file the tool wrote before failing is removed.
    EXPECT_FALSE(FileExists(written));

    // mkvextract: legacy "tracks" form, English progress.
    Script("MKVEXTRACT", "file " + srt_ + " 1\\n\nout Progress: 98%\\rProgress: 100%\\n\n");
    // Unlike MP4Box, mkvextract gets the track ID as given, 2 not 3.
    EXPECT_EQ(ExtractMkvSubtitles(source, 2, srt_), kSubtitleDone);
    EXPECT_EQ(ReadArgv(argv_),
              (std::vector<std::string>{"tracks", source, "2:" + srt_, "--ui-language", "en_US"}));
    Script("MKVEXTRACT", "out Error: No track with the ID 2 was found\\n\nexit 2\n");
    EXPECT_EQ(ExtractMkvSubtitles(source, 2, srt_), kSubtitleFailed);
    // The failure also removes the file left at the target path by the successful call above.
    EXPECT_FALSE(FileExists(srt_));
}

}  // namespace
