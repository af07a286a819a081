// Playing a media file: the rings and their stamps, the clock, pause, seek, stop and the end.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "media/media_reader.h"
#include "platform/micro_clock.h"
#include "tests/media/media_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace media_test;

namespace {

constexpr int64_t kFrameUs = 40000;  // 25 fps fixtures

std::string Avi322(const std::string &seconds) {
    // 322 pixels wide: the stored pictures are widened to 324.
    return MakeFixture(
        "play_mp2_322_" + seconds + ".avi",
        Join({TestSrc("322x240", "25", seconds),
              Sine(seconds),
              {"-c:v", "mpeg4", "-g", "12", "-q:v", "3", "-c:a", "mp2", "-shortest"}}));
}

// The pictures ffmpeg itself makes of the same file at the reader's output size and format.
std::vector<std::string> ReferencePictures(const std::string &path, int width, int height) {
    const std::string raw = path + ".rgb";
    if (::access(raw.c_str(), R_OK) != 0) {
        const std::string temp = raw + "." + std::to_string(::getpid());
        RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-vf",
                 "scale=" + std::to_string(width) + ":" + std::to_string(height) +
                     ":flags=fast_bilinear",
                 "-pix_fmt", "rgb24", "-f", "rawvideo", temp});
        std::rename(temp.c_str(), raw.c_str());
    }
    const std::string all = test::ReadFile(raw);
    const size_t size = static_cast<size_t>(width) * height * 3;
    std::vector<std::string> pictures;
    for (size_t at = 0; at + size <= all.size(); at += size)
        pictures.push_back(all.substr(at, size));
    return pictures;
}

double MeanDifference(const uint8_t *a, const std::string &b) {
    // Every 7th byte is plenty to tell test pictures apart and keeps sanitizer runs quick.
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < b.size(); i += 7, ++n) sum += std::abs(int(a[i]) - int(uint8_t(b[i])));
    return sum / n;
}

// Index of the reference picture near `expected` that `picture` is closest to.
int ClosestPicture(const uint8_t *picture, const std::vector<std::string> &refs, int64_t expected) {
    int best = -1;
    double bestDiff = 1e9;
    const int first = std::max<int>(0, static_cast<int>(expected) - 3);
    const int last =
        std::min<int>(static_cast<int>(refs.size()) - 1, static_cast<int>(expected) + 3);
    for (int i = first; i <= last; ++i) {
        const double d = MeanDifference(picture, refs[i]);
        if (d < bestDiff) bestDiff = d, best = i;
    }
    return best;
}

int64_t ClockOf(const MediaReader &r) {
    return static_cast<int64_t>(GetMicroClock()) - r.clockBaseUs.load();
}

struct EndCounter {
    std::atomic<int> count{0};
    static void Hook(void *user) { static_cast<EndCounter *>(user)->count.fetch_add(1); }
    void Install(MediaReader &r) {
        r.endOfMediaUser = this;
        r.endOfMediaHook = &EndCounter::Hook;
    }
};

// The first picture due at or after `minPts`, waiting for the threads to produce it.
uint8_t *PullVideoAt(MediaReader &r, int64_t clock, MediaRingEntry **entry, int32_t *size) {
    uint8_t *data = nullptr;
    test::WaitFor([&] { return (data = r.GetVideoFrame(entry, size, clock)) != nullptr; },
                  std::chrono::seconds(10));
    return data;
}

}  // namespace

// ---- The rings and the stamps, without FFmpeg ----

