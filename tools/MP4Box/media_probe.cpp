/*
 * Opens a path through libavformat, allowing only the file protocol, and reads its stream info to
 * fill a MediaProbe with demuxer name, duration, major brand and per-stream subtitle flags. Custom
 * deleters release the context and the options dictionary on every return path. IsIsoFamily then
 * decides from the demuxer's short name alone.
 */
#include "media_probe.h"

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace mp4box {
namespace {

struct InputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct DictFree {
    void operator()(AVDictionary *dict) const { av_dict_free(&dict); }
};

constexpr size_t kBrandLength = 4;

}  // namespace

bool ProbeMedia(const std::string &path, MediaProbe &probe) {
    // Reset first so a false return leaves an empty probe with durationUs 0.
    probe = MediaProbe();
    if (path.empty()) return false;
    // "file:" keeps a name with ':' (or one that looks like a URL) a plain local file.
    const std::string url = "file:" + path;
    AVDictionary *rawOptions = nullptr;
    av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
    AVFormatContext *raw = nullptr;
    int opened = avformat_open_input(&raw, url.c_str(), nullptr, &rawOptions);
    // avformat_open_input leaves the options it did not use in the dictionary; taking ownership
    // only after the call frees what remains on both success and failure.
    std::unique_ptr<AVDictionary, DictFree> options(rawOptions);
    if (opened < 0) return false;
    // Wrapped only after success, because a failed open frees the context itself.
    std::unique_ptr<AVFormatContext, InputCloser> context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0) return false;

    probe.formatName = context->iformat && context->iformat->name ? context->iformat->name : "";
    // libavformat gives duration in AV_TIME_BASE units, which are microseconds; an unknown length
    // keeps 0, so RunFfmpeg prints no running progress.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        probe.durationUs = context->duration;
    if (const AVDictionaryEntry *brand = av_dict_get(context->metadata, "major_brand", nullptr, 0))
        probe.majorBrand = brand->value;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVCodecParameters *par = context->streams[i]->codecpar;
        ProbedStream stream;
        stream.isSubtitle = par->codec_type == AVMEDIA_TYPE_SUBTITLE;
        const AVCodecDescriptor *descriptor = avcodec_descriptor_get(par->codec_id);
        // Picture-based subtitles lack the text property, so only text codecs set isText.
        stream.isText =
            stream.isSubtitle && descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB) != 0;
        stream.isMovText = par->codec_id == AV_CODEC_ID_MOV_TEXT;
        probe.streams.push_back(stream);
    }
    // The brand is handed on to the muxer: only four printable ASCII characters pass.
    bool printable = probe.majorBrand.size() == kBrandLength;
    for (char c : probe.majorBrand) printable = printable && c >= ' ' && c <= '~';
    if (!printable) probe.majorBrand.clear();
    return true;
}

bool IsIsoFamily(const MediaProbe &probe) {
    // e.g. "mov,mp4,m4a,3gp,3g2,mj2" passes while "matroska,webm" does not.
    return probe.formatName.find("mp4") != std::string::npos &&
           probe.formatName.find("mov") != std::string::npos;
}

}  // namespace mp4box
