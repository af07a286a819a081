#include "media/z_audio.h"

void ZAudio::Close() {
    file_.reset();
    channels_ = bitsPerSample_ = blockAlign_ = formatTag_ = 0;
    sampleRate_ = dataSize_ = byteRate_ = formatCode_ = dataOffset_ = 0;
}

bool ZAudio::IsPlayablePcm() const {
    if (channels_ == 0 || (bitsPerSample_ != 8 && bitsPerSample_ != 16)) return false;
    if (formatTag_ == kFormatPcm) return true;
    // An extensible file names its real format in the sub-format.
    return formatTag_ == kFormatExtensible && formatCode_ == kFormatPcm;
}
