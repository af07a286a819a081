/*
 * Wraps one OpenAL source and the array of buffer ids the object generated. Most calls go through
 * RecordError, so lastError_ holds the latest recorded outcome and the bool or zero result follows
 * it. Release stops the source, detaches and deletes the buffers, and deletes the source only when
 * this object generated it. Sources taken by AdoptSource or ShareSource are left for their owner.
 * Internal and destructor calls use qualified names, so a derived override does not run in their
 * place.
 */
#include "media/al_obj.h"

#include <new>

#include "media/al_format.h"
#include "platform/micro_clock.h"

namespace {

// Read at every construction; while off, new objects start with source 0 until CreateSource or
// AdoptSource gives them one.
std::atomic<bool> g_generateSources{true};

}  // namespace

void ALObj::SetGenerateSources(bool generate) {
    g_generateSources.store(generate);
}

bool ALObj::GetGenerateSources() {
    return g_generateSources.load();
}

ALObj::ALObj() {
    if (!g_generateSources.load()) return;
    // Clears an earlier error so RecordError judges only alGenSources.
    alGetError();
    alGenSources(1, &source_);
    if (RecordError()) {
        ownsSource_ = true;
    } else {
        // A failed generation leaves 0, which Release and CreateSource treat as no source.
        source_ = 0;
    }
}

ALObj::~ALObj() {
    // Only the base Release can run here, since the derived part is already destroyed.
    ALObj::Release();
}

bool ALObj::RecordError() {
    const ALenum error = alGetError();
    lastError_.store(error);
    return error == AL_NO_ERROR;
}

void ALObj::Release() {
    if (source_) {
        alSourceStop(source_);
        // Stopped before the buffers are detached, which OpenAL allows only on a stopped source.
        RecordError();
    }
    // A buffer still attached or queued cannot be deleted; taking them off first means the
    // delete below succeeds at once instead of retrying for half a second and leaking.
    DetachBuffers();
    ALObj::DeleteBuffers();
    // An adopted or shared source is not deleted; its owner does that.
    if (source_ && ownsSource_) {
        alDeleteSources(1, &source_);
        RecordError();
    }
    source_ = 0;
    ownsSource_ = false;
}

void ALObj::DetachBuffers() {
    if (!source_ || bufferCount_ == 0) return;
    alSourceStop(source_);
    // Setting AL_BUFFER to 0 on a stopped source clears both the attached buffer and the queue.
    alSourcei(source_, AL_BUFFER, 0);
    RecordError();
}

bool ALObj::CreateSource() {
    // Any existing source, owned or adopted, counts as success.
    if (source_) return true;
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (!RecordError()) return false;
    source_ = source;
    ownsSource_ = true;
    return true;
}

void ALObj::AdoptSource(ALuint source) {
    // Release also deletes this object's buffers, and deletes the old source only if it was owned.
    ALObj::Release();
    source_ = source;
    ownsSource_ = false;
}

void ALObj::ShareSource(ALObj *other) {
    // Both objects then name one source, owned at most by `other`; a null `other` changes nothing.
    if (other) AdoptSource(other->source_);
}

// ---- Source state ----

bool ALObj::Play() {
    // Source 0 is not checked: OpenAL reports the invalid name and the result is false.
    alSourcePlay(source_);
    return RecordError();
}

bool ALObj::Stop() {
    alSourceStop(source_);
    return RecordError();
}

bool ALObj::Pause() {
    alSourcePause(source_);
    return RecordError();
}

bool ALObj::IsPaused() {
    // On an error GetIntParam gives 0, which is neither AL_PAUSED nor AL_PLAYING, so a missing
    // source reads as neither.
    return GetIntParam(AL_SOURCE_STATE) == AL_PAUSED;
}

bool ALObj::IsPlaying() {
    return GetIntParam(AL_SOURCE_STATE) == AL_PLAYING;
}

// ---- Parameters ----

void ALObj::SetFloat(ALenum param, float value) {
    alSourcef(source_, param, value);
    RecordError();
}

float ALObj::GetFloatParam(ALenum param) {
    ALfloat value = 0;
    alGetSourcef(source_, param, &value);
    // On an error the result is 0, not whatever OpenAL left in the variable.
    return RecordError() ? value : 0.0f;
}

void ALObj::SetInt(ALenum param, int value) {
    alSourcei(source_, param, value);
    RecordError();
}