TEST(MediaRing, PickDueEntryTakesTheNewestDueAndDropsTheOlder) {
    struct Case {
        const char *name;
        std::vector<std::pair<int64_t, bool>> entries;  // pts, valid
        int64_t clock;
        int expected;                 // index, -1 = none
        std::vector<int> validAfter;  // 1/0 per entry
    };
    const Case cases[] = {
        {"nothing due yet", {{40000, true}, {80000, true}}, 39999, -1, {1, 1}},
        {"newest due wins, older dropped",
         {{0, true}, {40000, true}, {80000, true}},
         100000,
         2,
         {0, 0, 1}},
        {"later slot wins a tie",
         {{40000, true}, {40000, true}, {120000, true}},
         50000,
         1,
         {0, 1, 1}},
        {"invalid entries ignored",
         {{0, false}, {40000, true}, {80000, false}},
         90000,
         1,
         {0, 1, 0}},
        {"100 ms consumer at 25 fps skips to the newest",
         {{0, true}, {40000, true}, {80000, true}, {120000, true}, {160000, true}},
         100000,
         2,
         {0, 0, 1, 1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.entries.size());
        std::unique_ptr<MediaRingEntry[]> ring(new MediaRingEntry[n]);
        for (int i = 0; i < n; ++i) {
            ring[i].pts = c.entries[i].first;
            ring[i].valid = c.entries[i].second ? 1 : 0;
        }
        MediaRingEntry *got = MediaReader::PickDueEntry(ring.get(), n, c.clock);
        EXPECT_EQ(got ? static_cast<int>(got - ring.get()) : -1, c.expected);
        if (got) {
            // Held by the pull until released; released entries are free again.
            EXPECT_EQ(MediaReader::FindFreeEntry(ring.get(), n) == got, false);
            MediaReader::ReleaseEntry(got);
            EXPECT_EQ(got->valid.load(), 0);
            got->valid = 1;  // restore for the check below
        }
        for (int i = 0; i < n; ++i) EXPECT_EQ(ring[i].valid.load(), c.validAfter[i]) << i;
    }
    EXPECT_EQ(MediaReader::PickDueEntry(nullptr, 0, 1000), nullptr);
}

TEST(MediaRing, StampPtsFollowsTimestampsAndCountsWithoutThem) {
    const int64_t d = kFrameUs;
    struct Case {
        const char *name;
        int64_t last;
        bool hasLast;
        int64_t ts;
        int num, den;
        bool ignore;
        int64_t expected;
    };
    const Case cases[] = {
        {"ignored: first is 0", 0, false, 500, 1, 25, true, 0},
        {"ignored: then counted", 0, true, 500, 1, 25, true, d},
        {"ignored: and on", d, true, 500, 1, 25, true, 2 * d},
        {"timestamp in 1/25", 0, false, 3, 1, 25, false, 120000},
        {"no timestamp", 80000, true, AV_NOPTS_VALUE, 1, 25, false, 80000 + d},
        {"negative timestamp", 80000, true, -2, 1, 25, false, 80000 + d},
        {"backwards", 200000, true, 3, 1, 25, false, 200000 + d},
        {"standing still", 120000, true, 3, 1, 25, false, 120000 + d},
        {"first without timestamp starts at the last time (a seek)", 960000, false, AV_NOPTS_VALUE,
         1, 25, false, 960000},
        {"2^33 ticks of 1/90000 exactly", 0, false, int64_t(1) << 33, 1, 90000, false, 95443717689},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MediaReader::StampPts(c.last, c.hasLast, c.ts, c.num, c.den, d, c.ignore),
                  c.expected)
            << c.name;
    }
}

// Counting starts at the first picture's own time only where that time is plausible: timestamps
// far from the start are the unreliable kind that counting is for.
TEST(MediaRing, FirstCountedPictureTakesItsOwnTimeNearTheStart) {
    const int64_t start = 4400000;  // 396000 ticks of 1/90000
    const int64_t window = MediaReader::kFirstPictureWindowUs;
    struct Case {
        const char *name;
        int64_t ts;  // in 1/90000
        int64_t expected;
    };
    const Case cases[] = {
        {"a group later (a recording cut part-way)", 396000 + 90000, start + 1000000},
        {"at the start", 396000, start},
        {"at the far end of the window", 396000 + window * 9 / 100, start + window},
        {"just past the window", 396000 + window * 9 / 100 + 9, start},
        {"before the start", 396000 - 9000, start},
        {"none", AV_NOPTS_VALUE, start},
        {"negative", -90000, start},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MediaReader::FirstCountedPicturePts(start, c.ts, 1, 90000), c.expected) << c.name;
}

// ---- Playback ----

