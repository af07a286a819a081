#pragma once
// Owning handles for FFmpeg's C objects: each releases its object the way FFmpeg asks.
// A handle is used by whoever owns it; it adds no locking of its own.

#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;
struct SwrContext;

struct FormatContextCloser {
    void operator()(AVFormatContext *context) const;
};
struct CodecContextFreer {
    void operator()(AVCodecContext *context) const;
};
struct FrameFreer {
    void operator()(AVFrame *frame) const;
};
struct PacketFreer {
    void operator()(AVPacket *packet) const;
};
struct ScalerFreer {
    void operator()(SwsContext *scaler) const;
};
struct ResamplerFreer {
    void operator()(SwrContext *resampler) const;
};

// An input opened with avformat_open_input (or only allocated): closed with its I/O.
using FormatContextPtr = std::unique_ptr<AVFormatContext, FormatContextCloser>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;
using ResamplerPtr = std::unique_ptr<SwrContext, ResamplerFreer>;
