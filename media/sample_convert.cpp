/*
 * Converts decoded sound chunks in place into layouts a player can take: planar channel planes to
 * interleaved frames, three or more channels down to stereo, and wide samples down to 16 bits.
 * ConvertAudioSamples first trims the chunk to whole frames with WholeFrames. ForSampleType then
 * picks the C++ sample type from the FFmpeg format and runs the steps in that order on the same
 * bytes. Each step updates `*size`, so the next step sees the new length. Formats with no byte
 * size stop at WholeFrames, and formats ForSampleType does not know are left untouched.
 */
#include "media/sample_convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

#include "platform/small_helpers.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

// Lets unique_ptr release a scratch block from AlignedAlloc through AlignedFree.
struct AlignedDeleter {
    void operator()(uint8_t *p) const { AlignedFree(p); }
};

// memcpy reads a T at any byte offset, so the chunk needs no alignment for T.
template <typename T>
T Load(const uint8_t *p, size_t index) {
    T v;
    std::memcpy(&v, p + index * sizeof(T), sizeof(T));
    return v;
}

template <typename T>
void Store(uint8_t *p, size_t index, T v) {
    std::memcpy(p + index * sizeof(T), &v, sizeof(T));
}

// Unsigned 8-bit sound is centred on 128; the mixes work on the signed value.
template <typename T>
constexpr double Centre() {
    return std::is_same_v<T, uint8_t> ? 128.0 : 0.0;
}

// A mixed value back into the sample type: integers truncated toward zero and saturated.
template <typename T>
T FromMix(double centred) {
    // Floating types take the mix as it is. For integers: truncate, add the centre back, turn NaN
    // into the centre, then clamp. Example: a uint8_t mix of -130.7 truncates to -130, plus 128
    // gives -2, which clamps to 0.
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(centred);
    } else {
        double v = std::trunc(centred) + Centre<T>();
        if (std::isnan(v)) v = Centre<T>();
        v = std::clamp(v, static_cast<double>(std::numeric_limits<T>::min()),
                       static_cast<double>(std::numeric_limits<T>::max()));
        return static_cast<T>(v);
    }
}

// Example: 40000.9 saturates to 32767, and -1.5 truncates to -1.
int16_t SaturateTo16(double v) {
    if (std::isnan(v)) return 0;
    v = std::clamp(std::trunc(v), -32768.0, 32767.0);
    return static_cast<int16_t>(v);
}

// The sample of channel `c` of `frame` as a centred double.
template <typename T>
double At(const uint8_t *chunk, int channels, size_t frame, int c) {
    return static_cast<double>(Load<T>(chunk, frame * channels + c)) - Centre<T>();
}

template <typename T>
void MixFrame(const uint8_t *chunk, int channels, size_t frame, double *left, double *right) {
    auto c = [&](int i) { return At<T>(chunk, channels, frame, i); };
    // Never called with one or two channels, because DownmixToStereo returns first. Example with 6
    // channels: c0 = 300, c2 = 600, c4 = 0 gives left = 300.
    switch (channels) {
        case 3:
            *left = (c(0) + c(2)) / 2;
            *right = (c(1) + c(2)) / 2;
            break;
        case 4:
            *left = (c(0) + c(2)) / 2;
            *right = (c(1) + c(3)) / 2;
            break;
        case 5:
            *left = (c(0) + c(2) + c(3)) / 3;
            *right = (c(1) + c(2) + c(4)) / 3;
            break;
        case 6:
            *left = (c(0) + c(2) + c(4)) / 3;
            *right = (c(1) + c(2) + c(5)) / 3;
            break;
        case 7:
            // Four channels over three: the back channel counts in full on both sides.
            *left = (c(0) + c(2) + c(4) + c(6)) / 3;
            *right = (c(1) + c(2) + c(5) + c(6)) / 3;
            break;
        case 8:
            *left = (c(0) + c(2) + c(4) + c(6)) / 4;
            *right = (c(1) + c(2) + c(5) + c(7)) / 4;
            break;
        default:
            *left = c(0);
            *right = c(1);
            break;
    }
}

// Packed and planar variants map to the same type because layout is handled separately. Any other
// format calls nothing.
template <typename Fn>
void ForSampleType(int sampleFormat, Fn &&fn) {
    switch (sampleFormat) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            fn(uint8_t{});
            break;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            fn(int16_t{});
            break;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
            fn(int32_t{});
            break;
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            fn(float{});
            break;
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP:
            fn(double{});
            break;
        default:
            break;
    }
}

// Cuts `*size` to whole frames; false when nothing is left to convert.
bool WholeFrames(int sampleFormat, int channels, int32_t *size, const uint8_t *chunk) {
    const int bytes = SampleBytesFor(sampleFormat);
    if (!chunk || !size || bytes == 0 || channels <= 0 || *size <= 0) return false;
    const int32_t frameBytes = bytes * channels;
    *size -= *size % frameBytes;
    return *size > 0;
}

}  // namespace

int SampleBytesFor(int sampleFormat) {
    switch (sampleFormat) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            return 1;
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            return 2;
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_S32P:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            return 4;
        case AV_SAMPLE_FMT_DBL:
        case AV_SAMPLE_FMT_DBLP:
            return 8;
        default:
            return 0;
    }
}

