// Sound files: the WAV and MP3 readers, and the whole-file and streamed players.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "media/al_device.h"
#include "media/al_sound.h"
#include "media/al_stream.h"
#include "media/z_mp3.h"
#include "media/z_wav.h"
#include "tests/media/media_fixtures.h"
#include "tests/media/sound_support.h"

using namespace media_test;

namespace {

// Runs during static initialisation, before any test opens a device: it selects OpenAL Soft's null
// backend. The third argument of setenv is 0, so a driver list already set in the environment is
// kept.
const bool kNullDriverByDefault = [] { return setenv("ALSOFT_DRIVERS", "null", 0) == 0; }();

// Joins the sine-source arguments for the given length and rate with the output arguments, and
// returns the path that MakeFixture gives for the fixture it builds under that name.
std::string SineFile(const std::string &name, const std::string &seconds, int rate,
                     const std::vector<std::string> &output) {
    return MakeFixture(name, Join({Sine(seconds, rate), output}));
}

// The raw PCM ffmpeg itself makes from the same source.
std::string RawSine(const std::string &seconds, int rate, const std::string &codec,
                    const std::string &rawFormat) {
    // The codec and the length are part of the file name, so each combination gets its own
    // fixture. The output is stereo like the WAVs it is compared with, and rawFormat names a
    // headerless format, so the file holds nothing but samples.
    const std::string path = SineFile("sine_" + codec + "_" + seconds + ".raw", seconds, rate,
                                      {"-ac", "2", "-c:a", codec, "-f", rawFormat});
    return test::ReadFile(path);
}

// ---- Hand-made WAV files ----

std::string Le32(uint32_t v) {
    // Each cast keeps only the low 8 bits of its shift, giving little-endian order: 40 becomes the
    // bytes 0x28, 0, 0, 0.
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
}
std::string Le16(uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}
// The pad byte follows the real body length, not the declared one, because RIFF chunks must start
// on even offsets. So Chunk("junk", "abc") is 12 bytes (id, size 3, three bytes, one pad). A
// declared size lets a case claim a length the body does not have.
std::string Chunk(const std::string &id, const std::string &body, int64_t declared = -1) {
    std::string c = id + Le32(declared >= 0 ? static_cast<uint32_t>(declared) : body.size()) + body;
    if (body.size() % 2) c += '\0';
    return c;
}
// Writes the 16-byte plain format body. The byte rate is derived as rate × align, so kGoodFmt
// declares 8000 × 4 = 32000 bytes per second, and a bad align only ever disagrees with the
// channels and bits.
std::string Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t align) {
    return Chunk("fmt ", Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                             Le16(align) + Le16(bits));
}
// The block align follows from the container width, for example 2 × 32 / 8 = 8. After the plain
// fields come an extension size of 22, the valid bits, channel mask 3 and a sub-format whose
// leading 32-bit code is 1, followed by 12 filler bytes.
std::string Extensible(uint16_t channels, uint16_t bits, uint16_t validBits) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return Chunk("fmt ", Le16(0xFFFE) + Le16(channels) + Le32(8000) + Le32(8000 * align) +
                             Le16(align) + Le16(bits) + Le16(22) + Le16(validBits) + Le32(3) +
                             Le32(1) + std::string(12, 'g'));
}
// The RIFF size counts the 4-byte form id plus the chunks, but not the 8-byte RIFF header itself.
// The id parameters let cases write other ids in either slot.
std::string Riff(const std::string &chunks, const char *riff = "RIFF", const char *wave = "WAVE") {
    return riff + Le32(4 + chunks.size()) + wave + chunks;
}
// Stereo 16-bit at 8000 Hz, with 4-byte frames. kPcm40 is ten of those frames, and because every
// data byte is 'p', any header or trailing byte that leaks into a read shows up.
const std::string kGoodFmt = Fmt(1, 2, 8000, 16, 4);
const std::string kPcm40(40, 'p');

// Each test needs the OpenAL device. Files a test writes go into its own temporary folder.
class SoundFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitALDevice()); }
    test::TempFolder dir;
};

}  // namespace

