#pragma once
// ZWav: reads the PCM data of a RIFF/WAVE file (plain PCM and WAVE_FORMAT_EXTENSIBLE). One
// thread at a time.
//
// The header is checked before anything is sized from it: a format record whose channels,
// rate, bits per sample and block align do not agree, a rate of 0 or above what any sound
// device plays (768 kHz), or a chunk that runs past the end of the file, refuses the file; a data
// chunk longer than the file is cut to what the file holds. Reads stop at the end of the data
// chunk, so chunks that follow it never play as sound.

#include "media/z_audio.h"

class ZWav : public ZAudio {
public:
    ZWav() = default;
    ~ZWav() override = default;

    bool Open(const char *path) override;
    int Read(void *buffer, int length) override;
    std::unique_ptr<uint8_t[]> ReadAlloc(int *length) override;
    void Rewind() override;

private:
    // Bytes of the data chunk not read yet.
    int64_t Remaining() const;
    bool TakeDataChunk(const uint8_t *record, uint16_t lastTag, int64_t offset, uint32_t size,
                       int64_t fileSize);
};
