#pragma once
// The in-app preview player: a source file shown over the whole main window with its sound and
// the on-screen controls. Opening a file and beginning the preview fades the screen to black
// while every window is disabled; then the windows are hidden, the pointer goes to the
// player's controls and the video plays. Closing it (the close button, or the end of the media
// unless a seek just asked for the end) stops the video, gives every window back its state and
// fades back to the main window. The render loop runs at 100 frames per second from the start of
// a preview to the end of its fade-out.
//
// Threads:
// - UI thread, the player's controlling thread: OpenInPlayer, BeginPreview, EndPreview, the
//   pointer hooks with the seek and command hooks they call, and the steps the player posts to
//   itself (the end of a fade, the end of the media). The video's open, play, pause, seek and
//   stop happen only here, and in StopPreviewPlayer at shutdown.
// - render thread: InitPlayerSkin, DrawPreviewPlayer (the render loop's post-frame hook, which
//   only draws and posts), StopPreviewPlayer (from the render loop's end hook).
// - any thread: the read-outs.
// The fade animators and the video report their ends on the render thread; those reports only
// post to the UI thread, so nothing that waits (a stop, an open, the settle sleeps) ever runs on
// the render thread or on a media thread.
//
// Locks, in this order: the control lock (held across the video's controlling calls, which can
// take seconds; never taken by the drawing), the player lock (the file, its track and the
// pending picture quad; held only briefly), the window-manager lock (recording, hiding and
// restoring the windows), the bar lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "gl/animation.h"
#include "gl/gl_obj.h"
#include "gl/input_router.h"
#include "gl/layout.h"
#include "media/gl_video.h"
#include "platform/z_lock.h"
#include "ui/preview/player_control_bar.h"
#include "ui/preview/preview_windows.h"

// ---- The player's decisions, as pure functions (any thread) ----

// True for the containers whose picture times are taken from the packet timestamps (wmv, mts,
// m2ts, avi, in any case); the others count the times from the frame durations.
bool PreviewUsesPacketTimestamps(const std::string &path);
// The pixel aspect a picture is shown with: the container's when it gives one, else the
// codec's. FFmpeg usually reports the same ratio in both places, so the two are never
// multiplied.
float PreviewPixelAspect(float codecAspect, float streamAspect);
// The half extents, in screen units, of a picture of displayWidth x displayHeight shown as large
// as fits a screen of aspect screenAspect: the full height when it is no wider than the screen,
// else the full width with bars above and below.
struct PreviewExtent {
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
};
PreviewExtent PreviewQuadExtent(double displayWidth, double displayHeight, double screenAspect);

class PreviewPlayer {
public:
    enum class Phase {
        kIdle,
        kFadingIn,   // windows disabled, the screen going black
        kShowing,    // windows hidden, the controls take the pointer
        kClosing,    // the video stopping, the windows coming back
        kFadingOut,  // back to the main window
    };
    static constexpr float kPreviewRate = 100.0f;
    static constexpr uint32_t kFadeMs = 500;
    // Pauses that let a seek or a close settle before the next step.
    static constexpr int kSettleMs = 250;
    // An end of the media this soon after a seek reopens the file instead of closing.
    static constexpr uint32_t kSeekRecentMs = 1000;

    // UI thread (construction and destruction alike; destroy only after StopPreviewPlayer ran on
    // the render thread, so no texture is left to free).
    PreviewPlayer();
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer &) = delete;
    PreviewPlayer &operator=(const PreviewPlayer &) = delete;

    // ---- Render thread ----
    // Once per OpenGL environment: the router the controls take the pointer from, the strip
    // image and font from `dataFolder`, the black quad over a screen of width x height.
    void InitSkin(GLInputRouter *router, const std::string &dataFolder, int width, int height);
    void Draw();
    // Removes the hooks and stops the video; with `releaseGraphics` (render thread only) also
    // frees every texture and font, after which nothing is left for a later stop to free.
    // Nothing before InitSkin or after the first stop.
    void Stop(bool releaseGraphics);

    // ---- UI thread ----
    // True when the file opened with pictures. `audioTrack` below 0 lets the reader choose.
    bool Open(const std::string &path, int audioTrack);
    void Begin();
    void End();
    void Seek(int64_t microseconds);
    void Command(int command);

    // ---- Read-outs (any thread) ----
    Phase GetPhase() const { return phase_.load(); }
    bool IsActive() const { return active_.load(); }
    bool IsPaused() const { return paused_.load(); }
    bool IsOpening() const { return opening_.load(); }
    bool IsClosing() const { return closing_.load(); }
    bool IsSeekRecent() const { return seekRecent_.load(); }
    bool IsSkinReady() const { return initialised_.load(); }
    // The rate the render loop had before the first preview; 0 until then.
    float GetSavedRate() const { return savedRate_.load(); }
    std::string GetPath() const;
    int GetAudioTrack() const;
    GLVideo &GetVideo() { return video_; }
    PlayerControlBar &GetBar() { return bar_; }
    // UI thread.
    const PreviewWindowStates &GetWindowStates() const { return windows_; }

    // Hook bodies; the free functions below forward to them.
    void OnFadeDone(Animator *animator);
    void OnMediaEnded();

