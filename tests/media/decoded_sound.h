#pragma once
// What FFmpeg's own decoder gives for a sound stream: the layout of its first decoded frames and
// the length of the whole stream, found here with libavformat and libavcodec alone, for the media
// tests to compare the reader with (the stream's analysed parameters are not what the decoder
// gives).

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media_test {

struct DecodedSound {
    int format = -1;  // an AVSampleFormat; -1 when no frame decoded
    int channels = 0;
    int rate = 0;
    int frames = 0;  // frames looked at, all of this layout
};

// Calls `take(frame)` for each frame that the decoder for stream `index` of `path` gives (the
// decoder of the codec the stream analysis settled on, as a player opens it), until `take`
// returns false or the stream ends; the decoder is drained at the end. False when the stream
// cannot be decoded at all.
template <typename Take>
bool ForEachDecodedFrame(const std::string &path, int index, Take &&take) {
    AVFormatContext *opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0) return false;
    const std::unique_ptr<AVFormatContext, void (*)(AVFormatContext *)> format(
        opened, [](AVFormatContext *f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format.get(), nullptr) < 0 || index < 0 ||
        index >= static_cast<int>(format->nb_streams))
        return false;
    const AVCodecParameters *par = format->streams[index]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(par->codec_id);
    if (!decoder) return false;
    const std::unique_ptr<AVCodecContext, void (*)(AVCodecContext *)> context(
        avcodec_alloc_context3(decoder), [](AVCodecContext *c) { avcodec_free_context(&c); });
    if (!context || avcodec_parameters_to_context(context.get(), par) < 0 ||
        avcodec_open2(context.get(), decoder, nullptr) < 0)
        return false;
    const std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(
        av_packet_alloc(), [](AVPacket *p) { av_packet_free(&p); });
    const std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(
        av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    if (!packet || !frame) return false;
    bool more = true;
    // Every frame the decoder has for what it was sent so far (null: the end, drained).
    auto receive = [&](const AVPacket *sent) {
        if (avcodec_send_packet(context.get(), sent) < 0) return;
        while (more && avcodec_receive_frame(context.get(), frame.get()) >= 0) {
            more = take(static_cast<const AVFrame *>(frame.get()));
            av_frame_unref(frame.get());
        }
    };
    while (more && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) receive(packet.get());
        av_packet_unref(packet.get());
    }
    if (more) receive(nullptr);
    return true;
}

// The layout of the first `wanted` frames the decoder gives; `frames` counts them up to the
// first of another layout.
inline DecodedSound DecodeSound(const std::string &path, int index, int wanted = 3) {
    DecodedSound sound;
    ForEachDecodedFrame(path, index, [&](const AVFrame *frame) {
        const DecodedSound seen{frame->format, frame->ch_layout.nb_channels, frame->sample_rate,
                                sound.frames + 1};
        const bool same =
            sound.frames == 0 || (seen.format == sound.format && seen.channels == sound.channels &&
                                  seen.rate == sound.rate);
        if (same) sound = seen;
        return same && sound.frames < wanted;
    });
    return sound;
}

// What the decoder gives of the whole stream, whatever its layouts: frames and seconds.
struct DecodedTotal {
    int frames = 0;
    double seconds = 0.0;
};
inline DecodedTotal DecodeWholeSound(const std::string &path, int index) {
    DecodedTotal total;
    ForEachDecodedFrame(path, index, [&](const AVFrame *frame) {
        total.frames += 1;
        if (frame->sample_rate > 0) total.seconds += double(frame->nb_samples) / frame->sample_rate;
        return true;
    });
    return total;
}

}  // namespace media_test
