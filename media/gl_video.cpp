/*
 * Plays a media file as a GL texture with its sound. OpenMedia builds a MediaReader from the
 * stored options, opens it, copies its picture sizes and starts a sound feeder thread that pulls
 * audio through ReaderFeederSource. On the render thread, Draw, DrawBound and PrepareFrame take
 * the reader's pictures into a ring of textures, turn the texture coordinates by the display
 * rotation and run the end hook. readerLock_ guards reader_ and opening_ against Stop, AbortOpen
 * and the getters on other threads, while atomic flags such as seeking_, newMedia_, endPending_
 * and feed_.paused carry state between threads. Open must come first; until then Play fails and
 * the getters return defaults.
 */
#include "media/gl_video.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "gl/gl_state.h"
#include "gl/texture_size.h"
#include "platform/micro_clock.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

// Signed microseconds, so GetPosition can subtract the clock base and start time.
int64_t Now() {
    return static_cast<int64_t>(GetMicroClock());
}

// The sound feeder's view of a media reader.
class ReaderFeederSource : public FeederSource {
public:
    // Keeps only a reference: Stop stops the feeder before it frees the reader, and resets this
    // source after it.
    explicit ReaderFeederSource(MediaReader &reader) : r_(reader) {}
    int SampleFormat() override { return r_.sampleFormat.load(); }
    int Channels() override { return r_.channels.load(); }
    float SampleRate() override { return r_.sampleRate.load(); }
    int64_t ChunksDecoded() override { return r_.audioChunksDecoded.load(); }
    // After a seek the seek time wins over the stream's start: audio starting at 0 and a seek to
    // 5,000,000 µs primes from 5,000,000. LandingUs does the same with the video start.
    int64_t PrimingStartUs() override { return std::max(r_.GetSeekTimeUs(), r_.audioStartUs); }
    int64_t LandingUs() override { return std::max(r_.GetSeekTimeUs(), r_.videoStartUs); }
    bool SoundMayCome() override { return r_.SoundMayCome(); }
    uint8_t *Pull(int64_t clockUs, MediaRingEntry **entry, int32_t *size) override {
        return r_.GetAudioChunk(entry, size, clockUs);
    }
    void Release(MediaRingEntry *entry) override { MediaReader::ReleaseEntry(entry); }
    bool IsPlaying() override { return r_.playing.load(); }
    int64_t ClockBase() override { return r_.clockBaseUs.load(); }
    void SetClockBase(int64_t baseUs) override { r_.clockBaseUs.store(baseUs); }
    void GiveUpSound() override { r_.DisableAudio(); }

private:
    MediaReader &r_;
};

// Bytes per pixel of a picture layout, for textures allocated ahead of the pictures.
int BytesPerPixelOf(int ffmpegFormat) {
    // YUV420P counts 1 byte, the size of its full-size plane; unlisted layouts, RGBA among them,
    // fall back to 4.
    switch (ffmpegFormat) {
        case AV_PIX_FMT_YUV420P:
            return 1;
        case AV_PIX_FMT_RGB24:
        case AV_PIX_FMT_BGR24:
            return 3;
        case AV_PIX_FMT_RGB565BE:
        case AV_PIX_FMT_RGB565LE:
        case AV_PIX_FMT_RGB555BE:
        case AV_PIX_FMT_RGB555LE:
        case AV_PIX_FMT_BGR565BE:
        case AV_PIX_FMT_BGR565LE:
        case AV_PIX_FMT_BGR555BE:
        case AV_PIX_FMT_BGR555LE:
        case AV_PIX_FMT_RGB444LE:
        case AV_PIX_FMT_RGB444BE:
        case AV_PIX_FMT_BGR444LE:
        case AV_PIX_FMT_BGR444BE:
            return 2;
        default:
            return 4;
    }
}

// Floats per vertex of the interleaved formats that carry texture coordinates (first in each
// vertex); 0 for the others.
int TexturedVertexWords(GLenum format) {
    // GL_T2F_V3F is 2 texture floats plus 3 position floats, 5 words; callers multiply by 4 bytes,
    // giving a 20-byte stride.
    switch (format) {
        case GL_T2F_V3F:
            return 5;
        case GL_T2F_C4UB_V3F:
            return 6;
        case GL_T2F_C3F_V3F:
        case GL_T2F_N3F_V3F:
            return 8;
        case GL_T2F_C4F_N3F_V3F:
            return 12;
        default:
            return 0;
    }
}

}  // namespace

