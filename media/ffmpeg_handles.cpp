/*
 * Release functions for the owning FFmpeg handle types: each passes its object to the matching
 * FFmpeg close or free call, so a unique_ptr releases its object through FFmpeg's own routine.
 */
#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

void FormatContextCloser::operator()(AVFormatContext *context) const {
    // Closes the input's I/O and frees the context.
    avformat_close_input(&context);
}

void CodecContextFreer::operator()(AVCodecContext *context) const {
    avcodec_free_context(&context);
}

void FrameFreer::operator()(AVFrame *frame) const {
    av_frame_free(&frame);
}

void PacketFreer::operator()(AVPacket *packet) const {
    av_packet_free(&packet);
}

void ScalerFreer::operator()(SwsContext *scaler) const {
    sws_freeContext(scaler);
}

void ResamplerFreer::operator()(SwrContext *resampler) const {
    swr_free(&resampler);
}
