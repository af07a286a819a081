// Broadcast recordings (MPEG-TS, MPEG-PS) have no index: a recording begins wherever the recorder
// started, and a seek in one lands on whatever packet lies near the target, in both cases mostly
// part-way through a group of pictures that cannot be decoded before its key picture (the HEVC
// decoder makes them up against grey pictures). Their pictures and their sound must still play
// in step, counted or timed by their stamps, from the key picture on; the same recording in MP4
// is the control. What plays is told by its content: each picture shows its
// number, and the sound is a chirp whose pitch tells its time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "media/media_reader.h"
#include "platform/micro_clock.h"
#include "tests/media/media_fixtures.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
}

using namespace media_test;

namespace {

constexpr double kPictureRate = 25.0;
constexpr double kChirpStartHz = 300.0;
constexpr double kChirpRiseHz = 200.0;  // per second
constexpr const char *kSeconds = "10";
// Pictures and sound heard at one moment may be this far apart and still be in step.
constexpr double kInStep = 0.1;
// Once a seek has returned, the pictures have this long to come from the new place.
constexpr double kSettle = 0.3;

// 160x120 pictures over a still pattern, whose top-left block tells their number (CountedFrame),
// and a chirp rising from kChirpStartHz by kChirpRiseHz a second.
std::vector<std::string> TimedSources() {
    const std::string block = "lt(X,16)*lt(Y,16)";
    const std::string pictures =
        std::string("color=c=black:s=160x120:r=25:d=") + kSeconds + ",format=rgb24,geq=r='if(" +
        block + ",20+mod(N,10)*23,X)':g='if(" + block + ",20+mod(trunc(N/10),10)*23,2*Y)':b='if(" +
        block + ",128+trunc(N/100)*23,96)'";
    const std::string chirp = "aevalsrc=sin(2*PI*(" + std::to_string(kChirpStartHz) + "*t+" +
                              std::to_string(kChirpRiseHz / 2) + "*t*t)):s=48000:d=" + kSeconds;
    return {"-f", "lavfi", "-i", pictures, "-f", "lavfi", "-i", chirp};
}

std::string H264Mp2Ts() {
    return MakeFixture(
        "timed_h264_mp2.ts",
        Join({TimedSources(),
              {"-c:v", "libx264", "-crf", "0", "-preset", "ultrafast", "-g", "50", "-pix_fmt",
               "yuv420p", "-c:a", "mp2", "-b:a", "192k", "-f", "mpegts"}}));
}
// MPEG-2 pictures in groups of `group`, with B-pictures as broadcasters use them, and AC-3 sound.
std::string Mpeg2Ac3(const std::string &group, const std::string &format,
                     const std::string &extension) {
    // The encoder's scene cuts would make every picture of these a key one.
    return MakeFixture(
        "timed_mpeg2_ac3_g" + group + extension,
        Join({TimedSources(),
              {"-c:v", "mpeg2video", "-q:v", "2", "-g", group, "-bf", "2", "-sc_threshold",
               "1000000000", "-c:a", "ac3", "-b:a", "192k", "-f", format}}));
}
std::string Mpeg2Ac3Ts() {
    return Mpeg2Ac3("25", "mpegts", ".ts");
}
std::string Mpeg2Ac3Vob() {
    return Mpeg2Ac3("15", "vob", ".vob");
}
// HEVC as terrestrial HD broadcasts carry it, in the encoder's default open groups (the leading
// pictures of a key picture refer to the group before it), with AC-3 sound.
std::string HevcAc3Ts() {
    return MakeFixture(
        "timed_hevc_ac3.ts",
        Join({TimedSources(),
              {"-c:v", "libx265", "-x265-params", "log-level=none:qp=4:keyint=50:scenecut=0",
               "-pix_fmt", "yuv420p", "-c:a", "ac3", "-b:a", "192k", "-f", "mpegts"}}));
}
std::string H264Mp2Mp4() {
    return MakeFixture("timed_h264_mp2.mp4", {"-i", H264Mp2Ts(), "-c", "copy", "-f", "mp4"});
}

// Writes a fixture made from another one whole or not at all (parallel tests share the cache).
std::string WriteFixture(const std::string &path, const std::string &bytes) {
    const std::string temp = path + ".making-" + std::to_string(::getpid());
    if (test::WriteFile(temp, bytes)) std::rename(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
    return path;
}

// Three seconds of the numbered pictures in Sorenson H.263 (FLV), a key picture every second,
// with every picture marked as a plain one, as some writers leave them: a stream that marks no
// key picture, although its pictures decode from the first on.
std::string UnmarkedFlv() {
    const std::string source = MakeFixture(
        "timed_flv1.flv",
        Join({TimedSources(),
              {"-t", "3", "-an", "-c:v", "flv", "-q:v", "2", "-g", "25", "-f", "flv"}}));
    const std::string path = source + ".unmarked.flv";
    if (::access(path.c_str(), R_OK) == 0) return path;
    std::string bytes = test::ReadFile(source);
    // After the file header and the first tag size, each tag is: its type, its data size (3
    // bytes), times and stream (7 bytes), the data, and its tag size (4 bytes). A picture's data
    // starts with its frame type in the upper four bits.
    constexpr size_t kFileHeader = 13, kTagHeader = 11, kTagSize = 4;
    constexpr char kPictureTag = 9;
    constexpr int kPlainFrame = 2;
    for (size_t at = kFileHeader; at + kTagHeader < bytes.size();) {
        const auto byte = [&](size_t i) {
            return static_cast<size_t>(static_cast<uint8_t>(bytes[i]));
        };
        const size_t size = byte(at + 1) << 16 | byte(at + 2) << 8 | byte(at + 3);
        if (bytes[at] == kPictureTag && size > 0)
            bytes[at + kTagHeader] =
                static_cast<char>(kPlainFrame << 4 | (byte(at + kTagHeader) & 0x0F));
        at += kTagHeader + size + kTagSize;
    }
    return WriteFixture(path, bytes);
}

// Where a recording starts and its key pictures lie, in its own stream seconds.
struct Layout {
    double start = 0;  // the container's start
    double end = 0;
    std::vector<double> keys;
    // Video packets that begin at a byte position, as (seconds, position).
    std::vector<std::pair<double, int64_t>> placed;
};

Layout ReadLayout(const std::string &path) {
    Layout layout;
    // The stream analysis decodes a few pictures, which fail before the first key picture.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return layout;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> format(
        opened, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return layout;
    const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return layout;
    layout.start = format->start_time / 1e6;
    layout.end = layout.start + format->duration / 1e6;
    const AVRational base = format->streams[video]->time_base;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format.get(), packet) >= 0) {
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (packet->stream_index == video && ts != AV_NOPTS_VALUE) {
            const double seconds = ts * av_q2d(base);
            if (packet->flags & AV_PKT_FLAG_KEY) layout.keys.push_back(seconds);
            if (packet->pos >= 0) layout.placed.emplace_back(seconds, packet->pos);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    std::sort(layout.keys.begin(), layout.keys.end());
    return layout;
}

double GroupLength(const Layout &layout) {
    if (layout.keys.size() < 2) return 0;
    return (layout.keys.back() - layout.keys.front()) / (layout.keys.size() - 1);
}

// The recording from a packet boundary (`unit` bytes) on, as a recorder started part-way through
// a group would have made it: at the first video packet after the second key picture whose next
// key picture is about half a group away.
std::string CutPartWay(const std::string &source, int unit) {
    const std::string path = source + ".cut" + source.substr(source.rfind('.'));
    if (::access(path.c_str(), R_OK) == 0) return path;
    const Layout layout = ReadLayout(source);
    const double group = GroupLength(layout);
    if (layout.keys.size() < 4) return "";
    int64_t cut = -1;
    double best = 1e9;
    for (const auto &[seconds, position] : layout.placed) {
        if (seconds <= layout.keys[1] || seconds > layout.keys[1] + 2.5 * group) continue;
        const auto next = std::upper_bound(layout.keys.begin(), layout.keys.end(), seconds);
        if (next == layout.keys.end()) continue;
        const double fromHalf = std::abs(*next - seconds - group / 2);
        if (fromHalf < best) best = fromHalf, cut = position / unit * unit;
    }
    if (cut <= 0) return "";
    return WriteFixture(path, test::ReadFile(source).substr(static_cast<size_t>(cut)));
}

// Seconds into the recording that a stored picture (rgb24) shows; -1 when it tells none.
double PictureTime(const uint8_t *rgb) {
    const int number = CountedFrame(rgb[0], rgb[1], rgb[2]);
    return number < 0 ? -1 : number / kPictureRate;
}

// Seconds into the recording at which a chunk of the sample ring starts, from the chirp's pitch
// between its first and its last rising zero crossing; -1 when it holds too little.
double SoundTime(const uint8_t *chunk, int32_t size, int format, int channels, int rate) {
    const auto sampleFormat = static_cast<AVSampleFormat>(format);
    const int bytes = av_get_bytes_per_sample(sampleFormat);
    if (bytes <= 0 || channels <= 0 || rate <= 0) return -1;
    const int count = size / (bytes * channels);
    const int step = av_sample_fmt_is_planar(sampleFormat) ? bytes : bytes * channels;
    auto sample = [&](int i) -> double {
        const uint8_t *p = chunk + static_cast<size_t>(i) * step;
        switch (av_get_packed_sample_fmt(sampleFormat)) {
            case AV_SAMPLE_FMT_S16:
                return *reinterpret_cast<const int16_t *>(p) / 32768.0;
            case AV_SAMPLE_FMT_S32:
                return *reinterpret_cast<const int32_t *>(p) / 2147483648.0;
            case AV_SAMPLE_FMT_FLT:
                return *reinterpret_cast<const float *>(p);
            case AV_SAMPLE_FMT_DBL:
                return *reinterpret_cast<const double *>(p);
            default:
                return (p[0] - 128) / 128.0;
        }
    };
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = 1; i < count; ++i) {
        const double a = sample(i - 1), b = sample(i);
        if (a >= 0 || b < 0) continue;
        const double at = (i - 1) + a / (a - b);
        if (crossings++ == 0) first = at;
        last = at;
    }
    if (crossings < 3) return -1;
    const double pitch = (crossings - 1) * rate / (last - first);
    return (pitch - kChirpStartHz) / kChirpRiseHz - (first + last) / 2 / rate;
}

int64_t Now() {
    return static_cast<int64_t>(GetMicroClock());
}

// What a consumer saw while the reader played: at each pull of a chunk, the time of the picture
// on show and of the chunk, with the wall-clock seconds since the watch began.
struct Seen {
    double after;
    double picture;  // -1 while no picture has been shown
    double sound;
};

// The pictures a consumer has shown: the one on show and the first of all, by the seconds they
// tell (-1 for one that tells none, such as a made-up grey picture; NAN before any).
struct Shown {
    double now = -1;
    double first = NAN;
};

// Plays as the preview's two consumers do, with one clock reading for the picture and the chunk,
// for `seconds` or until `done`.
std::vector<Seen> Watch(
    MediaReader &reader, double seconds, Shown *shown,
    const std::function<bool()> &done = [] { return false; }) {
    std::vector<Seen> seen;
    const int64_t began = Now();
    const int rate = static_cast<int>(reader.sampleRate.load());
    while (Now() - began < seconds * 1e6 && !done()) {
        const int64_t base = reader.clockBaseUs.load();
        if (base != 0) {
            const int64_t clock = Now() - base;
            MediaRingEntry *entry = nullptr;
            int32_t size = 0;
            if (const uint8_t *picture = reader.GetVideoFrame(&entry, &size, clock)) {
                shown->now = PictureTime(picture);
                if (std::isnan(shown->first)) shown->first = shown->now;
                MediaReader::ReleaseEntry(entry);
            }
            if (const uint8_t *chunk = reader.GetAudioChunk(&entry, &size, clock)) {
                const double sound = SoundTime(chunk, size, reader.sampleFormat.load(),
                                               reader.channels.load(), rate);
                MediaReader::ReleaseEntry(entry);
                if (sound >= 0) seen.push_back({(Now() - began) / 1e6, shown->now, sound});
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return seen;
}

// The middle value of how far the pictures ran ahead of the sound, over what was seen from
// `from` seconds on with a picture on show; NAN when nothing was.
double MedianAhead(const std::vector<Seen> &seen, double from) {
    std::vector<double> ahead;
    for (const Seen &s : seen)
        if (s.after >= from && s.picture >= 0) ahead.push_back(s.picture - s.sound);
    if (ahead.size() < 5) return NAN;
    std::nth_element(ahead.begin(), ahead.begin() + ahead.size() / 2, ahead.end());
    return ahead[ahead.size() / 2];
}

struct Recording {
    const char *name;
    std::string (*make)();
    int cutUnit;  // bytes of the container's packets; 0: played whole (the control)
};

void PrintTo(const Recording &r, std::ostream *out) {
    *out << r.name;
}

const Recording kRecordings[] = {
    {"H264Mp2Ts", &H264Mp2Ts, 188},      {"Mpeg2Ac3Ts", &Mpeg2Ac3Ts, 188},
    {"Mpeg2Ac3Vob", &Mpeg2Ac3Vob, 2048}, {"HevcAc3Ts", &HevcAc3Ts, 188},
    {"H264Mp2Mp4", &H264Mp2Mp4, 0},
};

// Ends reported by the reader (its demux thread).
std::atomic<int> g_ends{0};
void CountEnd(void *) {
    g_ends.fetch_add(1);
}

// A recording, and whether its pictures are timed by their stamps (else counted).
using InStepCase = std::tuple<Recording, bool>;
class RecordingInStep : public ::testing::TestWithParam<InStepCase> {};

}  // namespace

// Played from its start, seeked part-way into a group and into the last group: the first picture
// shown is the first key picture, the picture on show and the sound heard stay within kInStep of
// each other, the pictures come from the new place soon after each seek, and the end is reported
// once.
TEST_P(RecordingInStep, PicturesAndSoundPlayInStep) {
    const auto &[recording, timestamps] = GetParam();
    const std::string source = recording.make();
    ASSERT_FALSE(source.empty());
    const std::string path = recording.cutUnit ? CutPartWay(source, recording.cutUnit) : source;
    ASSERT_FALSE(path.empty());
    const Layout whole = ReadLayout(source), played = ReadLayout(path);
    const double group = GroupLength(whole);
    ASSERT_GT(group, 0);
    // Seconds into the recording (as its pictures and its chirp tell them) of a stream time.
    const auto content = [&](double streamSeconds) { return streamSeconds - whole.start; };

    g_ends.store(0);
    MediaReader reader;
    reader.ignoreTimestamps = !timestamps;
    reader.endOfMediaHook.store(&CountEnd);
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
    ASSERT_TRUE(reader.Play());

    // From the start: the first picture shown is the first key picture (nothing made up from
    // the pictures before it, which refer to pictures before the cut).
    const double startsAt = content(played.start);
    ASSERT_FALSE(played.keys.empty());
    const double firstKey = played.keys.front();
    Shown shown;
    std::vector<Seen> seen = Watch(reader, content(firstKey) - startsAt + 1.2, &shown);
    const double fromStart = MedianAhead(seen, 0);
    EXPECT_LE(std::abs(fromStart), kInStep) << "from the start at " << startsAt << " s";
    // The pictures are numbered from the first one, a key picture.
    const double keyShows = firstKey - whole.keys.front();
    EXPECT_TRUE(shown.first >= keyShows - kInStep / 10 && shown.first <= keyShows + kInStep)
        << "the first picture shown tells " << shown.first << " s, the first key picture "
        << keyShows << " s";

    // Part-way into the next group, and into the last group: far enough before the next key
    // picture that a picture from before the seek, kept on show until then, would still be on
    // show once the pictures have had kSettle to come from the new place.
    const auto partWayInto = [&](std::vector<double>::const_iterator key) {
        const double next = key + 1 == whole.keys.end() ? whole.end : *(key + 1);
        return content(*key + (next - *key) * 0.3);
    };
    const auto nextKey = std::upper_bound(whole.keys.begin(), whole.keys.end(),
                                          whole.start + std::max(shown.now, startsAt));
    ASSERT_LT(nextKey, whole.keys.end() - 1) << "the recording is too short";
    const double targets[] = {partWayInto(nextKey), partWayInto(whole.keys.end() - 1)};
    for (const double target : targets) {
        SCOPED_TRACE(testing::Message() << "seek to " << target << " s into the recording");
        const double held = shown.now;
        const int64_t called = Now();
        ASSERT_TRUE(reader.Seek(static_cast<int64_t>((target - startsAt) * 1e6)));
        const double took = (Now() - called) / 1e6;
        const bool last = target == targets[1];
        seen = Watch(reader, last ? 10.0 : 1.3, &shown, [&] { return g_ends > 0; });
        const double ahead = MedianAhead(seen, kSettle);
        if (!last || !std::isnan(ahead)) {
            EXPECT_LE(std::abs(ahead), kInStep) << "took " << took;
        }
        // The pictures come from the key picture at or before the target on; the one on show at
        // the seek is gone.
        const Seen *misplaced = nullptr;
        for (const Seen &s : seen) {
            const bool fromThere = s.picture != held && s.picture >= target - group - kInStep &&
                                   s.picture <= target + s.after + kInStep;
            if (s.after >= kSettle && !fromThere && !misplaced) misplaced = &s;
        }
        if (misplaced) {
            ADD_FAILURE() << "picture of " << misplaced->picture << " s on show "
                          << misplaced->after << " s after the seek";
        }
    }
    ASSERT_TRUE(test::WaitFor([] { return g_ends > 0; }, std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(g_ends.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Recordings, RecordingInStep,
                         ::testing::Combine(::testing::ValuesIn(kRecordings), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<InStepCase> &info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Stamped" : "Counted");
                         });

// Pictures of a stream that marks no key picture are not held back waiting for one: the reader
// decodes them all from the first on, as many as ffmpeg's own decoder gives.
TEST(UnmarkedPictures, AreAllDecodedFromTheFirst) {
    const std::string path = UnmarkedFlv();
    ASSERT_TRUE(ReadLayout(path).keys.empty()) << "a key picture is still marked";
    std::string counted;
    ASSERT_EQ(RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
                       "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path},
                      &counted),
              0);
    const int pictures = std::atoi(counted.c_str());
    ASSERT_GT(pictures, 0);

    MediaReader reader;
    reader.bufferSeconds = 4.0f;  // room for every picture, with no one taking them
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideo);
    ASSERT_GE(reader.videoRingEntries, pictures);
    test::WaitFor([&] { return reader.videoFramesDecoded.load() >= pictures; },
                  std::chrono::seconds(10));
    EXPECT_EQ(reader.videoFramesDecoded.load(), pictures);
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    const uint8_t *first = reader.GetVideoFrame(&entry, &size, reader.videoStartUs);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PictureTime(first), 0.0);
    MediaReader::ReleaseEntry(entry);
}