TEST_F(SoundFileTest, WavReadsWhatFfmpegWrote) {
    struct Case {
        const char *codec, *raw;
        uint16_t bits, tag;
        uint32_t formatCode;
        bool playable;
    };
    // tag is the header's format tag. formatCode is the extensible sub-format code, and it is 0
    // for plain PCM, which has none.
    const Case cases[] = {
        {"pcm_u8", "u8", 8, ZAudio::kFormatPcm, 0, true},
        {"pcm_s16le", "s16le", 16, ZAudio::kFormatPcm, 0, true},
        // ffmpeg writes wider samples as WAVE_FORMAT_EXTENSIBLE; the players refuse them
        // rather than play them as 8-bit noise.
        {"pcm_s24le", "s24le", 24, ZAudio::kFormatExtensible, ZAudio::kFormatPcm, false},
        {"pcm_s32le", "s32le", 32, ZAudio::kFormatExtensible, ZAudio::kFormatPcm, false},
        {"pcm_f32le", "f32le", 32, ZAudio::kFormatExtensible, ZAudio::kFormatFloat, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codec);
        const std::string wavPath = SineFile(std::string("sine_") + c.codec + "_8k.wav", "0.1",
                                             8000, {"-ac", "2", "-c:a", c.codec});
        const std::string raw = RawSine("0.1", 8000, c.codec, c.raw);
        ASSERT_FALSE(raw.empty());
        ZWav wav;
        ASSERT_TRUE(wav.Open(wavPath.c_str()));
        EXPECT_EQ(wav.GetChannels(), 2);
        EXPECT_EQ(wav.GetSampleRate(), 8000u);
        EXPECT_EQ(wav.GetBitsPerSample(), c.bits);
        // For example, 24-bit stereo gives 2 × 24 / 8 = 6 bytes per frame.
        EXPECT_EQ(wav.GetBlockAlign(), 2 * c.bits / 8);
        EXPECT_EQ(wav.GetFormatTag(), c.tag);
        EXPECT_EQ(wav.GetFormatCode(), c.formatCode);
        EXPECT_EQ(wav.IsPlayablePcm(), c.playable);
        EXPECT_EQ(wav.GetDataSize(), raw.size());
        // ffmpeg puts a LIST chunk before the data: the data starts behind it.
        const std::string file = test::ReadFile(wavPath);
        // The 8 bytes before the first sample are the data chunk's id and size, so "data" must sit
        // at the data offset minus 8.
        EXPECT_EQ(file.compare(wav.GetDataOffset() - 8, 4, "data"), 0);

        // Odd-sized reads deliver the data exactly and nothing of what follows it.
        std::string got;
        // 333 is odd, so it is not a multiple of any frame size here (2, 4, 6 or 8 bytes), and
        // most reads end part-way through a frame.
        char piece[333];
        for (int n; (n = wav.Read(piece, sizeof piece)) > 0;) got.append(piece, n);
        EXPECT_TRUE(got == raw);
        wav.Rewind();
        // The length is both input and output: on return it holds the bytes actually allocated,
        // which must be the whole data.
        int length = 1 << 30;  // more than there is: only what is left is allocated
        std::unique_ptr<uint8_t[]> all = wav.ReadAlloc(&length);
        ASSERT_EQ(length, static_cast<int>(raw.size()));
        EXPECT_EQ(std::memcmp(all.get(), raw.data(), raw.size()), 0);

        ALSound sound;
        // Both players must agree with IsPlayablePcm: only the 8- and 16-bit files load.
        EXPECT_EQ(sound.Load(wavPath), c.playable);
        ALStream stream;
        EXPECT_EQ(stream.Open(wavPath), c.playable);
    }
}

