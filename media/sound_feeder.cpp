#include "media/sound_feeder.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "media/al_format.h"
#include "media/sample_convert.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

namespace {

constexpr int kPrimingTriesPerBuffer = 256;
constexpr int kMaxPrimingTries = 8000;
constexpr int kPrimingWaitMs = 1;
constexpr int kCycleMs = 5;
constexpr int kEndUnqueueTries = 32;
// More buffers than this would only mean more sound queued ahead of the picture.
constexpr int kMaxBuffers = 64;
constexpr float kDefaultBufferSeconds = 0.25f;

int64_t Now() {
    return static_cast<int64_t>(GetMicroClock());
}

// One feeder run: its format, its buffers and where the sound stands.
class Feeder {
public:
    Feeder(ZThread *thread, ALObj &al, FeederSource &source, FeederState &state)
        : thread_(thread), al_(al), source_(source), state_(state) {}

    void Run();

private:
    bool SetUp();
    // Fills up to the buffer count from the ring; the number filled, 0 when there is no sound
    // where the media landed, or -1 to end.
    int Prime();
    bool QueuePrimed(int filled);
    // Tells the owner the sound is ready: queued and waiting for Play, or playing.
    void ReportReady();
    // Waits until the media plays and is not paused, then starts the source (unless `silent`:
    // no sound where the media landed) and the clock.
    enum class Start { kPlaying, kReprime, kEnd };
    Start WaitForPlay(bool silent);
    // Until a seek asks for priming again (true) or the feeder is to end (false).
    bool PlayUntilReprime();
    bool PassSilently();
    // One playing cycle; false ends the feeder, `reprime` is set when priming must start over.
    bool Cycle(bool *reprime);
    bool Refill();
    void TakeBackPlayedBuffers();
    void StopAndEmptyQueue();
    void GiveUp();
    // Converts a pulled chunk in place as the format needs.
    void Convert(uint8_t *chunk, int32_t *size) const;

