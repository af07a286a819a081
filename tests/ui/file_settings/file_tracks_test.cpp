// What the per-file settings window makes of a stream table, without a window: the list items and
// the streams they stand for, which controls stay off and why, the track descriptions and how
// they are shortened, the language list, and which language tags may reach a track.

#include "ui/file_settings/file_tracks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/file_settings/language_tags.h"

extern "C" {
#include <libavutil/avutil.h>
}

namespace {

// Packs four characters into a codec tag with the first character in the lowest byte. For "MSS2",
// 'M' takes bits 0-7 and '2' takes bits 24-31. Each character goes through uint8_t first, so a
// byte above 127 cannot sign-extend into the higher bytes.
constexpr uint32_t Tag(const char (&fourcc)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(fourcc[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(fourcc[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(fourcc[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(fourcc[3])) << 24;
}

// One row for Table. By default it has no language and no title, its decoder is available and its
// tag is zero.
struct Stream {
    int type;
    const char *language = "";
    const char *title = "";
    bool decoder = true;
    uint32_t tag = 0;
};

// Builds a table in the order given. Each entry's streamIndex equals its position, because
// table.count is the next free slot and is bumped as the index is set. Both codec tag fields get
// the same tag.
MediaStreamTable Table(const std::string &container, const std::vector<Stream> &streams) {
    MediaStreamTable table;
    table.containerName = container;
    for (const Stream &s : streams) {
        MediaStreamEntry &e = table.entries[table.count];
        e.codecType = s.type;
        e.language = s.language;
        e.title = s.title;
        e.decoderAvailable = s.decoder ? 1 : 0;
        e.codecTag = e.codecTagCopy = s.tag;
        e.streamIndex = table.count++;
    }
    return table;
}

// These are libavutil's media types, the values that codecType holds.
constexpr int kVideo = AVMEDIA_TYPE_VIDEO, kAudio = AVMEDIA_TYPE_AUDIO,
              kSubtitle = AVMEDIA_TYPE_SUBTITLE, kData = AVMEDIA_TYPE_DATA;
constexpr int kPhone = 12;  // a device whose output takes a subtitle track

// Maps listed tracks to the stream indexes they stand for, so the tests can compare them with
// table positions.
std::vector<int> Streams(const std::vector<ListedTrack> &tracks) {
    std::vector<int> out;
    for (const ListedTrack &t : tracks) out.push_back(t.streamIndex);
    return out;
}

TEST(FileTracks, ListsEachKindWithItsOwnCounterAndTheStreamItMaps) {
    // A data stream and a second video stream in between change neither counter.
    const MediaStreamTable table = Table("matroska,webm", {{kData},
                                                           {kVideo},
                                                           {kAudio, "eng"},
                                                           {kSubtitle},
                                                           {kVideo, "", "", false},
                                                           {kAudio},
                                                           {kSubtitle, "ger"}});
    const TrackListing l = ListFileTracks(table, kPhone, true);
    EXPECT_EQ(l.audioItems, (std::vector<std::string>{"Track 0 - eng", "Track 1"}));
    EXPECT_EQ(l.subtitleItems, (std::vector<std::string>{"Track 0", "Track 1 - ger"}));
    EXPECT_EQ(Streams(l.audioTracks), (std::vector<int>{2, 5}));
    EXPECT_EQ(Streams(l.subtitleTracks), (std::vector<int>{3, 6}));
    // With Table, the table position and the stream index coincide, so 5 here is also the second
    // audio stream's index.
    EXPECT_EQ(l.audioTracks[1].tablePosition, 5);
    // Only the first video stream counts, and it decodes.
    EXPECT_EQ(l.videoStream, 1);
    EXPECT_TRUE(l.audioEnabled && l.subtitlesEnabled && l.playEnabled);
    EXPECT_EQ(l.codecMessage, "");
}

TEST(FileTracks, WhatStaysOffAndWhy) {
    struct Case {
        const char *name;
        std::string container;
        int device;
        bool decodesVideo;
        uint32_t videoTag;
        bool videoDecoder;
        size_t subtitleItems;
        bool audio, subtitles, play;
        const char *message;
    };
    // Subtitle items are listed for the mp4 family, avi and matroska, but not for mpegts. Device
    // 27 still lists them and only turns them off. decodesVideo false with a decoder present turns
    // off only the preview. A picture without a decoder turns off every control and gives a
    // message picked by its tag, and the asf cases also list no subtitles.
    const Case cases[] = {
        {"mp4 family lists subtitles", "mov,mp4,m4a,3gp,3g2,mj2", kPhone, true, 0, true, 1, true,
         true, true, ""},
        {"avi lists subtitles", "avi", kPhone, true, 0, true, 1, true, true, true, ""},
        {"other containers list none", "mpegts", kPhone, true, 0, true, 0, true, true, true, ""},
        {"a device without subtitles", "matroska,webm", 27, true, 0, true, 1, true, false, true,
         ""},
        {"sound only: no preview", "matroska,webm", kPhone, false, 0, true, 1, true, true, false,
         ""},
        {"MSS2 without a decoder", "asf", kPhone, false, Tag("MSS2"), false, 0, false, false, false,
         "Sorry, codecs MSS1/MSS2 not supported"},
        {"G2M3 without a decoder", "asf", kPhone, false, Tag("G2M3"), false, 0, false, false, false,
         "Sorry, codecs G2M2/G2M3/G2M4 not supported"},
        {"Apple intermediate", "mov,mp4,m4a,3gp,3g2,mj2", kPhone, false, Tag("icod"), false, 1,
         false, false, false, "Sorry, no settings for Apple Intermediate codec"},
        {"protected", "mov,mp4,m4a,3gp,3g2,mj2", kPhone, false, Tag("drmi"), false, 1, false, false,
         false, "Error loading video, protected content!"},
        {"any other undecodable picture", "avi", kPhone, false, Tag("XYZ1"), false, 1, false, false,
         false, "Error, video codec not supported"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MediaStreamTable table = Table(
            c.container, {{kVideo, "", "", c.videoDecoder, c.videoTag}, {kAudio}, {kSubtitle}});
        const TrackListing l = ListFileTracks(table, c.device, c.decodesVideo);
        EXPECT_EQ(l.subtitleItems.size(), c.subtitleItems);
        EXPECT_EQ(l.audioEnabled, c.audio);
        EXPECT_EQ(l.subtitlesEnabled, c.subtitles);
        EXPECT_EQ(l.playEnabled, c.play);
        EXPECT_EQ(l.codecMessage, c.message);
    }
}

// Each run of ids without subtitles sits between neighbours that take them: 4 and 7 around 5-6, 26
// and 30 around 27-29, 40 and 42 around 41, 50 and 55 around 51-54. The negative id and id 0 take
// subtitles too.
TEST(FileTracks, DevicesWithoutSubtitles) {
    for (int id : {5, 6, 27, 28, 29, 41, 51, 52, 53, 54})
        EXPECT_FALSE(DeviceTakesSubtitles(id)) << id;
    for (int id : {-1, 0, 4, 7, 12, 26, 30, 40, 42, 50, 55})
        EXPECT_TRUE(DeviceTakesSubtitles(id)) << id;
}

TEST(FileTracks, Descriptions) {
    struct Case {
        const char *title, *language, *text;
    };
    const Case cases[] = {
        {"Director", "eng", "Director - Language: eng"},
        {"Director", "", "Director"},
        {"", "eng", "No track title - Language: eng"},
        {"", "", "Sorry, no track description found."},
    };
    for (const Case &c : cases) {
        MediaStreamEntry entry;
        entry.title = c.title;
        entry.language = c.language;
        const TrackDescription d = DescribeTrack(entry);
        // The title part and the language part are kept apart so that only the title is shortened.
        // Joined, they must match the whole text.
        EXPECT_EQ(d.title + d.languagePart, c.text);
    }
}

// Every character 7 pixels wide, as a small proportional font would give on average.
int Width7(const std::wstring &text) {
    // With this width, 80 characters measure 560 pixels and at most 44 characters fit in 310.
    return static_cast<int>(text.size()) * 7;
}

TEST(FileTracks, ALongTitleGivesWayAndTheLanguageStays) {
    const std::wstring title(80, L'x');
    const std::wstring language = L" - Language: eng";
    // The full text is 96 characters, which is too wide. At most 44 fit, and the language part
    // takes 16 and the "..." takes 3, which leaves 25 title characters. The bounds below, above
    // 303 and at most 310 pixels, allow exactly 44 characters.
    const std::wstring shown = FitTrackDescription(title, language, 310, Width7);
    EXPECT_LE(Width7(shown), 310);
    EXPECT_GT(Width7(shown), 310 - 7);  // no more given up than needed
    ASSERT_GE(shown.size(), language.size() + 3);
    EXPECT_EQ(shown.substr(shown.size() - language.size()), language);
    EXPECT_EQ(shown.substr(shown.size() - language.size() - 3, 3), L"...");
    // What fits is left alone.
    EXPECT_EQ(FitTrackDescription(L"Short", language, 310, Width7), L"Short" + language);
}

TEST(FileTracks, AFileNameKeepsItsEnd) {
    const std::wstring name = std::wstring(70, L'n') + L"_final.srt";
    // The name is 80 characters. Keeping 44 means "..." plus the last 41 characters, which still
    // include "_final.srt".
    const std::wstring shown = ShortenFromLeft(name, 310, Width7);
    EXPECT_LE(Width7(shown), 310);
    EXPECT_EQ(shown.substr(0, 3), L"...");
    EXPECT_EQ(shown.substr(shown.size() - 10), L"_final.srt");
    EXPECT_EQ(ShortenFromLeft(L"a.srt", 310, Width7), L"a.srt");
}

TEST(FileTracks, ShorteningEndsWhenNothingCanFit) {
    // Nothing ever fits at this width, so both shorteners must stop once little is left, at no
    // more than 4 characters, rather than go on forever. Empty input comes back empty.
    const auto tooWide = [](const std::wstring &) { return 10000; };
    EXPECT_LE(ShortenFromLeft(std::wstring(50, L'a'), 310, tooWide).size(), 4u);
    EXPECT_LE(FitTrackDescription(std::wstring(50, L'a'), L"", 310, tooWide).size(), 4u);
    EXPECT_EQ(ShortenFromLeft(L"", 310, tooWide), L"");
}

TEST(FileTracks, OnlyPlainCodesReachATrack) {
    for (const char *tag : {"eng", "en", "ger", "FRA"}) EXPECT_TRUE(AcceptLanguageTag(tag)) << tag;
    // Rejected here: empty, one letter, four letters, punctuation, digits, a region suffix, a
    // non-ASCII letter, a space and the word "None". Upper-case codes such as "FRA" pass.
    for (const char *tag : {"", "e", "engl", "a:b", "None", "e1g", "en-US", "\xC3\xA9n", "e g"})
        EXPECT_FALSE(AcceptLanguageTag(tag)) << tag;
}

TEST(LanguageTags, TheListAsUsersSeeIt) {
    const char *first[][2] = {
        {"None", "None"},  {"English", "eng"}, {"Spanish, Castilian", "spa"}, {"French", "fra"},
        {"German", "deu"}, {"Italian", "ita"}, {"Abkhazian", "abk"}};
    // The list opens with "None", then six common languages in a fixed order, ahead of the
    // alphabetical rest.
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(GetLanguageTag(i));
        EXPECT_STREQ(GetLanguageTag(i)->name, first[i][0]);
        EXPECT_STREQ(GetLanguageTag(i)->code, first[i][1]);
    }
    const int count = LanguageTagCount();
    EXPECT_EQ(count, 186);
    EXPECT_STREQ(GetLanguageTag(count - 1)->name, "Zulu");
    // Indexes outside 0 to count-1 give nullptr rather than an entry.
    EXPECT_EQ(GetLanguageTag(count), nullptr);
    EXPECT_EQ(GetLanguageTag(-1), nullptr);

    // Two "None" items, the second between Korean and Kuanyama; every other code is a distinct
    // three-letter code a track can carry.
    std::vector<int> nones;
    std::set<std::string> codes;
    for (int i = 0; i < count; ++i) {
        const LanguageTag &tag = *GetLanguageTag(i);
        if (std::string(tag.code) == "None") {
            nones.push_back(i);
            continue;
        }
        // Every code that is not "None" must pass AcceptLanguageTag with exactly three letters,
        // and no code may appear twice.
        EXPECT_TRUE(AcceptLanguageTag(tag.code) && std::string(tag.code).size() == 3) << tag.name;
        EXPECT_TRUE(codes.insert(tag.code).second) << tag.code;
    }
    ASSERT_EQ(nones.size(), 2u);
    EXPECT_EQ(nones[0], 0);
    EXPECT_STREQ(GetLanguageTag(nones[1] - 1)->name, "Korean");
    EXPECT_STREQ(GetLanguageTag(nones[1] + 1)->name, "Kuanyama");
}

TEST(LanguageTags, FindingACode) {
    EXPECT_EQ(FindLanguageIndex("eng"), 1);
    EXPECT_EQ(FindLanguageIndex("ita"), 5);
    EXPECT_STREQ(GetLanguageTag(FindLanguageIndex("zul"))->name, "Zulu");
    // Codes the list does not hold, bibliographic ones among them, show as the first "None".
    for (const char *code : {"", "ger", "ENG", "xx", "None"})
        EXPECT_EQ(FindLanguageIndex(code), 0) << code;
}

}  // namespace
