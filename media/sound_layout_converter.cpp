/*
 * SetOutput fixes the target layout. Convert then checks each frame against the converter it
 * holds, and UseConverterFor builds a new swresample context when the frame's format, rate or
 * ordered channel layout differ. EnsureRoom sizes the output frame, and the samples are converted
 * into it. Reset drops the context and its buffer but keeps the target; Clear drops the target
 * too, so Convert returns null until SetOutput succeeds again.
 */
#include "media/sound_layout_converter.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace {

// `layout` with a channel order: one without (or with none usable) becomes the usual layout for
// its number of channels. False when it has no channels at all.
bool OrderedLayout(const AVChannelLayout &layout, AVChannelLayout *out) {
    // A layout with no channels cannot be mapped to anything, so no default layout can stand in
    // for it.
    if (layout.nb_channels <= 0) return false;
    // An unspecified order, or one that av_channel_layout_check rejects, falls through to the
    // default for the same count: six unordered channels become the usual 5.1 layout.
    if (layout.order != AV_CHANNEL_ORDER_UNSPEC && av_channel_layout_check(&layout))
        return av_channel_layout_copy(out, &layout) == 0;
    av_channel_layout_default(out, layout.nb_channels);
    return true;
}

bool KnownSampleFormat(int format) {
    // Rules out AV_SAMPLE_FMT_NONE (-1) and anything at or past AV_SAMPLE_FMT_NB, so a raw int
    // from a frame is cast to AVSampleFormat only when it names a real format.
    return format > AV_SAMPLE_FMT_NONE && format < AV_SAMPLE_FMT_NB;
}

}  // namespace

SoundLayoutConverter::SoundLayoutConverter() = default;

SoundLayoutConverter::~SoundLayoutConverter() {
    Clear();
}

bool SoundLayoutConverter::SetOutput(int sampleFormat, const AVChannelLayout &layout,
                                     int sampleRate) {
    // Clearing first means a rejected call leaves no output at all, rather than the previous one.
    Clear();
    if (!KnownSampleFormat(sampleFormat) || sampleRate <= 0) return false;
    if (!OrderedLayout(layout, &outLayout_)) return false;
    outFormat_ = sampleFormat;
    outRate_ = sampleRate;
    return true;
}

void SoundLayoutConverter::Clear() {
    Reset();
    outFormat_ = -1;
    outRate_ = 0;
    av_channel_layout_uninit(&outLayout_);
}

void SoundLayoutConverter::Reset() {
    resampler_.reset();
    inFormat_ = -1;
    inRate_ = 0;
    av_channel_layout_uninit(&inLayout_);
    converted_.reset();
}

// Only the channel count is compared, not the channel order, so a frame with the output's count in
// another order still counts as in the output layout.
bool SoundLayoutConverter::InOutputLayout(const AVFrame *frame) const {
    return HasOutput() && frame->format == outFormat_ && frame->sample_rate == outRate_ &&
           frame->ch_layout.nb_channels == outLayout_.nb_channels;
}

bool SoundLayoutConverter::UseConverterFor(const AVFrame *frame) {
    AVChannelLayout in{};
    if (!KnownSampleFormat(frame->format) || frame->sample_rate <= 0 ||
        !OrderedLayout(frame->ch_layout, &in))
        return false;
    // The context is reused only when format, rate and ordered layout all match the frame; the
    // fresh copy in `in` is then freed.
    if (resampler_ && frame->format == inFormat_ && frame->sample_rate == inRate_ &&
        av_channel_layout_compare(&in, &inLayout_) == 0) {
        av_channel_layout_uninit(&in);
        return true;
    }
    // Dropping the old context also drops the samples it held back for the old layout, so they
    // never mix into the new one.
    Reset();
    SwrContext *made = nullptr;
    const bool ok = swr_alloc_set_opts2(&made, &outLayout_, static_cast<AVSampleFormat>(outFormat_),
                                        outRate_, &in, static_cast<AVSampleFormat>(frame->format),
                                        frame->sample_rate, 0, nullptr) >= 0 &&
                    swr_init(made) >= 0;
    // The context goes into resampler_ even when initialising failed, so the handle releases a
    // context that was allocated but not usable.
    resampler_.reset(made);
    if (!ok) {
        resampler_.reset();
        av_channel_layout_uninit(&in);
        return false;
    }
    inFormat_ = frame->format;
    inRate_ = frame->sample_rate;
    inLayout_ = in;  // ownership of its map (a custom order) moves along
    return true;
}

bool SoundLayoutConverter::EnsureRoom(int samples) {
    // The buffer only grows: a frame that needs less reuses the larger one, whose nb_samples stays
    // its capacity and is passed to swr_convert as the output count.
    if (converted_ && converted_->nb_samples >= samples) return true;
    converted_.reset(av_frame_alloc());
    if (!converted_) return false;
    converted_->format = outFormat_;
    converted_->sample_rate = outRate_;
    converted_->nb_samples = samples;
    if (av_channel_layout_copy(&converted_->ch_layout, &outLayout_) < 0 ||
        av_frame_get_buffer(converted_.get(), 0) < 0) {
        converted_.reset();
        return false;
    }
    return true;
}

const uint8_t *const *SoundLayoutConverter::Convert(const AVFrame *frame, int *samples) {
    *samples = 0;
    if (!HasOutput() || frame->nb_samples <= 0 || !UseConverterFor(frame)) return nullptr;
    // What the converter still holds back counts in, so the room is an upper bound.
    const int most = swr_get_out_samples(resampler_.get(), frame->nb_samples);
    // A zero estimate still gets room for one sample, since av_frame_get_buffer needs a positive
    // count; a negative estimate is an error.
    if (most < 0 || !EnsureRoom(most > 0 ? most : 1)) return nullptr;
    const int made =
        swr_convert(resampler_.get(), converted_->extended_data, converted_->nb_samples,
                    const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
    // After a failed conversion the context is dropped, so the next frame builds a fresh one from
    // its own layout.
    if (made < 0) {
        Reset();
        return nullptr;
    }
    *samples = made;
    return converted_->extended_data;
}
