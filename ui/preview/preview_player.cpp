/*
 * Runs the full-screen video preview: a process-wide player that the UI thread opens and begins,
 * that fades in over black, plays with the control bar, and fades out at End. The render thread
 * draws through Draw and reports fade ends and the media's end through animator and video hooks;
 * PostToUi sends those reports back to the UI thread and drops them if the player is gone or a
 * newer session has begun. Shared state sits in atomics, under lock_ (path, track, pending quad)
 * or under controlLock_, which every call that controls video_ takes. InitSkin must run before
 * Open can succeed or Begin does anything.
 */
#include "ui/preview/preview_player.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "gl/gl_env.h"
#include "gl/render_loop.h"
#include "platform/app_folders.h"
#include "platform/desktop/ui_call.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"
#include "widgets/widget_draw.h"

namespace {

// The fades' timing curve.
constexpr float kFadeCurve[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Players by id, so a step posted to the UI thread finds out whether its player still exists.
// Players are made and destroyed on the UI thread, where the steps run, so a player found here
// lives until the step returns.
std::mutex g_playersMutex;
// Ids count up from 1 and are not handed out twice, so a stale id finds nothing once its player
// has unregistered.
std::unordered_map<uint64_t, PreviewPlayer *> g_players;  // guarded by g_playersMutex
uint64_t g_nextPlayerId = 1;                              // guarded by g_playersMutex

uint64_t RegisterPlayer(PreviewPlayer *player) {
    std::lock_guard<std::mutex> hold(g_playersMutex);
    const uint64_t id = g_nextPlayerId++;
    g_players.emplace(id, player);
    return id;
}

void UnregisterPlayer(uint64_t id) {
    std::lock_guard<std::mutex> hold(g_playersMutex);
    g_players.erase(id);
}

PreviewPlayer *FindPlayer(uint64_t id) {
    std::lock_guard<std::mutex> hold(g_playersMutex);
    const auto found = g_players.find(id);
    return found == g_players.end() ? nullptr : found->second;
}

// The one player the entry points work on, made by InitPreviewPlayer and destroyed by
// ExitPreviewPlayer.
std::unique_ptr<PreviewPlayer> g_player;  // UI thread

// An empty folder stays empty, so the skin files are then looked up by bare name.
std::string WithSlash(const std::string &folder) {
    return folder.empty() ? folder : AddTrailingSlash(folder);
}

}  // namespace

// ---- Decisions ----

bool PreviewUsesPacketTimestamps(const std::string &path) {
    // Only these four extensions, compared lower-cased, turn packet timestamps on; "Clip.M2TS"
    // does, and a name without a dot never does.
    const std::string name = GetFileName(path);
    if (name.find('.') == std::string::npos) return false;
    const std::string ext = ToLower(GetFileExtension(name));
    return ext == "wmv" || ext == "mts" || ext == "m2ts" || ext == "avi";
}

// A stream aspect other than 0 or 1 wins, else the codec's, else square pixels. Example: stream
// 1.0 and codec 1.333 give 1.333; both 0 give 1.
float PreviewPixelAspect(float codecAspect, float streamAspect) {
    if (streamAspect > 0.0f && streamAspect != 1.0f) return streamAspect;
    if (codecAspect > 0.0f) return codecAspect;
    return 1.0f;
}

// Half-extents scaled so the height is 1 when the picture fills the height: a picture narrower
// than the screen fills the height, a wider one fills the width. Example: 4:3 on 16:9 gives
// {1.333, 1}; 16:9 on 16:10 gives {1.6, 0.9}. Any non-positive input gives the default extent.
PreviewExtent PreviewQuadExtent(double displayWidth, double displayHeight, double screenAspect) {
    if (displayWidth <= 0 || displayHeight <= 0 || screenAspect <= 0) return {};
    const double r = displayWidth / displayHeight;
    if (r <= screenAspect) return {static_cast<float>(r), 1.0f};
    return {static_cast<float>(screenAspect), static_cast<float>(screenAspect / r)};
}

// ---- PreviewPlayer ----

PreviewPlayer::PreviewPlayer() : id_(RegisterPlayer(this)) {
    // The player is registered in the initialiser, before anything else, so posted steps can find
    // it; both end hooks pass this player as their user.
    video_.SetEnvMode(static_cast<float>(GL_REPLACE));
    video_.SetEndHook(&OnPreviewMediaEnded, this);
    fadeIn_.SetCurve(kFadeCurve[0], kFadeCurve[1], kFadeCurve[2], kFadeCurve[3]);
    fadeIn_.SetDuration(kFadeMs);
    fadeIn_.SetEndHook(&OnPlayerFadeDone, this);
    fadeIn_.SetRange(0.0f, 1.0f);
    // fadeOut_ starts from fadeIn_'s set-up and then takes the reversed range, 1 to 0.
    fadeOut_.Copy(fadeIn_);
    fadeOut_.SetRange(1.0f, 0.0f);
}

PreviewPlayer::~PreviewPlayer() {
    // Unregisters first, so a step already posted to the UI thread finds no player; Stop(false)
    // does not release the graphics.
    UnregisterPlayer(id_);
    Stop(false);
}

std::string PreviewPlayer::GetPath() const {
    ZLockGuard hold(lock_);
    return path_;
}

int PreviewPlayer::GetAudioTrack() const {
    ZLockGuard hold(lock_);
    return audioTrack_;
}

// Captures the id and session now; the step runs on the UI thread only if the player is still
// registered and no Stop or Begin has moved the session on. Example: a fade-in end posted just
// before Stop is dropped, so FinishFadeIn cannot start a stopped video.
void PreviewPlayer::PostToUi(std::function<void(PreviewPlayer &)> step) {
    const uint64_t id = id_, session = session_.load();
    RunOnUiThreadAsync([id, session, step = std::move(step)] {
        PreviewPlayer *player = FindPlayer(id);
        if (player && player->session_.load() == session) step(*player);
    });
}

// ---- Render thread ----

void PreviewPlayer::InitSkin(GLInputRouter *router, const std::string &dataFolder, int width,
                             int height) {
    // Runs once until Stop clears initialised_; a zero size leaves the player uninitialised.
    if (initialised_.load() || width <= 0 || height <= 0) return;
    router_.store(router);
    screenWidth_.store(width);
    screenHeight_.store(height);
    const std::string folder = WithSlash(dataFolder);
    // -1 matches no real alpha, so DrawBlack rebuilds the quad.
    blackAlpha_ = -1;
    DrawBlack(0.0f);  // builds the quad; drawing waits for the first preview
    // A failed skin still leaves the player initialised; the bar then gets no hooks and draws
    // nothing, as its skin is not loaded.
    if (LoadPlayerSkin(folder + "vp_gfx.zpg", &bar_, folder + "font.ttf")) {
        bar_.Layout(width, height);
        bar_.SetSeekHook(&OnPlayerSeek, this);
        bar_.SetCommandHook(&OnPlayerCommand, this);
    }
    initialised_.store(true);
}

void PreviewPlayer::DrawBlack(float opacity) {
    // Opacity 0.5 gives alpha 127; the quad is rebuilt only when this 8-bit alpha changes and is
    // drawn only while a preview is active.
    const int alpha = std::clamp(static_cast<int>(opacity * 255.0f), 0, 255);
    if (alpha != blackAlpha_) {
        const float aspect = static_cast<float>(screenWidth_.load()) /
                             static_cast<float>(std::max(1, screenHeight_.load()));
        const uint32_t colour = PackRgba(0, 0, 0, static_cast<uint8_t>(alpha));
        VertexC4ubV2f quad[4];
        BuildQuad(quad, &colour, aspect, 1.0f);
        black_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F);
        blackAlpha_ = alpha;
    }
    if (active_.load()) black_.Draw();
}

