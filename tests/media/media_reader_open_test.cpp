// Opening a media file: the stream table, the stream choice, the figures, the failures and the
// open time-out.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/media_reader.h"
#include "tests/media/decoded_sound.h"
#include "tests/media/media_fixtures.h"
#include "tests/support/shown_picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/samplefmt.h>
}

using namespace media_test;

namespace {

// Builds a one-second 320x240, 25 fps H.264 and AAC MP4 through MakeFixture; "-shortest" ends the
// file with the shorter input, and the broken-input test cuts this same file in half.
std::string Mp4H264Aac() {
    return MakeFixture("h264_aac.mp4", Join({TestSrc("320x240", "25", "1"),
                                             Sine("1"),
                                             {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                              "yuv420p", "-c:a", "aac", "-shortest"}}));
}

std::string MkvTwoAudioAndSrt() {
    // The subtitle input is a one-cue SRT written next to the other fixtures; if it cannot be
    // written, the function returns an empty path instead of a fixture.
    const std::string srt = FixtureDir() + "/subs.srt";
    if (!test::WriteFile(srt, "1\n00:00:00,000 --> 00:00:00,800\nHello\n\n")) return "";
    // Input 0 is the video, inputs 1 and 2 are sines (the second at 48000 Hz), and input 3 is the
    // SRT; the maps keep one stream from each, and the per-stream metadata gives the titles and
    // languages that the table test compares with ffprobe's tags.
    return MakeFixture("two_audio_srt.mkv", Join({TestSrc("320x240", "25", "1"),
                                                  Sine("1"),
                                                  Sine("1", 48000),
                                                  {"-i",
                                                   srt,
                                                   "-map",
                                                   "0:v",
                                                   "-map",
                                                   "1:a",
                                                   "-map",
                                                   "2:a",
                                                   "-map",
                                                   "3:s",
                                                   "-c:v",
                                                   "mpeg4",
                                                   "-c:a",
                                                   "aac",
                                                   "-c:s",
                                                   "srt",
                                                   "-metadata:s:a:0",
                                                   "language=eng",
                                                   "-metadata:s:a:0",
                                                   "title=English commentary",
                                                   "-metadata:s:a:1",
                                                   "language=ger",
                                                   "-metadata:s:a:1",
                                                   "title=Deutsch \xC3\xBC",
                                                   "-metadata:s:s:0",
                                                   "language=fre",
                                                   "-shortest"}}));
}

// The file name carries the size and the length, so each variant is a separate fixture; "-g 12"
// gives the key-frame spacing.
std::string AviMpeg4Mp3(const std::string &size = "322x240", const std::string &seconds = "1") {
    return MakeFixture("mpeg4_mp3_" + size + "_" + seconds + ".avi",
                       Join({TestSrc(size, "25", seconds),
                             Sine(seconds),
                             {"-c:v", "mpeg4", "-g", "12", "-c:a", "libmp3lame", "-shortest"}}));
}

std::string AsfWmv2() {
    return MakeFixture("wmv2_wmav2.asf", Join({TestSrc("320x240", "25", "1"),
                                               Sine("1"),
                                               {"-c:v", "wmv2", "-c:a", "wmav2", "-shortest"}}));
}

// Sound only, so Open is expected to report kOpenAudio.
std::string Mp3Only() {
    return MakeFixture("audio_only.mp3", Join({Sine("1"), {"-c:a", "libmp3lame"}}));
}

// An MP3 with a cover picture: the picture is a one-packet video stream.
std::string Mp3WithCover() {
    // The single MJPEG frame marked "attached_pic" is a video stream, which is why the table test
    // expects kOpenVideoAndAudio for this file.
    return MakeFixture("cover.mp3",
                       Join({Sine("1"),
                             {"-f", "lavfi", "-i", "color=c=red:size=64x64:duration=0.04", "-map",
                              "0:a", "-map", "1:v", "-c:a", "libmp3lame", "-c:v", "mjpeg",
                              "-frames:v", "1", "-disposition:v", "attached_pic"}}));
}

// The interlaced encoding flags and the top-field-first order are what the table test's expected
// interlaced = true rests on.
std::string Interlaced() {
    return MakeFixture(
        "interlaced.mkv",
        Join({TestSrc("320x240", "25", "1"),
              {"-c:v", "mpeg2video", "-flags", "+ilme+ildct", "-top", "1", "-field_order", "tt"}}));
}

// setsar=2 stores a 2:1 sample aspect, which checks the pixel-aspect figure against ffprobe's
// sample_aspect_ratio.
std::string Anamorphic() {
    return MakeFixture("anamorphic.avi",
                       Join({TestSrc("320x240", "25", "1"), {"-vf", "setsar=2", "-c:v", "mpeg4"}}));
}

// Six AAC channels at 48000 Hz; the frame-rate test expects six planar float channels from it.
std::string Surround51() {
    return MakeFixture("surround51.m4a", Join({Sine("1", 48000), {"-ac", "6", "-c:a", "aac"}}));
}

// The select keeps the first ten frames and then every third one, so the stamps are uneven; only a
// positive frame rate is required of it.
std::string VariableRate() {
    return MakeFixture("vfr.mkv", Join({TestSrc("320x240", "25", "2"),
                                        {"-vf", "select='not(mod(n\\,3))+lt(n\\,10)'", "-fps_mode",
                                         "vfr", "-c:v", "mpeg4"}}));
}

// Turns ffprobe's codec_type word into the AVMediaType value held in the table; any other word
// gives -1.
int MediaTypeFromName(const std::string &name) {
    if (name == "video") return AVMEDIA_TYPE_VIDEO;
    if (name == "audio") return AVMEDIA_TYPE_AUDIO;
    if (name == "data") return AVMEDIA_TYPE_DATA;
    if (name == "subtitle") return AVMEDIA_TYPE_SUBTITLE;
    if (name == "attachment") return AVMEDIA_TYPE_ATTACHMENT;
    return -1;
}

// Uses libavcodec's name for the profile when it has one, otherwise "unknown" for
// FF_PROFILE_UNKNOWN or the bare number, giving text that can be compared with ffprobe's profile
// field.
std::string ProfileText(int codecId, int profile) {
    const char *name = avcodec_profile_name(static_cast<AVCodecID>(codecId), profile);
    if (name) return name;
    return profile == FF_PROFILE_UNKNOWN ? "unknown" : std::to_string(profile);
}

// "2:1" gives 2.0 and text without a separator is read as one number; a zero denominator gives 0
// instead of a division, so "0:1" and "1:0" both come out as 0, which the caller reads as "no
// aspect".
double Ratio(const std::string &text, char separator) {
    const size_t at = text.find(separator);
    if (at == std::string::npos) return std::atof(text.c_str());
    const double den = std::atof(text.c_str() + at + 1);
    return den == 0 ? 0 : std::atof(text.substr(0, at).c_str()) / den;
}

// A missing key or ffprobe's "N/A" counts as 0; atoll also gives 0 for other text that is not a
// number.
int64_t IntOr0(const std::map<std::string, std::string> &m, const std::string &key) {
    auto it = m.find(key);
    if (it == m.end() || it->second == "N/A") return 0;
    return std::atoll(it->second.c_str());
}

// A missing key gives an empty string, so an untagged stream's empty title or language still
// compares equal.
std::string StrOr(const std::map<std::string, std::string> &m, const std::string &key) {
    auto it = m.find(key);
    return it == m.end() ? std::string() : it->second;
}

}  // namespace