int ALObj::GetIntParam(ALenum param) {
    ALint value = 0;
    alGetSourcei(source_, param, &value);
    return RecordError() ? value : 0;
}

void ALObj::Set3(ALenum param, float x, float y, float z) {
    alSource3f(source_, param, x, y, z);
    RecordError();
}

void ALObj::Get3(ALenum param, float *x, float *y, float *z) {
    ALfloat v[3] = {0, 0, 0};
    alGetSource3f(source_, param, &v[0], &v[1], &v[2]);
    // On an error all three outputs become 0; null output pointers are skipped.
    if (!RecordError()) v[0] = v[1] = v[2] = 0;
    if (x) *x = v[0];
    if (y) *y = v[1];
    if (z) *z = v[2];
}

void ALObj::SetSecOffset(float seconds) {
    SetFloat(AL_SEC_OFFSET, seconds);
}
float ALObj::GetSecOffset() {
    return GetFloatParam(AL_SEC_OFFSET);
}
void ALObj::SetSampleOffset(int samples) {
    SetInt(AL_SAMPLE_OFFSET, samples);
}
int ALObj::GetSampleOffset() {
    return GetIntParam(AL_SAMPLE_OFFSET);
}
void ALObj::SetGain(float gain) {
    SetFloat(AL_GAIN, gain);
}
float ALObj::GetGain() {
    return GetFloatParam(AL_GAIN);
}
void ALObj::SetMaxGain(float gain) {
    SetFloat(AL_MAX_GAIN, gain);
}
float ALObj::GetMaxGain() {
    return GetFloatParam(AL_MAX_GAIN);
}
void ALObj::SetMinGain(float gain) {
    SetFloat(AL_MIN_GAIN, gain);
}
float ALObj::GetMinGain() {
    return GetFloatParam(AL_MIN_GAIN);
}
void ALObj::SetSourcePosition(float x, float y, float z) {
    Set3(AL_POSITION, x, y, z);
}
void ALObj::GetSourcePosition(float *x, float *y, float *z) {
    Get3(AL_POSITION, x, y, z);
}
void ALObj::SetSourceRelative(bool relative) {
    SetInt(AL_SOURCE_RELATIVE, relative ? AL_TRUE : AL_FALSE);
}
bool ALObj::GetSourceRelative() {
    return GetIntParam(AL_SOURCE_RELATIVE) == AL_TRUE;
}
void ALObj::SetDirection(float x, float y, float z) {
    Set3(AL_DIRECTION, x, y, z);
}
void ALObj::GetDirection(float *x, float *y, float *z) {
    Get3(AL_DIRECTION, x, y, z);
}
void ALObj::SetConeOuterGain(float gain) {
    SetFloat(AL_CONE_OUTER_GAIN, gain);
}
float ALObj::GetConeOuterGain() {
    return GetFloatParam(AL_CONE_OUTER_GAIN);
}
void ALObj::SetConeInnerAngle(int degrees) {
    SetInt(AL_CONE_INNER_ANGLE, degrees);
}
int ALObj::GetConeInnerAngle() {
    return GetIntParam(AL_CONE_INNER_ANGLE);
}
void ALObj::SetConeOuterAngle(int degrees) {
    SetInt(AL_CONE_OUTER_ANGLE, degrees);
}
int ALObj::GetConeOuterAngle() {
    return GetIntParam(AL_CONE_OUTER_ANGLE);
}
void ALObj::SetReferenceDistance(float distance) {
    SetFloat(AL_REFERENCE_DISTANCE, distance);
}
float ALObj::GetReferenceDistance() {
    return GetFloatParam(AL_REFERENCE_DISTANCE);
}
void ALObj::SetMaxDistance(float distance) {
    SetFloat(AL_MAX_DISTANCE, distance);
}
float ALObj::GetMaxDistance() {
    return GetFloatParam(AL_MAX_DISTANCE);
}
void ALObj::SetRolloffFactor(float factor) {
    SetFloat(AL_ROLLOFF_FACTOR, factor);
}
float ALObj::GetRolloffFactor() {
    return GetFloatParam(AL_ROLLOFF_FACTOR);
}
void ALObj::SetVelocity(float x, float y, float z) {
    Set3(AL_VELOCITY, x, y, z);
}
void ALObj::GetVelocity(float *x, float *y, float *z) {
    Get3(AL_VELOCITY, x, y, z);
}
void ALObj::SetLooping(bool looping) {
    SetInt(AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
}
bool ALObj::GetLooping() {
    return GetIntParam(AL_LOOPING) == AL_TRUE;
}

void ALObj::SetPitch(float pitch) {
    // The negated test also rejects NaN, along with zero and negative values.
    if (!(pitch > 0.0f)) return;
    alSourcef(source_, AL_PITCH, pitch);
    alGetError();  // not recorded, but not left behind for the next call either
}

float ALObj::GetPitch() {
    ALfloat value = 0;
    alGetSourcef(source_, AL_PITCH, &value);
    // The error decides the result, but lastError_ keeps its earlier value.
    return alGetError() == AL_NO_ERROR ? value : 0.0f;
}

// ---- Buffers ----

bool ALObj::GenBuffers(int n) {
    // Buffers of an earlier file are deleted, not forgotten: OpenAL would keep them until exit.
    ALObj::DeleteBuffers();
    // An n of 0 or less has still deleted the old buffers, leaving the object with none.
    if (n <= 0) return false;
    // nothrow new makes an oversized n return false instead of throwing; the ids start zeroed.
    std::unique_ptr<ALuint[]> ids(new (std::nothrow) ALuint[n]());
    if (!ids) return false;
    alGetError();
    alGenBuffers(n, ids.get());
    // On failure OpenAL made none: keep no ids that name nothing.
    if (!RecordError()) return false;
    // The id array and bufferCount_ change together only on success, so GetBuffer returns only ids
    // OpenAL made.
    buffers_ = std::move(ids);
    bufferCount_ = n;
    return true;
}

int ALObj::GetBufferCount() {
    return bufferCount_;
}

ALuint ALObj::GetBuffer(int index) {
    if (!buffers_ || index < 0 || index >= bufferCount_) return 0;
    return buffers_[index];
}

const ALuint *ALObj::GetBuffers() {
    return buffers_.get();
}

void ALObj::AttachBuffer(ALuint buffer) {
    // Buffer 0 detaches whatever buffer is attached.
    SetInt(AL_BUFFER, static_cast<int>(buffer));
}

ALuint ALObj::GetAttachedBuffer() {
    return static_cast<ALuint>(GetIntParam(AL_BUFFER));
}

bool ALObj::BufferData(ALuint buffer, int channels, int sampleFormat, int frequency,
                       const void *data, int size) {
    return BufferDataFormat(buffer, ALFormatFor(sampleFormat, channels), frequency, data, size);
}

bool ALObj::BufferDataFormat(ALuint buffer, ALenum format, int frequency, const void *data,
                             int size) {
    // A 0 format, as ALFormatFor gives for unplayable layouts, still reaches alBufferData; it
    // fails there and the result is false.
    if (!buffers_ || !data || size <= 0) return false;
    alBufferData(buffer, format, data, size, frequency);
    return RecordError();
}

bool ALObj::QueueBuffers(const ALuint *ids, int n) {
    if (!ids || n <= 0) return false;
    alSourceQueueBuffers(source_, n, ids);
    return RecordError();
}

bool ALObj::UnqueueBuffers(ALuint *ids, int n) {
    // Because n cannot exceed bufferCount_, an ids array of bufferCount_ entries is always large
    // enough.
    if (!ids || n <= 0 || n > bufferCount_) return false;
    alSourceUnqueueBuffers(source_, n, ids);
    return RecordError();
}

int ALObj::GetBuffersProcessed() {
    return GetIntParam(AL_BUFFERS_PROCESSED);
}

int ALObj::GetBuffersQueued() {
    return GetIntParam(AL_BUFFERS_QUEUED);
}

bool ALObj::DeleteBuffers() {
    // With nothing to delete, the result is true and lastError_ is untouched.
    if (!buffers_ || bufferCount_ == 0) return true;
    for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
        alGetError();
        alDeleteBuffers(bufferCount_, buffers_.get());
        if (RecordError()) break;
        // Still queued on a playing source: OpenAL lets them go once the source is done.
        if (attempt + 1 < kDeleteTries) SleepMs(kDeleteRetryMs);
    }
    // The ids are dropped even when every try failed; the result then reports the last try's
    // error.
    buffers_.reset();
    bufferCount_ = 0;
    return lastError_.load() == AL_NO_ERROR;
}

bool ALObj::Load(const char *path) {
    // The base object loads nothing and always reports failure.
    return false;
}