// Uploads on the render thread the quad OpenVideo prepared on the UI thread; the copy is taken
// under lock_ and the upload done after releasing it.
void PreviewPlayer::ApplyPendingQuad() {
    VertexT2fV3f quad[4];
    {
        ZLockGuard hold(lock_);
        if (!quadPending_) return;
        std::copy(pendingQuad_, pendingQuad_ + 4, quad);
        quadPending_ = false;
    }
    video_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F);
}

void PreviewPlayer::Draw() {
    if (!active_.load() || !initialised_.load()) return;
    // seekRecent_ lapses kSeekRecentMs after the last seek, checked once per frame here.
    if (seekRecent_.load() &&
        TimeGetTimeDiff(TimeGetTime(), lastSeekMs_.load()) > static_cast<int32_t>(kSeekRecentMs))
        seekRecent_.store(false);
    ApplyPendingQuad();
    // While either fade runs, only the black overlay is drawn, at the fade's opacity.
    if (fadeIn_.IsRunning()) {
        DrawBlack(fadeIn_.Value());
        return;
    }
    if (fadeOut_.IsRunning()) {
        DrawBlack(fadeOut_.Value());
        return;
    }
    // The fade-out has ended and the UI thread is finishing the preview: the windows show.
    const Phase phase = phase_.load();
    // Idle, or still marked fading out with the fade over: nothing is drawn, so the restored
    // windows show.
    if (phase == Phase::kFadingOut || phase == Phase::kIdle) return;
    // The bar's position follows the video every frame.
    bar_.SetPosition(video_.GetPosition());
    DrawBlack(1.0f);
    // During an open the video is not drawn; the black and the bar still are.
    if (!opening_.load()) video_.Draw();
    bar_.Draw();
}

