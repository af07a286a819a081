/*
 * Decodes MP3 with libmad into dithered 16-bit little-endian PCM, staying one chunk ahead of the
 * reader. RefillInput keeps libmad's input buffer topped up from the file. DecodeFrame decodes one
 * frame and passes its samples through DitherSample and Store into a staging block of half a
 * chunk, and FillChunk gathers two full staging blocks into the ready chunk. Open decodes the
 * first chunk before reporting the layout, which comes from the first frame. Read and ReadAlloc
 * copy the ready chunk out and decode the next, so a chunkFrames of 0 means the file is used up.
 */
#include "media/z_mp3.h"

#include <mad.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files.h"

namespace {

// libmad's samples carry 28 fraction bits; 16-bit PCM keeps the top 15 and the sign.
constexpr int kDropBits = MAD_F_FRACBITS - 15;
// Clamping to these before the shift keeps results in int16 range: with 28 fraction bits kDropBits
// is 13, and MAD_F_ONE >> 13 is 32768, so the shift yields -32768 to 32767.
constexpr int64_t kSampleMax = MAD_F_ONE - 1;
constexpr int64_t kSampleMin = -MAD_F_ONE;
// Half of the dropped step, so the shift rounds to nearest instead of toward minus infinity; this
// is 4096 when 13 bits are dropped.
constexpr int64_t kRounding = int64_t{1} << (kDropBits - 1);
// Keeps the low kDropBits bits of the generator as noise: 0 to 8191 for 13 bits.
constexpr uint32_t kDitherMask = (1u << kDropBits) - 1;
// Constants of the linear congruential generator that drives the dither.
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;

}  // namespace

struct ZMp3::Decoder {
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    mad_timer_t playTime;
    bool initialised = false;
    // Set once the end-of-file zeros have been appended; the next refill then reports no more
    // input.
    bool guardAdded = false;
    bool headerSeen = false;
    // The layout taken from the first decoded frame; every later frame is stored in it.
    int firstChannels = 0;
    unsigned firstRate = 0;
    uint32_t dither = kDitherSeed;
    // Room for MAD_BUFFER_GUARD extra bytes past a full read, to hold the zeros added at the end
    // of the file.
    uint8_t input[kInputBytes + MAD_BUFFER_GUARD];
    uint8_t staging[kStagingBytes];
    int stagingPos = 0;
    // Two staging blocks make a chunk; the buffer has room for twice that.
    uint8_t chunk[2 * kChunkBytes];
    int chunkFrames = 0;  // frames behind the current chunk; 0 = nothing left

    // Resets libmad's stream, frame, synth and timer; headerSeen, dither and chunkFrames are left
    // as they are.
    void Start() {
        mad_stream_init(&stream);
        mad_frame_init(&frame);
        mad_synth_init(&synth);
        mad_timer_reset(&playTime);
        initialised = true;
        guardAdded = false;
        stagingPos = 0;
    }
    // Guarded so that a second call without a Start in between releases nothing.
    void Finish() {
        if (!initialised) return;
        mad_synth_finish(&synth);
        mad_frame_finish(&frame);
        mad_stream_finish(&stream);
        initialised = false;
    }
};

// Starting the decoder here keeps every Finish in Close and in the destructor paired with a Start.
ZMp3::ZMp3() : d_(new Decoder) {
    d_->Start();
    bitsPerSample_ = 16;
    formatTag_ = kFormatPcm;
    formatCode_ = kMp3FormatCode;
}

ZMp3::~ZMp3() {
    d_->Finish();
}

void ZMp3::Close() {
    ZAudio::Close();
    // ZAudio::Close has zeroed the fields and closed the file; restarting the decoder keeps stale
    // input and libmad state from reaching the next file.
    d_->Finish();
    d_->Start();
    d_->chunkFrames = 0;
    d_->headerSeen = false;
}

