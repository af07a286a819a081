// Converting decoded sound for OpenAL: interleaving, mixing down to stereo, 16 bits.

#include "media/sample_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Calls fn(T{}) with the sample type of an FFmpeg sample format.
template <typename Fn>
void WithType(int format, Fn &&fn) {
    // av_get_packed_sample_fmt turns a planar format into its packed twin (FLTP into FLT, S16P
    // into S16), so both layouts use the same element type. S64 and unknown formats reach the
    // default branch and fn is never called.
    switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(format))) {
        case AV_SAMPLE_FMT_U8:
            fn(uint8_t{});
            break;
        case AV_SAMPLE_FMT_S16:
            fn(int16_t{});
            break;
        case AV_SAMPLE_FMT_S32:
            fn(int32_t{});
            break;
        case AV_SAMPLE_FMT_FLT:
            fn(float{});
            break;
        case AV_SAMPLE_FMT_DBL:
            fn(double{});
            break;
        default:
            break;
    }
}

// Sample values in memory order, written and read in the width a format uses.
std::vector<uint8_t> Encode(int format, const std::vector<double> &values) {
    // The loop below writes sizeof(T) bytes per value, so this size must match that width. If
    // WithType does not call the lambda, the buffer is left zero-filled.
    std::vector<uint8_t> out(values.size() * SampleBytesFor(format));
    WithType(format, [&](auto t) {
        for (size_t i = 0; i < values.size(); ++i) {
            // For integer types, converting from double drops the fraction toward zero. The test
            // values are whole numbers or exact binary fractions, so nothing is lost here.
            const auto v = static_cast<decltype(t)>(values[i]);
            // memcpy stores the value in host byte order and does not need the byte buffer to be
            // aligned for T.
            std::memcpy(out.data() + i * sizeof v, &v, sizeof v);
        }
    });
    return out;
}

// Decode is the reverse of Encode: it reads size bytes as a run of the format's element type. It
// returns an empty vector for formats WithType does not handle.
std::vector<double> Decode(int format, const uint8_t *data, int32_t size) {
    std::vector<double> out;
    WithType(format, [&](auto t) {
        // Only whole samples are read. For S16 with size 5, i = 0 and 1 fit (2 and 4 bytes), but i
        // = 2 would need 6, so a trailing odd byte is ignored. The parameter t is reused as the
        // read buffer.
        for (size_t i = 0; (i + 1) * sizeof t <= static_cast<size_t>(size); ++i) {
            std::memcpy(&t, data + i * sizeof t, sizeof t);
            out.push_back(static_cast<double>(t));
        }
    });
    return out;
}

// Powers of two make the 32-bit cases land on exact 16-bit values: 2^30 keeps its top 16 bits as
// 16384, and 2^31 - 1 becomes 32767.
constexpr double k30 = 1073741824.0;  // 2^30
constexpr double k31 = 2147483648.0;  // 2^31

}  // namespace