void PreviewPlayer::Stop(bool releaseGraphics) {
    // The exchange lets only the first call after InitSkin act, so the destructor's call after
    // ExitPreviewPlayer's returns at once.
    if (!initialised_.exchange(false)) return;
    // Pointer hooks go first so no press reaches the bar while it is torn down; closing_ then
    // blocks Seek and Command, and the session bump voids posted steps.
    RemovePointerHooks();
    closing_.store(true);
    session_.fetch_add(1);  // whatever was posted for the preview is void now
    {
        ZLockGuard control(controlLock_);
        video_.Stop();
    }
    active_.store(false);
    phase_.store(Phase::kIdle);
    router_.store(nullptr);
    // StopPreviewPlayer passes true; the destructor and ExitPreviewPlayer pass false and keep the
    // GL objects.
    if (!releaseGraphics) return;
    video_.Release();
    bar_.Release();
    black_.Release();
    blackAlpha_ = -1;
}

// Runs on the render thread from an animator's end hook; the follow-up is posted to the UI thread.
void PreviewPlayer::OnFadeDone(Animator *animator) {
    if (animator == &fadeIn_)
        PostToUi([](PreviewPlayer &p) { p.FinishFadeIn(); });
    else if (animator == &fadeOut_)
        PostToUi([](PreviewPlayer &p) { p.FinishFadeOut(); });
}

void PreviewPlayer::OnMediaEnded() {
    // Judged now, not when the UI thread gets to it: the frames in between may clear the flag.
    const bool afterSeek =
        seekRecent_.load() &&
        TimeGetTimeDiff(TimeGetTime(), lastSeekMs_.load()) <= static_cast<int32_t>(kSeekRecentMs);
    PostToUi([afterSeek](PreviewPlayer &p) { p.HandleMediaEnded(afterSeek); });
}

// ---- UI thread ----

bool PreviewPlayer::Open(const std::string &path, int audioTrack) {
    // opening_ refuses a second Open while one runs, hides the video in Draw and blocks Seek and
    // Command until this open is over. A negative track means none.
    if (path.empty() || opening_.exchange(true)) return false;
    paused_.store(false);
    seekRecent_.store(false);
    closing_.store(false);
    lastSeekMs_.store(0);
    const int track = audioTrack >= 0 ? audioTrack : kNoTrack;
    {
        ZLockGuard hold(lock_);
        path_ = path;
        audioTrack_ = track;
    }
    // Without a router, that is before InitSkin, the path and track are stored but nothing opens.
    const bool opened = router_.load() && OpenVideo(path, track);
    opening_.store(false);
    return opened;
}