// Each ring slot starts at 0, meaning no texture yet; the first upload into a slot creates it. The
// feeder thread, once started, enters AudioThreadEntry with this object.
GLVideo::GLVideo() : ring_(kFrameTextureSlots, 0) {
    feeder_.SetCallback(&GLVideo::AudioThreadEntry, this);
}

GLVideo::~GLVideo() {
    Stop();
    DeleteFrameTextures();
}

// Runs the feeder with this object as the sound source and the ReaderFeederSource that StartSound
// sets before starting the thread.
void GLVideo::AudioThreadEntry(ZThread *thread, void *video) {
    auto *self = static_cast<GLVideo *>(video);
    RunSoundFeeder(thread, static_cast<ALObj &>(*self), *self->feederSource_, self->feed_);
}

// Raised here and cleared by DispatchMediaEnded's exchange, so the end hook runs once for each end
// report.
void GLVideo::OnReaderEnded(void *video) {
    // The reader's demux thread: only the flag; the render thread acts on it.
    static_cast<GLVideo *>(video)->endPending_.store(true);
}

// ---- Opening ----

std::unique_ptr<MediaReader> GLVideo::NewReader() {
    auto reader = std::make_unique<MediaReader>();
    // A positive value is passed on; otherwise the reader's own default is taken back into
    // bufferSeconds_, which StartSound then gives the feeder.
    if (bufferSeconds_ > 0.0f)
        reader->bufferSeconds = bufferSeconds_;
    else
        bufferSeconds_ = reader->bufferSeconds;
    reader->decodeVideo.store(wantVideo_);
    reader->decodeAudio.store(wantAudio_);
    reader->ignoreTimestamps = ignoreTimestamps_;
    reader->streamInfoHook = streamInfoHook_;
    reader->streamInfoUser = streamInfoUser_;
    // The user is stored before the hook, so a thread that loads a non-null hook finds its user
    // already there; SetEndHook keeps the same order.
    reader->endOfMediaUser.store(this);
    reader->endOfMediaHook.store(&GLVideo::OnReaderEnded);
    // Sizes, thread counts and the timeout are passed only when positive; otherwise the reader
    // keeps its defaults.
    if (outputWidth_ > 0) reader->outputWidth.store(outputWidth_);
    if (outputHeight_ > 0) reader->outputHeight.store(outputHeight_);
    if (videoDecoderThreads_ > 0) reader->videoDecoderThreads = videoDecoderThreads_;
    if (decoderThreads_ > 0) reader->decoderThreads = decoderThreads_;
    if (openTimeoutMs_ > 0) reader->openTimeoutMs = static_cast<uint32_t>(openTimeoutMs_);
    if (pixelFormatExplicit_) reader->SetPixelFormat(pixelFormat_.ffmpegFormat);
    if (maxAnalyzeDuration_ >= 0) reader->maxAnalyzeDuration = maxAnalyzeDuration_;
    return reader;
}

void GLVideo::TakeFigures() {
    MediaReader &r = *reader_;
    // The decoded frame size wins when the reader reports one, else the source size; the shown
    // image size prefers the output size the same way.
    const int frameWidth = r.frameWidth.load() > 0 ? r.frameWidth.load() : r.sourceWidth;
    const int frameHeight = r.frameHeight.load() > 0 ? r.frameHeight.load() : r.sourceHeight;
    const int imageWidth = r.outputWidth.load() > 0 ? r.outputWidth.load() : r.sourceWidth;
    const int imageHeight = r.outputHeight.load() > 0 ? r.outputHeight.load() : r.sourceHeight;
    frameWidth_.store(frameWidth);
    frameHeight_.store(frameHeight);
    // Bits to bytes, at least 1: 24 bits give 3, 32 give 4, anything under 8 gives 1.
    bytesPerPixel_.store(std::max(1, r.outputBitsPerPixel.load() / 8));
    rotation_.store(r.GetDisplayRotation());
    const uint32_t textureWidth = RoundTextureSize(static_cast<uint32_t>(std::max(frameWidth, 0)));
    const uint32_t textureHeight =
        RoundTextureSize(static_cast<uint32_t>(std::max(frameHeight, 0)));
    // The texture-coordinate scale is the share of the texture that the frame fills: a 640-wide
    // frame in a 1024-wide texture gives 0.625, and a zero texture size gives 1.
    SetSizes(static_cast<uint32_t>(std::max(imageWidth, 0)),
             static_cast<uint32_t>(std::max(imageHeight, 0)), textureWidth, textureHeight,
             textureWidth ? static_cast<float>(frameWidth) / textureWidth : 1.0f,
             textureHeight ? static_cast<float>(frameHeight) / textureHeight : 1.0f);
}

