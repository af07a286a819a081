/*
 * Implements the preview player's control bar: the aspect-choice tables and the time and title
 * helpers, then a class whose setters and pointer handlers change state under the bar lock while
 * Draw, on the render thread, turns that state into GL geometry and text. A press goes through
 * HitTest, OnDrag and OnRelease; OnRelease copies the seek or command hook out under the lock and
 * calls it after unlocking. Visibility is kept in atomics that presses and Show stamp, and Draw
 * checks it before taking the lock. LoadSkin must succeed and Layout must give a size before Draw
 * draws anything.
 */
#include "ui/preview/player_control_bar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "gl/layout.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"
#include "platform/text_encoding.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"

namespace {

// Indexed by choice number; kAspectRanges and the bar's read-outs use these indexes, so reordering
// entries changes what every index means. Entry 0 has ratio 0, and SetAspectFromSource fills in
// its lower label from the measured ratio.
constexpr AspectChoice kAspectChoices[kAspectChoiceCount] = {
    {"Auto", "", 0.0},
    {"", "4:3 - 1.33:1", 4.0 / 3.0},
    {"AcademyStd", "1.37:1", 1.37},
    {"", "3:2 - 1.5:1", 1.5},
    {"", "16:9 - 1.78:1", 16.0 / 9.0},
    {"", "1.66:1", 1.66},
    {"", "16:10 - 1.6:1", 1.6},
    {"", "1.85:1", 1.85},
    {"", "21:9 - 2.35:1", 7.0 / 3.0},
    {"CinemaScope", "2.35:1", 2.35},
    {"Anamorphic", "2.39:1", 2.39},
    {"Anamorphic", "2.40:1", 2.40},
};

// Ratios close to a named one, tried in this order; the first that holds names the choice.
struct AspectRange {
    double low, high;
    bool lowIncluded, highIncluded;
    int choice;
};
// Order matters where ranges overlap: (1.66, 1.67) is tried before [1.6, 1.7), so 1.665 gives
// choice 5 while 1.68 gives 6. An open end excludes its bound, so exactly 1.6 misses (1.4, 1.6)
// and lands in [1.6, 1.7) as choice 6, and exactly 2.40 is caught by the closed upper end of the
// last range as choice 10. A 1920x1080 source with square pixels, about 1.778, falls in (1.7, 1.8)
// as choice 4.
constexpr AspectRange kAspectRanges[] = {
    {1.32, 1.34, false, false, 1}, {1.36, 1.38, false, false, 2}, {1.4, 1.6, false, false, 3},
    {1.7, 1.8, false, false, 4},   {1.66, 1.67, false, false, 5}, {1.6, 1.7, true, false, 6},
    {1.84, 1.86, false, false, 7}, {2.32, 2.34, false, false, 8}, {2.34, 2.36, false, false, 9},
    {2.38, 2.4, false, true, 10},
};

// Each end is open or closed by its flag; a ratio equal to an open end is outside.
bool InRange(const AspectRange &r, double ratio) {
    const bool aboveLow = r.lowIncluded ? ratio >= r.low : ratio > r.low;
    const bool belowHigh = r.highIncluded ? ratio <= r.high : ratio < r.high;
    return aboveLow && belowHigh;
}

constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
constexpr uint8_t kTimeColour[4] = {0, 180, 255, 255};
constexpr uint8_t kBandColour[4] = {0, 0, 0, 180};
constexpr uint8_t kTrackColour[4] = {180, 180, 180, 255};

// Where the pieces sit, in pixels (centres, or the top of a text row).
constexpr float kButtonCentreX = 50.0f;
// Rows named "above bottom" are subtracted from the screen height at draw time; the close button
// and the aspect labels are measured from the top.
constexpr float kCloseCentreY = 21.0f;
constexpr float kPlayAboveBottom = 21.0f;
constexpr float kTrackAboveBottom = 8.0f;
constexpr float kTrackHalfThickness = 2.0f;
constexpr float kTitleRowAboveBottom = 42.0f;
constexpr float kPositionRowAboveBottom = 40.0f;
constexpr float kDurationRowAboveBottom = 22.0f;
constexpr float kRightColumnFromRight = 50.0f;
constexpr float kAspectUpperTop = 6.0f;
constexpr float kAspectLowerTop = 20.0f;
constexpr float kTooltipAboveBand = 16.0f;

// Every string the bar draws goes through here, since the text objects draw wide strings.
std::wstring Wide(const std::string &text) {
    return Utf8OrLatin1ToWString(text);
}

void SetFontColour(GLText &text, const uint8_t rgba[4]) {
    text.SetColorRGBA(rgba[0], rgba[1], rgba[2], rgba[3]);
}

}  // namespace

