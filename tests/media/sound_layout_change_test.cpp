// Recordings whose sound changes its layout part-way, as broadcasts do between programmes (AC-3
// from 2.0 to 5.1, MP2 from stereo to mono, 48 to 44.1 kHz): the reader keeps the layout the
// sound started with and converts the rest to it, so the whole sound plays, at its pitch, with
// its times running on across each change.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "media/media_reader.h"
#include "media/sound_layout_converter.h"
#include "platform/micro_clock.h"
#include "platform/z_lock.h"
#include "tests/media/decoded_sound.h"
#include "tests/media/media_fixtures.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
}

using namespace media_test;

namespace {

constexpr double kToneHz = 440.0;

// Everything the reader stored of the sound, in the order it is played.
struct TakenSound {
    std::vector<int64_t> pts;                   // each chunk's time, microseconds
    std::vector<int64_t> lengthUs;              // each chunk's length by its samples
    std::vector<std::vector<double>> channels;  // the samples of all chunks, per channel
    double Seconds() const { return std::accumulate(lengthUs.begin(), lengthUs.end(), 0.0) / 1e6; }
};

// Sample `i` of channel `channel` of a chunk of `samples` samples, scaled to [-1, 1].
double SampleAt(const uint8_t *chunk, int format, int channelCount, int samples, int channel,
                int i) {
    const auto f = static_cast<AVSampleFormat>(format);
    const int bytes = av_get_bytes_per_sample(f);
    const size_t index = av_sample_fmt_is_planar(f)
                             ? static_cast<size_t>(channel) * samples + i
                             : static_cast<size_t>(i) * channelCount + channel;
    const uint8_t *p = chunk + index * bytes;
    switch (av_get_packed_sample_fmt(f)) {
        case AV_SAMPLE_FMT_U8:
            return (*p - 128) / 128.0;
        case AV_SAMPLE_FMT_S16: {
            int16_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 32768.0;
        }
        case AV_SAMPLE_FMT_S32: {
            int32_t v;
            std::memcpy(&v, p, sizeof v);
            return v / 2147483648.0;
        }
        case AV_SAMPLE_FMT_FLT: {
            float v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        case AV_SAMPLE_FMT_DBL: {
            double v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
        default:
            return 0.0;
    }
}

// Plays `reader` and takes every chunk it stores, oldest first, each pulled at its own time so
// that none is skipped. The reader's clock is held at the chunk last taken, so the end of the
// media waits for the taking; pictures are taken as they fall due on that clock.
TakenSound TakeEveryChunk(MediaReader &reader) {
    TakenSound taken;
    const int format = reader.sampleFormat.load();
    const int channelCount = reader.channels.load();
    const int bytesPerSample = av_get_bytes_per_sample(static_cast<AVSampleFormat>(format));
    const double bytesPerSecond =
        channelCount * static_cast<double>(reader.sampleRate.load()) * bytesPerSample;
    taken.channels.resize(channelCount);
    EXPECT_TRUE(reader.Play());
    const uint64_t deadline = GetMicroClock() + 120000000;
    while (!reader.IsDemuxFinished() && GetMicroClock() < deadline) {
        int64_t oldest = INT64_MAX;
        {
            ZLockGuard ring(reader.AudioRingLock());
            for (int i = 0; reader.SampleRing() && i < reader.audioRingEntries; ++i) {
                const MediaRingEntry &e = reader.SampleRing()[i];
                if (e.valid.load() && e.pts < oldest) oldest = e.pts;
            }
        }
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        const uint8_t *chunk =
            oldest == INT64_MAX ? nullptr : reader.GetAudioChunk(&entry, &size, oldest);
        if (chunk) {
            const int samples = size / (channelCount * bytesPerSample);
            taken.pts.push_back(entry->pts);
            taken.lengthUs.push_back(static_cast<int64_t>(size / bytesPerSecond * 1e6));
            for (int c = 0; c < channelCount; ++c)
                for (int i = 0; i < samples; ++i)
                    taken.channels[c].push_back(
                        SampleAt(chunk, format, channelCount, samples, c, i));
            MediaReader::ReleaseEntry(entry);
            reader.clockBaseUs.store(static_cast<int64_t>(GetMicroClock()) - oldest);
        }
        if (reader.GetVideoFrame(&entry, &size)) MediaReader::ReleaseEntry(entry);
        if (!chunk) SleepMs(1);
    }
    EXPECT_TRUE(reader.IsDemuxFinished());
    return taken;
}

// The tone's frequency in samples [from, to) of `samples` at `rate`: upward crossings of the
// loudest channel, each counted once the signal has gone past a quarter of its peak on both
// sides (so that noise around zero counts nothing).
double ToneHz(const std::vector<std::vector<double>> &channels, size_t from, size_t to,
              double rate) {
    const std::vector<double> *loudest = nullptr;
    double loudestPeak = 0.0;
    for (const auto &channel : channels) {
        double peak = 0.0;
        for (size_t i = from; i < to && i < channel.size(); ++i)
            peak = std::max(peak, std::abs(channel[i]));
        if (peak > loudestPeak) {
            loudestPeak = peak;
            loudest = &channel;
        }
    }
    if (!loudest || loudestPeak <= 0.0) return 0.0;
    const double threshold = loudestPeak / 4;
    int crossings = 0;
    size_t first = 0, last = 0;
    bool below = false;
    for (size_t i = from; i < to && i < loudest->size(); ++i) {
        const double v = (*loudest)[i];
        if (v < -threshold) below = true;
        if (below && v > threshold) {
            below = false;
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return (crossings - 1) * rate / static_cast<double>(last - first);
}

}  // namespace

TEST(SoundLayoutChange, EveryPartPlaysInTheFirstLayoutAtItsPitch) {
    struct Case {
        const char *name;
        std::vector<SoundPart> parts;
    };
    const Case cases[] = {
        {"AC-3 2.0 to 5.1", {{"ac3", 2, 48000, "4"}, {"ac3", 6, 48000, "4"}}},
        {"AC-3 5.1 to 2.0", {{"ac3", 6, 48000, "4"}, {"ac3", 2, 48000, "4"}}},
        {"MP2 stereo to mono", {{"mp2", 2, 48000, "4"}, {"mp2", 1, 48000, "4"}}},
        {"MP2 48 to 44.1 kHz", {{"mp2", 2, 48000, "4"}, {"mp2", 2, 44100, "4"}}},
        {"back and forth twice",
         {{"mp2", 2, 48000, "2"},
          {"mp2", 1, 44100, "2"},
          {"mp2", 2, 48000, "2"},
          {"mp2", 1, 44100, "2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = JoinedRecording(c.parts);
        MediaReader reader;
        ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        // The layout is the first part's, as its decoder gives it.
        const DecodedSound first = DecodeSound(path, reader.GetAudioStreamIndex());
        const int format = reader.sampleFormat.load();
        ASSERT_EQ(format, first.format);
        ASSERT_EQ(reader.channels.load(), first.channels);
        ASSERT_EQ(reader.sampleRate.load(), first.rate);

        const TakenSound taken = TakeEveryChunk(reader);
        EXPECT_EQ(reader.sampleFormat.load(), format);
        EXPECT_EQ(reader.channels.load(), first.channels);
        EXPECT_EQ(reader.sampleRate.load(), first.rate);
        EXPECT_FALSE(reader.IsAudioFailed());

        // All of the sound the decoder gives, every part of it.
        const DecodedTotal decoded = DecodeWholeSound(path, reader.GetAudioStreamIndex());
        EXPECT_NEAR(taken.Seconds(), decoded.seconds, 0.2);
        // Times run on from chunk to chunk, across each change.
        int64_t widestGap = 0;
        for (size_t i = 1; i < taken.pts.size(); ++i) {
            EXPECT_GT(taken.pts[i], taken.pts[i - 1]);
            widestGap =
                std::max(widestGap, taken.pts[i] - taken.pts[i - 1] - taken.lengthUs[i - 1]);
        }
        EXPECT_LE(widestGap, 100000);

        // Each part is still the tone, at its pitch in the first part's rate (a quarter of a
        // second of each end of a part left out).
        const double rate = first.rate;
        double partStart = 0.0;
        for (size_t p = 0; p < c.parts.size(); ++p) {
            SCOPED_TRACE("part " + std::to_string(p + 1));
            const double partEnd = partStart + std::stod(c.parts[p].seconds);
            const double hz = ToneHz(taken.channels, static_cast<size_t>((partStart + 0.25) * rate),
                                     static_cast<size_t>((partEnd - 0.25) * rate), rate);
            EXPECT_NEAR(hz, kToneHz, kToneHz * 0.02);
            partStart = partEnd;
        }
    }
}

// Frames the converter cannot bring into the output layout are refused, and the next frame that
// it can take is converted as if nothing had happened.
TEST(SoundLayoutConverterTest, FramesItCannotTakeAreRefused) {
    SoundLayoutConverter converter;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ASSERT_TRUE(converter.SetOutput(AV_SAMPLE_FMT_S16, stereo, 48000));
    auto frameOf = [](int format, int channels, int rate, bool ordered) {
        FramePtr frame(av_frame_alloc());
        frame->format = format;
        frame->sample_rate = rate;
        frame->nb_samples = 1024;
        if (ordered)
            av_channel_layout_default(&frame->ch_layout, channels);
        else
            frame->ch_layout = AVChannelLayout{AV_CHANNEL_ORDER_UNSPEC, channels, {0}, nullptr};
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        av_samples_set_silence(frame->extended_data, 0, frame->nb_samples, channels,
                               static_cast<AVSampleFormat>(format));
        return frame;
    };
    struct Case {
        const char *name;
        int format, channels, rate;
        bool ordered;
        bool converted;
    };
    const Case cases[] = {
        {"mono, no channel order", AV_SAMPLE_FMT_FLTP, 1, 44100, false, true},
        {"5.1 in floats", AV_SAMPLE_FMT_FLTP, 6, 48000, true, true},
        {"28 channels without names", AV_SAMPLE_FMT_FLTP, 28, 48000, false, false},
        {"no rate", AV_SAMPLE_FMT_S16, 2, 0, true, false},
        {"a sample format past the known ones", AV_SAMPLE_FMT_NB + 3, 2, 44100, true, false},
        {"stereo at 32 kHz after the refusals", AV_SAMPLE_FMT_S32, 2, 32000, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer of an unknown format cannot be made: such a frame is described only.
        FramePtr frame = c.format < AV_SAMPLE_FMT_NB
                             ? frameOf(c.format, c.channels, c.rate, c.ordered)
                             : frameOf(AV_SAMPLE_FMT_S16, c.channels, c.rate, c.ordered);
        frame->format = c.format;
        EXPECT_FALSE(converter.InOutputLayout(frame.get()));
        int samples = -1;
        const uint8_t *const *planes = converter.Convert(frame.get(), &samples);
        EXPECT_EQ(planes != nullptr, c.converted);
        if (c.converted) {
            EXPECT_GT(samples, 0);
        }
    }
}

// A reset (a seek) drops what the rate converter still held back: nothing converted before it
// reaches what is converted after it.
TEST(SoundLayoutConverterTest, AResetLeavesNothingHeldBack) {
    SoundLayoutConverter converter;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    ASSERT_TRUE(converter.SetOutput(AV_SAMPLE_FMT_FLT, mono, 48000));
    auto level = [](float value) {
        FramePtr frame(av_frame_alloc());
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = 44100;
        frame->nb_samples = 1152;
        av_channel_layout_default(&frame->ch_layout, 1);
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        auto *samples = reinterpret_cast<float *>(frame->data[0]);
        std::fill(samples, samples + frame->nb_samples, value);
        return frame;
    };
    struct Case {
        const char *name;
        bool reset;
        bool before;  // the first level shows after the second frame
    };
    for (const Case &c :
         {Case{"without a reset", false, true}, Case{"after a reset", true, false}}) {
        SCOPED_TRACE(c.name);
        converter.Reset();
        int samples = 0;
        ASSERT_NE(converter.Convert(level(0.5f).get(), &samples), nullptr);
        EXPECT_LT(samples, 1152 * 48000 / 44100);  // some held back by the resampler
        if (c.reset) converter.Reset();
        const uint8_t *const *planes = converter.Convert(level(-0.5f).get(), &samples);
        ASSERT_NE(planes, nullptr);
        const auto *out = reinterpret_cast<const float *>(planes[0]);
        EXPECT_EQ(std::any_of(out, out + samples, [](float v) { return v > 0.25f; }), c.before);
    }
}