// Each case encodes its input, converts it in place, then reads the result back in outFormat and
// compares it value by value.
TEST(SampleConvert, ConversionTable) {
    // to16 asks for 16-bit output. The cases show that U8 and S16 input is left at its own width
    // even when to16 is set.
    struct Case {
        const char *name;
        int format, channels;
        std::vector<double> input;  // memory order: planar formats plane after plane
        bool to16;
        int outFormat;  // how to read the result
        std::vector<double> expected;
    };
    // For channel counts above two, each expected pair is one stereo frame. In the 3-channel case,
    // left is (100 + 500) / 2 = 300 and right is (300 + 500) / 2 = 400.
    const Case cases[] = {
        {"planar float stereo interleaves",
         AV_SAMPLE_FMT_FLTP,
         2,
         {0.125, 0.25, 0.375, -0.125, -0.25, -0.375},
         false,
         AV_SAMPLE_FMT_FLT,
         {0.125, -0.125, 0.25, -0.25, 0.375, -0.375}},
        {"planar 16-bit 5.1 mixes to stereo",
         AV_SAMPLE_FMT_S16P,
         6,
         // two frames: (600, 300, 300, 0, 900, 0) and (-600, -300, -300, 0, -900, 0)
         {600, -600, 300, -300, 300, -300, 0, 0, 900, -900, 0, 0},
         false,
         AV_SAMPLE_FMT_S16,
         {600, 200, -600, -200}},
        {"planar float 5.1 mixes to stereo float",
         AV_SAMPLE_FMT_FLTP,
         6,
         {0.25, 0.5, 0.25, 1.0, 0.25, 0.0},
         false,
         AV_SAMPLE_FMT_FLT,
         {0.25, 0.25}},
        {"float to 16 bits saturates at full scale",
         AV_SAMPLE_FMT_FLT,
         2,
         {1.0, -1.0, 0.5, -0.5, 1.5, -1.5, -0.99999, 0.0},
         true,
         AV_SAMPLE_FMT_S16,
         {32767, -32768, 16384, -16384, 32767, -32768, -32767, 0}},
        {"double stereo to 16 bits",
         AV_SAMPLE_FMT_DBL,
         2,
         {0.25, -0.25, 1.0, -1.0},
         true,
         AV_SAMPLE_FMT_S16,
         {8192, -8192, 32767, -32768}},
        {"32-bit to 16 bits keeps the top bits, toward zero",
         AV_SAMPLE_FMT_S32,
         2,
         {k30, -k30, k31 - 1, -k31, -1, 65535},
         true,
         AV_SAMPLE_FMT_S16,
         {16384, -16384, 32767, -32768, 0, 0}},
        {"7 channels at full scale saturate instead of wrapping",
         AV_SAMPLE_FMT_S16,
         7,
         {32767, 32767, 32767, 32767, 32767, 32767, 32767, -32768, -32768, -32768, -32768, -32768,
          -32768, -32768},
         false,
         AV_SAMPLE_FMT_S16,
         {32767, 32767, -32768, -32768}},
        {"7 channels of 32 bits saturate too",
         AV_SAMPLE_FMT_S32,
         7,
         {k31 - 1, k31 - 1, k31 - 1, k31 - 1, k31 - 1, k31 - 1, k31 - 1},
         false,
         AV_SAMPLE_FMT_S32,
         {k31 - 1, k31 - 1}},
        {"8-bit sound is mixed around its centre",
         AV_SAMPLE_FMT_U8,
         6,
         {255, 128, 128, 128, 255, 128},
         false,
         AV_SAMPLE_FMT_U8,
         {212, 128}},
        // Four of the seven channels go into each side over three: silence mixed off centre
        // would come out as 170, a loud click.
        {"8-bit 7-channel silence stays silent",
         AV_SAMPLE_FMT_U8,
         7,
         {128, 128, 128, 128, 128, 128, 128},
         false,
         AV_SAMPLE_FMT_U8,
         {128, 128}},
        {"8 and 16 bits stay as they are with to16",
         AV_SAMPLE_FMT_U8,
         2,
         {0, 255, 128, 1},
         true,
         AV_SAMPLE_FMT_U8,
         {0, 255, 128, 1}},
        {"16 bits stay as they are with to16",
         AV_SAMPLE_FMT_S16,
         2,
         {-32768, 32767},
         true,
         AV_SAMPLE_FMT_S16,
         {-32768, 32767}},
        {"3 channels: centre into both sides",
         AV_SAMPLE_FMT_S16,
         3,
         {100, 300, 500},
         false,
         AV_SAMPLE_FMT_S16,
         {300, 400}},
        {"4 channels",
         AV_SAMPLE_FMT_S16,
         4,
         {100, 300, 500, 700},
         false,
         AV_SAMPLE_FMT_S16,
         {300, 500}},
        {"5 channels: centre and the sides' backs",
         AV_SAMPLE_FMT_S16,
         5,
         {300, 600, 300, 300, 0},
         false,
         AV_SAMPLE_FMT_S16,
         {300, 300}},
        {"8 channels",
         AV_SAMPLE_FMT_S16,
         8,
         {400, 800, 400, 0, 400, 0, 400, 800},
         false,
         AV_SAMPLE_FMT_S16,
         {400, 500}},
        {"planar 32-bit 7.1 to 16-bit stereo",
         AV_SAMPLE_FMT_S32P,
         8,
         {k30, k30, k30, k30, k30, k30, k30, k30},
         true,
         AV_SAMPLE_FMT_S16,
         {16384, 16384}},
        {"mono 32-bit never grows",
         AV_SAMPLE_FMT_S32,
         1,
         {k30, -k30, 0},
         true,
         AV_SAMPLE_FMT_S16,
         {16384, -16384, 0}},
        {"planar mono stays mono",
         AV_SAMPLE_FMT_FLTP,
         1,
         {0.5, -0.5},
         false,
         AV_SAMPLE_FMT_FLT,
         {0.5, -0.5}},
        {"more than 8 channels keep the front pair",
         AV_SAMPLE_FMT_S16,
         10,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
         false,
         AV_SAMPLE_FMT_S16,
         {1, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Planar input is laid out plane after plane, because that is the order the conversion
        // receives it in.
        const std::vector<uint8_t> encoded = Encode(c.format, c.input);
        // Exactly the chunk's bytes: the sanitizer catches a read or write past them.
        std::vector<uint8_t> chunk(encoded);
        // size is both input and output: the conversion reads it as the chunk's byte count and
        // overwrites it with the converted length.
        int32_t size = static_cast<int32_t>(chunk.size());
        ConvertAudioSamples(c.format, c.channels, &size, chunk.data(), c.to16);
        // The conversion writes into the same buffer, so the result must never be longer than the
        // input.
        EXPECT_LE(size, static_cast<int32_t>(encoded.size()));
        // The byte count must equal the expected samples times the output width. This catches a
        // wrong width even when the decoded values happen to agree.
        EXPECT_EQ(size, static_cast<int32_t>(c.expected.size() * SampleBytesFor(c.outFormat)));
        const std::vector<double> got = Decode(c.outFormat, chunk.data(), size);
        // An ASSERT failure leaves the whole test, skipping the remaining cases, instead of
        // indexing past the shorter vector.
        ASSERT_EQ(got.size(), c.expected.size());
        // Streaming i into the message names which sample differs.
        for (size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], c.expected[i]) << i;
    }
}

TEST(SampleConvert, SizesOutsideWholeFramesAndUnknownFormats) {
    // Trailing bytes that make no whole frame are dropped, never read as a frame.
    std::vector<uint8_t> chunk = Encode(AV_SAMPLE_FMT_S16, {1, 2, 3, 4, 5});
    int32_t size = static_cast<int32_t>(chunk.size());
    // Five 16-bit samples make 10 bytes. A stereo frame is 4 bytes, so two whole frames give 8
    // bytes.
    ConvertAudioSamples(AV_SAMPLE_FMT_S16, 2, &size, chunk.data(), true);
    EXPECT_EQ(size, 8);

    // 64-bit integers are not converted at all (the feeder gives such sound up).
    std::vector<uint8_t> s64(32, 7);
    size = 32;
    // Both the size and every byte must come back unchanged.
    ConvertAudioSamples(AV_SAMPLE_FMT_S64, 2, &size, s64.data(), true);
    EXPECT_EQ(size, 32);
    EXPECT_EQ(s64, std::vector<uint8_t>(32, 7));

    // Nothing happens to an empty or missing chunk.
    size = 0;
    // A zero size with a valid buffer must leave the size at zero.
    ConvertAudioSamples(AV_SAMPLE_FMT_FLT, 2, &size, chunk.data(), true);
    EXPECT_EQ(size, 0);
    // A null size pointer is passed. The test only requires that the call returns without
    // crashing.
    ConvertAudioSamples(AV_SAMPLE_FMT_FLT, 2, nullptr, chunk.data(), true);

    // Interleaving alone keeps every channel.
    std::vector<uint8_t> planar = Encode(AV_SAMPLE_FMT_S16P, {1, 2, 3, 4, 5, 6});
    size = static_cast<int32_t>(planar.size());
    // The planes [1,2], [3,4] and [5,6] become frames (1,3,5) and (2,4,6). No channel is mixed
    // away, so the 12 bytes stay 12.
    InterleaveAudioSamples(AV_SAMPLE_FMT_S16P, 3, &size, planar.data());
    EXPECT_EQ(size, 12);
    EXPECT_EQ(Decode(AV_SAMPLE_FMT_S16, planar.data(), size),
              (std::vector<double>{1, 3, 5, 2, 4, 6}));
}
