#pragma once
// Which OpenAL buffer format plays a given layout of decoded samples. Any thread (OpenAL's
// context is process-wide).

#include <AL/al.h>

// The OpenAL format that plays `channels` channels of the FFmpeg sample format `sampleFormat`
// (an AVSampleFormat) as they are, looked up by name; 0 when the device has none, when no
// context is current, or for layouts OpenAL cannot take without conversion.
//
// 32-bit integer samples always give 0: the only 32-bit multichannel names OpenAL Soft knows
// ("AL_FORMAT_51CHN32" and friends) are float formats, and integer PCM played as float is
// loud noise. The caller converts such sound to 16 bits instead.
ALenum ALFormatFor(int sampleFormat, int channels);

// The format named `name` ("AL_FORMAT_STEREO16"), or 0 when the implementation does not know
// it or no context is current.
ALenum ALFormatByName(const char *name);
