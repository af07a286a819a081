#pragma once
// GLVideo: a texture that shows a playing media file and, being an OpenAL source too, plays
// its sound. It owns one MediaReader per opened file; every Draw uploads the picture due on
// the reader's clock and draws it as a GLTex; a feeder thread of its own keeps the sound
// queued on its source and ties the reader's clock to it.
//
// Threads:
// - render thread: Draw, DrawBound, PrepareFrame, SetVertexData, the frame-texture operations,
//   Release, SetKeepTextures and destruction (every OpenGL call);
// - the controlling thread (the preview's owner): OpenMedia / Open, Play, Pause, Seek, SeekMs,
//   Stop and the option setters. They must not run on two threads at once: an owner that
//   stops from the end hook (render thread) serialises them with its own lock;
// - any thread: the figure getters, IsVisible, GetPosition, GetStatus, TakeMediaEnded,
//   AbortOpen;
// - the feeder thread runs the sound (never OpenGL); the reader's own threads fill its rings.
//
// The reader lock guards the reader pointer: the upload holds it from the pull of the picture
// until the ring entry is released, the getters while they read, Stop around the delete.
//
// The end of the media is reported by the reader on its own demux thread, which must not stop
// or delete the reader. GLVideo only raises a flag there; the next Draw, DrawBound or
// PrepareFrame on the render thread then calls the end hook once, with no lock of GLVideo
// held, and the hook may call Stop or Open. Without a hook the owner polls TakeMediaEnded.
//
// Without a sound device (or source) a file opens with its pictures only; only a file without
// pictures then fails to open.

#include <GL/glew.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/gl_tex.h"
#include "media/al_obj.h"
#include "media/media_reader.h"
#include "media/sound_feeder.h"
#include "platform/z_lock.h"
#include "platform/z_thread.h"

class GLVideo;

// Called once per end of the media, on the render thread (see above).
using GLVideoEndHook = void (*)(GLVideo *video, void *user);

// How pictures are laid out in the reader's ring and in the textures.
struct GLVideoPixelFormat {
    GLint internalFormat = GL_RGB;
    GLenum format = GL_RGB;
    GLenum type = GL_UNSIGNED_BYTE;
    int ffmpegFormat = 2;  // an AVPixelFormat; AV_PIX_FMT_RGB24
};

class GLVideo : public GLTex, public ALObj {
public:
    // GetStatus results.
    static constexpr int kStatusNone = 0;
    static constexpr int kStatusVideoFailed = 1;
    static constexpr int kStatusAudioFailed = 2;
    static constexpr int kStatusBothFailed = 4;
    static constexpr int kStatusEnded = 3;
    static constexpr int kStatusEndedAudioFailed = 5;
    static constexpr int kStatusEndedVideoFailed = 6;
    static constexpr int kStatusEndedBothFailed = 7;
    // Seek waits this many 1 ms steps at most for the sound to start again.
    static constexpr int kSeekSoundWaitMs = 5000;
    // Textures the pictures go into, in turn.
    static constexpr int kFrameTextureSlots = 1;

    GLVideo();
    ~GLVideo() override;

    // ---- Opening ----
    // Opens a file (closing the one before) and waits until its sound is primed and started.
    // Returns MediaReader::kOpenVideoAndAudio (3), kOpenVideo (1), kOpenAudio (2), or 0 when
    // nothing can be played. Sound that cannot be played (no device, a layout no format
    // takes, no frame that decodes) leaves kOpenVideo for a file with pictures and 0 for one
    // without. `format` null or empty lets FFmpeg probe; the indexes are wished streams, -1
    // for none.
    int OpenMedia(const char *path, const char *format, int videoIndex, int audioIndex);
    int OpenMedia(const std::string &path, const std::string &format, int videoIndex,
                  int audioIndex);
    // The same, true when something plays.
    bool Open(const char *path, const char *format, int videoIndex, int audioIndex);
    bool Open(const std::string &path, const std::string &format, int videoIndex, int audioIndex);
    bool Open(const std::string &path, const std::string &format);
    bool Open(const std::string &path);
    // A video is "loaded" by opening it.
    using GLTex::LoadFromFile;
    bool LoadFromFile(const std::string &path) override { return Open(path); }
    // Makes a running Open give up its blocking FFmpeg call.
    void AbortOpen();

