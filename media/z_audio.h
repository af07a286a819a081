#pragma once
// ZAudio: the interface of the sound-file readers (ZWav, ZMp3). A reader opens a file, hands
// out its PCM in pieces and rewinds; the getters describe the PCM it hands out. One thread at
// a time.

#include <cstdint>
#include <cstdio>
#include <memory>

struct ZAudioFileCloser {
    void operator()(FILE *file) const {
        if (file) std::fclose(file);
    }
};
using ZAudioFile = std::unique_ptr<FILE, ZAudioFileCloser>;

class ZAudio {
public:
    // WAVE format tags and sub-format codes the players care about.
    static constexpr uint16_t kFormatPcm = 1;
    static constexpr uint16_t kFormatFloat = 3;
    static constexpr uint16_t kFormatExtensible = 0xFFFE;

    ZAudio() = default;
    virtual ~ZAudio() = default;
    ZAudio(const ZAudio &) = delete;
    ZAudio &operator=(const ZAudio &) = delete;

    virtual bool Open(const char *path) { return false; }
    // Up to `length` bytes of PCM into `buffer`; the bytes delivered, 0 at the end.
    virtual int Read(void *buffer, int length) { return 0; }
    // A new block with up to `*length` bytes of PCM; `*length` becomes the bytes delivered.
    // Null (and 0) at the end.
    virtual std::unique_ptr<uint8_t[]> ReadAlloc(int *length) {
        if (length) *length = 0;
        return nullptr;
    }
    virtual void Rewind() {}
    virtual void Close();
    // The size every Read delivers, or 0 when the caller chooses its own.
    virtual int GetChunkSize() { return 0; }

    uint16_t GetChannels() const { return channels_; }
    uint16_t GetBitsPerSample() const { return bitsPerSample_; }
    uint32_t GetSampleRate() const { return sampleRate_; }
    uint32_t GetFormatCode() const { return formatCode_; }
    uint32_t GetDataOffset() const { return dataOffset_; }
    uint16_t GetFormatTag() const { return formatTag_; }
    uint16_t GetBlockAlign() const { return blockAlign_; }
    uint32_t GetByteRate() const { return byteRate_; }
    uint32_t GetDataSize() const { return dataSize_; }
    // Integer PCM of 8 or 16 bits: what the players can hand to OpenAL as it is.
    bool IsPlayablePcm() const;

protected:
    ZAudioFile file_;
    uint16_t channels_ = 0;
    uint16_t bitsPerSample_ = 0;
    uint32_t sampleRate_ = 0;
    uint32_t dataSize_ = 0;
    uint32_t byteRate_ = 0;
    uint16_t blockAlign_ = 0;
    uint32_t formatCode_ = 0;
    uint32_t dataOffset_ = 0;
    uint16_t formatTag_ = 0;
};