bool PreviewPlayer::OpenVideo(const std::string &path, int audioTrack) {
    // Held for the whole open, so no seek or command reaches the video halfway through.
    ZLockGuard control(controlLock_);
    video_.SetUseTimestamps(PreviewUsesPacketTimestamps(path));
    const int opened = video_.OpenMedia(path, "", -1, audioTrack);
    if (!(opened & MediaReader::kOpenVideo) || !video_.HasVideo()) {
        // Sound alone is no preview: nothing may keep playing it.
        video_.Stop();
        return false;
    }
    const int sourceWidth = video_.GetSourceWidth(), sourceHeight = video_.GetSourceHeight();
    const uint32_t textureWidth = video_.GetTextureWidth(),
                   textureHeight = video_.GetTextureHeight();
    if (sourceWidth <= 0 || sourceHeight <= 0 || !textureWidth || !textureHeight) {
        video_.Stop();
        return false;
    }
    const float pixelAspect =
        PreviewPixelAspect(video_.GetCodecPixelAspect(), video_.GetStreamPixelAspect());
    // Example: 720 source pixels at pixel aspect 1.4222 give a display width of 1024; never below
    // 1.
    const int displayWidth = std::max(1, static_cast<int>(sourceWidth * pixelAspect));
    // A picture turned a quarter is shown with its sides swapped; the video turns the texture.
    const int turn = video_.GetDisplayRotation();
    // Only quarter turns swap sides: a 1920x1080 source turned 90 is laid out 1080 wide and 1920
    // high.
    const bool sideways = turn == 90 || turn == 270;
    const int shownWidth = sideways ? sourceHeight : displayWidth;
    const int shownHeight = sideways ? displayWidth : sourceHeight;
    const double screenAspect =
        static_cast<double>(screenWidth_.load()) / std::max(1, screenHeight_.load());
    const PreviewExtent e = PreviewQuadExtent(shownWidth, shownHeight, screenAspect);
    // The fraction of the texture the picture uses, e.g. 1920 of a 2048-wide texture gives 0.9375.
    const float s = static_cast<float>(sourceWidth) / static_cast<float>(textureWidth);
    const float t = static_cast<float>(sourceHeight) / static_cast<float>(textureHeight);
    {
        ZLockGuard hold(lock_);
        // t = 0 is the picture's top row.
        pendingQuad_[0] = {0.0f, 0.0f, -e.halfWidth, e.halfHeight, 0.0f};
        pendingQuad_[1] = {0.0f, t, -e.halfWidth, -e.halfHeight, 0.0f};
        pendingQuad_[2] = {s, 0.0f, e.halfWidth, e.halfHeight, 0.0f};
        pendingQuad_[3] = {s, t, e.halfWidth, -e.halfHeight, 0.0f};
        // Picked up by the render thread in ApplyPendingQuad at the next Draw.
        quadPending_ = true;
    }
    bar_.SetTitle(path);
    bar_.SetDuration(video_.GetDuration());
    bar_.SetPosition(video_.GetPosition());
    bar_.SetPlaying(false);
    // A sideways picture gives the bar swapped sides and the inverse pixel aspect, so the ratio is
    // that of the picture as shown: 1920x1080 square pixels turned 90 gives 1080/1920, shown as
    // Auto "0.56:1".
    if (sideways)
        bar_.SetAspectFromSource(1.0f / pixelAspect, sourceHeight, sourceWidth);
    else
        bar_.SetAspectFromSource(pixelAspect, sourceWidth, sourceHeight);
    return true;
}

void PreviewPlayer::Begin() {
    const Phase phase = phase_.load();
    // A second begin would record the states the first one set.
    if (phase != Phase::kIdle && phase != Phase::kFadingOut) return;
    // Needs InitSkin done and a video opened.
    if (!initialised_.load() || !video_.HasVideo()) return;
    // A new session voids a FinishFadeOut still posted from the last preview, which would
    // otherwise end this one.
    session_.fetch_add(1);
    fadeOut_.Stop();
    // The window states recorded here are what End restores.
    windows_.RecordAndDisable();
    fadeIn_.Start();
    phase_.store(Phase::kFadingIn);
    active_.store(true);
    if (RenderLoop *loop = RenderLoop::Current()) {
        // 0 means no rate saved, so only the rate from before the first preview is kept; neither
        // later begins nor FinishFadeOut reset it.
        if (savedRate_.load() == 0.0f) savedRate_.store(loop->GetRate());
        loop->SetRate(kPreviewRate);
    }
}

