#include "media/al_stream.h"

#include <algorithm>

#include "media/al_format.h"
#include "media/z_mp3.h"
#include "media/z_wav.h"
#include "platform/small_helpers.h"
#include "platform/string_helpers.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kEndUnqueueTries = 32;
// A stream without a fixed chunk size reads a quarter of a second at a time.
constexpr int kChunksPerSecond = 4;

struct AlignedDeleter {
    void operator()(uint8_t *p) const { AlignedFree(p); }
};

}  // namespace

ALStream::ALStream() {
    thread_.SetCallback(&ALStream::StreamThreadEntry, this);
}

ALStream::~ALStream() {
    Stop();
    decoder_.reset();
}

void ALStream::EndAndFree() {
    paused_.store(false);
    thread_.Stop();
    if (GetSource()) ALObj::Stop();
    DetachBuffers();
    ALObj::DeleteBuffers();
    if (GetSource() && OwnsSource()) ALObj::Release();
}

bool ALStream::Open(const char *path) {
    EndAndFree();
    decoder_.reset();
    if (!path) return false;
    if (!CreateSource()) return false;

    decoderIsMp3_ = ToLower(GetFileExtension(path)) != "wav";
    if (decoderIsMp3_)
        decoder_ = std::make_unique<ZMp3>();
    else
        decoder_ = std::make_unique<ZWav>();
    // An MP3 file in which no frame decodes opens all the same and plays nothing; a WAV file
    // must hold PCM the stream can hand over as it is.
    if (!decoder_->Open(path) || (!decoderIsMp3_ && !decoder_->IsPlayablePcm())) {
        decoder_.reset();
        return false;
    }
    if (!ALObj::GenBuffers(kBufferCount)) {
        decoder_.reset();
        return false;
    }
    thread_.StartSuspended();
    if (gain_.load() != 1.0f) ALObj::SetGain(gain_.load());
    return true;
}

bool ALStream::Play() {
    if (!decoder_) return false;
    if (paused_.exchange(false)) return true;  // the thread resumes the source
    if (!GetSource()) {
        if (!CreateSource()) return false;
        if (!ALObj::GenBuffers(kBufferCount)) {
            ALObj::Release();
            return false;
        }
        if (gain_.load() != 1.0f) ALObj::SetGain(gain_.load());
    }
    return thread_.Start();
}

bool ALStream::Stop() {
    EndAndFree();
    if (decoder_) decoder_->Rewind();
    return true;
}

bool ALStream::Pause() {
    paused_.store(true);
    return true;
}

void ALStream::SetGain(float gain) {
    if (!(gain >= 0.0f && gain <= 1.0f)) gain = 1.0f;
    gain_.store(gain);
    ALObj::SetGain(gain);
}

void ALStream::StreamThreadEntry(ZThread *thread, void *stream) {
    static_cast<ALStream *>(stream)->StreamThread(thread);
}

int ALStream::ReadPiece(uint8_t *chunk, int chunkBytes) {
    int n = decoder_->Read(chunk, chunkBytes);
    if (n == 0 && loop_.load()) {
        // The end fell exactly on a piece boundary: start over into the same buffer, so a
        // looping stream never loses a buffer from its queue.
        decoder_->Rewind();
        n = decoder_->Read(chunk, chunkBytes);
    }
    return n;
}

bool ALStream::Prime(ALenum format, uint8_t *chunk, int chunkBytes, int frequency) {
    const ALuint source = GetSource();
    for (int i = 0; i < kBufferCount; ++i) {
        const int n = ReadPiece(chunk, chunkBytes);
        if (n <= 0) break;
        const ALuint buffer = GetBuffer(i);
        if (!ALObj::BufferDataFormat(buffer, format, frequency, chunk, n)) break;
        alSourceQueueBuffers(source, 1, &buffer);
        if (!RecordError()) return false;
        if (loop_.load() && n < chunkBytes) decoder_->Rewind();
    }
    alSourcePlay(source);
    return RecordError();
}

bool ALStream::Refill(ALenum format, uint8_t *chunk, int chunkBytes, int frequency) {
    const ALuint source = GetSource();
    const int processed = GetBuffersProcessed();
    if (GetLastError() != AL_NO_ERROR) return false;
    for (int i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (!RecordError()) break;
        const int n = ReadPiece(chunk, chunkBytes);
        if (n <= 0) continue;  // played out: this buffer stays off the queue
        if (!ALObj::BufferDataFormat(buffer, format, frequency, chunk, n)) return false;
        alSourceQueueBuffers(source, 1, &buffer);
        if (!RecordError()) return false;
        // A short piece was the end of the file: the next buffer starts from the beginning.
        if (loop_.load() && n < chunkBytes) decoder_->Rewind();
    }
    if (!IsPlaying()) {
        const int queued = GetBuffersQueued();
        if (queued <= 0) return false;  // played out
        alSourcePlay(source);           // also how a paused stream resumes
        if (!RecordError()) return false;
    }
    return true;
}

void ALStream::EndStream() {
    const ALuint source = GetSource();
    alSourceStop(source);
    RecordError();
    for (int i = 0; i < kEndUnqueueTries; ++i) {
        const int queued = GetBuffersQueued();
        if (queued <= 0) break;
        ALuint ids[kBufferCount];
        alSourceUnqueueBuffers(source, std::min(queued, kBufferCount), ids);
        if (!RecordError()) break;
    }
    alSourcei(source, AL_BUFFER, 0);
    RecordError();
}

void ALStream::StreamThread(ZThread *thread) {
    if (!decoder_ || !decoder_->IsPlayablePcm()) return;
    const int sampleFormat =
        decoder_->GetBitsPerSample() == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_U8;
    const ALenum format = ALFormatFor(sampleFormat, decoder_->GetChannels());
    if (!format) return;
    int chunkBytes = decoder_->GetChunkSize();
    if (chunkBytes == 0) {
        const int64_t byteRate =
            static_cast<int64_t>(decoder_->GetSampleRate()) * decoder_->GetBlockAlign();
        const int64_t quarter = byteRate / kChunksPerSecond;
        chunkBytes = static_cast<int>(quarter - quarter % decoder_->GetBlockAlign());
    }
    if (chunkBytes <= 0) return;
    std::unique_ptr<uint8_t, AlignedDeleter> chunk(
        static_cast<uint8_t *>(AlignedAlloc(static_cast<size_t>(chunkBytes))));
    if (!chunk) return;
    const int frequency = static_cast<int>(decoder_->GetSampleRate());

    bool playedOut = false;
    if (Prime(format, chunk.get(), chunkBytes, frequency)) {
        bool sourcePaused = false;
        while (thread->ShouldContinue(kCycleMs)) {
            if (paused_.load()) {
                if (!sourcePaused) ALObj::Pause();
                sourcePaused = true;
                continue;
            }
            sourcePaused = false;
            if (!Refill(format, chunk.get(), chunkBytes, frequency)) {
                playedOut = GetLastError() == AL_NO_ERROR;
                break;
            }
        }
    }
    EndStream();
    // Played to the end: the next Play starts again from the beginning.
    if (playedOut) decoder_->Rewind();
}