TEST_F(SoundFileTest, WavHeadersAreCheckedBeforeUse) {
    struct Case {
        const char *name;
        std::string bytes;
        bool opens;
        uint32_t dataSize;
    };
    const std::string trailing = Chunk("id3 ", std::string(10, 'T'));
    // "Data longer than the file" has a 42-byte body declared as 1000000; whole 4-byte frames give
    // 40 bytes, and "xy" is dropped. The rate cases keep channels, bits and align valid, so the
    // rate alone decides: 768000 opens, everything above it is refused. The overlong format body
    // is the 16 plain bytes plus 34 zeros.
    const Case cases[] = {
        {"plain PCM", Riff(kGoodFmt + Chunk("data", kPcm40)), true, 40},
        {"lower-case ids", Riff(kGoodFmt + Chunk("data", kPcm40), "riff", "wave"), true, 40},
        {"an odd chunk and its pad byte are skipped",
         Riff(Chunk("junk", "abc") + kGoodFmt + Chunk("data", kPcm40)), true, 40},
        {"data longer than the file is cut to whole frames",
         Riff(kGoodFmt + Chunk("data", kPcm40 + "xy", 1000000)), true, 40},
        {"a chunk after the data is not sound",
         Riff(kGoodFmt + Chunk("data", std::string(8, 'p')) + trailing), true, 8},
        {"24 bits in a 32-bit container", Riff(Extensible(2, 32, 24) + Chunk("data", kPcm40)), true,
         40},
        {"not RIFF", Riff(kGoodFmt + Chunk("data", kPcm40), "RIFX"), false, 0},
        {"not WAVE", Riff(kGoodFmt + Chunk("data", kPcm40), "RIFF", "AVI "), false, 0},
        {"data before any format", Riff(Chunk("data", kPcm40) + kGoodFmt), false, 0},
        {"block align 0", Riff(Fmt(1, 2, 8000, 16, 0) + Chunk("data", kPcm40)), false, 0},
        {"block align that is not the frame", Riff(Fmt(1, 2, 8000, 16, 2) + Chunk("data", kPcm40)),
         false, 0},
        {"12 bits per sample", Riff(Fmt(1, 1, 8000, 12, 2) + Chunk("data", kPcm40)), false, 0},
        {"no channels", Riff(Fmt(1, 0, 8000, 16, 0) + Chunk("data", kPcm40)), false, 0},
        {"rate 0", Riff(Fmt(1, 2, 0, 16, 4) + Chunk("data", kPcm40)), false, 0},
        {"the fastest rate a device plays", Riff(Fmt(1, 2, 768000, 16, 4) + Chunk("data", kPcm40)),
         true, 40},
        {"a rate above any device", Riff(Fmt(1, 2, 768001, 16, 4) + Chunk("data", kPcm40)), false,
         0},
        {"a rate of 1 GHz", Riff(Fmt(1, 2, 1000000000, 16, 4) + Chunk("data", kPcm40)), false, 0},
        {"a rate past the signed range",
         Riff(Fmt(1, 2, 0x80000000u, 16, 4) + Chunk("data", kPcm40)), false, 0},
        {"the largest rate a header holds",
         Riff(Fmt(1, 2, 0xFFFFFFFFu, 16, 4) + Chunk("data", kPcm40)), false, 0},
        {"valid bits above the container", Riff(Extensible(2, 16, 24) + Chunk("data", kPcm40)),
         false, 0},
        {"a chunk that runs past the end",
         Riff(kGoodFmt + Chunk("LIST", "abcd", 0xFFFFFFF0u) + Chunk("data", kPcm40)), false, 0},
        {"a format chunk too long to be one",
         Riff(Chunk("fmt ", kGoodFmt.substr(8) + std::string(34, '\0')) + Chunk("data", kPcm40)),
         false, 0},
        {"float tag without the extensible record",
         Riff(Fmt(3, 2, 8000, 32, 8) + Chunk("data", kPcm40)), false, 0},
        {"cut inside the header", std::string("RIFF\x10\0\0\0WA", 10), false, 0},
        {"empty", "", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so a case cannot read what an earlier one wrote.
        const std::string path = dir.File("hostile.wav");
        ASSERT_TRUE(test::WriteFile(path, c.bytes));
        ZWav wav;
        ASSERT_EQ(wav.Open(path.c_str()), c.opens);
        // After a refused header, Read must hand out nothing.
        if (!c.opens) {
            char buffer[16];
            EXPECT_EQ(wav.Read(buffer, sizeof buffer), 0);
            continue;
        }
        EXPECT_EQ(wav.GetDataSize(), c.dataSize);
        // 1000 is more than any case's data, so the returned length must shrink to the data size.
        int length = 1000;
        std::unique_ptr<uint8_t[]> data = wav.ReadAlloc(&length);
        EXPECT_EQ(length, static_cast<int>(c.dataSize));
        EXPECT_EQ(std::string(reinterpret_cast<char *>(data.get()), length),
                  std::string(c.dataSize, 'p'));
    }
    ZWav wav;
    // A null path and a missing file are both refusals, not crashes.
    EXPECT_FALSE(wav.Open(nullptr));
    EXPECT_FALSE(wav.Open(dir.File("missing.wav").c_str()));
}

TEST_F(SoundFileTest, AnAbsurdRateIsRefusedBeforeAnythingIsSized) {
    // Played, a quarter second of 1 GHz stereo would be a gigabyte of buffer.
    const std::string path = dir.File("fast.wav");
    ASSERT_TRUE(test::WriteFile(
        path, Riff(Fmt(1, 2, 1000000000, 16, 4) + Chunk("data", std::string(4000, '\0')))));
    // The peak is taken before both players try the file. The refusal must come from the header
    // check, not from an allocation sized by the rate.
    const test::MemoryPeak before = test::PeakMemory();
    ALSound sound;
    EXPECT_FALSE(sound.Load(path));
    ALStream stream;
    EXPECT_FALSE(stream.Open(path));
    // Play on a stream whose Open failed returns false, and the stream must stop streaming.
    EXPECT_FALSE(stream.Play());
    EXPECT_TRUE(test::WaitFor([&] { return !stream.IsStreaming(); }));
    EXPECT_TRUE(test::GrewLittleSince(before));
}

TEST_F(SoundFileTest, Mp3DecodesToTheExpectedLength) {
    struct Case {
        const char *name;
        int channels;
    };
    for (const Case &c : {Case{"stereo", 2}, Case{"mono", 1}}) {
        SCOPED_TRACE(c.name);
        const std::string ch = std::to_string(c.channels);
        const std::string mp3 = SineFile("sine_" + ch + "ch_1s.mp3", "1", 44100,
                                         {"-ac", ch, "-c:a", "libmp3lame", "-b:a", "128k"});
        // ffmpeg's own decoding, which also trims the encoder's delay and padding.
        std::string reference;
        // Writes ffmpeg's own decoding of the whole file to stdout as 16-bit samples, and collects
        // it in reference.
        RunTool({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", mp3, "-f", "s16le", "-"},
                &reference);
        ASSERT_FALSE(reference.empty());

        ZMp3 decoder;
        ASSERT_TRUE(decoder.Open(mp3.c_str()));
        EXPECT_EQ(decoder.GetChannels(), c.channels);
        EXPECT_EQ(decoder.GetSampleRate(), 44100u);
        EXPECT_EQ(decoder.GetBitsPerSample(), 16);
        EXPECT_EQ(decoder.GetBlockAlign(), 2 * c.channels);
        EXPECT_EQ(decoder.GetChunkSize(), ZMp3::kChunkBytes);
        std::vector<uint8_t> chunk(ZMp3::kChunkBytes);
        // A buffer even one byte short of a chunk gets nothing: the decoder only hands out whole
        // chunks.
        EXPECT_EQ(decoder.Read(chunk.data(), ZMp3::kChunkBytes - 1), 0);

        std::vector<int16_t> pcm;
        std::string bytes;
        size_t total = 0;
        for (int n; (n = decoder.Read(chunk.data(), ZMp3::kChunkBytes)) > 0;) {
            // Every read is a full chunk, because the last one is padded. The inner loop steps one
            // frame (2 × channels bytes) at a time and keeps its first sample, the left channel;
            // memcpy copies it out of the byte buffer without an alignment assumption.
            ASSERT_EQ(n, ZMp3::kChunkBytes);
            total += n;
            bytes.append(reinterpret_cast<const char *>(chunk.data()), n);
            for (int i = 0; i < n; i += 2 * c.channels) {
                int16_t left;
                std::memcpy(&left, chunk.data() + i, 2);
                pcm.push_back(left);
            }
        }
        // libmad keeps the encoder's delay, the tag frame and the padding, and the last
        // chunk is filled up with silence: at most a few frames and one chunk more.
        const size_t frameBytes = 1152 * 2 * c.channels;
        EXPECT_GE(total, reference.size());
        // For stereo an MPEG frame is 1152 × 2 × 2 = 4608 bytes, so the decoder may yield up to
        // 13824 bytes plus one chunk more than the reference.
        EXPECT_LE(total, reference.size() + 3 * frameBytes + ZMp3::kChunkBytes);
        // The left channel must be one continuous span of tone, about 44100 samples (±1200) long,
        // at 440 Hz within 2 Hz.
        const auto spans = sound_test::SoundSpans(pcm, 1000, 4410);
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_NEAR(spans[0].Length(), 44100.0, 1200.0);
        EXPECT_NEAR(sound_test::ToneFrequency(pcm, spans[0], 44100), 440.0, 2.0);

        decoder.Rewind();
        size_t again = 0;
        while (decoder.Read(chunk.data(), ZMp3::kChunkBytes) > 0) again += ZMp3::kChunkBytes;
        // Only the byte count is compared after the rewind; the bytes themselves are checked
        // against the fresh decoder below.
        EXPECT_EQ(again, total);

        // ReadAlloc hands out the same chunks, each in a block of its own, whatever length is
        // asked for. (A decoder of its own: the dither runs on across a rewind, so a second
        // pass differs in the lowest bits.)
        ZMp3 blocks;
        ASSERT_TRUE(blocks.Open(mp3.c_str()));
        std::string allocated;
        // Asking for 1 byte still yields a whole chunk, with length set to the chunk size. length
        // is reset to 1 each round, and at the end ReadAlloc returns null with length 0.
        int length = 1;
        std::unique_ptr<uint8_t[]> block;
        // Bounded: a reader that never reaches the end fails here instead of filling memory.
        while (allocated.size() <= bytes.size() && (block = blocks.ReadAlloc(&length))) {
            ASSERT_EQ(length, ZMp3::kChunkBytes);
            allocated.append(reinterpret_cast<const char *>(block.get()), length);
            length = 1;
        }
        EXPECT_TRUE(allocated == bytes);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(length, 0);
    }
    // A file with no MPEG frame opens and has nothing to read.
    const std::string text = dir.File("not.mp3");
    // 5000 bytes of 'x' contain no MPEG frame.
    test::WriteFile(text, std::string(5000, 'x'));
    ZMp3 decoder;
    ASSERT_TRUE(decoder.Open(text.c_str()));
    std::vector<uint8_t> chunk(ZMp3::kChunkBytes);
    EXPECT_EQ(decoder.Read(chunk.data(), ZMp3::kChunkBytes), 0);
    int length = ZMp3::kChunkBytes;
    EXPECT_EQ(decoder.ReadAlloc(&length), nullptr);
    EXPECT_EQ(length, 0);
    // The stream opens it too, and plays nothing.
    ALStream stream;
    // The stream opens the file and Play succeeds, but it ends without ever queueing a buffer.
    ASSERT_TRUE(stream.Open(text));
    EXPECT_TRUE(stream.Play());
    EXPECT_TRUE(test::WaitFor([&] { return !stream.IsStreaming(); }));
    EXPECT_EQ(stream.GetBuffersQueued(), 0);
    // An Open on a missing file fails, even on a decoder that has opened a file before.
    EXPECT_FALSE(decoder.Open(dir.File("missing.mp3").c_str()));
}

// Both players, rendered by OpenAL Soft's wave writer: the same tone, the same length.
TEST(SoundPlayers, WholeFileAndStreamedSoundComeOutAlike) {
    const std::string wav =
        SineFile("sine_s16_44k_1s.wav", "1", 44100, {"-ac", "2", "-c:a", "pcm_s16le"});
    // The test runs in two roles. The parent never opens a device: it re-runs the test in a child
    // whose OpenAL output goes to out.wav, and then checks that file for two one-second spans of
    // 440 Hz, one from each player.
    if (!sound_test::InChild()) {
        test::TempFolder dir;
        const std::string out = dir.File("out.wav");
        ASSERT_EQ(sound_test::RunInChild(sound_test::WaveWriterEnv(dir, out)), 0);
        const std::vector<int16_t> left = sound_test::LeftChannelOf(out);
        const auto spans = sound_test::SoundSpans(left, 500, 4410);
        ASSERT_EQ(spans.size(), 2u);
        for (const sound_test::Span &span : spans) {
            EXPECT_NEAR(span.Length(), 44100.0, 100.0);
            EXPECT_NEAR(sound_test::ToneFrequency(left, span, 44100), 440.0, 1.0);
        }
        return;
    }
    // The child plays the whole-file sound and then the stream, each in its own scope, so the
    // first player is destroyed before the second starts. The 300 ms pause is what lets the parent
    // see two separate spans.
    ASSERT_TRUE(InitALDevice());
    {
        ALSound sound;
        ASSERT_TRUE(sound.Load(wav));
        ASSERT_TRUE(sound.Play());
        ASSERT_TRUE(test::WaitFor([&] { return !sound.IsPlaying(); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a gap between the two
    {
        ALStream stream;
        ASSERT_TRUE(stream.Open(wav));
        ASSERT_TRUE(stream.Play());
        ASSERT_TRUE(test::WaitFor([&] { return !stream.IsStreaming(); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ExitALDevice();
}

TEST_F(SoundFileTest, LoopingStreamsKeepPlayingAcrossTheEnd) {
    // A quarter of a second is exactly one piece of the WAV stream: its end falls on a
    // piece boundary every time round.
    const std::string wav =
        SineFile("sine_s16_44k_quarter.wav", "0.25", 44100, {"-ac", "2", "-c:a", "pcm_s16le"});
    const std::string mp3 =
        SineFile("sine_2ch_half.mp3", "0.5", 44100, {"-ac", "2", "-c:a", "libmp3lame"});
    for (const std::string &path : {wav, mp3}) {
        SCOPED_TRACE(path);
        ALStream stream;
        ASSERT_TRUE(stream.Open(path));
        stream.SetLooping(true);
        EXPECT_TRUE(stream.GetLooping());
        ASSERT_TRUE(stream.Play());
        // Play only starts the filling; the wait allows up to 5 s for all kBufferCount buffers to
        // be queued.
        ASSERT_TRUE(
            test::WaitFor([&] { return stream.GetBuffersQueued() == ALStream::kBufferCount; },
                          std::chrono::seconds(5)));
        // Many times round the file: the queue stays full (one buffer may be out being
        // refilled) and the stream goes on.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2500);
        int minQueued = ALStream::kBufferCount;
        // 2.5 s of polling every 20 ms is about ten passes over the quarter-second WAV and five
        // over the half-second MP3. IsStreaming must hold throughout.
        while (std::chrono::steady_clock::now() < end) {
            ASSERT_TRUE(stream.IsStreaming());
            minQueued = std::min(minQueued, stream.GetBuffersQueued());
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(minQueued, ALStream::kBufferCount - 1);
        // Pause holds the source; Play resumes it.
        ASSERT_TRUE(stream.Pause());
        EXPECT_TRUE(test::WaitFor([&] { return stream.IsPaused(); }, std::chrono::seconds(5)));
        ASSERT_TRUE(stream.Play());
        EXPECT_TRUE(test::WaitFor([&] { return stream.IsPlaying(); }, std::chrono::seconds(5)));
        EXPECT_TRUE(stream.Stop());
        EXPECT_FALSE(stream.IsStreaming());
        // Stop also gives up the stream's buffers, leaving a count of 0.
        EXPECT_EQ(stream.GetBufferCount(), 0);
    }
}

// The stream keeps its gain across the sources it plays on: each Open and each Play after a
// Stop makes a new source, which starts at OpenAL's default gain.
TEST_F(SoundFileTest, StreamGainReachesEverySourceItPlaysOn) {
    const std::string wav =
        SineFile("sine_s16_44k_quarter.wav", "0.25", 44100, {"-ac", "2", "-c:a", "pcm_s16le"});
    // The gain starts at -1, so a query that writes nothing shows as -1 rather than as a plausible
    // gain.
    const auto sourceGain = [](const ALObj &obj) {
        ALfloat gain = -1.0f;
        alGetSourcef(obj.GetSource(), AL_GAIN, &gain);
        return gain;
    };
    struct Case {
        const char *name;
        float set, expected;
    };
    // Gains from 0 to 1 are kept as set. The expected results for 1.5 and -0.5 are both 1.0, so a
    // negative gain does not end up at 0.
    const Case cases[] = {
        {"half", 0.5f, 0.5f},       {"silent", 0.0f, 0.0f},        {"full", 1.0f, 1.0f},
        {"above full", 1.5f, 1.0f}, {"below silent", -0.5f, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ALStream stream;
        // SetGain and GetGain are called through an ALObj reference. Even before Open, the
        // stream's source must report the gain that was set.
        ALObj &player = stream;
        player.SetGain(c.set);
        EXPECT_FLOAT_EQ(sourceGain(stream), c.expected);
        ASSERT_TRUE(stream.Open(wav));
        EXPECT_FLOAT_EQ(sourceGain(stream), c.expected);
        ASSERT_TRUE(stream.Stop());
        // Stop leaves the stream with no source; the next Play must make a new one and give it the
        // stored gain.
        ASSERT_EQ(stream.GetSource(), 0u);
        // Without a source the stream still knows the gain the next one gets.
        EXPECT_FLOAT_EQ(player.GetGain(), c.expected);
        ASSERT_TRUE(stream.Play());
        ASSERT_NE(stream.GetSource(), 0u);
        EXPECT_FLOAT_EQ(sourceGain(stream), c.expected);
        EXPECT_TRUE(stream.Stop());
    }
}

// Loading through the base class reaches each player's own loader; a bare source has none.
TEST_F(SoundFileTest, LoadThroughTheBaseReachesEachPlayer) {
    const std::string wav =
        SineFile("sine_s16_44k_quarter.wav", "0.25", 44100, {"-ac", "2", "-c:a", "pcm_s16le"});
    // A bare ALObj, a whole-file sound and a stream are each loaded only through the ALObj
    // interface.
    ALObj bare;
    ALSound sound;
    ALStream stream;
    struct Case {
        const char *name;
        ALObj *player;
        bool loads;
        int buffers;
        bool attached;  // the whole file sits on the source; a stream queues its pieces on Play
    };
    const Case cases[] = {
        {"bare source", &bare, false, 0, false},
        {"whole-file sound", &sound, true, 1, true},
        {"stream", &stream, true, ALStream::kBufferCount, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ALObj &player = *c.player;
        // The missing file fails first, and then the real load is tried on the same object.
        EXPECT_FALSE(player.Load(dir.File("missing.wav").c_str()));
        EXPECT_EQ(player.Load(wav.c_str()), c.loads);
        EXPECT_EQ(player.GetBufferCount(), c.buffers);
        // Every player has a source after the load, the bare one included, even though its load
        // failed.
        ASSERT_NE(player.GetSource(), 0u);
        ALint attached = -1;
        alGetSourcei(player.GetSource(), AL_BUFFER, &attached);
        // AL_BUFFER is read as a signed integer and compared as a buffer id; 0 means no buffer is
        // attached.
        EXPECT_EQ(static_cast<ALuint>(attached), c.attached ? player.GetBuffer(0) : 0u);
        if (c.attached) {
            // A quarter second of 16-bit stereo at 44100 Hz.
            ALint size = 0;
            alGetBufferi(player.GetBuffer(0), AL_SIZE, &size);
            // 0.25 s × 44100 frames/s = 11025 frames; at 4 bytes each (2 channels × 2 bytes) that
            // is 44100 bytes.
            EXPECT_EQ(size, 44100);
        }
    }
}