void PreviewPlayer::FinishFadeIn() {
    // An End or Stop that started during the fade-in wins: closing_ keeps the video from starting.
    if (phase_.load() != Phase::kFadingIn || closing_.load()) return;
    // Installed only now, so presses during the fade-in do not reach the bar.
    InstallPointerHooks();
    windows_.HideAll();
    {
        ZLockGuard control(controlLock_);
        video_.Play();
    }
    paused_.store(false);
    bar_.SetPlaying(true);
    phase_.store(Phase::kShowing);
}

void PreviewPlayer::End() {
    const Phase phase = phase_.load();
    if (phase != Phase::kFadingIn && phase != Phase::kShowing) return;
    // closing_ blocks HandleMediaEnded, Seek and Command from here on.
    phase_.store(Phase::kClosing);
    closing_.store(true);
    paused_.store(false);
    SleepMs(kSettleMs);
    RemovePointerHooks();
    {
        ZLockGuard control(controlLock_);
        video_.Stop();
    }
    SleepMs(kSettleMs);
    // Windows are restored before the fade-out starts, so they are in place when the black overlay
    // fades away.
    windows_.Restore();
    fadeIn_.Stop();
    fadeOut_.Start();
    phase_.store(Phase::kFadingOut);
}

void PreviewPlayer::FinishFadeOut() {
    // Runs only after End's fade-out; restores the render rate saved at the first Begin.
    if (phase_.load() != Phase::kFadingOut) return;
    paused_.store(false);
    active_.store(false);
    phase_.store(Phase::kIdle);
    const float saved = savedRate_.load();
    RenderLoop *loop = RenderLoop::Current();
    if (loop && saved > 0.0f) loop->SetRate(saved);
}

void PreviewPlayer::HandleMediaEnded(bool afterSeek) {
    if (closing_.load() || phase_.load() != Phase::kShowing) return;
    // An end soon after a seek is taken as a drag to the end, such as releasing the knob at the
    // track's right end, which seeks to the duration: the file is opened again and played from its
    // start.
    if (afterSeek) {
        // The user asked for the end: show the file again from its start.
        if (Open(GetPath(), GetAudioTrack())) {
            {
                ZLockGuard control(controlLock_);
                video_.Play();
            }
            paused_.store(false);
            bar_.SetPlaying(true);
            return;
        }
    }
    // A plain end, or a failed reopen, ends the preview.
    End();
}

void PreviewPlayer::Seek(int64_t microseconds) {
    // Ignored while an open or a close is under way.
    if (opening_.load() || closing_.load()) return;
    SleepMs(kSettleMs);
    seekRecent_.store(true);
    lastSeekMs_.store(TimeGetTime());
    {
        ZLockGuard control(controlLock_);
        // A paused video is set playing before the seek, matching the bar, which shows play after
        // a drag.
        if (paused_.exchange(false)) video_.Play();
        video_.Seek(microseconds);
    }
    // A seek waits for the sound to start again; the second counts from when it is done.
    lastSeekMs_.store(TimeGetTime());
    seekRecent_.store(true);
}

void PreviewPlayer::Command(int command) {
    if (opening_.load() || closing_.load()) return;
    switch (command) {
        case PlayerControlBar::kCommandClose:
            paused_.store(false);
            End();
            break;
        case PlayerControlBar::kCommandPause: {
            ZLockGuard control(controlLock_);
            video_.Pause();
            paused_.store(true);
            break;
        }
        case PlayerControlBar::kCommandPlay: {
            ZLockGuard control(controlLock_);
            video_.Play();
            paused_.store(false);
            break;
        }
        default:
            break;
    }
}

// The bar, not the player, is the user pointer of all three router hooks.
void PreviewPlayer::InstallPointerHooks() {
    GLInputRouter *router = router_.load();
    if (!router) return;
    router->SetButtonDownHook(&OnPlayerMouseDown, &bar_);
    router->SetMoveHook(&OnPlayerMouseDrag, &bar_);
    router->SetButtonUpHook(&OnPlayerMouseUp, &bar_);
}

