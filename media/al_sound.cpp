#include "media/al_sound.h"

#include "media/al_format.h"
#include "media/z_wav.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

bool ALSound::Load(const char *path) {
    if (GetSource()) ALObj::Stop();
    if (!CreateSource()) return false;
    ZWav wav;
    if (!wav.Open(path)) return false;
    // 24-bit, 32-bit and float files would otherwise be played as 8-bit noise.
    if (!wav.IsPlayablePcm()) return false;
    const int sampleFormat = wav.GetBitsPerSample() == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_U8;
    const ALenum format = ALFormatFor(sampleFormat, wav.GetChannels());
    if (!format) return false;
    int length = static_cast<int>(wav.GetDataSize());
    std::unique_ptr<uint8_t[]> data = wav.ReadAlloc(&length);
    if (!data || length <= 0) return false;
    // The earlier sound's buffer is still attached to the source; it must come off before
    // GenBuffers can delete it.
    DetachBuffers();
    if (!ALObj::GenBuffers(1)) return false;
    const ALuint buffer = GetBuffer(0);
    if (!ALObj::BufferDataFormat(buffer, format, static_cast<int>(wav.GetSampleRate()), data.get(),
                                 length))
        return false;
    ALObj::AttachBuffer(buffer);
    return GetLastError() == AL_NO_ERROR;
}
