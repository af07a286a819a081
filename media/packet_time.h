#pragma once
// A demuxed packet's time in microseconds, shared by the readings that decide where pictures
// start (the open's wait for a key picture, a seek's landing). Any thread.

#include <cstdint>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
}

// The presentation time, else the decoding time, of `packet` in a stream of time base
// `tbNum / tbDen`; -1 when it has none, or a negative one.
inline int64_t PacketTimeUs(const AVPacket *packet, int tbNum, int tbDen) {
    const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (ts == AV_NOPTS_VALUE || ts < 0 || tbDen == 0) return -1;
    return av_rescale_q(ts, AVRational{tbNum, tbDen}, AVRational{1, 1000000});
}