bool GLVideo::StartSound() {
    // No device, no context, no source: the pictures play on their own.
    if (!CreateSource()) return false;
    feederSource_ = std::make_unique<ReaderFeederSource>(*reader_);
    feed_.bufferSeconds.store(bufferSeconds_);
    feed_.reprime.store(false);
    // Raised before the thread starts and lowered again if it fails to start; OpenMedia and Seek
    // wait on the feeder only while this is raised.
    feed_.audioRunning.store(true);
    if (feeder_.Start()) return true;
    feed_.audioRunning.store(false);
    return false;
}

int GLVideo::OpenMedia(const char *path, const char *format, int videoIndex, int audioIndex) {
    // Frees any previous reader and feeder first, so each open starts from nothing.
    Stop();
    feed_.audioStarted.store(false);
    // Lowered for every open, so each one waits for its own sound.
    stopMark_.store(false);
    endPending_.store(false);
    hasVideo_.store(false);
    hasAudio_.store(false);
    rotation_.store(0);

    std::unique_ptr<MediaReader> fresh = NewReader();
    MediaReader *reader = fresh.get();
    {
        // Published under the lock so that AbortOpen on another thread can cut short the blocking
        // Open below.
        ZLockGuard guard(readerLock_);
        opening_ = reader;  // for AbortOpen
    }
    // May block for a while, and the getters see no reader until it returns. The result is
    // kOpenFailed, or the kOpenVideo and kOpenAudio bits.
    const int result = reader->Open(path, format, videoIndex, audioIndex);
    {
        // Attached once its figures are written: the getters read them on other threads.
        ZLockGuard guard(readerLock_);
        opening_ = nullptr;
        // The raw reader pointer stays valid after the move; only ownership changes.
        reader_ = std::move(fresh);
    }
    if (result == MediaReader::kOpenFailed) return MediaReader::kOpenFailed;
    TakeFigures();

    // Video counts only when the file has a picture stream and decoding it was asked for.
    const bool video = (result & MediaReader::kOpenVideo) != 0 && reader->decodeVideo.load();
    bool sound = false;
    if (reader->decodeAudio.load()) {
        sound = StartSound();
        // With no sound, the reader is told to stop decoding audio.
        if (!sound) reader->DisableAudio();
    }
    if (sound) {
        // Polls every millisecond until the feeder reports it has started, the feeder ends, or a
        // Stop from another thread raises stopMark_; there is no time limit here.
        while (!feed_.audioStarted.load() && feed_.audioRunning.load() && !stopMark_.load())
            SleepMs(1);
        sound = feed_.audioStarted.load() && feed_.audioRunning.load();
    }
    // A file left with neither pictures nor sound is closed and counts as failed.
    if (!video && !sound) {
        Stop();
        return MediaReader::kOpenFailed;
    }
    hasVideo_.store(video);
    hasAudio_.store(sound);
    // Tells the next upload to drop the previous file's textures. The return names the parts kept:
    // pictures alone give kOpenVideo, sound alone gives kOpenAudio.
    newMedia_.store(true);
    return (video ? MediaReader::kOpenVideo : 0) | (sound ? MediaReader::kOpenAudio : 0);
}

int GLVideo::OpenMedia(const std::string &path, const std::string &format, int videoIndex,
                       int audioIndex) {
    return OpenMedia(path.c_str(), format.c_str(), videoIndex, audioIndex);
}

bool GLVideo::Open(const char *path, const char *format, int videoIndex, int audioIndex) {
    return OpenMedia(path, format, videoIndex, audioIndex) != MediaReader::kOpenFailed;
}

bool GLVideo::Open(const std::string &path, const std::string &format, int videoIndex,
                   int audioIndex) {
    return OpenMedia(path, format, videoIndex, audioIndex) != MediaReader::kOpenFailed;
}

bool GLVideo::Open(const std::string &path, const std::string &format) {
    return Open(path, format, -1, -1);
}

bool GLVideo::Open(const std::string &path) {
    return Open(path, std::string(), -1, -1);
}

void GLVideo::AbortOpen() {
    ZLockGuard guard(readerLock_);
    // Acts only while OpenMedia is inside reader->Open; otherwise opening_ is null and this does
    // nothing.
    if (opening_) opening_->Abort();
}

// ---- Playing ----

