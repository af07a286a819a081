#pragma once
// ALObj: one OpenAL source with the buffers it owns, and the last OpenAL error.
//
// Every source parameter has a setter and a getter; buffers are generated, filled, queued,
// unqueued and deleted through the object. Each call records alGetError in the last-error
// field and reports success through its result; without a device or context every result is
// false or 0 and nothing else happens.
//
// An object is used by one thread at a time (GLVideo hands it from the thread that opens the
// media to its feeder thread and back, never at once). A qualified call (ALObj::GenBuffers)
// reaches the base behaviour without virtual dispatch; that is how derived classes call it.

#include <AL/al.h>

#include <atomic>
#include <memory>

class ALObj {
public:
    // DeleteBuffers retries this often, this long apart, while OpenAL still holds the buffers.
    static constexpr int kDeleteTries = 20;
    static constexpr int kDeleteRetryMs = 25;

    // Generates the source when the process-wide switch is on.
    ALObj();
    // Stops the source, deletes the buffers and the owned source.
    virtual ~ALObj();
    ALObj(const ALObj &) = delete;
    ALObj &operator=(const ALObj &) = delete;

    virtual bool Play();
    virtual bool Stop();
    virtual bool Pause();
    virtual bool IsPaused();
    virtual bool IsPlaying();
    virtual void SetSecOffset(float seconds);
    virtual float GetSecOffset();
    virtual void SetSampleOffset(int samples);
    virtual int GetSampleOffset();
    virtual void SetGain(float gain);
    virtual float GetGain();
    virtual void SetMaxGain(float gain);
    virtual float GetMaxGain();
    virtual void SetMinGain(float gain);
    virtual float GetMinGain();
    virtual void SetSourcePosition(float x, float y, float z);
    virtual void GetSourcePosition(float *x, float *y, float *z);
    virtual void SetSourceRelative(bool relative);
    virtual bool GetSourceRelative();
    virtual void SetDirection(float x, float y, float z);
    virtual void GetDirection(float *x, float *y, float *z);
    virtual void SetConeOuterGain(float gain);
    virtual float GetConeOuterGain();
    virtual void SetConeInnerAngle(int degrees);
    virtual int GetConeInnerAngle();
    virtual void SetConeOuterAngle(int degrees);
    virtual int GetConeOuterAngle();
    virtual void SetReferenceDistance(float distance);
    virtual float GetReferenceDistance();
    virtual void SetMaxDistance(float distance);
    virtual float GetMaxDistance();
    virtual void SetRolloffFactor(float factor);
    virtual float GetRolloffFactor();
    virtual void SetVelocity(float x, float y, float z);
    virtual void GetVelocity(float *x, float *y, float *z);
    virtual void SetLooping(bool looping);
    virtual bool GetLooping();

    // Replaces the object's buffers by `n` new ones (the earlier ones are deleted first).
    virtual bool GenBuffers(int n);
    virtual int GetBufferCount();
    // Buffer id `index`, 0 out of range or without buffers.
    virtual ALuint GetBuffer(int index);
    virtual const ALuint *GetBuffers();
    virtual void AttachBuffer(ALuint buffer);
    virtual ALuint GetAttachedBuffer();
    // Fills `buffer` with sound of the FFmpeg sample format and channel count given.
    virtual bool BufferData(ALuint buffer, int channels, int sampleFormat, int frequency,
                            const void *data, int size);
    virtual bool BufferDataFormat(ALuint buffer, ALenum format, int frequency, const void *data,
                                  int size);
    virtual bool QueueBuffers(const ALuint *ids, int n);
    // Refuses more buffers than the object holds.
    virtual bool UnqueueBuffers(ALuint *ids, int n);
    // 0 when OpenAL reports an error.
    virtual int GetBuffersProcessed();
    virtual int GetBuffersQueued();
    // Deletes the buffers, retrying while OpenAL still holds them (queued on a playing
    // source); the id array is freed in any case.
    virtual bool DeleteBuffers();
    // Stops the source, deletes the buffers and the owned source; the object stays usable.
    virtual void Release();
    // Derived players load a sound file here.
    virtual bool Load(const char *path);

    // A source for an object that has none.
    bool CreateSource();
    // Uses `source` without owning it, after releasing what the object had.
    void AdoptSource(ALuint source);
    void ShareSource(ALObj *other);
    // Ignored unless above 0; neither records an error.
    void SetPitch(float pitch);
    float GetPitch();

    // Whether new objects generate their source at construction (on by default).
    static void SetGenerateSources(bool generate);
    static bool GetGenerateSources();

    ALuint GetSource() const { return source_; }
    bool OwnsSource() const { return ownsSource_; }
    ALenum GetLastError() const { return lastError_.load(); }

protected:
    // Records alGetError; true when there was none.
    bool RecordError();
    // Takes the object's buffers off its source (stopped first), so OpenAL lets them go.
    void DetachBuffers();

private:
    void SetFloat(ALenum param, float value);
    float GetFloatParam(ALenum param);
    void SetInt(ALenum param, int value);
    int GetIntParam(ALenum param);
    void Set3(ALenum param, float x, float y, float z);
    void Get3(ALenum param, float *x, float *y, float *z);

    std::unique_ptr<ALuint[]> buffers_;
    int bufferCount_ = 0;
    ALuint source_ = 0;
    bool ownsSource_ = false;
    std::atomic<ALenum> lastError_{AL_NO_ERROR};
};