// Out-of-range indexes are replaced, not clamped: -1 and 12 both give choice 0, never the nearest
// end.
const AspectChoice &GetAspectChoice(int index) {
    if (index < 0 || index >= kAspectChoiceCount) index = 0;
    return kAspectChoices[index];
}

// Walks kAspectRanges in order and returns the first match; a ratio in no range, 1.2 or 3.0 say,
// gives 0, the Auto choice.
int AspectChoiceForRatio(double ratio) {
    for (const AspectRange &r : kAspectRanges)
        if (InRange(r, ratio)) return r.choice;
    return 0;
}

// Integer division truncates toward zero, so -500000 us gives 0 s and -2000000 gives -2 before the
// clamp makes it 0. Example: 3723500000 us is 3723 s, shown as 01:02:03. Hours do not wrap, so 100
// hours shows as 100:00:00.
std::string FormatPlayerTime(int64_t microseconds) {
    const int64_t s = std::max<int64_t>(0, microseconds / 1000000);
    char text[32];
    std::snprintf(text, sizeof text, "%02i:%02i:%02i", static_cast<int>(s / 3600),
                  static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
    return text;
}

// Example with an 8-character title that is too wide: the first step keeps four characters plus
// "...", 7 in all; the next gives 6, and so on down to "..." itself, where the loop stops whatever
// width reports. A 4-character title becomes "..." at the first step.
std::wstring ShortenTitle(std::wstring text, int limit,
                          const std::function<int(const std::wstring &)> &width) {
    // Each step is one character shorter once "..." is at the end; three characters is the end.
    while (text.size() > 3 && width(text) >= limit) text = text.substr(0, text.size() - 4) + L"...";
    return text;
}

// ---- PlayerControlBar ----

PlayerControlBar::PlayerControlBar() {
    // Each piece takes its source rectangle in the strip image from the asset table; BuildLocked
    // works out its texture coordinates once an image is loaded.
    closePiece_.rect = player_strip::kClose;
    closePressedPiece_.rect = player_strip::kClosePressed;
    playPiece_.rect = player_strip::kPlay;
    playPressedPiece_.rect = player_strip::kPlayPressed;
    pausePiece_.rect = player_strip::kPause;
    pausePressedPiece_.rect = player_strip::kPausePressed;
    knobPiece_.rect = player_strip::kSeekKnob;
    tooltipPiece_.rect = player_strip::kTooltip;
    // Starts on the Auto choice's upper label with an empty lower label, matching aspectIndex_ 0.
    const AspectChoice &automatic = GetAspectChoice(0);
    aspectUpper_ = automatic.upper;
    // The bar starts shown, so the hide countdown runs from construction; clock_ is still null
    // here, so this is TimeGetTime.
    lastActivity_.store(Now());
}

// clock_ and clockUser_ are read without the bar lock, so the clock has to be set before other
// threads use the bar.
uint32_t PlayerControlBar::Now() const {
    return clock_ ? clock_(clockUser_) : TimeGetTime();
}

// Restarts the hide countdown only; a stamp on a hidden bar does not bring it back.
void PlayerControlBar::Stamp() {
    lastActivity_.store(Now());
}

// Set under the lock because OnRelease reads the hook and its user pointer together.
void PlayerControlBar::SetSeekHook(SeekHook hook, void *user) {
    ZLockGuard hold(lock_);
    seekHook_ = hook;
    seekUser_ = user;
}

void PlayerControlBar::SetCommandHook(CommandHook hook, void *user) {
    ZLockGuard hold(lock_);
    commandHook_ = hook;
    commandUser_ = user;
}

// Stamps at once so the next countdown is measured on the new clock, not against a stamp taken
// from the old one.
void PlayerControlBar::SetClock(Clock clock, void *user) {
    clock_ = clock;
    clockUser_ = user;
    Stamp();
}

void PlayerControlBar::Layout(int width, int height) {
    // Zero or negative sizes are dropped before locking, so the previous size stays in force.
    if (width <= 0 || height <= 0) return;
    ZLockGuard hold(lock_);
    width_ = width;
    height_ = height;
    // All geometry is in pixels of this size, so BuildLocked runs again at the next Draw.
    built_ = false;
    titleChanged_ = true;  // the shortening depends on the width
}

// ---- Texts and figures ----

void PlayerControlBar::SetTitle(const std::string &path) {
    {
        ZLockGuard hold(lock_);
        // Keeps only the file name, widened for drawing; fitting it to the screen waits for Draw.
        title_ = Wide(GetFileName(path));
        titleChanged_ = true;
    }
    // Show runs after the lock is released; it touches only atomics.
    Show();
}

void PlayerControlBar::SetDuration(int64_t microseconds) {
    ZLockGuard hold(lock_);
    // Negative durations and positions are stored as 0.
    durationUs_ = std::max<int64_t>(0, microseconds);
}

void PlayerControlBar::SetPosition(int64_t microseconds) {
    ZLockGuard hold(lock_);
    positionUs_ = std::max<int64_t>(0, microseconds);
}

void PlayerControlBar::SetPlaying(bool playing) {
    ZLockGuard hold(lock_);
    playing_ = playing;
}

// Example: 720x576 with pixel aspect 1.4222 gives 1024/576, about 1.778, choice 4. The labels are
// worked out before the lock is taken, so only the four stores happen under it.
void PlayerControlBar::SetAspectFromSource(float pixelAspect, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const double ratio = static_cast<double>(width) * pixelAspect / height;
    const int index = AspectChoiceForRatio(ratio);
    const AspectChoice &choice = GetAspectChoice(index);
    std::string lower = choice.lower;
    // Auto shows the measured ratio itself, e.g. 1.2 as "1.20:1", and keeps that measured value as
    // aspectRatio_ instead of the table's 0.
    if (index == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f:1", ratio);
        lower = text;
    }
    ZLockGuard hold(lock_);
    aspectIndex_ = index;
    aspectRatio_ = index == 0 ? ratio : choice.ratio;
    aspectUpper_ = choice.upper;
    aspectLower_ = std::move(lower);
}

bool PlayerControlBar::UpdateVisibility() {
    // A hidden bar stays hidden here; only Show brings it back.
    if (!shown_.load()) return false;
    // A running drag keeps the bar shown however long it lasts. IsDragging takes the bar lock, so
    // this must be called without it held, as Draw does.
    if (IsDragging()) return true;
    // Hides only once more than kHideAfterMs have passed since the last stamp; the difference is
    // compared as int32_t.
    if (TimeGetTimeDiff(Now(), lastActivity_.load()) > static_cast<int32_t>(kHideAfterMs))
        shown_.store(false);
    return shown_.load();
}

void PlayerControlBar::Show() {
    Stamp();
    shown_.store(true);
}

// ---- Pointer ----

int64_t PlayerControlBar::TimeAtLocked(int x) const {
    // Maps pixel x on the track to a time, held to the track's ends. Example: width 1920 gives a
    // span of 1720; x 960 is 860/1720, half the duration; x 50 gives 0 and x 1900 the full
    // duration.
    if (x < kTrackInset) return 0;
    if (x > width_ - kTrackInset) return durationUs_;
    const double span = width_ - 2 * kTrackInset;
    // A screen no wider than 200 pixels has no span; the guard keeps the division off zero and
    // negatives.
    if (span <= 0) return 0;
    return static_cast<int64_t>(static_cast<double>(x - kTrackInset) / span *
                                static_cast<double>(durationUs_));
}

void PlayerControlBar::HitTest(int x, int y) {
    // A press on hidden controls only brings them back.
    if (!shown_.load()) {
        Show();
        return;
    }
    // Every press on shown controls restarts the hide countdown, even one that hits no zone.
    Stamp();
    bool drag = false;
    {
        ZLockGuard hold(lock_);
        if (InBandLocked(y)) {
            // Written with exclusive bounds, this is x from 100 to W - 100 inclusive, so x 100
            // starts a drag rather than arming play.
            if (x > kTrackInset - 1 && x < width_ - (kTrackInset - 1)) {
                dragging_ = true;
                drag = true;
            } else if (x < kTrackInset) {
                // Only armed here; OnRelease decides whether it toggles.
                playPressed_ = true;
            }
        } else if (y < kBandHeight && x < kCloseZoneWidth) {
            // The close zone is tried only outside the band, so on a screen under 86 pixels high
            // the band wins where the two overlap.
            closePressed_ = true;
        }
    }
    // OnDrag takes the bar lock itself, so it runs after the block has released it; it puts the
    // knob at the press point at once.
    if (drag) OnDrag(x, y);
}

void PlayerControlBar::OnDrag(int x, int y) {
    ZLockGuard hold(lock_);
    // Moves after a press that did not start a drag are ignored.
    if (!dragging_) return;
    draggedUs_ = TimeAtLocked(x);
    // The knob stays on the track; the std::max keeps clamp's lower bound not above its upper on
    // screens narrower than 200 pixels, where the knob sits at x 100.
    dragX_ = std::clamp(x, kTrackInset, std::max(kTrackInset, width_ - kTrackInset));
}

// Only one armed state is acted on per release, a drag first. The hook and its user pointer are
// copied under the lock and called after it is released, so a hook may call the bar's locking
// methods.
void PlayerControlBar::OnRelease(int x, int y) {
    SeekHook seek = nullptr;
    CommandHook command = nullptr;
    void *user = nullptr;
    int64_t target = 0;
    int commandValue = 0;
    {
        ZLockGuard hold(lock_);
        if (dragging_) {
            dragging_ = false;
            // A finished drag always ends in play, as PreviewPlayer::Seek sets a paused video
            // playing before it seeks.
            playing_ = true;
            seek = seekHook_;
            user = seekUser_;
            target = draggedUs_;
        } else if (playPressed_) {
            playPressed_ = false;
            // The toggle needs the release inside the play zone too; sliding off before releasing
            // cancels it and leaves playing_ unchanged.
            if (InBandLocked(y) && x < kTrackInset) {
                playing_ = !playing_;
                command = commandHook_;
                user = commandUser_;
                commandValue = playing_ ? kCommandPlay : kCommandPause;
            }
        } else if (closePressed_) {
            closePressed_ = false;
            // Close needs only the release to be above the band's height; x is not checked again.
            if (y < kBandHeight) {
                command = commandHook_;
                user = commandUser_;
                commandValue = kCommandClose;
            }
        }
    }
    Stamp();
    // The seek goes to the time of the last OnDrag, not to the release's x.
    if (seek) seek(this, target, user);
    if (command) command(this, commandValue, user);
}

bool PlayerControlBar::IsPlaying() const {
    ZLockGuard hold(lock_);
    return playing_;
}

bool PlayerControlBar::IsDragging() const {
    ZLockGuard hold(lock_);
    return dragging_;
}

int64_t PlayerControlBar::GetDraggedTime() const {
    ZLockGuard hold(lock_);
    return draggedUs_;
}

int PlayerControlBar::GetAspectIndex() const {
    ZLockGuard hold(lock_);
    return aspectIndex_;
}

double PlayerControlBar::GetAspectRatio() const {
    ZLockGuard hold(lock_);
    return aspectRatio_;
}

std::string PlayerControlBar::GetAspectUpper() const {
    ZLockGuard hold(lock_);
    return aspectUpper_;
}

std::string PlayerControlBar::GetAspectLower() const {
    ZLockGuard hold(lock_);
    return aspectLower_;
}

// The title as last drawn: empty until the first Draw after SetTitle.
std::wstring PlayerControlBar::GetShownTitle() const {
    ZLockGuard hold(lock_);
    return titleText_.text;
}

// Set only while a drag is drawn, and it keeps the last dragged time afterwards.
std::wstring PlayerControlBar::GetTooltipText() const {
    ZLockGuard hold(lock_);
    return tooltipText_.text;
}

// ---- Render thread ----

bool PlayerControlBar::LoadSkin(const std::string &imagePath, const std::string &fontPath) {
    // The fonts are set before the image loads, so a missing image still leaves them set while
    // skinLoaded_ stays false and Draw draws nothing.
    ZLockGuard hold(lock_);
    skinLoaded_.store(false);
    titleText_.object.SetFont(fontPath.c_str(), kTitleSize, 0);
    SetFontColour(titleText_.object, kWhite);
    positionText_.object.SetFont(fontPath.c_str(), kTimeSize, 0);
    SetFontColour(positionText_.object, kTimeColour);
    durationText_.object.SetFont(fontPath.c_str(), kTimeSize, 0);
    SetFontColour(durationText_.object, kWhite);
    tooltipText_.object.SetFont(fontPath.c_str(), kTimeSize, 0);
    SetFontColour(tooltipText_.object, kTimeColour);
    aspectUpperText_.object.SetFont(fontPath.c_str(), kAspectUpperSize, 0);
    SetFontColour(aspectUpperText_.object, kWhite);
    aspectLowerText_.object.SetFont(fontPath.c_str(), kAspectLowerSize, 0);
    SetFontColour(aspectLowerText_.object, kWhite);
    // An image that loads without giving a texture id counts as a failure too.
    if (!image_.LoadFromFile(imagePath) || !image_.GetTextureId()) return false;
    // Every piece draws from the one strip texture, cut by its own rectangle in BuildLocked.
    for (Piece *piece : {&closePiece_, &closePressedPiece_, &playPiece_, &playPressedPiece_,
                         &pausePiece_, &pausePressedPiece_, &knobPiece_, &tooltipPiece_})
        piece->quad.ShareTexture(&image_);
    // The new image may have another texture size, so the texture coordinates are worked out again
    // at the next Draw.
    built_ = false;
    skinLoaded_.store(true);
    return true;
}

void PlayerControlBar::Release() {
    ZLockGuard hold(lock_);
    // Cleared first, so Draw skips the bar until LoadSkin succeeds again.
    skinLoaded_.store(false);
    built_ = false;
    for (Piece *piece : {&closePiece_, &closePressedPiece_, &playPiece_, &playPressedPiece_,
                         &pausePiece_, &pausePressedPiece_, &knobPiece_, &tooltipPiece_})
        piece->quad.Release();
    image_.Release();
    band_.Release();
    track_.Release();
    played_.Release();
    for (Text *text : {&titleText_, &positionText_, &durationText_, &tooltipText_,
                       &aspectUpperText_, &aspectLowerText_}) {
        text->object.SetFont("", 0, 0);  // gives the font back to the registry
        text->object.GetTexture().Release();
    }
}

// Rebuilds all size-dependent geometry from width_, height_ and the image's texture size; Draw
// calls it whenever built_ is false.
void PlayerControlBar::BuildLocked() {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    const uint32_t band = PackRgba(kBandColour);
    VertexC4ubV2f quad[4];
    // The band covers the full width from H - 43 down to the bottom.
    BuildQuadRect(quad, &band, W, H, 0, H - kBandHeight, W, H, 1.0f);
    band_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F);

    // The track: its two long edges and its two ends, as lines.
    const uint32_t colour = PackRgba(kTrackColour);
    // Example: on a 1920x1080 screen the track runs from x 100 to 1820, its edges at y 1070 and
    // 1074 (1080 - 8 minus and plus 2).
    const float x0 = kTrackInset, x1 = W - kTrackInset;
    const float yTop = H - kTrackAboveBottom - kTrackHalfThickness;
    const float yBottom = H - kTrackAboveBottom + kTrackHalfThickness;
    // Four segments as pairs of ends: top edge, bottom edge, left end, right end.
    const std::pair<float, float> ends[8] = {{x0, yTop},    {x1, yTop},   {x0, yBottom},
                                             {x1, yBottom}, {x0, yTop},   {x0, yBottom},
                                             {x1, yTop},    {x1, yBottom}};
    VertexC4ubV2f lines[8];
    for (int i = 0; i < 8; ++i) {
        const ScreenPos p = PixelToScreen(W, H, ends[i].first, ends[i].second);
        lines[i] = {colour, p.x, p.y};
    }
    track_.SetVertexData(lines, 8, GL_LINES, GL_C4UB_V2F);

    // Each picture centred on the origin, moved into place when drawn.
    for (Piece *piece : {&closePiece_, &closePressedPiece_, &playPiece_, &playPressedPiece_,
                         &pausePiece_, &pausePressedPiece_, &knobPiece_, &tooltipPiece_}) {
        const PlayerStripPiece &r = piece->rect;
        const TexCoords tex =
            ImageRectTexCoords({r.x, r.y, r.x1, r.y1}, image_.GetTextureWidth(),
                               image_.GetTextureHeight(), image_.GetImageHeight());
        // Both half-extents are divided by the screen height, the same scale on each axis, so a
        // piece keeps its pixel proportions on any screen shape.
        const float hw = r.Width() / H, hh = r.Height() / H;
        SetPictureQuad(&piece->quad, tex, -hw, hw, -hh, hh);
    }
    built_ = true;
}