bool ZMp3::Open(const char *path) {
    Close();
    std::memset(d_->staging, 0, sizeof d_->staging);
    if (!path) return false;
    file_.reset(OpenFileUtf8(path, "rb"));
    if (!file_) return false;
    // Decoding the first chunk now is what sets headerSeen and the first frame's layout used
    // below.
    FillChunk();
    bitsPerSample_ = 16;
    formatTag_ = kFormatPcm;
    formatCode_ = kMp3FormatCode;
    // Without a decoded frame the rate and channels stay 0 from Close, so IsPlayablePcm reports
    // the file unplayable even though Open returned true.
    if (d_->headerSeen) {
        sampleRate_ = d_->firstRate;
        channels_ = static_cast<uint16_t>(d_->firstChannels);
        // Two bytes per 16-bit sample: 4 bytes per frame for stereo, and 176400 bytes a second at
        // 44.1 kHz.
        blockAlign_ = static_cast<uint16_t>(2 * channels_);
        byteRate_ = blockAlign_ * sampleRate_;
    }
    return true;
}

bool ZMp3::RefillInput() {
    Decoder &d = *d_;
    size_t remaining = 0;
    // Bytes libmad has not consumed yet, possibly a partial frame, move to the front so that the
    // next read completes the frame.
    if (d.stream.next_frame) {
        remaining = static_cast<size_t>(d.stream.bufend - d.stream.next_frame);
        std::memmove(d.input, d.stream.next_frame, remaining);
    }
    if (d.guardAdded) return false;  // the file's last bytes were handed over already
    const size_t want = kInputBytes - remaining;
    const size_t got = want ? std::fread(d.input + remaining, 1, want, file_.get()) : 0;
    size_t length = remaining + got;
    if (got < want && length > 0) {
        // The end of the file: zeros after the last frame let libmad decode it.
        std::memset(d.input + length, 0, MAD_BUFFER_GUARD);
        length += MAD_BUFFER_GUARD;
        d.guardAdded = true;
    } else if (got == 0) {
        return false;
    }
    mad_stream_buffer(&d.stream, d.input, length);
    // Clears the BUFLEN error that triggered this refill, so DecodeFrame does not refill again
    // before decoding.
    d.stream.error = MAD_ERROR_NONE;
    return true;
}

int16_t ZMp3::DitherSample(int32_t sample) {
    const uint32_t previous = d_->dither;
    // The noise is the new random value minus the previous one, so with 13 dropped bits it ranges
    // from -8191 to 8191 before rounding.
    const uint32_t next = previous * kLcgMultiplier + kLcgIncrement;
    d_->dither = next;
    int64_t value =
        static_cast<int64_t>(sample) + (next & kDitherMask) - (previous & kDitherMask) + kRounding;
    value = std::clamp(value, kSampleMin, kSampleMax);
    return static_cast<int16_t>(value >> kDropBits);
}

void ZMp3::Store(int16_t sample, uint8_t *target, bool *full) {
    Decoder &d = *d_;
    // Little-endian byte order: the low byte first.
    d.staging[d.stagingPos++] = static_cast<uint8_t>(sample & 0xFF);
    d.staging[d.stagingPos++] = static_cast<uint8_t>((sample >> 8) & 0xFF);
    // A full staging block goes to `target` at once; the caller moves `target` on when it sees
    // `*full`.
    if (d.stagingPos == kStagingBytes) {
        std::memcpy(target, d.staging, kStagingBytes);
        *full = true;
        d.stagingPos = 0;
    }
}

