#pragma once
// Conversions of decoded sound into layouts OpenAL takes, in place in the chunk. Any thread:
// no state.
//
// A chunk holds whole frames of one FFmpeg sample format: interleaved, or for planar formats
// the channel planes one after another (as the media reader stores them). A conversion never
// makes a chunk larger; bytes past the last whole frame are dropped.

#include <cstdint>

// Bytes one sample of `sampleFormat` (an AVSampleFormat) takes; 0 for the formats these
// conversions do not handle (64-bit integers, unknown values).
int SampleBytesFor(int sampleFormat);
bool IsPlanarSampleFormat(int sampleFormat);

// Planar to interleaved, then 3 or more channels down to stereo, then, with `to16Bits`,
// 32-bit, float and double samples to 16 bits (8- and 16-bit samples stay as they are).
// Integer results saturate instead of wrapping. `*size` is updated.
void ConvertAudioSamples(int sampleFormat, int channels, int32_t *size, uint8_t *chunk,
                         bool to16Bits);
// Planar to interleaved only, for a format that plays every channel.
void InterleaveAudioSamples(int sampleFormat, int channels, int32_t *size, uint8_t *chunk);

// The steps, for the sample types uint8_t, int16_t, int32_t, float and double.
// False (chunk unchanged) when no scratch block could be had.
template <typename T>
bool PlanarToInterleaved(uint8_t *chunk, int32_t size, int channels);
// Front left and right from a mix of the other channels (FFmpeg's channel order): 3 channels
// (c0 + c2) / 2, (c1 + c2) / 2; 4: (c0 + c2) / 2, (c1 + c3) / 2; 5: (c0 + c2 + c3) / 3,
// (c1 + c2 + c4) / 3; 6: (c0 + c2 + c4) / 3, (c1 + c2 + c5) / 3; 7: (c0 + c2 + c4 + c6) / 3,
// (c1 + c2 + c5 + c6) / 3; 8: (c0 + c2 + c4 + c6) / 4, (c1 + c2 + c5 + c7) / 4; more than 8:
// c0 and c1. One or two channels stay as they are.
template <typename T>
void DownmixToStereo(uint8_t *chunk, int channels, int32_t *size);
// 32-bit integer s -> s / 65536, float and double f -> f x 32768, truncated toward zero and
// saturated to 16 bits. Other types stay as they are.
template <typename T>
void ToSixteenBits(uint8_t *chunk, int32_t *size);
