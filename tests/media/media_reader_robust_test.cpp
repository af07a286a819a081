// Playing awkward media: pictures that change size mid-stream, audio frames far larger than
// a ring slot, and video packets that cannot be decoded.

#include <atomic>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "media/media_reader.h"
#include "platform/micro_clock.h"
#include "tests/media/decoded_sound.h"
#include "tests/media/media_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace media_test;

namespace {

struct EndCounter {
    std::atomic<int> count{0};
    static void Hook(void *user) { static_cast<EndCounter *>(user)->count.fetch_add(1); }
    void Install(MediaReader &r) {
        r.endOfMediaUser = this;
        r.endOfMediaHook = &EndCounter::Hook;
    }
};

// Copies `source` to `target` unchanged except that the payload of video packets number
// [first, last) is overwritten with noise; false on any error.
bool CopyWithGarbledVideo(const std::string &source, const std::string &target, int first,
                          int last) {
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, source.c_str(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(in, nullptr) >= 0;
    AVFormatContext *out = nullptr;
    ok = ok && avformat_alloc_output_context2(&out, nullptr, nullptr, target.c_str()) >= 0;
    for (unsigned i = 0; ok && i < in->nb_streams; ++i) {
        AVStream *st = avformat_new_stream(out, nullptr);
        ok = st && avcodec_parameters_copy(st->codecpar, in->streams[i]->codecpar) >= 0;
        if (ok) st->time_base = in->streams[i]->time_base;
    }
    ok = ok && avio_open(&out->pb, target.c_str(), AVIO_FLAG_WRITE) >= 0;
    ok = ok && avformat_write_header(out, nullptr) >= 0;
    AVPacket *p = av_packet_alloc();
    std::mt19937 noise(7);
    int videoPacket = 0;
    while (ok && av_read_frame(in, p) >= 0) {
        if (in->streams[p->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (videoPacket >= first && videoPacket < last && av_packet_make_writable(p) >= 0) {
                for (int i = 0; i < p->size; ++i) p->data[i] = static_cast<uint8_t>(noise());
            }
            ++videoPacket;
        }
        av_packet_rescale_ts(p, in->streams[p->stream_index]->time_base,
                             out->streams[p->stream_index]->time_base);
        ok = av_interleaved_write_frame(out, p) >= 0;
        av_packet_unref(p);
    }
    av_packet_free(&p);
    if (ok) ok = av_write_trailer(out) >= 0;
    if (out) avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
    return ok;
}

// How many video packets of `path` the decoder refuses.
int CountVideoDecodeErrors(const std::string &path) {
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, path.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(in, nullptr);
    const int v = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *dec = avcodec_find_decoder(in->streams[v]->codecpar->codec_id);
    AVCodecContext *ctx = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(ctx, in->streams[v]->codecpar);
    avcodec_open2(ctx, dec, nullptr);
    AVPacket *p = av_packet_alloc();
    AVFrame *f = av_frame_alloc();
    int errors = 0;
    while (av_read_frame(in, p) >= 0) {
        if (p->stream_index == v) {
            bool failed = avcodec_send_packet(ctx, p) < 0;
            int r;
            while ((r = avcodec_receive_frame(ctx, f)) >= 0) av_frame_unref(f);
            if (r != AVERROR(EAGAIN) && r != AVERROR_EOF) failed = true;
            errors += failed ? 1 : 0;
        }
        av_packet_unref(p);
    }
    av_frame_free(&f);
    av_packet_free(&p);
    avcodec_free_context(&ctx);
    avformat_close_input(&in);
    return errors;
}

// Plays `reader` with a consumer that takes whatever is due every few milliseconds, until
// the demux thread ends; returns the number of pictures taken and checks each one's size.
int ConsumeToTheEnd(MediaReader &reader, int32_t pictureBytes) {
    int pictures = 0;
    const uint64_t deadline = GetMicroClock() + 30000000;
    while (!reader.IsDemuxFinished() && GetMicroClock() < deadline) {
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        if (reader.GetVideoFrame(&entry, &size)) {
            EXPECT_EQ(size, pictureBytes);
            ++pictures;
            MediaReader::ReleaseEntry(entry);
        }
        if (reader.GetAudioChunk(&entry, &size)) MediaReader::ReleaseEntry(entry);
        SleepMs(5);
    }
    return pictures;
}

}  // namespace

// Two MPEG-TS files of different picture sizes, one after the other: every picture keeps the
// size of the first, and the second part is scaled, not read with the first part's layout.
TEST(MediaReaderRobust, PictureSizeChangeMidStream) {
    const std::string big =
        MakeFixture("part_320.ts", Join({TestSrc("320x240", "25", "0.6"), {"-c:v", "mpeg2video"}}));
    const std::string small =
        MakeFixture("part_176.ts", Join({TestSrc("176x144", "25", "0.6"), {"-c:v", "mpeg2video"}}));
    test::TempFolder temp;
    const std::string joined = temp.File("joined_sizes.ts");
    ASSERT_TRUE(test::WriteFile(joined, test::ReadFile(big) + test::ReadFile(small)));

    MediaReader reader;
    EndCounter ended;
    ended.Install(reader);
    ASSERT_EQ(reader.Open(joined.c_str(), nullptr, -1, -1), MediaReader::kOpenVideo);
    ASSERT_TRUE(reader.Play());
    EXPECT_GT(ConsumeToTheEnd(reader, 320 * 240 * 3), 5);
    EXPECT_TRUE(test::WaitFor([&] { return ended.count.load() == 1; }));
    // Both parts, every picture ffmpeg itself decodes from the joined file.
    std::string count;
    RunTool({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-count_frames",
             "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", joined},
            &count);
    EXPECT_EQ(reader.videoFramesDecoded.load(), std::atoi(count.c_str()));
    EXPECT_GE(reader.videoFramesDecoded.load(), 28);
    EXPECT_FALSE(reader.IsVideoFailed());
}

// Two MPEG-TS recordings one after the other, the first with stereo sound and the second with
// mono, as a broadcast changes between programmes: the sound keeps the first part's layout, and
// the second part's frames are converted to it rather than read as stereo or dropped.
TEST(MediaReaderRobust, SoundLayoutChangeMidStream) {
    auto part = [](const std::string &channels) {
        return MakeFixture("part_mp2_" + channels + ".ts",
                           Join({TestSrc("160x120", "25", "1"),
                                 Sine("1", 48000),
                                 {"-ac", channels, "-c:v", "mpeg2video", "-c:a", "mp2"}}));
    };
    test::TempFolder temp;
    const std::string joined = temp.File("joined_layouts.ts");
    ASSERT_TRUE(test::WriteFile(joined, test::ReadFile(part("2")) + test::ReadFile(part("1"))));
    MediaReader reader;
    EndCounter ended;
    ended.Install(reader);
    ASSERT_EQ(reader.Open(joined.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
    EXPECT_EQ(reader.channels.load(), 2);
    // The decoder's frames up to its first mono one, and all of them.
    const DecodedSound stereo = DecodeSound(joined, reader.GetAudioStreamIndex(), 1000);
    ASSERT_EQ(stereo.channels, 2);
    const DecodedTotal all = DecodeWholeSound(joined, reader.GetAudioStreamIndex());
    ASSERT_GT(all.frames, stereo.frames);
    ASSERT_TRUE(reader.Play());
    EXPECT_GT(ConsumeToTheEnd(reader, 160 * 120 * 3), 5);
    EXPECT_TRUE(test::WaitFor([&] { return ended.count.load() == 1; }));
    // One stereo chunk for each frame, mono ones included.
    EXPECT_EQ(reader.audioChunksDecoded.load(), all.frames);
    EXPECT_EQ(reader.channels.load(), 2);
    EXPECT_FALSE(reader.IsAudioFailed());
}

// FLAC 7.1 in 32-bit samples with 65535-sample blocks: each decoded frame is about 2 MB, far
// beyond the 288000-byte slot it would once have been copied into.
TEST(MediaReaderRobust, AudioFramesLargerThanASlot) {
    const std::string path = MakeFixture(
        "flac71_s32.flac",
        Join({Sine("2"),
              {"-ac", "8", "-c:a", "flac", "-sample_fmt", "s32", "-frame_size", "65535"}}));
    MediaReader reader;
    ASSERT_EQ(reader.Open(path.c_str(), nullptr, -1, -1), MediaReader::kOpenAudio);
    ASSERT_EQ(reader.channels, 8);
    ASSERT_TRUE(reader.Play());
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    uint8_t *chunk = nullptr;
    ASSERT_TRUE(test::WaitFor(
        [&] { return (chunk = reader.GetAudioChunk(&entry, &size, reader.audioStartUs)); }));
    const int bytesPerSample =
        reader.sampleFormat == AV_SAMPLE_FMT_S32P || reader.sampleFormat == AV_SAMPLE_FMT_S32 ? 4
                                                                                              : 2;
    EXPECT_EQ(size, 65535 * 8 * bytesPerSample);
    EXPECT_GT(size, 288000);
    std::memset(chunk, 0, size);  // the whole chunk is ours (an overflow shows under ASan)
    MediaReader::ReleaseEntry(entry);
}

// A run of undecodable video packets in the middle: playback goes on after them, sound and
// all. Only a long run of failures ends playback, and then without the end hook.
TEST(MediaReaderRobust, BadVideoPacketsDoNotEndPlayback) {
    const std::string good =
        MakeFixture("h264_mp2_3s.mkv", Join({TestSrc("160x120", "25", "3"),
                                             Sine("3"),
                                             {"-c:v", "libx264", "-preset", "ultrafast", "-g", "10",
                                              "-bf", "0", "-c:a", "mp2", "-shortest"}}));
    test::TempFolder temp;
    const std::string middle = temp.File("garbled_middle.mkv");
    const std::string most = temp.File("garbled_most.mkv");
    ASSERT_TRUE(CopyWithGarbledVideo(good, middle, 30, 36));
    ASSERT_TRUE(CopyWithGarbledVideo(good, most, 10, 75));
    // The fixture is only worth something when the decoder really refuses those packets.
    ASSERT_GE(CountVideoDecodeErrors(middle), 3);
    ASSERT_GE(CountVideoDecodeErrors(most), 30);

    {
        MediaReader reader;
        EndCounter ended;
        ended.Install(reader);
        ASSERT_EQ(reader.Open(middle.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        ASSERT_TRUE(reader.Play());
        ConsumeToTheEnd(reader, 160 * 120 * 3);
        EXPECT_TRUE(test::WaitFor([&] { return ended.count.load() == 1; }));
        EXPECT_FALSE(reader.IsVideoFailed());
        EXPECT_GE(reader.videoFramesDecoded.load(), 75 - 10);  // pictures after the bad run
        EXPECT_GT(reader.audioChunksDecoded.load(), 100);      // 3 s of mp2
    }
    {
        MediaReader reader;
        EndCounter ended;
        ended.Install(reader);
        ASSERT_EQ(reader.Open(most.c_str(), nullptr, -1, -1), MediaReader::kOpenVideoAndAudio);
        ASSERT_TRUE(reader.Play());
        ConsumeToTheEnd(reader, 160 * 120 * 3);
        EXPECT_TRUE(reader.IsDemuxFinished());
        EXPECT_TRUE(reader.IsVideoFailed());
        EXPECT_FALSE(reader.IsEndOfMedia());
        EXPECT_EQ(ended.count.load(), 0);
    }
}