    ZThread *thread_;
    ALObj &al_;
    FeederSource &source_;
    FeederState &state_;
    FeederFormat format_;
    int sampleFormat_ = -1;
    int channels_ = 0;
    int rate_ = 0;
    int64_t stepUs_ = 1000;
    int64_t lookAheadUs_ = 0;
    int bufferCount_ = 0;
    int primed_ = 0;
    bool sourcePaused_ = false;
    // The source ran dry; its played buffers were taken off the queue into spare_, and it
    // plays again once they all hold new sound.
    bool dry_ = false;
    std::vector<ALuint> spare_;
};

bool Feeder::SetUp() {
    sampleFormat_ = source_.SampleFormat();
    channels_ = source_.Channels();
    rate_ = static_cast<int>(source_.SampleRate());
    format_ = ChooseFeederFormat(sampleFormat_, channels_);
    if (!format_.format || rate_ <= 0) {
        GiveUp();
        return false;
    }
    float seconds = state_.bufferSeconds.load();
    if (!(seconds > 0.0f)) seconds = kDefaultBufferSeconds;
    // A finer step for longer buffers: the priming reaches the same distance in the same tries.
    stepUs_ = static_cast<int64_t>(1000000.0 / (std::ceil(seconds * 2.5) * 1000.0));
    // The media stays paused until Play, so nothing more arrives before the first priming:
    // without a chunk now there is no sound to wait for.
    const int64_t count = source_.ChunksDecoded();
    if (count < 1) {
        GiveUp();
        return false;
    }
    bufferCount_ = static_cast<int>(std::min<int64_t>(count, kMaxBuffers));
    return al_.ALObj::GenBuffers(bufferCount_);
}

void Feeder::GiveUp() {
    state_.audioRunning.store(false);
    source_.GiveUpSound();
}

void Feeder::Convert(uint8_t *chunk, int32_t *size) const {
    if (format_.convert)
        ConvertAudioSamples(sampleFormat_, channels_, size, chunk, format_.to16);
    else if (format_.interleave)
        InterleaveAudioSamples(sampleFormat_, channels_, size, chunk);
}

int Feeder::Prime() {
    // A seek asked for while this priming runs is seen once the sound is queued: by the wait
    // for Play or by the next playing cycle.
    state_.reprime.store(false);
    state_.primedFromUs.store(source_.PrimingStartUs());
    state_.primingTries.store(0);
    lookAheadUs_ = 0;
    int filled = 0, tries = 0;
    bool noMoreSound = false;
    while (filled < bufferCount_ && tries < bufferCount_ * kPrimingTriesPerBuffer) {
        // Waiting on would find nothing: the sound there was is all in the buffers (it ends
        // soon after the landing), or there is none where the media landed.
        if (!source_.SoundMayCome()) {
            noMoreSound = true;
            break;
        }
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        uint8_t *chunk = source_.Pull(source_.PrimingStartUs() + lookAheadUs_, &entry, &size);
        if (chunk) {
            Convert(chunk, &size);
            const bool ok =
                size <= 0 || al_.ALObj::BufferDataFormat(al_.GetBuffer(filled), format_.format,
                                                         rate_, chunk, size);
            source_.Release(entry);
            if (!ok) return -1;
            if (size > 0) ++filled;
        }
        lookAheadUs_ += stepUs_;
        if (!thread_->ShouldContinue(kPrimingWaitMs)) return -1;
        state_.primingTries.store(++tries);
        if (tries > kMaxPrimingTries) {
            GiveUp();
            return -1;
        }
    }
    if (filled > 0) return filled;
    // No sound here: the pictures go on alone, and a seek into the sound brings it back.
    if (noMoreSound) return 0;
    GiveUp();  // nothing came: the pictures play on without sound
    return -1;
}

bool Feeder::QueuePrimed(int filled) {
    primed_ = filled;
    state_.primedBuffers.store(filled);
    spare_.clear();
    dry_ = false;
    if (filled == 0) return true;
    alSourceQueueBuffers(al_.GetSource(), filled, al_.GetBuffers());
    return alGetError() == AL_NO_ERROR;
}

void Feeder::ReportReady() {
    // Sound primed before a newer seek is not the sound Seek waits for.
    if (!state_.reprime.load()) state_.audioStarted.store(true);
}

Feeder::Start Feeder::WaitForPlay(bool silent) {
    bool reported = false;
    while (!source_.IsPlaying() || state_.paused.load()) {
        // Before the first Play or while paused, the sound is ready once it is queued.
        if (!reported) ReportReady();
        reported = true;
        // A seek in the meantime: the sound waits at the new place instead, so that Play
        // starts it there together with the pictures.
        if (state_.reprime.load()) return Start::kReprime;
        if (!thread_->ShouldContinue(kPrimingWaitMs)) return Start::kEnd;
    }
    if (!silent) {
        alSourcePlay(al_.GetSource());
        sourcePaused_ = false;
    }
    // The picture clock reads the start of the queued sound now, as it starts: after a seek
    // the pictures, held while the sound primed, go on from the same place as the sound.
    // Without sound they go on from where the media landed, as they would with it.
    const int64_t base = Now() - (silent ? source_.LandingUs() : source_.PrimingStartUs());
    source_.SetClockBase(base == 0 ? 1 : base);
    // A seek waits for this, and only then lets the pictures go: never on the clock before it.
    if (!reported) ReportReady();
    return Start::kPlaying;
}

void Feeder::StopAndEmptyQueue() {
    const ALuint source = al_.GetSource();
    alSourceStop(source);
    std::vector<ALuint> ids(static_cast<size_t>(bufferCount_));
    for (int i = 0; i < kEndUnqueueTries; ++i) {
        ALint queued = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        if (alGetError() != AL_NO_ERROR || queued <= 0) break;
        // Exactly what is queued: asking for more fails and leaves them all there.
        alSourceUnqueueBuffers(source, std::min<ALint>(queued, bufferCount_), ids.data());
        alGetError();
        SleepMs(1);
    }
    spare_.clear();
    dry_ = false;
}

void Feeder::TakeBackPlayedBuffers() {
    // The source ran dry (the media fell behind, or ended): everything queued has played.
    // Playing it again would repeat old sound, so it comes off and is filled afresh. (A
    // stopped source counts every queued buffer as played, also ones queued since: this
    // happens once per stop.)
    dry_ = true;
    const ALuint source = al_.GetSource();
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR || processed <= 0) return;
    std::vector<ALuint> ids(static_cast<size_t>(processed));
    alSourceUnqueueBuffers(source, processed, ids.data());
    if (alGetError() == AL_NO_ERROR) spare_.insert(spare_.end(), ids.begin(), ids.end());
}