bool GLVideo::Play() {
    if (!reader_) return false;
    const bool playing = reader_->Play();
    // The feeder follows the reader: it is told to pause when the reader does not start playing.
    feed_.paused.store(!playing);
    return playing;
}

bool GLVideo::Pause() {
    if (!reader_) return false;
    // The position shown while paused is the one at the moment of the pause.
    GetPosition();
    // The reader pauses after GetPosition has cached the live position, and feed_.paused is raised
    // after both, so later GetPosition calls return that cached value.
    const bool paused = reader_->Pause();
    feed_.paused.store(paused);
    return paused;
}

bool GLVideo::Stop() {
    if (!reader_) return true;
    // Raised first so that an OpenMedia waiting for sound on another thread stops waiting. The
    // feeder stops before the reader is stopped and freed, because it pulls audio from the reader.
    stopMark_.store(true);
    feeder_.Stop();
    reader_->Stop();
    {
        ZLockGuard guard(readerLock_);
        reader_.reset();
        // Under the lock: an upload under way has finished and none can follow, so the last
        // picture cannot come back.
        ready_.store(false);
    }
    feederSource_.reset();
    lastPositionUs_.store(0);
    feed_.paused.store(false);
    hasVideo_.store(false);
    hasAudio_.store(false);
    return true;
}

void GLVideo::Seek(int64_t targetUs) {
    // Out-of-range targets are ignored without touching any flag: with a duration of 10,000,000
    // µs, both 10,000,001 and -1 do nothing.
    MediaReader *reader = reader_.get();
    // A file without a duration accepts only the start.
    if (!reader || targetUs < 0 || targetUs > reader->durationUs) return;
    // Raised first: no Draw may take a picture from the new place before the hold is on.
    seeking_.store(true);
    // The held pictures are not played out, however long the sound takes.
    reader->consumerHolds.store(true);
    // Lowered here and watched below: the wait ends when the feeder raises it again.
    feed_.audioStarted.store(false);
    if (!reader->Seek(targetUs)) {
        // The media stayed where it was, and so did its sound.
        feed_.audioStarted.store(true);
        reader->consumerHolds.store(false);
        seeking_.store(false);
        return;
    }
    // The sound is primed again at the new place in every state. Playing, it starts at once;
    // before the first Play or while paused it waits there, so that Play starts the clock, the
    // pictures and the sound together. (Paused, the position stays the pause's until Play,
    // like the picture.)
    if (feed_.audioRunning.load() && reader->decodeAudio.load()) {
        feed_.reprime.store(true);
        // Waits up to kSeekSoundWaitMs one-millisecond steps, leaving early if audio decoding is
        // off, the demuxer has finished or the feeder has ended.
        for (int i = 0; i < kSeekSoundWaitMs && !feed_.audioStarted.load(); ++i) {
            if (!reader->decodeAudio.load() || reader->IsDemuxFinished() ||
                !feed_.audioRunning.load())
                break;
            SleepMs(1);
        }
        // Raised whether or not the feeder reported in time, so the seek never leaves it lowered.
        feed_.audioStarted.store(true);
    }
    // The last picture from before the seek stays until the sound plays from the new place;
    // pictures from there before it would run ahead of a silence.
    reader->consumerHolds.store(false);
    seeking_.store(false);
}

void GLVideo::SeekMs(int targetMs) {
    // Widened before multiplying, because 3,000,000 ms times 1000 would overflow a 32-bit int.
    Seek(static_cast<int64_t>(targetMs) * 1000);
}

void GLVideo::SetSecOffset(float seconds) {
    // Converted through double and truncated toward zero: 1.5 s gives 1,500,000 µs.
    Seek(static_cast<int64_t>(static_cast<double>(seconds) * 1000000.0));
}

bool GLVideo::IsVisible() const {
    // Under the lock, since Stop may free the reader on another thread.
    ZLockGuard guard(readerLock_);
    return reader_ && reader_->playing.load();
}

void GLVideo::SetEndHook(GLVideoEndHook hook, void *user) {
    endUser_.store(user);
    endHook_.store(hook);
}

void GLVideo::DispatchMediaEnded() {
    GLVideoEndHook hook = endHook_.load();
    // The flag is consumed only when a hook is set, so an end reported before SetEndHook is
    // delivered once a hook arrives.
    if (hook && endPending_.exchange(false)) hook(this, endUser_.load());
}

// ---- Figures ----