private:
    static constexpr int kNoTrack = -1;

    // Queues `step` for the UI thread; it runs only if this player and this preview still exist.
    void PostToUi(std::function<void(PreviewPlayer &)> step);
    bool OpenVideo(const std::string &path, int audioTrack);
    void FinishFadeIn();
    void FinishFadeOut();
    void HandleMediaEnded(bool afterSeek);
    void InstallPointerHooks();
    void RemovePointerHooks();
    void ApplyPendingQuad();
    void DrawBlack(float opacity);

    const uint64_t id_;  // names this player to the steps it posts

    // Flags read by every thread.
    std::atomic<Phase> phase_{Phase::kIdle};
    std::atomic<bool> active_{false};  // from BeginPreview to the end of the fade-out
    std::atomic<bool> initialised_{false};
    std::atomic<bool> closing_{false};  // from EndPreview until the next open
    std::atomic<bool> opening_{false};
    std::atomic<bool> paused_{false};
    std::atomic<bool> seekRecent_{false};
    std::atomic<uint32_t> lastSeekMs_{0};
    std::atomic<uint64_t> session_{0};  // one per preview; steps of an older one are dropped
    std::atomic<float> savedRate_{0.0f};
    std::atomic<GLInputRouter *> router_{nullptr};
    std::atomic<int> screenWidth_{0}, screenHeight_{0};

    ZLock controlLock_;  // the video's controlling calls

    mutable ZLock lock_;  // the player lock
    std::string path_;
    int audioTrack_ = kNoTrack;
    VertexT2fV3f pendingQuad_[4] = {};
    bool quadPending_ = false;

    // UI thread.
    PreviewWindowStates windows_;

    // Animators: started on the UI thread, advanced on the render thread.
    Animator fadeIn_;
    Animator fadeOut_;

    // Render thread (the video's own rules in gl_video.h).
    GLVideo video_;
    PlayerControlBar bar_;
    GLObj black_;
    int blackAlpha_ = -1;
};

// ---- The program's single player and its entry points ----

// Builds and destroys the program's player. UI thread, in the global init and teardown order;
// ExitPreviewPlayer stops it first, which touches no OpenGL once StopPreviewPlayer has run.
void InitPreviewPlayer();
void ExitPreviewPlayer();
// The program's player; null outside InitPreviewPlayer .. ExitPreviewPlayer.
PreviewPlayer *GetPreviewPlayer();

// From the main window's start hook: the current environment's router and size, and the skin
// from the data folder (or `dataFolder`). Render thread.
void InitPlayerSkin();
void InitPlayerSkin(const std::string &dataFolder);

// UI thread. True when the file opened with pictures; then BeginPreview shows it.
bool OpenInPlayer(const char *path, PreviewPlayer *player, int audioTrack);
bool OpenInPlayer(const std::string &path, PreviewPlayer *player, int audioTrack);
void BeginPreview(PreviewPlayer *player);
void EndPreview(PreviewPlayer *player);
// The render loop's end hook calls this (render thread): the program's player stops for good.
void StopPreviewPlayer();
// The render loop's post-frame hook; `user` null means the program's player.
void DrawPreviewPlayer(void *user, uint32_t seconds, uint32_t microseconds);

// Hooks. The pointer hooks (input router, UI thread; user value the control bar) take the left
// button only.
void OnPlayerMouseDown(int button, const POINT *point, int modifiers, void *bar);
void OnPlayerMouseDrag(const POINT *point, int modifiers, void *bar);
void OnPlayerMouseUp(int button, const POINT *point, int modifiers, void *bar);
// The bar's seek and command hooks (UI thread; user value the player).
void OnPlayerSeek(PlayerControlBar *bar, int64_t microseconds, void *player);
void OnPlayerCommand(PlayerControlBar *bar, int command, void *player);
// The fades' end hook and the video's end hook (render thread; user value the player): both
// only post to the UI thread.
void OnPlayerFadeDone(Animator *animator, float value, void *player);
void OnPreviewMediaEnded(GLVideo *video, void *player);