    // ---- Playing ----
    bool Play() override;
    bool Pause() override;
    // Closes the media; Draw then draws nothing until a new picture comes. True.
    bool Stop() override;
    // Microseconds from the start of the media; ignored beyond the duration (a file without
    // a duration accepts only 0). With sound, waits (up to 5 s) until the sound is primed at
    // the new place; until then Draw keeps the last picture. Before the first Play or while
    // paused the sound then waits for Play, and the position stays where it was until Play.
    void Seek(int64_t targetUs);
    void SeekMs(int targetMs);
    // The reader's clock runs (false without media).
    bool IsVisible() const override;
    bool IsPlaying() override { return IsVisible(); }
    void SetSecOffset(float seconds) override;
    float GetSecOffset() override { return 0.0f; }
    void SetSampleOffset(int samples) override {}
    int GetSampleOffset() override { return 0; }
    // The end of the media was reached since the last call (once per end).
    bool TakeMediaEnded() { return endPending_.exchange(false); }
    void SetEndHook(GLVideoEndHook hook, void *user);

    // ---- Figures (0, aspects 1.0, without media) ----
    int GetSourceWidth() const;
    int GetSourceHeight() const;
    int GetFrameRate() const;
    int GetAudioRate() const;
    float GetCodecPixelAspect() const;
    float GetStreamPixelAspect() const;
    int64_t GetDuration() const;
    // Microseconds from the start of the pictures; frozen while paused.
    int64_t GetPosition() const;
    int GetStatus() const;
    // Degrees clockwise (0, 90, 180, 270) the stored picture is turned for display. Draw
    // shows it turned: for 90 and 270 the quad should have the picture's height as its width.
    int GetDisplayRotation() const { return rotation_.load(); }
    // What the last Open decided: pictures shown, sound played.
    bool HasVideo() const { return hasVideo_.load(); }
    bool HasAudio() const { return hasAudio_.load(); }

    // ---- Options for the next Open ----
    void SetVideoEnabled(bool on) { wantVideo_ = on; }
    bool IsVideoEnabled() const { return wantVideo_; }
    void SetAudioEnabled(bool on) { wantAudio_ = on; }
    bool IsAudioEnabled() const { return wantAudio_; }
    // Negative values are ignored; 0 takes the reader's default.
    void SetBufferSeconds(float seconds);
    float GetBufferSeconds() const { return bufferSeconds_; }
    // Each ignored unless above 0.
    void SetVideoDecoderThreads(int threads);
    int GetVideoDecoderThreads() const { return videoDecoderThreads_; }
    void SetDecoderThreads(int threads);
    int GetDecoderThreads() const { return decoderThreads_; }
    void SetOpenTimeout(int milliseconds);
    int GetOpenTimeout() const { return openTimeoutMs_; }
    void SetMaxAnalyzeDuration(int microseconds) { maxAnalyzeDuration_ = microseconds; }
    int GetMaxAnalyzeDuration() const { return maxAnalyzeDuration_; }
    void SetUseTimestamps(bool use) { ignoreTimestamps_ = !use; }
    bool UsesTimestamps() const { return !ignoreTimestamps_; }
    void SetOutputSize(int width, int height);
    void GetOutputSize(int *width, int *height) const;
    // Also handed to an open reader (taking effect where it still can).
    void SetPixelFormat(const GLVideoPixelFormat &format);
    GLVideoPixelFormat GetPixelFormat() const { return pixelFormat_; }
    void SetStreamInfoHook(MediaStreamInfoHook hook, void *user);