template <typename T, typename Fn>
T GLVideo::FromReader(T none, Fn &&fn) const {
    // Returns none when no reader is attached; the lock keeps Stop from freeing the reader while
    // fn reads from it.
    ZLockGuard guard(readerLock_);
    return reader_ ? static_cast<T>(fn(*reader_)) : none;
}

int GLVideo::GetSourceWidth() const {
    return FromReader(0, [](const MediaReader &r) { return r.sourceWidth; });
}
int GLVideo::GetSourceHeight() const {
    return FromReader(0, [](const MediaReader &r) { return r.sourceHeight; });
}
int GLVideo::GetFrameRate() const {
    return FromReader(0, [](const MediaReader &r) { return r.frameRate; });
}
int GLVideo::GetAudioRate() const {
    return FromReader(0, [](const MediaReader &r) { return r.sampleRate.load(); });
}
float GLVideo::GetCodecPixelAspect() const {
    return FromReader(1.0f, [](const MediaReader &r) { return r.codecPixelAspect; });
}
float GLVideo::GetStreamPixelAspect() const {
    return FromReader(1.0f, [](const MediaReader &r) { return r.streamPixelAspect; });
}
int64_t GLVideo::GetDuration() const {
    return FromReader(int64_t{0}, [](const MediaReader &r) { return r.durationUs; });
}

int64_t GLVideo::GetPosition() const {
    ZLockGuard guard(readerLock_);
    if (!reader_) return 0;
    const int64_t base = reader_->clockBaseUs.load();
    // Before the clock base is set the position is 0; while paused it is the value cached by the
    // last live call.
    if (base == 0) return 0;
    if (feed_.paused.load()) return lastPositionUs_.load();
    // Live position: with a base of 1,000,000, a clock of 4,500,000 and a video start of 500,000
    // µs it is 3,000,000 µs, which is cached for the paused case.
    const int64_t position = Now() - base - reader_->videoStartUs;
    lastPositionUs_.store(position);
    return position;
}

int GLVideo::GetStatus() const {
    ZLockGuard guard(readerLock_);
    if (!reader_) return kStatusNone;
    // End states are reported first, combined with any failure; the failure-only states come out
    // only while the media has not ended.
    const bool ended = reader_->IsEndOfMedia();
    const bool video = reader_->IsVideoFailed();
    const bool audio = reader_->IsAudioFailed();
    if (ended) {
        if (video && audio) return kStatusEndedBothFailed;
        if (video) return kStatusEndedVideoFailed;
        if (audio) return kStatusEndedAudioFailed;
        return kStatusEnded;
    }
    if (video && audio) return kStatusBothFailed;
    if (audio) return kStatusAudioFailed;
    if (video) return kStatusVideoFailed;
    return kStatusNone;
}

// ---- Options ----

void GLVideo::SetBufferSeconds(float seconds) {
    // Negative values are ignored and zero takes the reader's default. The value applies from the
    // next open.
    if (seconds >= 0.0f) bufferSeconds_ = seconds;
}

void GLVideo::SetVideoDecoderThreads(int threads) {
    // Non-positive counts are ignored; the count reaches the reader at the next open.
    if (threads > 0) videoDecoderThreads_ = threads;
}

void GLVideo::SetDecoderThreads(int threads) {
    if (threads > 0) decoderThreads_ = threads;
}

void GLVideo::SetOpenTimeout(int milliseconds) {
    if (milliseconds > 0) openTimeoutMs_ = milliseconds;
}

void GLVideo::SetOutputSize(int width, int height) {
    // Stored as given but passed on at the next open only when positive, so 0 keeps the source
    // size.
    outputWidth_ = width;
    outputHeight_ = height;
}

void GLVideo::GetOutputSize(int *width, int *height) const {
    if (width) *width = outputWidth_;
    if (height) *height = outputHeight_;
}

void GLVideo::SetPixelFormat(const GLVideoPixelFormat &format) {
    pixelFormat_ = format;
    // Marked explicit, so ChooseTextureFormat uses this format as it is; an open reader also
    // switches to it at once.
    pixelFormatExplicit_ = true;
    ZLockGuard guard(readerLock_);
    if (reader_) reader_->SetPixelFormat(format.ffmpegFormat);
}

void GLVideo::SetStreamInfoHook(MediaStreamInfoHook hook, void *user) {
    streamInfoHook_ = hook;
    streamInfoUser_ = user;
}

// ---- Drawing ----

