#pragma once
// The sound feeder of a playing media file: takes decoded chunks from the media by its clock,
// converts layouts OpenAL cannot take, keeps them queued on an OpenAL source, and ties the
// media's clock to the moment its sound starts. GLVideo runs one on a thread of its own; the
// media is reached through FeederSource, so tests can feed it without a file.
//
// The feeder is the only thread that calls OpenAL for its source while it runs, and it never
// calls OpenGL. It talks to its owner through FeederState (atomics).

#include <AL/al.h>

#include <atomic>
#include <cstdint>

#include "media/al_obj.h"
#include "media/media_reader.h"
#include "platform/z_thread.h"

// What the feeder needs from the media it plays. Called on the feeder thread only.
class FeederSource {
public:
    virtual ~FeederSource() = default;
    // An AVSampleFormat; -1 while the media cannot tell its sound's layout. Once it is told,
    // Channels and SampleRate are the layout's too.
    virtual int SampleFormat() = 0;
    virtual int Channels() = 0;
    virtual float SampleRate() = 0;
    // Chunks the media had decoded when the feeder started (how many buffers to prime).
    virtual int64_t ChunksDecoded() = 0;
    // Where priming starts: the later of the last seek's landing time and the sound's start.
    virtual int64_t PrimingStartUs() = 0;
    // Where the pictures go on from after the last seek (their start before any): the clock
    // starts there when there is no sound to start it.
    virtual int64_t LandingUs() = 0;
    // False once no more sound will come for this priming: there is none where the media
    // landed (it ended before, or starts later), or all there was has been taken.
    virtual bool SoundMayCome() = 0;
    // The chunk due at `clockUs`, held until Release; null when none.
    virtual uint8_t *Pull(int64_t clockUs, MediaRingEntry **entry, int32_t *size) = 0;
    virtual void Release(MediaRingEntry *entry) = 0;
    // The media's clock runs (Play was called and the end not reached).
    virtual bool IsPlaying() = 0;
    virtual int64_t ClockBase() = 0;
    virtual void SetClockBase(int64_t baseUs) = 0;
    // The sound cannot be played: the media stops decoding it; pictures go on alone.
    virtual void GiveUpSound() = 0;
};

// Shared between the feeder and its owner.
struct FeederState {
    // Reports of the feeder: sound primed and started (or, before the first Play and while
    // paused, primed and waiting for Play; or, where the media landed without sound, the
    // pictures free to go on alone); thread alive.
    std::atomic<bool> audioStarted{false};
    std::atomic<bool> audioRunning{false};
    // Requests of the owner.
    std::atomic<bool> paused{false};
    std::atomic<bool> reprime{false};
    // Seconds of decoded media the rings hold; the priming steps follow from it.
    std::atomic<float> bufferSeconds{0.25f};
    // Figures of the last priming, for tests and diagnostics.
    std::atomic<int> primedBuffers{0};
    std::atomic<int> primingTries{0};
    // The media time (microseconds) the last priming started from.
    std::atomic<int64_t> primedFromUs{0};
};

// The OpenAL format the feeder plays a layout in, and the conversion that gets it there.
struct FeederFormat {
    ALenum format = 0;        // 0: the sound cannot be played
    bool convert = false;     // interleave, mix down to stereo, and to16 when set
    bool to16 = false;        // ... and 32-bit, float and double samples to 16 bits
    bool interleave = false;  // planar sound whose channels all play: interleaving only
};

// The format chain: the layout as it is; else stereo in the same sample type, mixed down;
// else 16-bit stereo. Mono sound never becomes stereo: it plays as 16-bit mono when its own
// type has no format. 64-bit integer sound and unknown formats cannot be played.
FeederFormat ChooseFeederFormat(int sampleFormat, int channels);

// The feeder body: runs until `thread` is asked to stop or the sound fails; `state.audioRunning`
// is false when it returns.
void RunSoundFeeder(ZThread *thread, ALObj &al, FeederSource &source, FeederState &state);