// Pictures are the right ones at the right time; the end hook fires once and ends the pulls.
TEST(MediaReaderPlay, PicturesFollowTheClockToTheEnd) {
    const std::string path = Avi322("2");
    for (bool ignoreTimestamps : {true, false}) {
        SCOPED_TRACE(ignoreTimestamps ? "counted stamps" : "file stamps");
        MediaReader reader;
        reader.ignoreTimestamps = ignoreTimestamps;
        EndCounter ended;
        ended.Install(reader);
        ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        EXPECT_EQ(reader.outputWidth.load(), 324);
        EXPECT_EQ(reader.frameWidth.load(), 324);
        EXPECT_EQ(reader.frameHeight.load(), 240);
        EXPECT_EQ(reader.outputBitsPerPixel.load(), 24);
        const auto refs = ReferencePictures(path, 324, 240);
        ASSERT_GE(refs.size(), 50u);

        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        EXPECT_EQ(reader.GetVideoFrame(&entry, &size), nullptr);  // nothing due before Play
        ASSERT_TRUE(reader.Play());

        int pulled = 0;
        int64_t lastPts = -1, lastPull = ClockOf(reader);
        while (ended.count.load() == 0) {
            const int64_t clock = ClockOf(reader);
            uint8_t *picture = reader.GetVideoFrame(&entry, &size);
            if (picture) {
                ASSERT_EQ(size, 324 * 240 * 3);
                EXPECT_EQ(entry->pts % kFrameUs, 0);
                EXPECT_GT(entry->pts, lastPts);
                EXPECT_LE(entry->pts, ClockOf(reader));
                // Never more than a frame behind, plus the time since the last pull and some
                // slack for a loaded machine.
                EXPECT_LE(clock - entry->pts, kFrameUs + (clock - lastPull) + 500000);
                if (pulled % 8 == 0) {
                    EXPECT_EQ(ClosestPicture(picture, refs, entry->pts / kFrameUs),
                              entry->pts / kFrameUs);
                }
                lastPts = entry->pts;
                ++pulled;
                MediaReader::ReleaseEntry(entry);
            }
            lastPull = clock;
            // The end clears the clock base; a stuck end shows as a failure below.
            if (reader.clockBaseUs.load() == 0 || ClockOf(reader) > 20000000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(test::WaitFor([&] { return ended.count.load() == 1; }));
        EXPECT_GT(pulled, 20);
        // Every picture was stored, the held-back ones at the end too, and the consumer saw
        // pictures up to the last ones.
        EXPECT_EQ(reader.videoFramesDecoded.load(), 50);
        EXPECT_GE(lastPts, 44 * kFrameUs);
        EXPECT_TRUE(reader.IsDemuxFinished());
        EXPECT_TRUE(reader.IsEndOfMedia());
        EXPECT_FALSE(reader.playing.load());
        EXPECT_EQ(reader.GetVideoFrame(&entry, &size), nullptr);
        EXPECT_EQ(reader.GetAudioChunk(&entry, &size), nullptr);
        EXPECT_FALSE(reader.Play());
        EXPECT_FALSE(reader.Seek(0));
    }
}

// Pictures given up while the media plays are neither decoded nor waited for any more: the sound
// plays on, and the media ends once the sound has played out.
TEST(MediaReaderPlay, PicturesGivenUpLeaveTheSoundToPlayToTheEnd) {
    const std::string path = Avi322("2");
    MediaReader reader;
    EndCounter ended;
    ended.Install(reader);
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(reader.Play());
    reader.DisableVideo();
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    int pictures = 0;
    int64_t lastSound = -1;
    EXPECT_TRUE(test::WaitFor(
        [&] {
            if (reader.GetVideoFrame(&entry, &size)) {
                ++pictures;
                MediaReader::ReleaseEntry(entry);
            }
            if (reader.GetAudioChunk(&entry, &size)) {
                lastSound = entry->pts;
                MediaReader::ReleaseEntry(entry);
            }
            return ended.count.load() > 0;
        },
        std::chrono::seconds(20)));
    // Only pictures decoded before they were given up came out; the sound reached its end.
    EXPECT_LE(reader.videoFramesDecoded.load(), reader.videoRingEntries + 2);
    EXPECT_LE(pictures, reader.videoRingEntries + 2);
    EXPECT_GE(lastSound, 1500000);
}

// Audio chunks follow one another without gaps or overlaps, planes one after the other.
TEST(MediaReaderPlay, AudioChunksAreContinuous) {
    // Left: the sine; right: silence. Planar chunks hold all left samples, then all right.
    const std::string path =
        MakeFixture("left_only_fltp.mka",
                    Join({Sine("1", 48000), {"-af", "pan=stereo|c0=c0|c1=0*c0", "-c:a", "aac"}}));
    MediaReader reader;
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenAudio);
    ASSERT_EQ(reader.sampleFormat.load(), AV_SAMPLE_FMT_FLTP);
    ASSERT_TRUE(reader.Play());
    int64_t expected = -1, total = 0;
    int chunks = 0;
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    for (;;) {
        // Ask for exactly the next chunk: with continuous stamps it is the only one due.
        const int64_t clock =
            (expected < 0 ? std::max<int64_t>(0, reader.audioStartUs) : expected) + 1000;
        uint8_t *data = nullptr;
        test::WaitFor(
            [&] {
                return (data = reader.GetAudioChunk(&entry, &size, clock)) != nullptr ||
                       reader.IsDemuxFinished();
            },
            std::chrono::seconds(10));
        if (!data) break;
        if (expected >= 0) {
            EXPECT_NEAR(entry->pts, expected, 1000) << chunks;
        }
        ASSERT_EQ(size % 8, 0);
        const float *samples = reinterpret_cast<const float *>(data);
        const int perPlane = size / 8;
        float left = 0, right = 0;
        for (int i = 0; i < perPlane; ++i) {
            left = std::max(left, std::abs(samples[i]));
            right = std::max(right, std::abs(samples[perPlane + i]));
        }
        if (chunks > 2 && total < 40 * 8 * 1024) {
            EXPECT_GT(left, 0.05f) << chunks;
            EXPECT_LT(right, 0.01f) << chunks;
        }
        const int64_t duration = int64_t(size) * 1000000 / (2 * 4 * 48000);
        expected = entry->pts + duration;
        total += size;
        ++chunks;
        MediaReader::ReleaseEntry(entry);
    }
    EXPECT_GT(chunks, 40);
    // One second of two float channels, give or take the encoder's padding.
    EXPECT_NEAR(double(total) / (2 * 4 * 48000), 1.0, 0.05);
}

// Pause freezes the clock (Play resumes where it stopped); Seek lands on the key frame at or
// before the target and nothing from before the seek comes out.
TEST(MediaReaderPlay, PauseAndSeek) {
    const std::string path = Avi322("4");
    const auto refs = ReferencePictures(path, 324, 240);
    MediaReader reader;
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(reader.Play());
    ASSERT_TRUE(reader.Pause());
    const int64_t atPause = ClockOf(reader);
    const uint64_t resumeAfter = GetMicroClock() + 600000;
    test::WaitFor([&] { return GetMicroClock() >= resumeAfter; });
    ASSERT_TRUE(reader.Play());
    EXPECT_LT(ClockOf(reader) - atPause, 300000);  // the 600 ms paused do not count

    EXPECT_FALSE(reader.Seek(-1));
    for (int64_t target : {1000000, 2500000, 0}) {
        SCOPED_TRACE(target);
        ASSERT_TRUE(reader.Seek(target));
        const int64_t keyFrame = target / (12 * kFrameUs) * 12 * kFrameUs;  // GOP 12
        // The clock restarts at the first packet after the key frame (audio may come first).
        EXPECT_GE(ClockOf(reader), keyFrame - 100000);
        EXPECT_LT(ClockOf(reader), keyFrame + 400000);
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        uint8_t *picture = PullVideoAt(reader, keyFrame, &entry, &size);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(entry->pts, keyFrame);
        EXPECT_EQ(ClosestPicture(picture, refs, keyFrame / kFrameUs), keyFrame / kFrameUs);
        MediaReader::ReleaseEntry(entry);
        // Nothing older than the seek point is left.
        EXPECT_EQ(reader.GetVideoFrame(&entry, &size, keyFrame - 1), nullptr);
    }

    // Seek while paused: the clock waits at the new place until Play.
    ASSERT_TRUE(reader.Pause());
    ASSERT_TRUE(reader.Seek(3000000));
    const uint64_t later = GetMicroClock() + 600000;
    test::WaitFor([&] { return GetMicroClock() >= later; });
    ASSERT_TRUE(reader.Play());
    EXPECT_GE(ClockOf(reader), 2880000 - 100000);
    EXPECT_LT(ClockOf(reader), 2880000 + 300000);
}

// Positions are relative to the start of the media, which need not be 0 (MPEG-TS).
TEST(MediaReaderPlay, SeekCountsFromTheStartOfTheMedia) {
    const std::string path = MakeFixture(
        "seek.ts",
        Join({TestSrc("160x120", "25", "3"), {"-c:v", "mpeg2video", "-g", "12", "-bf", "0"}}));
    MediaReader reader;
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideo);
    ASSERT_GT(reader.videoStartUs, 500000);  // ffmpeg's TS muxer starts at about 1.4 s
    ASSERT_TRUE(reader.Play());
    ASSERT_TRUE(reader.Seek(1000000));
    // MPEG-TS has no index: the demuxer lands near the target, and the first picture is the
    // next key frame. Without the start time added both would be at the very start.
    const int64_t clockAt = ClockOf(reader) - reader.videoStartUs;
    EXPECT_GE(clockAt, 500000);
    EXPECT_LE(clockAt, 1500000);
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    ASSERT_NE(PullVideoAt(reader, reader.videoStartUs + 1500000, &entry, &size), nullptr);
    const int64_t landed = entry->pts - reader.videoStartUs;
    MediaReader::ReleaseEntry(entry);
    EXPECT_GE(landed, 500000);
    EXPECT_LE(landed, 1500000);
}