void GLVideo::ChooseTextureFormat() {
    if (pixelFormatExplicit_) {
        textureFormat_ = pixelFormat_;
        return;
    }
    // Without an explicit format the texture follows the reader's output: 4 bytes per pixel gives
    // RGBA, anything else gives RGB24.
    const bool rgba = bytesPerPixel_.load() == 4;
    textureFormat_.internalFormat = rgba ? GL_RGBA : GL_RGB;
    textureFormat_.format = rgba ? GL_RGBA : GL_RGB;
    textureFormat_.type = GL_UNSIGNED_BYTE;
    textureFormat_.ffmpegFormat = rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
}

bool GLVideo::CreateFrameTexture(const uint8_t *picture, int slot) {
    if (GLStateBoundTexture() != 0) GLStateBindTexture(0);
    ChooseTextureFormat();
    GLuint id = 0;
    glGenTextures(1, &id);
    // glGenTextures leaves 0 when it cannot make a name.
    if (!id) return false;
    created_ = true;
    ApplyParamsTo(id);
    const int frameWidth = frameWidth_.load(), frameHeight = frameHeight_.load();
    const uint32_t textureWidth = GetTextureWidth(), textureHeight = GetTextureHeight();
    // Rows of odd widths are not 4-byte aligned.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (textureWidth == static_cast<uint32_t>(frameWidth) &&
        textureHeight == static_cast<uint32_t>(frameHeight)) {
        glTexImage2D(GL_TEXTURE_2D, 0, textureFormat_.internalFormat, frameWidth, frameHeight, 0,
                     textureFormat_.format, textureFormat_.type, picture);
    } else {
        // The picture at the top left of a zeroed block of the texture's size.
        const size_t pixel = static_cast<size_t>(bytesPerPixel_.load());
        // With 640x360 RGB24 in a 1024x512 texture, each 1920-byte picture row lands at the start
        // of a 3072-byte texture row, and the value-initialised rest stays zero.
        const size_t rowBytes = static_cast<size_t>(frameWidth) * pixel;
        const size_t textureRow = static_cast<size_t>(textureWidth) * pixel;
        std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[textureRow * textureHeight]());
        // Out of memory: the name is dropped from the state tracker and deleted, and no texture is
        // shown.
        if (!block) {
            GLStateForgetTexture(id);
            glDeleteTextures(1, &id);
            AdoptTextureId(0);
            return false;
        }
        for (int row = 0; row < frameHeight; ++row)
            std::memcpy(block.get() + row * textureRow, picture + row * rowBytes, rowBytes);
        glTexImage2D(GL_TEXTURE_2D, 0, textureFormat_.internalFormat,
                     static_cast<GLsizei>(textureWidth), static_cast<GLsizei>(textureHeight), 0,
                     textureFormat_.format, textureFormat_.type, block.get());
    }
    // The slot keeps the name, so later pictures for this slot go through UpdateFrameTexture.
    ring_[slot] = id;
    AdoptTextureId(id);
    ready_.store(true);
    return true;
}

void GLVideo::UpdateFrameTexture(const uint8_t *picture) {
    // Writes only the frame-sized top-left region, in the format chosen when the texture was
    // created; the zero padding from creation stays.
    GLStateBindTexture(GetTextureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frameWidth_.load(), frameHeight_.load(),
                    textureFormat_.format, textureFormat_.type, picture);
}

bool GLVideo::UploadDueFrame() {
    if (seeking_.load() || feed_.paused.load()) return false;  // the last picture stays
    // Once per open, the first upload drops the previous file's textures unless they are kept, and
    // starts the current slot over.
    if (newMedia_.exchange(false)) {
        if (!keepTextures_) DeleteFrameTextures();
        currentSlot_ = -1;
        AdoptTextureId(0);
    }
    // Held until the entry is released: Stop on another thread cannot free the reader, its
    // ring or the picture in the middle of the upload.
    ZLockGuard guard(readerLock_);
    if (!reader_ || ring_.empty()) return false;
    MediaRingEntry *entry = nullptr;
    int32_t size = 0;
    const uint8_t *picture = reader_->GetVideoFrame(&entry, &size);
    if (!picture) return false;
    // Pictures smaller than the frame's bytes are skipped: 1920x1080 at 4 bytes needs 8,294,400.
    // The product is taken in 64 bits.
    const int64_t needed =
        static_cast<int64_t>(frameWidth_.load()) * frameHeight_.load() * bytesPerPixel_.load();
    bool uploaded = false;
    if (needed > 0 && size >= needed) {
        const int slot = static_cast<int>(nextSlot_);
        // Slots are used round robin; with four slots the uploads go 0, 1, 2, 3, 0. A slot that
        // holds a name is overwritten, and an empty one is created.
        nextSlot_ = (nextSlot_ + 1) % ring_.size();
        currentSlot_ = slot;
        if (ring_[slot]) {
            AdoptTextureId(ring_[slot]);
            UpdateFrameTexture(picture);
            uploaded = true;
        } else {
            uploaded = CreateFrameTexture(picture, slot);
        }
    }
    // Released whether or not the picture was used.
    MediaReader::ReleaseEntry(entry);
    if (uploaded) ready_.store(true);
    return uploaded;
}

