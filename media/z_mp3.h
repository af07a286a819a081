#pragma once
// ZMp3: decodes an MPEG audio (MP3) file with libmad into dithered 16-bit PCM, handed out in
// chunks of 18432 bytes (the last one padded with silence). One thread at a time.

#include <memory>

#include "media/z_audio.h"

class ZMp3 : public ZAudio {
public:
    static constexpr int kChunkBytes = 18432;
    static constexpr int kStagingBytes = kChunkBytes / 2;
    static constexpr int kInputBytes = 16384;
    static constexpr uint32_t kDitherSeed = 0xa8b9ff7e;
    // The PCM description it always reports.
    static constexpr uint16_t kMp3FormatCode = 3;

    ZMp3();
    ~ZMp3() override;

    // Opens the file and decodes the first chunk. True also when the file holds no frame
    // (then there is nothing to read).
    bool Open(const char *path) override;
    // One chunk of kChunkBytes; 0 when `length` is smaller, at the end, or without a file.
    int Read(void *buffer, int length) override;
    std::unique_ptr<uint8_t[]> ReadAlloc(int *length) override;
    void Rewind() override;
    void Close() override;
    int GetChunkSize() override { return kChunkBytes; }

private:
    struct Decoder;
    void FillChunk();
    // Decodes one frame into the staging block; when the block fills it goes to `target` and
    // `*full` is set. Returns the staging size for a decoded frame, 0 when decoding ended.
    int DecodeFrame(uint8_t *target, bool *full);
    bool RefillInput();
    void Store(int16_t sample, uint8_t *target, bool *full);
    int16_t DitherSample(int32_t sample);

    std::unique_ptr<Decoder> d_;
};