bool IsPlanarSampleFormat(int sampleFormat) {
    return sampleFormat >= 0 && sampleFormat < AV_SAMPLE_FMT_NB &&
           av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sampleFormat));
}

template <typename T>
bool PlanarToInterleaved(uint8_t *chunk, int32_t size, int channels) {
    // With one channel, planar and interleaved bytes are laid out the same.
    if (!chunk || size <= 0 || channels <= 1) return true;
    // The planes are taken as back to back, each `frames` samples long. Example: S16P, 2 channels,
    // size 8 gives 2 frames, and plane 1 starts at byte 4.
    const size_t frames = static_cast<size_t>(size) / (sizeof(T) * channels);
    if (frames == 0) return true;
    std::unique_ptr<uint8_t, AlignedDeleter> scratch(
        static_cast<uint8_t *>(AlignedAlloc(static_cast<size_t>(size))));
    if (!scratch) return false;
    for (int c = 0; c < channels; ++c) {
        const uint8_t *plane = chunk + c * frames * sizeof(T);
        for (size_t f = 0; f < frames; ++f)
            Store<T>(scratch.get(), f * channels + c, Load<T>(plane, f));
    }
    // Copies back whole frames only. After WholeFrames this is the full `size`.
    std::memcpy(chunk, scratch.get(), frames * channels * sizeof(T));
    return true;
}

template <typename T>
void DownmixToStereo(uint8_t *chunk, int channels, int32_t *size) {
    if (!chunk || !size || *size <= 0 || channels <= 2) return;
    const size_t frames = static_cast<size_t>(*size) / (sizeof(T) * channels);
    // Frame f is written at 2f, never beyond where frame f was read from: in place is safe.
    for (size_t f = 0; f < frames; ++f) {
        double left = 0, right = 0;
        MixFrame<T>(chunk, channels, f, &left, &right);
        Store<T>(chunk, 2 * f, FromMix<T>(left));
        Store<T>(chunk, 2 * f + 1, FromMix<T>(right));
    }
    *size = static_cast<int32_t>(frames * 2 * sizeof(T));
}

template <typename T>
void ToSixteenBits(uint8_t *chunk, int32_t *size) {
    // Only int32_t, float and double are narrowed. uint8_t and int16_t leave the chunk and `*size`
    // unchanged.
    if constexpr (sizeof(T) >= 4) {
        if (!chunk || !size || *size <= 0) return;
        // Sample i is written at byte 2i, never past where it was read (i × sizeof(T)), so working
        // in place does not overwrite unread samples.
        const size_t samples = static_cast<size_t>(*size) / sizeof(T);
        // Example: float 0.5 becomes 16384, and int32_t 2^30 times 2^-16 also becomes 16384.
        constexpr double kScale =
            std::is_floating_point_v<T> ? 32768.0 : 32768.0 / 2147483648.0;  // 2^15 / 2^31
        for (size_t i = 0; i < samples; ++i)
            Store<int16_t>(chunk, i, SaturateTo16(static_cast<double>(Load<T>(chunk, i)) * kScale));
        *size = static_cast<int32_t>(samples * sizeof(int16_t));
    }
}

void InterleaveAudioSamples(int sampleFormat, int channels, int32_t *size, uint8_t *chunk) {
    if (!WholeFrames(sampleFormat, channels, size, chunk)) return;
    // Packed formats are already interleaved.
    if (!IsPlanarSampleFormat(sampleFormat)) return;
    ForSampleType(sampleFormat, [&](auto sample) {
        PlanarToInterleaved<decltype(sample)>(chunk, *size, channels);
    });
}

void ConvertAudioSamples(int sampleFormat, int channels, int32_t *size, uint8_t *chunk,
                         bool to16Bits) {
    if (!WholeFrames(sampleFormat, channels, size, chunk)) return;
    ForSampleType(sampleFormat, [&](auto sample) {
        using T = decltype(sample);
        // Interleaving must come first, because MixFrame reads channel c of frame f at f ×
        // channels + c.
        if (IsPlanarSampleFormat(sampleFormat)) PlanarToInterleaved<T>(chunk, *size, channels);
        DownmixToStereo<T>(chunk, channels, size);
        if (to16Bits) ToSixteenBits<T>(chunk, size);
    });
}

// Explicit instantiations for the five sample types, so the template steps declared in the header
// link from other files.
#define MORVANE_SAMPLE_TYPE(T)                                     \
    template bool PlanarToInterleaved<T>(uint8_t *, int32_t, int); \
    template void DownmixToStereo<T>(uint8_t *, int, int32_t *);   \
    template void ToSixteenBits<T>(uint8_t *, int32_t *);
MORVANE_SAMPLE_TYPE(uint8_t)
MORVANE_SAMPLE_TYPE(int16_t)
MORVANE_SAMPLE_TYPE(int32_t)
MORVANE_SAMPLE_TYPE(float)
MORVANE_SAMPLE_TYPE(double)
#undef MORVANE_SAMPLE_TYPE