void GLVideo::Draw() {
    // A picture uploaded by PrepareFrame is drawn as it is instead of being replaced by a newer
    // one; the flag holds for one draw only.
    if (skipNextUpload_)
        skipNextUpload_ = false;
    else
        UploadDueFrame();
    // Rotation can change with each open, so the vertex data is turned again before drawing.
    ApplyTurn();
    if (ready_.load()) GLTex::Draw();
    DispatchMediaEnded();
}

void GLVideo::DrawBound() {
    if (skipNextUpload_)
        skipNextUpload_ = false;
    else
        UploadDueFrame();
    ApplyTurn();
    if (ready_.load()) GLTex::DrawBound();
    DispatchMediaEnded();
}

bool GLVideo::PrepareFrame(bool force) {
    // With force set, the next Draw skips its upload even when nothing new came, so it shows the
    // texture already there.
    skipNextUpload_ = UploadDueFrame() || force;
    DispatchMediaEnded();
    return skipNextUpload_;
}

GLuint GLVideo::GetTexture(int index) const {
    // Out-of-range indexes and slots not yet created give 0.
    if (index < 0 || index >= static_cast<int>(ring_.size())) return 0;
    return ring_[index];
}

void GLVideo::DeleteFrameTextures() {
    for (GLuint &id : ring_) {
        if (!id) continue;
        // Each name is dropped from the GL state tracker before deletion and its slot is reset to
        // 0, so the next upload into that slot creates a new texture.
        GLStateForgetTexture(id);
        glDeleteTextures(1, &id);
        id = 0;
    }
    created_ = false;
    ready_.store(false);
}

bool GLVideo::AllocateFrameTextures(int width, int height, const GLVideoPixelFormat &format,
                                    bool keep) {
    // The old textures go first, and keep is recorded even when the allocation then fails.
    DeleteFrameTextures();
    keepTextures_ = keep;
    if (width <= 0 || height <= 0 || ring_.empty()) return false;
    const uint32_t textureWidth = RoundTextureSize(static_cast<uint32_t>(width));
    const uint32_t textureHeight = RoundTextureSize(static_cast<uint32_t>(height));
    if (!textureWidth || !textureHeight) return false;
    // The zero buffer is sized for the format's bytes per pixel at the rounded size, so it covers
    // both uploads below.
    const size_t pixel = static_cast<size_t>(BytesPerPixelOf(format.ffmpegFormat));
    std::unique_ptr<uint8_t[]> zeros(new (std::nothrow)
                                         uint8_t[pixel * textureWidth * textureHeight]());
    if (!zeros) return false;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (GLuint &id : ring_) {
        glGenTextures(1, &id);
        // If a name cannot be made, every texture made so far is deleted and nothing is shown.
        if (!id) {
            DeleteFrameTextures();
            AdoptTextureId(0);
            return false;
        }
        ApplyParamsTo(id);
        glTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, static_cast<GLsizei>(textureWidth),
                     static_cast<GLsizei>(textureHeight), 0, format.format, format.type,
                     zeros.get());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format.format, format.type,
                        zeros.get());
    }
    // Every slot now holds a name, so uploads reuse these textures through UpdateFrameTexture with
    // this format until they are deleted. Lowering newMedia_ keeps a pending open from deleting
    // them at the next upload.
    textureFormat_ = format;
    currentSlot_ = 0;
    nextSlot_ = 0;
    AdoptTextureId(ring_[0]);
    created_ = true;
    ready_.store(true);
    newMedia_.store(false);
    return true;
}

void GLVideo::ResetFrameTextures() {
    // The next upload creates new textures, starting from slot 0.
    DeleteFrameTextures();
    currentSlot_ = -1;
    nextSlot_ = 0;
    AdoptTextureId(0);
}

