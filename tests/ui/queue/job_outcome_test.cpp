/*
 * Checks the functions that turn a conversion's result into what the queue shows.
 * RowStateForResult maps a result code to an optional negative row state, and IsITunesCategory
 * says which tab numbers are handed over. BuildFailureReport assembles the text shown after a
 * failure. Each test builds a MediaStreamTable from (type, name, tag) triples with MakeTable and
 * pairs it with one fixed SourceMediaInfo, so a case varies only the streams, the remux flag or
 * the encoder message. The report is checked whole once, then by its leading cause and its ending,
 * and last with tags of zero.
 */
#include "ui/queue/job_outcome.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/avutil.h>
}

#include <optional>
#include <string>
#include <vector>

namespace {

// Packs four characters into a codec tag with the first character in the lowest byte, so
// Tag("XVID") read back low byte first gives XVID again; the literal's fifth element, its
// terminator, is not used.
constexpr uint32_t Tag(const char (&text)[5]) {
    return uint32_t{static_cast<uint8_t>(text[0])} | uint32_t{static_cast<uint8_t>(text[1])} << 8 |
           uint32_t{static_cast<uint8_t>(text[2])} << 16 |
           uint32_t{static_cast<uint8_t>(text[3])} << 24;
}

struct Stream {
    int type;
    const char *name;
    uint32_t tag;
};

// Sets codecTag and codecTagCopy to the same value and numbers the streams from 0 in list order,
// using table.count as both the slot and the index.
MediaStreamTable MakeTable(const char *container, const std::vector<Stream> &streams) {
    MediaStreamTable table;
    table.containerName = container;
    for (const Stream &s : streams) {
        MediaStreamEntry &entry = table.entries[table.count];
        entry.codecType = s.type;
        entry.codecName = s.name;
        entry.codecTag = s.tag;
        entry.codecTagCopy = s.tag;
        entry.streamIndex = table.count++;
    }
    return table;
}

// The fractional values show that the report truncates: aspect 1.78 prints as 1 and fps 29.97 as
// 29.
SourceMediaInfo SampleInfo() {
    SourceMediaInfo info;
    info.width = 640;
    info.height = 480;
    info.aspect = 1.78f;
    info.pixelAspect = 1.0f;
    info.fps = 29.97f;
    info.interlaced = 0;
    info.videoKbps = 1200;
    info.audioChannels = 2;
    info.audioFrequency = 44100.0f;
    info.audioKbps = 128;
    return info;
}

TEST(JobOutcomeTest, ResultCodesGiveTheRowsEndState) {
    // Success and result 2 leave the row state unset. Every other code listed maps to a negative
    // state, and the unknown -1 shares the state of kConvertFailed.
    const std::pair<int, std::optional<float>> cases[] = {
        {kConvertSuccess, std::nullopt},           {2, std::nullopt},
        {kConvertSubtitleEmbedFailed, -400000.0f}, {kConvertSubtitleExtractFailed, -500000.0f},
        {kConvertSubtitleNoSpace, -600000.0f},     {kConvertFailed, -100000.0f},
        {kConvertPspWithoutAudio, -100000.0f},     {kConvertDiskFull, -200000.0f},
        {kConvertProtectedSource, -300000.0f},     {-1, -100000.0f},
    };
    for (const auto &[result, state] : cases) EXPECT_EQ(RowStateForResult(result), state) << result;

    // Indexed by tab: tabs 0 to 3 and 8 are handed over, the others are not, and neither is a
    // negative tab.
    const bool handedOver[] = {true, true, true, true, false, false, false, false, true, false};
    for (int tab = 0; tab < 10; ++tab) EXPECT_EQ(IsITunesCategory(tab), handedOver[tab]) << tab;
    EXPECT_FALSE(IsITunesCategory(-1));
}

TEST(JobOutcomeTest, TheReportListsTheSourceUnderItsCause) {
    // Two audio streams are given, but the expected report names only the first one, mp3float. The
    // data stream has an empty name, which is shown as unknown. The tag 0x55 prints as U followed
    // by a dot for each zero byte.
    MediaStreamTable table = MakeTable("avi", {{AVMEDIA_TYPE_VIDEO, "mpeg4", Tag("XVID")},
                                               {AVMEDIA_TYPE_AUDIO, "mp3float", 0x55},
                                               {AVMEDIA_TYPE_AUDIO, "ac3", Tag("ac-3")},
                                               {AVMEDIA_TYPE_DATA, "", Tag("tmcd")}});
    // With remux on, the decode cause is followed by the hint to disable remux, and the encoder
    // message closes the report after its heading line.
    EXPECT_EQ(BuildFailureReport(SampleInfo(), table, true, "Error while decoding stream #0:0"),
              "\nSorry, an error occurred trying to decode audio / video.\n"
              "You can disable remux option in preferences and try again.\n"
              "\n"
              "Input file info\n"
              "---------------------------------------------\n"
              "Container format: avi\n"
              "Video codec: mpeg4\n"
              "Video codec tag: XVID\n"
              "Audio codec: mp3float\n"
              "Audio codec tag: U...\n"
              "Data codec: unknown\n"
              "Data codec tag: tmcd\n"
              "width: 640\n"
              "height: 480\n"
              "aspect: 1\n"
              "pixel aspect: 1\n"
              "fps: 29\n"
              "interlaced: 0\n"
              "video bitrate: 1200\n"
              "audio channels: 2\n"
              "audio frequency: 44100\n"
              "audio bitrate: 128\n"
              "---------------------------------------------\n"
              "- Encoder msg -\n"
              "Error while decoding stream #0:0\n");
}

TEST(JobOutcomeTest, TheCauseFollowsTheFirstVideoStreamsTag) {
    const std::string decode = "\nSorry, an error occurred trying to decode audio / video.";
    const std::string screen =
        "\nSorry, this file uses Windows Media Video 9 Screen codec for the video stream, this is "
        "a Microsoft proprietary codec that is not currently supported by this software.";
    const std::string meeting =
        "\nSorry, this file uses GoToMeeting codec for the video stream, this is a Microsoft "
        "proprietary codec that is not currently supported by this software.";
    const std::string hint = "\nYou can disable remux option in preferences and try again.";
    struct CauseCase {
        std::vector<Stream> streams;
        bool remux;
        std::string cause;
    };
    // Only the first video stream's tag chooses the cause. MSS2 and G2M3 give codec texts and drms
    // gives the protected text. Any other video tag gives the decode text, plus the hint when
    // remux is on. A table without video gives no cause. The sixth case puts MSS1 second to show
    // that it is ignored.
    const CauseCase cases[] = {
        {{{AVMEDIA_TYPE_VIDEO, "mss2", Tag("MSS2")}}, true, screen},
        {{{AVMEDIA_TYPE_VIDEO, "g2m", Tag("G2M3")}}, true, meeting},
        {{{AVMEDIA_TYPE_VIDEO, "h264", Tag("drms")}},
         false,
         "\nSorry, this is a protected video file and can not be converted."},
        {{{AVMEDIA_TYPE_VIDEO, "h264", Tag("avc1")}}, true, decode + hint},
        {{{AVMEDIA_TYPE_VIDEO, "h264", Tag("avc1")}}, false, decode},
        {{{AVMEDIA_TYPE_VIDEO, "h264", Tag("avc1")}, {AVMEDIA_TYPE_VIDEO, "mss1", Tag("MSS1")}},
         false,
         decode},
        {{{AVMEDIA_TYPE_AUDIO, "aac", Tag("mp4a")}}, true, ""},
    };
    for (const CauseCase &c : cases) {
        SCOPED_TRACE(c.cause);
        const std::string report =
            BuildFailureReport(SampleInfo(), MakeTable("mov", c.streams), c.remux, "");
        // The cause is everything before the blank line that opens the input section, so an empty
        // cause means the report starts with that blank line.
        EXPECT_EQ(report.substr(0, report.find("\n\nInput file info")), c.cause);
        // Without an encoder message the report ends right after the closing rule.
        EXPECT_EQ(report.substr(report.size() - 47),
                  "---------------------------------------------\n\n");
    }
}

TEST(JobOutcomeTest, AMissingTagNeverCutsTheReport) {
    // Matroska streams carry no tags; four zero bytes would end the text for every C reader.
    MediaStreamTable table = MakeTable(
        "matroska,webm", {{AVMEDIA_TYPE_VIDEO, "h264", 0}, {AVMEDIA_TYPE_AUDIO, "vorbis", 0}});
    const std::string report =
        BuildFailureReport(SampleInfo(), table, false, "moov atom not found");
    // A zero tag becomes an empty tag text, so no NUL byte may appear anywhere in the report.
    EXPECT_EQ(report.find('\0'), std::string::npos);
    EXPECT_NE(report.find("Video codec tag: \nAudio codec: vorbis\nAudio codec tag: \n"),
              std::string::npos);
    EXPECT_NE(report.find("- Encoder msg -\nmoov atom not found\n"), std::string::npos);
    // Bytes are read low first: 0x31 gives 1 and then a dot for each zero byte, and in 0xFF203A61
    // the bytes 0x61, 0x3A and 0x20 print as themselves while 0xFF becomes a dot.
    EXPECT_EQ(CodecTagText(Tag("MSS1")), "MSS1");
    EXPECT_EQ(CodecTagText(0x00000031), "1...");
    EXPECT_EQ(CodecTagText(0xFF203A61), "a: .");
}

}  // namespace