void PreviewPlayer::RemovePointerHooks() {
    GLInputRouter *router = router_.load();
    if (!router) return;
    // Only our own: whatever another owner put there since is not ours to clear.
    router->CompareAndSetButtonDownHook(&OnPlayerMouseDown, &bar_, nullptr, nullptr);
    InputButtonHook button = nullptr;
    InputMoveHook move = nullptr;
    // The move and up hooks are matched by function only; their user pointer is not read back.
    router->GetMoveHook(&move, nullptr);
    if (move == &OnPlayerMouseDrag) router->SetMoveHook(nullptr, nullptr);
    router->GetButtonUpHook(&button, nullptr);
    if (button == &OnPlayerMouseUp) router->SetButtonUpHook(nullptr, nullptr);
}

// ---- Entry points ----

void InitPreviewPlayer() {
    // Creates the player once; later calls keep the existing one.
    if (!g_player) g_player = std::make_unique<PreviewPlayer>();
}

void ExitPreviewPlayer() {
    if (!g_player) return;
    // Stop(false) before the reset keeps the GL objects; the destructor's own Stop then returns at
    // once.
    g_player->Stop(false);
    g_player.reset();
}

PreviewPlayer *GetPreviewPlayer() {
    return g_player.get();
}

void InitPlayerSkin() {
    InitPlayerSkin(DataFolder());
}

void InitPlayerSkin(const std::string &dataFolder) {
    PreviewPlayer *player = GetPreviewPlayer();
    GLEnv *env = GLEnv::Current();
    // Needs both the player and a current GL environment, whose size becomes the screen size.
    if (!player || !env) return;
    player->InitSkin(GLInputRouter::Current(), dataFolder, env->width, env->height);
}

bool OpenInPlayer(const char *path, PreviewPlayer *player, int audioTrack) {
    // A null path is refused here; the string overload below checks only the player.
    if (!path || !player) return false;
    return player->Open(path, audioTrack);
}

bool OpenInPlayer(const std::string &path, PreviewPlayer *player, int audioTrack) {
    return player && player->Open(path, audioTrack);
}

void BeginPreview(PreviewPlayer *player) {
    if (player) player->Begin();
}

void EndPreview(PreviewPlayer *player) {
    if (player) player->End();
}

void StopPreviewPlayer() {
    if (PreviewPlayer *player = GetPreviewPlayer()) player->Stop(true);
}

void DrawPreviewPlayer(void *user, uint32_t, uint32_t) {
    // A null user falls back to the global player.
    PreviewPlayer *player = user ? static_cast<PreviewPlayer *>(user) : GetPreviewPlayer();
    if (player) player->Draw();
}

void OnPlayerMouseDown(int button, const POINT *point, int, void *bar) {
    // Only left-button presses and releases reach the bar; moves are passed on whatever the
    // button.
    if (button != kInputButtonLeft || !point || !bar) return;
    static_cast<PlayerControlBar *>(bar)->HitTest(point->x, point->y);
}

void OnPlayerMouseDrag(const POINT *point, int, void *bar) {
    if (!point || !bar) return;
    static_cast<PlayerControlBar *>(bar)->OnDrag(point->x, point->y);
}

void OnPlayerMouseUp(int button, const POINT *point, int, void *bar) {
    if (button != kInputButtonLeft || !point || !bar) return;
    static_cast<PlayerControlBar *>(bar)->OnRelease(point->x, point->y);
}

void OnPlayerSeek(PlayerControlBar *, int64_t microseconds, void *player) {
    if (player) static_cast<PreviewPlayer *>(player)->Seek(microseconds);
}

void OnPlayerCommand(PlayerControlBar *, int command, void *player) {
    if (player) static_cast<PreviewPlayer *>(player)->Command(command);
}

void OnPlayerFadeDone(Animator *animator, float, void *player) {
    if (player) static_cast<PreviewPlayer *>(player)->OnFadeDone(animator);
}

void OnPreviewMediaEnded(GLVideo *, void *player) {
    if (player) static_cast<PreviewPlayer *>(player)->OnMediaEnded();
}