int ZMp3::DecodeFrame(uint8_t *target, bool *full) {
    Decoder &d = *d_;
    if (!file_) return 0;
    for (;;) {
        // Refills before the first frame and whenever libmad reports that it needs more bytes.
        if (!d.stream.buffer || d.stream.error == MAD_ERROR_BUFLEN) {
            if (!RefillInput()) return 0;
        }
        if (mad_frame_decode(&d.frame, &d.stream) != 0) {
            // Recoverable errors skip damaged data and try the next frame, and BUFLEN loops back
            // to refill; any other error, or no more input, ends decoding.
            if (MAD_RECOVERABLE(d.stream.error) || d.stream.error == MAD_ERROR_BUFLEN) continue;
            return 0;
        }
        break;
    }
    if (!d.headerSeen) {
        d.headerSeen = true;
        d.firstRate = d.frame.header.samplerate;
        // Every mode other than single channel (stereo, joint stereo, dual channel) is played as
        // two channels.
        d.firstChannels = d.frame.header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
    }
    mad_timer_add(&d.playTime, d.frame.header.duration);
    mad_synth_frame(&d.synth, &d.frame);
    const mad_pcm &pcm = d.synth.pcm;
    // The layout is the first frame's for the whole file, whatever a later frame says.
    for (unsigned i = 0; i < pcm.length; ++i) {
        const int16_t left = DitherSample(pcm.samples[0][i]);
        Store(left, target, full);
        // A mono frame in a two-channel file has its one channel stored twice; the second channel
        // of a stereo frame in a mono file is dropped.
        if (d.firstChannels == 2)
            Store(pcm.channels == 2 ? DitherSample(pcm.samples[1][i]) : left, target, full);
    }
    // The staging size is returned for any decoded frame, whatever it stored, leaving 0 to mean
    // the end.
    return kStagingBytes;
}

void ZMp3::FillChunk() {
    Decoder &d = *d_;
    // Zeroing first makes whatever the end of the file leaves unfilled play as silence.
    std::memset(d.chunk, 0, sizeof d.chunk);
    int delivered = 0, frames = 0;
    bool ended = false;
    // Frames of 1152 stereo samples give 4608 bytes each, so two fill a 9216-byte staging block
    // and four make a chunk.
    while (delivered < 2) {
        bool full = false;
        if (DecodeFrame(d.chunk + delivered * kStagingBytes, &full) == 0) {
            ended = true;
            break;
        }
        ++frames;
        if (full) ++delivered;
    }
    // The sound still in the staging block at the end of the file is the file's last
    // moments: it goes out in the last chunk (padded with silence) instead of being dropped.
    if (ended && d.stagingPos > 0) {
        std::memcpy(d.chunk + delivered * kStagingBytes, d.staging, d.stagingPos);
        d.stagingPos = 0;
        // Staging left over from an earlier call can end a file on a call that decoded no frame;
        // counting it as one frame keeps the chunk from reading as the end.
        frames = std::max(frames, 1);
    }
    // This is 0 only when nothing was decoded or left over; Read and ReadAlloc then report the
    // end.
    d.chunkFrames = frames;
}

int ZMp3::Read(void *buffer, int length) {
    // The chunk copied out was decoded by the previous call or by Open; the next one is decoded
    // before returning.
    if (!file_ || !buffer || d_->chunkFrames == 0 || length < kChunkBytes) return 0;
    std::memcpy(buffer, d_->chunk, kChunkBytes);
    FillChunk();
    return kChunkBytes;
}

std::unique_ptr<uint8_t[]> ZMp3::ReadAlloc(int *length) {
    if (length) *length = 0;
    if (!file_ || d_->chunkFrames == 0) return nullptr;
    // With nothrow, a failed allocation returns null with `*length` at 0 instead of throwing.
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kChunkBytes]);
    if (!block) return nullptr;
    std::memcpy(block.get(), d_->chunk, kChunkBytes);
    if (length) *length = kChunkBytes;
    FillChunk();
    return block;
}

void ZMp3::Rewind() {
    if (!file_) return;
    // Restarting libmad drops the old input and the end-of-file guard; headerSeen stays set, so
    // the layout remains the first frame's.
    std::fseek(file_.get(), 0, SEEK_SET);
    d_->Finish();
    d_->Start();
    FillChunk();
}