bool Feeder::Refill() {
    const ALuint source = al_.GetSource();
    ALint processed = 0;
    if (!dry_) alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    if (alGetError() != AL_NO_ERROR) processed = 0;
    if (processed <= 0 && spare_.empty()) return true;
    const int64_t base = source_.ClockBase();
    if (base == 0) return true;  // the media's clock has stopped: nothing is due
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    uint8_t *chunk = source_.Pull(Now() - base + lookAheadUs_, &entry, &size);
    if (!chunk) return true;
    Convert(chunk, &size);
    if (size <= 0) {
        source_.Release(entry);
        return true;
    }
    ALuint buffer = 0;
    if (!spare_.empty()) {
        buffer = spare_.back();
        spare_.pop_back();
    } else {
        // The id OpenAL hands back is the buffer that played; that one is refilled.
        alSourceUnqueueBuffers(source, 1, &buffer);
        if (alGetError() != AL_NO_ERROR) {
            source_.Release(entry);
            return false;
        }
    }
    const bool ok = al_.ALObj::BufferDataFormat(buffer, format_.format, rate_, chunk, size);
    source_.Release(entry);
    if (!ok) return false;
    alSourceQueueBuffers(source, 1, &buffer);
    return alGetError() == AL_NO_ERROR;
}

bool Feeder::Cycle(bool *reprime) {
    const ALuint source = al_.GetSource();
    if (state_.reprime.load()) {
        StopAndEmptyQueue();
        *reprime = true;
        return true;
    }
    if (state_.paused.load()) {
        if (!sourcePaused_) alSourcePause(source);
        sourcePaused_ = true;
        return true;
    }
    if (sourcePaused_) {
        alSourcePlay(source);
        sourcePaused_ = false;
    }
    ALint state = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (alGetError() == AL_NO_ERROR && state != AL_PLAYING && !dry_) TakeBackPlayedBuffers();
    if (!Refill()) return false;
    // Restart after running dry once the queue is full of new sound again.
    ALint queued = 0;
    alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
    if (dry_ && alGetError() == AL_NO_ERROR && queued == primed_) {
        alSourcePlay(source);
        dry_ = false;
    }
    return true;
}

bool Feeder::PlayUntilReprime() {
    bool reprime = false;
    while (!reprime) {
        if (!thread_->ShouldContinue(kCycleMs) || !Cycle(&reprime)) return false;
    }
    return true;
}

bool Feeder::PassSilently() {
    // Sound decoded meanwhile (one that starts late) is let pass as it falls due: left in the
    // ring, it would stop its decoder and, with it, the reading of the pictures.
    for (;;) {
        if (!thread_->ShouldContinue(kCycleMs)) return false;
        if (state_.reprime.load()) return true;
        const int64_t base = source_.ClockBase();
        if (state_.paused.load() || base == 0) continue;
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        if (source_.Pull(Now() - base, &entry, &size)) source_.Release(entry);
    }
}

void Feeder::Run() {
    if (SetUp()) {
        for (;;) {
            const int filled = Prime();
            if (filled < 0 || !QueuePrimed(filled)) break;
            const bool silent = filled == 0;
            const Start start = WaitForPlay(silent);
            if (start == Start::kEnd) break;
            if (start == Start::kReprime) {
                StopAndEmptyQueue();
                continue;
            }
            if (!(silent ? PassSilently() : PlayUntilReprime())) break;
        }
        StopAndEmptyQueue();
    }
    state_.audioRunning.store(false);
}

}  // namespace

FeederFormat ChooseFeederFormat(int sampleFormat, int channels) {
    FeederFormat out;
    const int bytes = SampleBytesFor(sampleFormat);
    if (bytes == 0 || channels <= 0) return out;
    const bool planar = IsPlanarSampleFormat(sampleFormat);
    if (const ALenum exact = ALFormatFor(sampleFormat, channels)) {
        out.format = exact;
        out.interleave = planar && channels > 1;
        return out;
    }
    out.convert = true;
    if (channels == 1) {
        // Mono that only a 16-bit format can take; 8-bit sound would have to grow.
        out.format = bytes >= 2 ? ALFormatByName("AL_FORMAT_MONO16") : 0;
        out.to16 = bytes > 2;
        return out;
    }
    if (const ALenum stereo = ALFormatFor(sampleFormat, 2)) {
        out.format = stereo;
        return out;
    }
    out.format = bytes >= 2 ? ALFormatByName("AL_FORMAT_STEREO16") : 0;
    out.to16 = bytes > 2;
    return out;
}

void RunSoundFeeder(ZThread *thread, ALObj &al, FeederSource &source, FeederState &state) {
    Feeder(thread, al, source, state).Run();
}