// Every fixture: what the reader lists and measures is what ffprobe sees in the same file, and
// the sound's layout what its decoder gives.
TEST(MediaReaderOpen, StreamTableAndFiguresAgreeWithFfprobeAndTheDecoder) {
    // result is the value Open must return; interlaced is the flag the reader must report for that
    // file.
    struct Case {
        std::string path;
        int result;
        bool interlaced;
    };
    const Case cases[] = {
        {Mp4H264Aac(), MediaReader::kOpenVideoAndAudio, false},
        {MkvTwoAudioAndSrt(), MediaReader::kOpenVideoAndAudio, false},
        {AviMpeg4Mp3(), MediaReader::kOpenVideoAndAudio, false},
        {AsfWmv2(), MediaReader::kOpenVideoAndAudio, false},
        {Mp3Only(), MediaReader::kOpenAudio, false},
        {Mp3WithCover(), MediaReader::kOpenVideoAndAudio, false},
        {Interlaced(), MediaReader::kOpenVideo, true},
        {Anamorphic(), MediaReader::kOpenVideo, false},
        {Surround51(), MediaReader::kOpenAudio, false},
        {VariableRate(), MediaReader::kOpenVideo, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // The keys used below show the probe's layout: flat names such as "format.nb_streams" and
        // "streams.stream.0.codec_name".
        auto probe = Probe(c.path);
        ASSERT_FALSE(probe.empty());
        MediaReader reader;
        // -1 for both stream indices means no wish, so the reader makes its own choice.
        ASSERT_EQ(reader.Open(c.path.c_str(), nullptr, -1, -1), c.result);

        const MediaStreamTable &table = reader.GetStreamTable();
        EXPECT_EQ(table.containerName, StrOr(probe, "format.format_name"));
        const int streams = static_cast<int>(IntOr0(probe, "format.nb_streams"));
        // The table holds at most kMediaStreamTableSize entries, so a file with more streams lists
        // only the first ones.
        ASSERT_EQ(table.count, std::min(streams, kMediaStreamTableSize));
        for (int i = 0; i < table.count; ++i) {
            SCOPED_TRACE(i);
            const std::string k = "streams.stream." + std::to_string(i) + ".";
            const MediaStreamEntry &e = table.entries[i];
            // Entries follow stream order: entry i describes stream i.
            EXPECT_EQ(e.streamIndex, i);
            EXPECT_EQ(e.codecType, MediaTypeFromName(StrOr(probe, k + "codec_type")));
            EXPECT_STREQ(avcodec_get_name(static_cast<AVCodecID>(e.codecId)),
                         StrOr(probe, k + "codec_name").c_str());
            // ffprobe prints the tag as hexadecimal text; base 16 in stoul also accepts its "0x"
            // prefix.
            EXPECT_EQ(e.codecTag, std::stoul(StrOr(probe, k + "codec_tag"), nullptr, 16));
            EXPECT_EQ(e.codecTagCopy, e.codecTag);
            EXPECT_EQ(ProfileText(e.codecId, e.profile), StrOr(probe, k + "profile"));
            const AVCodec *decoder = avcodec_find_decoder(static_cast<AVCodecID>(e.codecId));
            // The flag and the name follow whether this libavcodec build has a decoder for the id:
            // 1 with that decoder's name, or 0 with an empty name.
            EXPECT_EQ(e.decoderAvailable, decoder ? 1 : 0);
            EXPECT_EQ(e.codecName, decoder ? decoder->name : "");
            EXPECT_EQ(e.title, StrOr(probe, k + "tags.title"));
            EXPECT_EQ(e.language, StrOr(probe, k + "tags.language"));
        }
        // Slots past count are marked empty with a codecType of -1.
        for (int i = table.count; i < kMediaStreamTableSize; ++i)
            EXPECT_EQ(table.entries[i].codecType, -1);

        const int v = reader.GetVideoStreamIndex();
        const int a = reader.GetAudioStreamIndex();
        // A negative index means no video stream was chosen, so there are no picture figures to
        // compare.
        if (v >= 0) {
            const std::string k = "streams.stream." + std::to_string(v) + ".";
            EXPECT_EQ(reader.sourceWidth, IntOr0(probe, k + "width"));
            EXPECT_EQ(reader.sourceHeight, IntOr0(probe, k + "height"));
            // ffprobe shows the stream's aspect when the container gives one, else the codec's.
            const double sar = Ratio(StrOr(probe, k + "sample_aspect_ratio"), ':');
            // The reader keeps the container's aspect and the codec's apart and treats exactly 1.0
            // as "not given"; the Anamorphic file, for example, probes as "2:1" and must show 2.0
            // from one of them.
            const double shown = reader.streamPixelAspect != 1.0f ? reader.streamPixelAspect
                                                                  : reader.codecPixelAspect;
            // A missing or zero ffprobe aspect is expected to be square, 1.0.
            EXPECT_NEAR(shown, sar > 0 ? sar : 1.0, 1e-6);
            EXPECT_EQ(reader.videoBitRate, IntOr0(probe, k + "bit_rate"));
            EXPECT_GT(reader.frameRate, 0.0f);
            EXPECT_EQ(reader.interlaced.load(), c.interlaced);
            // Open has already decoded at least one picture, and the sound branch below asks the
            // same of chunks of sound.
            EXPECT_GT(reader.videoFramesDecoded.load(), 0);
        }
        if (a >= 0) {
            const std::string k = "streams.stream." + std::to_string(a) + ".";
            // The sound's layout is the one its decoder gives, which ffprobe's analysis need
            // not know: it is compared with the decoder's own frames.
            const DecodedSound decoded = DecodeSound(c.path, a);
            ASSERT_GT(decoded.frames, 0);
            EXPECT_EQ(reader.sampleRate.load(), decoded.rate);
            EXPECT_EQ(reader.channels.load(), decoded.channels);
            // Format names are compared instead of numbers, so a mismatch prints readable names.
            EXPECT_STREQ(
                av_get_sample_fmt_name(static_cast<AVSampleFormat>(reader.sampleFormat.load())),
                av_get_sample_fmt_name(static_cast<AVSampleFormat>(decoded.format)));
            EXPECT_EQ(reader.audioBitRate, IntOr0(probe, k + "bit_rate"));
            EXPECT_GT(reader.audioChunksDecoded.load(), 0);
        }
        // The duration must match ffprobe's seconds, times 1e6, to within one microsecond.
        EXPECT_NEAR(reader.durationUs, std::atof(StrOr(probe, "format.duration").c_str()) * 1e6,
                    1.0);
    }
}

// 20 streams: 16 listed, the video at 18 still chosen; wishes of the wrong kind are ignored.
TEST(MediaReaderOpen, StreamChoiceAndSixteenEntryCap) {
    // Input 0 is the sine and input 1 the test picture; the SRT added next becomes input 2.
    std::vector<std::string> args = Join({Sine("0.3"), TestSrc("160x120", "25", "0.3")});
    const std::string srt = FixtureDir() + "/subs20.srt";
    ASSERT_TRUE(test::WriteFile(srt, "1\n00:00:00,000 --> 00:00:00,200\nHi\n\n"));
    args.insert(args.end(), {"-i", srt});
    // Each pass maps the same sound again, so output streams 0 to 17 are all audio, each titled
    // and tagged by its own output index.
    for (int i = 0; i < 18; ++i) {
        args.insert(
            args.end(),
            {"-map", "0:a", "-metadata:s:" + std::to_string(i), "title=Track " + std::to_string(i),
             "-metadata:s:" + std::to_string(i), "language=l" + std::to_string(i)});
    }
    // The video becomes stream 18 and the subtitle stream 19, twenty streams in all.
    args.insert(args.end(), {"-map", "1:v", "-map", "2:s", "-c:a", "pcm_s16le", "-c:v", "mpeg4",
                             "-c:s", "srt"});
    const std::string many = MakeFixture("twenty_streams.mkv", args);
    {
        MediaReader reader;
        ASSERT_EQ(reader.Open(many.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        const MediaStreamTable &table = reader.GetStreamTable();
        // Only the first kMediaStreamTableSize streams are listed, and all of them are audio with
        // their own tags.
        EXPECT_EQ(table.count, kMediaStreamTableSize);
        for (int i = 0; i < kMediaStreamTableSize; ++i) {
            EXPECT_EQ(table.entries[i].codecType, AVMEDIA_TYPE_AUDIO);
            EXPECT_EQ(table.entries[i].title, "Track " + std::to_string(i));
            EXPECT_EQ(table.entries[i].language, "l" + std::to_string(i));
        }
        // The video is chosen even though it lies beyond the listed entries, so the choice is not
        // limited to the table.
        EXPECT_EQ(reader.GetVideoStreamIndex(), 18);
        EXPECT_EQ(reader.GetAudioStreamIndex(), 0);
    }

    // Streams: 0 video, 1 audio, 2 video.
    const std::string three = MakeFixture(
        "video_audio_video.mkv",
        Join({TestSrc("160x120", "25", "0.5"),
              Sine("0.5"),
              TestSrc("176x144", "25", "0.5"),
              {"-map", "0:v", "-map", "1:a", "-map", "2:v", "-c:v", "mpeg4", "-c:a", "aac"}}));
    // video and audio are the wished indices, decodeVideo is set before Open, and the rest are the
    // expected result, the chosen streams and sourceWidth.
    struct Wish {
        int video, audio;
        bool decodeVideo;
        int result, chosenVideo, chosenAudio, width;
    };
    // Traces: a wish for 1 names audio, so the first video, 0, at 160 wide is taken; a wish for 2
    // opens that video, 176 wide, even with decoding off; no wish with decoding off leaves only
    // sound; 7 does not exist and 0 is not audio, so both fall back to 0 and 1.
    const Wish wishes[] = {
        {1, -1, true, MediaReader::kOpenVideoAndAudio, 0, 1, 160},   // 1 is audio: ignored
        {2, -1, false, MediaReader::kOpenVideoAndAudio, 2, 1, 176},  // wish beats "off"
        {-1, -1, false, MediaReader::kOpenAudio, -1, 1, 0},          // off, no wish
        {7, 0, true, MediaReader::kOpenVideoAndAudio, 0, 1, 160},    // out of range, wrong kind
    };
    for (const Wish &w : wishes) {
        SCOPED_TRACE(testing::Message() << "wish " << w.video << "/" << w.audio);
        MediaReader reader;
        reader.decodeVideo = w.decodeVideo;
        EXPECT_EQ(reader.Open(three.c_str(), nullptr, w.video, w.audio), w.result);
        EXPECT_EQ(reader.GetVideoStreamIndex(), w.chosenVideo);
        EXPECT_EQ(reader.GetAudioStreamIndex(), w.chosenAudio);
        EXPECT_EQ(reader.sourceWidth, w.width);
        // Three streams fill three entries, and the fourth slot stays empty.
        EXPECT_EQ(reader.GetStreamTable().count, 3);
        EXPECT_EQ(reader.GetStreamTable().entries[3].codecType, -1);
    }
}

// The frame-rate rule and the ring sizes it leads to.
TEST(MediaReaderOpen, FrameRateRuleAndRingSizes) {
    // frameRate is the rate the reader must report; videoRing and audioRing are the ring lengths
    // it must pick.
    struct Case {
        std::string path;
        float frameRate;
        int videoRing, audioRing;
    };
    // The expected video rings are a quarter second of pictures rounded down, at least two: 25 fps
    // gives 6, 50 gives 12, 23.976 gives 5, 60 gives 15, 2 gives 0 raised to 2; the audio ring is
    // 0 where the file has no sound.
    const Case cases[] = {
        {AviMpeg4Mp3("320x240"), 25.0f, 6, 10},
        // A time base of 1/50 on a 25 fps stream reports 50 (the rule prefers the finer rate).
        {MakeFixture("timescale50.mov", Join({TestSrc("160x120", "25", "0.5"),
                                              {"-c:v", "mpeg4", "-video_track_timescale", "50"}})),
         50.0f, 12, 0},
        {MakeFixture("ntsc_film.ts",
                     Join({TestSrc("160x120", "24000/1001", "0.5"), {"-c:v", "mpeg2video"}})),
         23.976f, 5, 0},
        {MakeFixture("ntsc_film.mp4",
                     Join({TestSrc("160x120", "24000/1001", "0.5"), {"-c:v", "mpeg4"}})),
         23.976f, 5, 0},
        {MakeFixture("sixty.mkv", Join({TestSrc("160x120", "60", "0.5"),
                                        Sine("0.5"),
                                        {"-c:v", "mpeg4", "-c:a", "aac"}})),
         60.0f, 15, 15},
        // Below 4 fps a quarter second holds no picture; the ring keeps at least two.
        {MakeFixture("two_fps.avi", Join({TestSrc("160x120", "2", "2"), {"-c:v", "mpeg4"}})), 2.0f,
         2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        MediaReader reader;
        // Open's result is used as a truth value: any success is non-zero, while kOpenFailed is 0.
        ASSERT_TRUE(reader.Open(c.path.c_str()));
        EXPECT_NEAR(reader.frameRate, c.frameRate, 0.001f);
        EXPECT_EQ(reader.videoRingEntries, c.videoRing);
        EXPECT_EQ(reader.audioRingEntries, c.audioRing);
    }
    // A 5.1 AAC stream: six planar float channels.
    MediaReader surround;
    // This file has no pictures, yet the sound ring is still 10 entries long.
    ASSERT_EQ(surround.Open(Surround51().c_str(), nullptr, -1, -1), MediaReader::kOpenAudio);
    EXPECT_EQ(surround.channels.load(), 6);
    EXPECT_EQ(surround.sampleFormat.load(), AV_SAMPLE_FMT_FLTP);
    EXPECT_EQ(surround.audioRingEntries, 10);
}

// Broken inputs fail with 0 and leave nothing open (the sanitizer run checks for leaks).
TEST(MediaReaderOpen, BrokenInputsFailCleanly) {
    test::TempFolder temp;
    const std::string text = temp.File("notes.mp4");
    ASSERT_TRUE(test::WriteFile(text, "This is a text file and not a video at all.\n"));
    const std::string empty = temp.File("empty.avi");
    ASSERT_TRUE(test::WriteFile(empty, ""));
    const std::string mp4 = test::ReadFile(Mp4H264Aac());
    // The check requires a file large enough that its first half is a real, if incomplete, MP4.
    ASSERT_GT(mp4.size(), 4000u);
    const std::string cutMp4 = temp.File("cut.mp4");  // index at the end: gone
    ASSERT_TRUE(test::WriteFile(cutMp4, mp4.substr(0, mp4.size() / 2)));

    // A text file, an empty file, a truncated MP4 and a path that does not exist must each fail.
    for (const std::string &path : {text, empty, cutMp4, temp.File("missing.mkv")}) {
        SCOPED_TRACE(path);
        MediaReader reader;
        EXPECT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenFailed);
        // After a failed Open there is nothing to play or seek.
        EXPECT_FALSE(reader.Play());
        EXPECT_FALSE(reader.Seek(0));
    }
    MediaReader none;
    // A null path fails, and so does an empty one through the shorter Open call.
    EXPECT_EQ(none.Open(nullptr, nullptr, -1, -1), MediaReader::kOpenFailed);
    EXPECT_FALSE(none.Open(""));

    // A truncated AVI still holds its first pictures: whatever Open decides, nothing crashes
    // and a successful reader plays out what is there.
    const std::string avi = test::ReadFile(AviMpeg4Mp3());
    const std::string cutAvi = temp.File("cut.avi");
    ASSERT_TRUE(test::WriteFile(cutAvi, avi.substr(0, avi.size() / 3)));
    MediaReader truncated;
    // Either outcome of Open is accepted; only a successful open must also play until demuxing
    // finishes.
    if (truncated.Open(cutAvi.c_str())) {
        EXPECT_TRUE(truncated.Play());
        EXPECT_TRUE(test::WaitFor([&] { return truncated.IsDemuxFinished(); }));
    }
}

// A file name is never read as a protocol: "async:name" in the working folder is that file.
TEST(MediaReaderOpen, FileNamesCannotPickAProtocol) {
    // The process id keeps parallel runs from sharing the name; the relative name lives in the
    // working folder.
    const std::string name = "async:morvane-" + std::to_string(::getpid()) + ".avi";
    std::filesystem::copy_file(AviMpeg4Mp3(), name,
                               std::filesystem::copy_options::overwrite_existing);
    MediaReader reader;
    // The "async:" prefix is taken as part of the name, so the copied AVI opens with both streams.
    EXPECT_EQ(reader.Open(name.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
    // The checks above are EXPECTs, so the copy is removed even when they fail.
    std::filesystem::remove(name);

    // A URL needs its protocol allowed by the caller.
    MediaReader url;
    // With the default protocol list, the http URL fails whatever listens on that port.
    EXPECT_EQ(url.Open("http://127.0.0.1:9/x.mp4", nullptr, -1, -1), MediaReader::kOpenFailed);
}

// InterruptDue takes a start and a current count in milliseconds; a start of 0 means no blocking
// call is running, and otherwise the call is cut short when aborted or when the unsigned
// difference exceeds the time-out.
TEST(MediaReaderOpen, InterruptDecision) {
    struct Case {
        uint32_t start, now, timeout;
        bool abort;
        int expected;
    };
    // Wrap traces: 0x100 - 0xFFFFFF00 modulo 2^32 is 512, under 2500; 0x1000 - 0xFFFFFF00 is 4352,
    // over it.
    const Case cases[] = {
        {0, 99999, 2500, false, 0},             // no blocking call running
        {0, 99999, 2500, true, 0},              // abort only matters during a call
        {1000, 3500, 2500, false, 0},           // exactly the time-out: not yet
        {1000, 3501, 2500, false, 1},           // past it
        {1000, 1001, 2500, true, 1},            // aborted
        {0xFFFFFF00u, 0x100, 2500, false, 0},   // the counter wrapped 512 ms ago
        {0xFFFFFF00u, 0x1000, 2500, false, 1},  // and 4352 ms ago
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MediaReader::InterruptDue(c.start, c.now, c.timeout, c.abort), c.expected)
            << c.start << " " << c.now;
    }
    // Without a reader behind it, the callback never interrupts.
    EXPECT_EQ(MediaReader::InterruptCallback(nullptr), 0);
}

// A peer that accepts and then never sends a byte: Open gives up after its time-out.
TEST(MediaReaderOpen, OpenTimesOutOnASilentPeer) {
    // The zeroed address gives port 0, so the kernel picks a free port, which getsockname then
    // reads back.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &len), 0);
    const std::string url = "tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    // The default protocol list refuses the URL without connecting.
    MediaReader refused;
    // The same URL fails without tcp on the protocol list.
    EXPECT_EQ(refused.Open(url.c_str(), nullptr, -1, -1), MediaReader::kOpenFailed);

    MediaReader reader;
    // With tcp allowed, the connection completes in the listen backlog, but no byte ever arrives,
    // so only the time-out ends Open.
    reader.protocolWhitelist = "file,tcp";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(reader.Open(url.c_str(), nullptr, -1, -1), MediaReader::kOpenFailed);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound shows Open did wait for data instead of failing at once.
    EXPECT_GE(seconds, 2.0);   // it waited for the peer ...
    EXPECT_LT(seconds, 20.0);  // ... and did not hang (2.5 s budget, generous for load)
    ::close(listener);
}

// The rotation the reader reports is the turn ffmpeg itself makes to show the clip: the marker of
// the stored top-left corner lands where that turn carries it. (The word ffmpeg writes is not that
// turn: its "rotate=90" is shown turned a quarter to the left.)
TEST(MediaReaderOpen, DisplayRotationIsTheTurnAPlayerMakes) {
    test::TempFolder temp;
    std::vector<int> turns;
    // Each rotation word written into the clip is tried in turn.
    for (int word : {0, 90, 180, 270}) {
        SCOPED_TRACE("rotate=" + std::to_string(word));
        const std::string clip = MarkedClip(word);
        const std::string ppm = temp.File(std::to_string(word) + ".ppm");
        // ffmpeg writes the first picture as it shows it into a PPM; TurnToCorner turns the spot
        // where the marker landed into a turn, negative when it finds none.
        std::vector<std::string> show = {"/usr/bin/ffmpeg", "-nostdin"};
        for (const std::string &a : test::ShowFirstPictureArgs(clip, ppm)) show.push_back(a);
        ASSERT_EQ(RunTool(show), 0);
        const int turn = test::TurnToCorner(test::ReadShownPicture(ppm).marker);
        ASSERT_GE(turn, 0);
        turns.push_back(turn);

        MediaReader reader;
        ASSERT_TRUE(reader.Open(clip.c_str()));
        // The reader must report the same turn ffmpeg made.
        EXPECT_EQ(reader.GetDisplayRotation(), turn);
        // The figures stay those of the stored picture.
        EXPECT_EQ(reader.sourceWidth, 320);
        EXPECT_EQ(reader.sourceHeight, 180);
    }
    std::sort(turns.begin(), turns.end());
    // After sorting, the four turns must all be different, so each word led to its own turn.
    EXPECT_EQ(turns, (std::vector<int>{0, 90, 180, 270}));  // every turn was seen
}