void GLVideo::Release() {
    Stop();
    // Stops playback too; kept textures survive and are marked drawable again after
    // GLTex::Release. quad_ is cleared so ApplyTurn has nothing to turn.
    if (!keepTextures_) DeleteFrameTextures();
    currentSlot_ = -1;
    AdoptTextureId(0);
    quad_.clear();
    GLTex::Release();
    if (keepTextures_) {
        created_ = true;
        ready_.store(true);
    }
}

void GLVideo::SetKeepTextures(bool keep) {
    // Runs Release, so changing this setting stops any playback.
    keepTextures_ = keep;
    Release();
}

// ---- The turned picture ----

void GLVideo::TurnTexCoord(int rotation, float uScale, float vScale, float *s, float *t) {
    // Null pointers or non-positive scales leave the coordinates as they are, as do rotations
    // other than 90, 180 and 270.
    if (!s || !t || uScale <= 0.0f || vScale <= 0.0f) return;
    // Where the vertex lies in the shown picture, 0..1 across and down.
    const float x = *s / uScale, y = *t / vScale;
    // At 90 with scales of 0.5, the coordinate (0.5, 0) is x 1, y 0 and becomes (0, 0): the corner
    // at the right of the top row samples the texture's top left.
    switch (rotation) {
        case 90:
            *s = y * uScale;
            *t = (1.0f - x) * vScale;
            break;
        case 180:
            *s = (1.0f - x) * uScale;
            *t = (1.0f - y) * vScale;
            break;
        case 270:
            *s = (1.0f - y) * uScale;
            *t = x * vScale;
            break;
        default:
            break;
    }
}

bool GLVideo::SetVertexData(const void *data, int count, GLenum mode, GLenum format) {
    // Re-entry from StoreTurned goes straight to GLTex. Formats without texture coordinates, or
    // missing data, clear the stored quad and pass through unturned.
    if (storingTurned_) return GLTex::SetVertexData(data, count, mode, format);
    const int words = TexturedVertexWords(format);
    if (!data || count <= 0 || words == 0) {
        quad_.clear();
        return GLTex::SetVertexData(data, count, mode, format);
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    // An unturned copy of count vertices is kept, at words times 4 bytes each, so each later
    // rotation starts from the original coordinates.
    quad_.assign(bytes, bytes + static_cast<size_t>(words) * 4 * count);
    quadCount_ = count;
    quadMode_ = mode;
    quadFormat_ = format;
    quadIndexed_ = false;
    return StoreTurned(false);
}

bool GLVideo::SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format) {
    const int words = TexturedVertexWords(format);
    if (!data || count <= 0 || words == 0) {
        quad_.clear();
        // Raised around the pass-through so that any call the base makes into SetVertexData goes
        // straight to GLTex.
        storingTurned_ = true;
        const bool ok = GLTex::SetVertexDataIndexed(data, count, mode, format);
        storingTurned_ = false;
        return ok;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    quad_.assign(bytes, bytes + static_cast<size_t>(words) * 4 * count);
    quadCount_ = count;
    quadMode_ = mode;
    quadFormat_ = format;
    quadIndexed_ = true;
    return StoreTurned(true);
}

bool GLVideo::StoreTurned(bool indexed) {
    const int rotation = rotation_.load();
    // Turns a copy and never quad_, so rotations do not add up: going from 90 to 180 gives 180,
    // not 270.
    std::vector<uint8_t> turned = quad_;
    const size_t stride = static_cast<size_t>(TexturedVertexWords(quadFormat_)) * 4;
    // The first two floats of each vertex are its texture coordinates. At rotation 0 the loop does
    // not run and the copy goes through as stored.
    for (int i = 0; rotation != 0 && i < quadCount_; ++i) {
        float st[2];
        std::memcpy(st, turned.data() + i * stride, sizeof st);
        TurnTexCoord(rotation, GetUScale(), GetVScale(), &st[0], &st[1]);
        std::memcpy(turned.data() + i * stride, st, sizeof st);
    }
    storingTurned_ = true;
    const bool ok =
        indexed ? GLTex::SetVertexDataIndexed(turned.data(), quadCount_, quadMode_, quadFormat_)
                : GLTex::SetVertexData(turned.data(), quadCount_, quadMode_, quadFormat_);
    storingTurned_ = false;
    // Recorded so that ApplyTurn turns again only when the rotation changes.
    turnedRotation_ = rotation;
    return ok;
}

void GLVideo::ApplyTurn() {
    if (!quad_.empty() && rotation_.load() != turnedRotation_) StoreTurned(quadIndexed_);
}