    // ---- Drawing (render thread) ----
    void Draw() override;
    void DrawBound() override;
    // Uploads the due picture now; the next Draw then skips its upload (always with `force`).
    bool PrepareFrame(bool force);
    // The quad's texture coordinates are kept as given and drawn turned by the rotation.
    bool SetVertexData(const void *data, int count, GLenum mode, GLenum format) override;
    bool SetVertexDataIndexed(const void *data, int count, GLenum mode, GLenum format) override;
    int GetTextureCount() const { return static_cast<int>(ring_.size()); }
    GLuint GetTexture(int index) const;
    // Textures for pictures of `width` x `height` in `format`, zeroed; with `keep` they stay
    // through Release and new files.
    bool AllocateFrameTextures(int width, int height, const GLVideoPixelFormat &format, bool keep);
    void SetKeepTextures(bool keep);
    void ResetFrameTextures();
    void Release() override;

    // The turn of one texture coordinate (s, t) of a picture covering [0, uScale] x [0, vScale]
    // so that the picture shows turned `rotation` degrees clockwise.
    static void TurnTexCoord(int rotation, float uScale, float vScale, float *s, float *t);

    // For tests: the feeder's shared state.
    const FeederState &GetFeederState() const { return feed_; }

private:
    // fn(reader) under the reader lock, or `none` without media.
    template <typename T, typename Fn>
    T FromReader(T none, Fn &&fn) const;
    static void AudioThreadEntry(ZThread *thread, void *video);
    static void OnReaderEnded(void *video);
    std::unique_ptr<MediaReader> NewReader();
    bool StartSound();
    void TakeFigures();
    bool UploadDueFrame();
    bool CreateFrameTexture(const uint8_t *picture, int slot);
    void UpdateFrameTexture(const uint8_t *picture);
    void DeleteFrameTextures();
    void ChooseTextureFormat();
    void DispatchMediaEnded();
    void ApplyTurn();
    bool StoreTurned(bool indexed);

    // Guarded by readerLock_; created and deleted on the controlling thread.
    std::unique_ptr<MediaReader> reader_;
    MediaReader *opening_ = nullptr;  // the reader inside Open, not attached yet
    mutable ZLock readerLock_;
    ZThread feeder_;
    std::unique_ptr<FeederSource> feederSource_;
    FeederState feed_;

    // Options (controlling thread).
    float bufferSeconds_ = 0.0f;
    bool wantVideo_ = true, wantAudio_ = true;
    bool ignoreTimestamps_ = false;
    int videoDecoderThreads_ = 0, decoderThreads_ = 0;
    int openTimeoutMs_ = 2500;
    int maxAnalyzeDuration_ = -1;
    int outputWidth_ = 0, outputHeight_ = 0;
    MediaStreamInfoHook streamInfoHook_ = nullptr;
    void *streamInfoUser_ = nullptr;
    GLVideoPixelFormat pixelFormat_;
    bool pixelFormatExplicit_ = false;

    // What the open file gave (written by Open, read anywhere).
    std::atomic<bool> hasVideo_{false}, hasAudio_{false};
    std::atomic<int> frameWidth_{0}, frameHeight_{0}, bytesPerPixel_{3};
    std::atomic<int> rotation_{0};

    // Playback state shared with the render thread and the feeder.
    std::atomic<bool> stopMark_{false};
    std::atomic<bool> seeking_{false};
    std::atomic<bool> newMedia_{false};
    std::atomic<bool> endPending_{false};
    std::atomic<GLVideoEndHook> endHook_{nullptr};
    std::atomic<void *> endUser_{nullptr};
    mutable std::atomic<int64_t> lastPositionUs_{0};

    // Render thread.
    std::vector<GLuint> ring_;
    size_t nextSlot_ = 0;
    int currentSlot_ = -1;
    bool keepTextures_ = false;
    bool created_ = false;
    // A picture is there to draw; Stop lowers it from the controlling thread.
    std::atomic<bool> ready_{false};
    bool skipNextUpload_ = false;
    GLVideoPixelFormat textureFormat_;
    // The quad as the owner gave it, and the turn it was last drawn with.
    std::vector<uint8_t> quad_;
    int quadCount_ = 0;
    GLenum quadMode_ = 0, quadFormat_ = 0;
    bool quadIndexed_ = false;
    int turnedRotation_ = 0;
    bool storingTurned_ = false;
};
