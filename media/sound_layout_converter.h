#pragma once
// SoundLayoutConverter: brings decoded sound frames into one fixed layout (sample format,
// channel layout and rate) with libswresample. Recordings change their sound part-way (a
// broadcast goes from a stereo advert to a 5.1 film, or from 48 to 44.1 kHz), while whoever
// plays them has settled on the layout the sound started with.
//
// It keeps one converter, built for the layout of the frames it is given and built again when
// a frame comes in another one. Used by one thread at a time (the media reader's audio thread,
// or a seek holding that thread's decoder lock).

#include <cstdint>

#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

class SoundLayoutConverter {
public:
    SoundLayoutConverter();
    ~SoundLayoutConverter();
    SoundLayoutConverter(const SoundLayoutConverter &) = delete;
    SoundLayoutConverter &operator=(const SoundLayoutConverter &) = delete;

    // The layout every converted frame comes out in (an AVSampleFormat, the channels, the rate);
    // forgets the converter. A layout without a channel order is taken as the usual one for its
    // number of channels. False (and no output) when the layout is unusable.
    bool SetOutput(int sampleFormat, const AVChannelLayout &layout, int sampleRate);
    // No output and no converter.
    void Clear();
    bool HasOutput() const { return outFormat_ >= 0; }

    // Whether `frame` already has the output's sample format, number of channels and rate, so
    // that it is played as it is.
    bool InOutputLayout(const AVFrame *frame) const;
    // `frame` in the output layout: its planes (one for an interleaved format), `*samples`
    // samples each, valid until the next Convert, Reset or SetOutput. `*samples` may be 0 while
    // a new rate converter fills its delay. Null when the frame cannot be converted (a layout
    // the converter cannot map, an unknown format, a failed conversion).
    const uint8_t *const *Convert(const AVFrame *frame, int *samples);
    // Drops the converter and the samples it holds back (a seek, or the sound back in the
    // output layout): nothing from before reaches what is converted next.
    void Reset();

private:
    // A converter from the frame's layout to the output; false when none can be made.
    bool UseConverterFor(const AVFrame *frame);
    // Room for `samples` converted samples per channel.
    bool EnsureRoom(int samples);

    int outFormat_ = -1;
    int outRate_ = 0;
    AVChannelLayout outLayout_{};
    ResamplerPtr resampler_;
    // What resampler_ converts from.
    int inFormat_ = -1;
    int inRate_ = 0;
    AVChannelLayout inLayout_{};
    FramePtr converted_;  // the converted samples; its nb_samples is the room it has
};