// Places a piece by its centre in pixels, converted to screen coordinates for the translation.
void PlayerControlBar::DrawPieceLocked(Piece &piece, float px, float py) {
    const ScreenPos p =
        PixelToScreen(static_cast<float>(width_), static_cast<float>(height_), px, py);
    piece.quad.AddTranslation(p.x, p.y, 0.0f);
    piece.quad.Draw();
}

// Centres the text on centreX by its measured width, with top as the row's top in pixels. Empty
// text draws nothing, so choices without an upper label show no upper line.
void PlayerControlBar::DrawTextLocked(Text &text, float centreX, float top, int size) {
    if (text.text.empty()) return;
    const float widthPx = static_cast<float>(text.object.TextWidthW(text.text));
    const ScreenPos p =
        TextPosFromPixels(widthPx, static_cast<float>(size), static_cast<float>(width_),
                          static_cast<float>(height_), centreX - widthPx / 2.0f, top);
    text.object.AddTranslation(p.x, p.y, 0.0f);
    text.object.Draw(text.text);
}

// Fills the track from its start to the knob; the quad is rebuilt every frame because the knob
// moves. A knob at or before x 100 leaves the fill out.
void PlayerControlBar::DrawPlayedLocked(float knobX) {
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);
    if (knobX <= kTrackInset) return;
    const uint32_t colour = PackRgba(kTrackColour);
    VertexC4ubV2f quad[4];
    BuildQuadRect(quad, &colour, W, H, kTrackInset, H - kTrackAboveBottom - kTrackHalfThickness,
                  knobX, H - kTrackAboveBottom + kTrackHalfThickness, 1.0f);
    played_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F);
    played_.Draw();
}

