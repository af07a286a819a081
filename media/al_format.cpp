/*
 * Builds an OpenAL format name from a family chosen by channel count and a suffix chosen by sample
 * width, then asks the current context for its enum value. Counts such as 3 or 5 have no family,
 * and several sample formats have no suffix; both give 0 without asking OpenAL.
 */
#include "media/al_format.h"

#include <string>

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

const char *FamilyFor(int channels) {
    switch (channels) {
        case 1:
            return "AL_FORMAT_MONO";
        case 2:
            return "AL_FORMAT_STEREO";
        case 4:
            return "AL_FORMAT_QUAD";
        case 6:
            return "AL_FORMAT_51CHN";
        case 7:
            return "AL_FORMAT_61CHN";
        case 8:
            return "AL_FORMAT_71CHN";
        default:
            return nullptr;
    }
}

const char *SuffixFor(int sampleFormat) {
    switch (sampleFormat) {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_U8P:
            return "8";
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S16P:
            return "16";
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_FLTP:
            return "_FLOAT32";
        case AV_SAMPLE_FMT_DBLP:
            return "_DOUBLE64";
        default:
            // Packed doubles, 32- and 64-bit integers and anything unknown: no direct format.
            return nullptr;
    }
}

}  // namespace

ALenum ALFormatByName(const char *name) {
    if (!name) return 0;
    alGetError();  // an earlier call's error must not count against this lookup
    const ALenum value = alGetEnumValue(name);
    // An unknown name raises an AL error; the value returned with it is discarded.
    return alGetError() == AL_NO_ERROR ? value : 0;
}

ALenum ALFormatFor(int sampleFormat, int channels) {
    const char *family = FamilyFor(channels);
    const char *suffix = SuffixFor(sampleFormat);
    if (!family || !suffix) return 0;
    // Two channels of AV_SAMPLE_FMT_S16 give "AL_FORMAT_STEREO" + "16", that is
    // "AL_FORMAT_STEREO16"; planar and packed forms share a suffix.
    return ALFormatByName((std::string(family) + suffix).c_str());
}
