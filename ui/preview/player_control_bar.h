#pragma once
// The preview player's on-screen controls: a dark band across the bottom of the screen with the
// play/pause button at its left, the seek track in its middle with the title above it, and the
// position and duration at its right; the close button at the top-left corner and the labels
// of the source's aspect ratio at the top-right one. The controls hide after ten seconds
// without a press and come back with the next press, which does nothing else.
//
// Coordinates are screen pixels from the top-left corner (the router's client points). The
// zones: the bottom band is y > H - 43; in it a press with 99 < x < W - 99 drags the seek
// knob, one with x < 100 arms play/pause; above it, y < 43 with x < 101 arms close.
//
// Threads: the pointer handlers run on the UI thread; Draw, Release and the skin load on the
// render thread; the setters on any thread. The bar lock guards every field below it; the
// seek and command hooks are called with no lock held, on the thread of the pointer handler.
// Text is measured and laid out only on the render thread, so a title set elsewhere is
// shortened at the next Draw.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "assets/player_strip.h"
#include "gl/gl_obj.h"
#include "gl/gl_tex.h"
#include "gl/text.h"
#include "platform/z_lock.h"

// One of the twelve aspect choices: an upper label (may be empty), a lower label and the ratio.
// Choice 0 ("Auto") takes its lower label from the source's own ratio.
struct AspectChoice {
    const char *upper;
    const char *lower;
    double ratio;
};
inline constexpr int kAspectChoiceCount = 12;
// The choice of that index; an index out of range gives choice 0.
const AspectChoice &GetAspectChoice(int index);
// The choice a source of this display ratio is shown as (0 when no named ratio is close).
int AspectChoiceForRatio(double ratio);

// "hh:mm:ss" of whole seconds; negative times show as 0.
std::string FormatPlayerTime(int64_t microseconds);

// Shortens `text` from the right until `width` of it is below `limit`: each step replaces its
// last four characters with "...". Stops at three characters, so a limit that even "..." does
// not fit under ends too.
std::wstring ShortenTitle(std::wstring text, int limit,
                          const std::function<int(const std::wstring &)> &width);

class PlayerControlBar {
public:
    static constexpr int kBandHeight = 43;
    static constexpr int kTrackInset = 100;  // the track runs from x 100 to W - 100
    static constexpr int kCloseZoneWidth = 101;
    static constexpr uint32_t kHideAfterMs = 10000;
    // The title is shortened only on screens wider than this.
    static constexpr int kShortenAboveWidth = 255;
    static constexpr int kTitleSize = 22;
    static constexpr int kTimeSize = 14;  // position, duration and tooltip: 22 x 0.65
    static constexpr int kAspectUpperSize = 12;
    static constexpr int kAspectLowerSize = 14;
    // Commands the command hook receives.
    static constexpr int kCommandClose = -1;
    static constexpr int kCommandPause = 0;
    static constexpr int kCommandPlay = 1;

    using SeekHook = void (*)(PlayerControlBar *bar, int64_t microseconds, void *user);
    using CommandHook = void (*)(PlayerControlBar *bar, int command, void *user);
    // Milliseconds that wrap at 2^32 like TimeGetTime; tests inject their own.
    using Clock = uint32_t (*)(void *user);

    PlayerControlBar();
    PlayerControlBar(const PlayerControlBar &) = delete;
    PlayerControlBar &operator=(const PlayerControlBar &) = delete;

    // ---- Set-up ----
    void SetSeekHook(SeekHook hook, void *user);
    void SetCommandHook(CommandHook hook, void *user);
    // Null restores TimeGetTime.
    void SetClock(Clock clock, void *user);
    // The screen size (both above 0, else ignored). Any thread: the pieces are placed again
    // at the next Draw.
    void Layout(int width, int height);

    // ---- Render thread ----
    // The texts' fonts (title 22, times 14, aspect labels 12 and 14 pixels) and the strip
    // image, whose texture every piece shares. False when the image does not load.
    bool LoadSkin(const std::string &imagePath, const std::string &fontPath);
    bool IsSkinLoaded() const { return skinLoaded_.load(); }
    // Nothing while the controls are hidden (see UpdateVisibility).
    void Draw();
    // Frees every texture and font; LoadSkin makes the bar usable again.
    void Release();

    // ---- Any thread ----
    // The file name of `path`; shows the controls.
    void SetTitle(const std::string &path);
    void SetDuration(int64_t microseconds);
    void SetPosition(int64_t microseconds);
    void SetPlaying(bool playing);
    // Picks the aspect choice of a source `width` x `height` with pixel aspect `pixelAspect`
    // and shows its labels.
    void SetAspectFromSource(float pixelAspect, int width, int height);
    // Hides the controls once kHideAfterMs have passed since the last activity and no drag is
    // running; returns whether they are shown.
    bool UpdateVisibility();
    void Show();

    // ---- UI thread: the pointer, in screen pixels ----
    void HitTest(int x, int y);
    void OnDrag(int x, int y);
    void OnRelease(int x, int y);

    // ---- Read-outs ----
    bool IsShown() const { return shown_.load(); }
    bool IsPlaying() const;
    bool IsDragging() const;
    int64_t GetDraggedTime() const;
    int GetAspectIndex() const;
    double GetAspectRatio() const;
    // The labels shown for the aspect, and the title as last drawn (after shortening).
    std::string GetAspectUpper() const;
    std::string GetAspectLower() const;
    std::wstring GetShownTitle() const;
    std::wstring GetTooltipText() const;

private:
    struct Piece {
        GLTex quad;
        PlayerStripPiece rect;
    };
    struct Text {
        GLText object;
        std::wstring text;
    };

    uint32_t Now() const;
    void Stamp();
    int64_t TimeAtLocked(int x) const;
    bool InBandLocked(int y) const { return y > height_ - kBandHeight; }
    // Render thread, bar lock held.
    void BuildLocked();
    void DrawPieceLocked(Piece &piece, float px, float py);
    void DrawTextLocked(Text &text, float centreX, float top, int size);
    void DrawPlayedLocked(float knobX);

    std::atomic<bool> shown_{true};
    std::atomic<uint32_t> lastActivity_{0};
    std::atomic<bool> skinLoaded_{false};
    Clock clock_ = nullptr;
    void *clockUser_ = nullptr;

    mutable ZLock lock_;  // the bar lock
    int width_ = 0, height_ = 0;
    bool built_ = false;  // the pieces are placed for the current size
    std::wstring title_;  // the whole file name
    bool titleChanged_ = false;
    int64_t durationUs_ = 0, positionUs_ = 0, draggedUs_ = 0;
    bool playPressed_ = false, closePressed_ = false, dragging_ = false, playing_ = false;
    int dragX_ = 0;
    int aspectIndex_ = 0;
    double aspectRatio_ = 1.0;
    std::string aspectUpper_, aspectLower_;
    SeekHook seekHook_ = nullptr;
    void *seekUser_ = nullptr;
    CommandHook commandHook_ = nullptr;
    void *commandUser_ = nullptr;

    // Render thread, under the bar lock.
    GLTex image_;
    Piece closePiece_, closePressedPiece_, playPiece_, playPressedPiece_, pausePiece_,
        pausePressedPiece_, knobPiece_, tooltipPiece_;
    GLObj band_, track_, played_;
    Text titleText_, positionText_, durationText_, tooltipText_, aspectUpperText_, aspectLowerText_;
};

// Loads the bar's skin: nothing without a font path; false when the image does not load.
// Render thread.
bool LoadPlayerSkin(const std::string &imagePath, PlayerControlBar *bar,
                    const std::string &fontPath);