void PlayerControlBar::Draw() {
    // Both checks come before the bar lock, since UpdateVisibility takes it through IsDragging.
    if (!skinLoaded_.load() || !UpdateVisibility()) return;
    ZLockGuard hold(lock_);
    if (width_ <= 0 || height_ <= 0) return;
    if (!built_) BuildLocked();
    const float W = static_cast<float>(width_), H = static_cast<float>(height_);

    // Measuring needs the font, so shortening happens here on the render thread, and only after a
    // new title or a Layout. The limit is the track length, width - 200.
    if (titleChanged_) {
        titleChanged_ = false;
        // Screens 255 pixels wide or less show the whole title, as the limit would then be 55
        // pixels or less.
        titleText_.text = width_ > kShortenAboveWidth
                              ? ShortenTitle(title_, width_ - 2 * kTrackInset,
                                             [&](const std::wstring &t) {
                                                 return titleText_.object.TextWidthW(t);
                                             })
                              : title_;
    }
    // The time and aspect texts are remade every frame from the current values.
    positionText_.text = Wide(FormatPlayerTime(positionUs_));
    durationText_.text = Wide(FormatPlayerTime(durationUs_));
    aspectUpperText_.text = Wide(aspectUpper_);
    aspectLowerText_.text = Wide(aspectLower_);

    // Example: W 1920, position 30 s of 120 s gives 0.25, so the knob is at 100 + 0.25 x 1720 =
    // 530. With no duration the knob stays at the start; during a drag it follows the pointer.
    float knobX = kTrackInset;
    if (dragging_) {
        knobX = static_cast<float>(dragX_);
    } else if (durationUs_ > 0) {
        const double done = std::clamp(static_cast<double>(positionUs_) / durationUs_, 0.0, 1.0);
        knobX = static_cast<float>(kTrackInset + done * (W - 2 * kTrackInset));
    }

    // Drawn back to front: band, played fill, track outline, texts, buttons, then the knob and the
    // tooltip on top.
    band_.Draw();
    DrawPlayedLocked(knobX);
    track_.Draw();
    DrawTextLocked(titleText_, W / 2.0f, H - kTitleRowAboveBottom, kTitleSize);
    DrawTextLocked(positionText_, W - kRightColumnFromRight, H - kPositionRowAboveBottom,
                   kTimeSize);
    DrawTextLocked(durationText_, W - kRightColumnFromRight, H - kDurationRowAboveBottom,
                   kTimeSize);
    DrawTextLocked(aspectUpperText_, W - kRightColumnFromRight, kAspectUpperTop, kAspectUpperSize);
    DrawTextLocked(aspectLowerText_, W - kRightColumnFromRight, kAspectLowerTop, kAspectLowerSize);

    DrawPieceLocked(closePressed_ ? closePressedPiece_ : closePiece_, kButtonCentreX,
                    kCloseCentreY);
    // While playing, the button shows pause, the action a press would take; the pressed form shows
    // while play is armed.
    Piece &button = playing_ ? (playPressed_ ? pausePressedPiece_ : pausePiece_)
                             : (playPressed_ ? playPressedPiece_ : playPiece_);
    DrawPieceLocked(button, kButtonCentreX, H - kPlayAboveBottom);
    DrawPieceLocked(knobPiece_, knobX, H - kTrackAboveBottom);

    if (dragging_) {
        // The tooltip is centred over the knob but kept at least half its width from either edge;
        // the std::max keeps clamp's bounds ordered on a screen narrower than the tooltip.
        const float half = tooltipPiece_.rect.Width() / 2.0f;
        const float tipX = std::clamp(knobX, half, std::max(half, W - half));
        const float tipY = H - kBandHeight - kTooltipAboveBand;
        DrawPieceLocked(tooltipPiece_, tipX, tipY);
        tooltipText_.text = Wide(FormatPlayerTime(draggedUs_));
        // The text's top sits half a text height above the tooltip's centre row, which centres the
        // text on it.
        DrawTextLocked(tooltipText_, tipX, tipY - kTimeSize / 2.0f, kTimeSize);
    }
}

bool LoadPlayerSkin(const std::string &imagePath, PlayerControlBar *bar,
                    const std::string &fontPath) {
    // A null bar or an empty font path is refused here, before the bar's fonts are touched.
    if (!bar || fontPath.empty()) return false;
    return bar->LoadSkin(imagePath, fontPath);
}