// Stop from another thread ends all three threads promptly, also while a consumer holds an
// entry; opening, playing and closing many times leaks nothing (sanitizer run).
TEST(MediaReaderPlay, StopAndReopenManyTimes) {
    const std::string shortClip =
        MakeFixture("short_0_2.avi", Join({TestSrc("160x120", "25", "0.2"),
                                           Sine("0.2"),
                                           {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-shortest"}}));
    const std::string longer = Avi322("2");
    for (int loop = 0; loop < 12; ++loop) {
        SCOPED_TRACE(loop);
        const bool playOut = loop % 2 == 0;  // even loops: to the end; odd ones: Stop
        MediaReader reader;
        EndCounter ended;
        ended.Install(reader);
        ASSERT_NE(reader.Open((playOut ? shortClip : longer).c_str(), nullptr, -1, -1),
                  MediaReader::kOpenFailed);
        ASSERT_TRUE(reader.Play());
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        ASSERT_NE(PullVideoAt(reader, 1000000000, &entry, &size), nullptr);
        // The end or a Stop arrives while the picture is still held: the reader finishes
        // but keeps that picture until it is released.
        std::future<void> stopper;
        if (!playOut) stopper = std::async(std::launch::async, [&] { reader.Stop(); });
        EXPECT_TRUE(test::WaitFor([&] { return reader.IsDemuxFinished(); }));
        std::memset(entry->data, 0x55, size);  // a freed picture would show under ASan
        MediaReader::ReleaseEntry(entry);
        if (playOut) {
            EXPECT_TRUE(test::WaitFor([&] { return ended.count.load() == 1; }));
        } else {
            ASSERT_EQ(stopper.wait_for(std::chrono::seconds(10)), std::future_status::ready);
            EXPECT_EQ(ended.count.load(), 0);
        }
        EXPECT_TRUE(test::WaitFor([&] { return reader.IsDemuxFinished(); }));
        EXPECT_FALSE(reader.decodeVideo.load());
        EXPECT_FALSE(reader.decodeAudio.load());
    }
}
