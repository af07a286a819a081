// The combo box itself: its text, items, selection, enabling and pictures. The drop-down list,
// the borrowed router hooks and the animations are in combo_box_list.cpp.

#include "widgets/combo_box.h"

#include <utility>

#include "platform/text_encoding.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

// Alpha for the back, the button and the text while the box is disabled: 128 of 255, so half
// alpha.
constexpr uint8_t kDisabledAlpha = 128;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The conversion's success flag is ignored here, unlike in SetText(const char *), which keeps the
// old text when conversion fails. AddItem then drops the result if it is empty.
std::wstring Utf8OrEmpty(const char *text) {
    std::wstring wide;
    WidgetTextFromUtf8(text, &wide);
    return wide;
}

}  // namespace

// Every constructor delegates here so that both animators are configured before Init creates the
// window. Both end in AnimationEnded with this box as the user value, and OnAnimationEnd tells
// them apart by their address.
ZComboBox::ZComboBox() {
    // Growing eases out fast; shrinking starts slowly and snaps shut.
    openAnimation_.SetCurve(0.0f, 0.75f, 0.0f, 0.75f);
    openAnimation_.SetDuration(kOpenMs);
    openAnimation_.SetEndHook(&AnimationEnded, this);
    closeAnimation_.SetCurve(0.75f, 0.0f, 0.75f, 0.0f);
    closeAnimation_.SetDuration(kCloseMs);
    closeAnimation_.SetEndHook(&AnimationEnded, this);
}

ZComboBox::ZComboBox(int x, int y, int width, int height, const char *text, GLWindow *parent)
    : ZComboBox() {
    Init(x, y, width, height, Utf8OrEmpty(text), parent);
}

ZComboBox::ZComboBox(int x, int y, int width, int height, const std::string &text, GLWindow *parent)
    : ZComboBox(x, y, width, height, text.c_str(), parent) {}

ZComboBox::ZComboBox(int x, int y, int width, int height, const char *fontName, int fontSize,
                     GLWindow *parent)
    : ZComboBox() {
    // A null font name is passed on as an empty one.
    text_.SetInitialFont(fontName ? fontName : "", fontSize);
    Init(x, y, width, height, std::wstring(), parent);
}

ZComboBox::ZComboBox(int x, int y, int width, int height, const std::string &fontName, int fontSize,
                     GLWindow *parent)
    : ZComboBox(x, y, width, height, fontName.c_str(), fontSize, parent) {}

// The window-manager lock is taken because DestroyListLocked checks for it. Destroying the list
// stops both animations, returns the router's hooks and clears every list and row callback, so the
// list, deleted by a later frame pass, cannot call back into this deleted box.
ZComboBox::~ZComboBox() {
    Guard hold;
    DestroyListLocked();
}

void ZComboBox::Init(int x, int y, int width, int height, std::wstring text, GLWindow *parent) {
    text_.Set(std::move(text));
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

const SkinRect &ZComboBox::GetSkinBackRect() {
    return GetSkinRect(SkinPiece::ComboBack);
}

const SkinRect &ZComboBox::GetSkinButtonUpRect() {
    return GetSkinRect(SkinPiece::ComboButtonUp);
}

const SkinRect &ZComboBox::GetSkinButtonDownRect() {
    return GetSkinRect(SkinPiece::ComboButtonDown);
}

int ZComboBox::GetSkinButtonHeight() {
    return GetSkinComboButtonHeight();
}

// ---- items and selection (any thread) ----

void ZComboBox::AddItem(const std::wstring &text) {
    // Empty items are rejected, which also drops a null or unconvertible narrow text that
    // Utf8OrEmpty turned into nothing.
    if (text.empty()) return;
    std::lock_guard<std::mutex> hold(itemsMutex_);
    items_.push_back(text);
}

void ZComboBox::AddItem(const wchar_t *text) {
    if (text) AddItem(std::wstring(text));
}

void ZComboBox::AddItem(const std::string &text) {
    AddItem(text.c_str());
}

void ZComboBox::AddItem(const char *text) {
    AddItem(Utf8OrEmpty(text));
}

void ZComboBox::RemoveItem(int index) {
    std::lock_guard<std::mutex> hold(itemsMutex_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    items_.erase(items_.begin() + index);
}

// On an index out of range `out` is left untouched, which is why GetItemTextW returns an empty
// string for it.
bool ZComboBox::ItemAt(int index, std::wstring *out) const {
    std::lock_guard<std::mutex> hold(itemsMutex_);
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    *out = items_[index];
    return true;
}

// A copy is returned so that the list's rows can be built without holding the items lock while
// windows are created.
std::vector<std::wstring> ZComboBox::CopyItems() const {
    std::lock_guard<std::mutex> hold(itemsMutex_);
    return items_;
}

int ZComboBox::GetItemCount() const {
    std::lock_guard<std::mutex> hold(itemsMutex_);
    return static_cast<int>(items_.size());
}

std::wstring ZComboBox::GetItemTextW(int index) const {
    std::wstring text;
    ItemAt(index, &text);
    return text;
}

std::string ZComboBox::GetItemText(int index) const {
    return WideToUtf8String(GetItemTextW(index));
}

void ZComboBox::SetSelectionCallback(SelectionFn fn, void *user) {
    std::lock_guard<std::mutex> hold(callbackMutex_);
    selection_ = fn;
    selectionUser_ = user;
}

// The pair is copied under its leaf mutex, so the callback itself runs with no lock held and may
// re-enter the box.
std::pair<ZComboBox::SelectionFn, void *> ZComboBox::SelectionCallback() const {
    std::lock_guard<std::mutex> hold(callbackMutex_);
    return {selection_, selectionUser_};
}

// The order is: store the text and index, then, under the window-manager lock, drop a list that is
// shrinking, then call the owner with no lock held. A list that is growing or fully open is left
// as it is.
void ZComboBox::Select(int index) {
    std::wstring item;
    if (!ItemAt(index, &item)) return;
    StoreText(std::move(item));
    selected_ = index;
    {
        Guard hold;
        // A list caught shrinking would otherwise stay half shut on the screen: it goes now,
        // as the end of its animation would have taken it.
        if (closeAnimation_.IsRunning()) DestroyListLocked();
    }
    const auto [fn, user] = SelectionCallback();
    if (fn) fn(this, index, user);
}

// Negative modes also pass this check. The mode reaches the list only when the opening animation
// ends.
void ZComboBox::SetListScrollMode(int mode) {
    if (mode <= ZScrollPanel::kBarWhenNeeded) listScrollMode_ = mode;
}

// ---- text (any thread) ----

void ZComboBox::StoreText(std::wstring text) {
    ZLockGuard hold(textLock_);
    text_.Set(std::move(text));
}

void ZComboBox::SetText(const wchar_t *text) {
    StoreText(text ? std::wstring(text) : std::wstring());
}

void ZComboBox::SetText(const std::wstring &text) {
    StoreText(text);
}

// Null clears the text, while UTF-8 that fails to convert leaves the current text in place.
void ZComboBox::SetText(const char *text) {
    if (!text) {
        StoreText(std::wstring());
        return;
    }
    std::wstring wide;
    if (WidgetTextFromUtf8(text, &wide)) StoreText(std::move(wide));
}

void ZComboBox::SetText(const std::string &text) {
    SetText(text.c_str());
}

std::wstring ZComboBox::GetTextW() const {
    ZLockGuard hold(textLock_);
    return text_.Get();
}

std::string ZComboBox::GetText() const {
    return WideToUtf8String(GetTextW());
}

void ZComboBox::SetTextColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    const uint32_t rgba = PackRgba(r, g, b, a);
    SetTextColour(&rgba);
}

void ZComboBox::SetTextColour(const uint32_t *rgba) {
    if (!rgba) return;
    ZLockGuard hold(textLock_);
    text_.SetColour(*rgba);
}

// Called from OpenListLocked with the window-manager lock held, which matches the lock order:
// window-manager lock first, then the text lock.
void ZComboBox::RowFont(std::string *name, int *size) const {
    ZLockGuard hold(textLock_);
    text_.EffectiveFont(name, size);
}

// ---- enabling and showing (any thread) ----

void ZComboBox::SetEnabled(bool enabled) {
    // Only hiding or disabling touches the list, and it is destroyed before the base state
    // changes. Showing or enabling leaves the list alone.
    if (!enabled) {
        Guard hold;
        DestroyListLocked();
    }
    GLWindow::SetEnabled(enabled);
}

void ZComboBox::SetVisible(bool visible) {
    if (!visible) {
        Guard hold;
        DestroyListLocked();
    }
    GLWindow::SetVisible(visible);
}

// ---- pointer (UI thread) ----

void ZComboBox::OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {
    ZPressable::OnMouseDown(window, button, local, modifiers);
    // The base class updates the press state first. The second argument of IsPressButton selects
    // the alternate pointer set.
    if (IsPressButton(button, false)) Pressed();
}

void ZComboBox::OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {
    ZPressable::OnAltMouseDown(window, button, local, modifiers);
    if (IsPressButton(button, true)) Pressed();
}

// list_ stays non-null until the closing animation ends. A press while the list is shrinking
// therefore calls CloseListLocked again, which restarts the shrink from the current height instead
// of reopening the list.
void ZComboBox::Pressed() {
    Guard hold;
    if (list_)
        CloseListLocked();
    else
        OpenListLocked();
}

// ---- render thread ----

void ZComboBox::BuildQuadsLocked(int w, int h, float a) {
    // A zero size returns with quadsDirty_ still set, so the build is retried at the next paint.
    if (w <= 0 || h <= 0) return;
    VertexT2fV3f strip[8];
    BuildHorizontal3Slice(strip, a, CapUnits(GetSkinBackRect().width, w, a), GetSkinBackRect().tex);
    SetStrip(&back_, strip);
    // The button spans from the left edge, -a, to its skin width converted to units, over the full
    // height from -1 to 1.
    const float right = -a + CapUnits(GetSkinButtonUpRect().width, w, a);
    SetPictureQuad(&buttonUp_, GetSkinButtonUpRect().tex, -a, right, -1.0f, 1.0f);
    SetPictureQuad(&buttonDown_, GetSkinButtonDownRect().tex, -a, right, -1.0f, 1.0f);
    quadsDirty_ = false;
}

void ZComboBox::PrepareTextLocked(int w, int h, float a) {
    const int button = GetSkinButtonUpRect().width;
    // The callback returns the text's centre. The window's w pixels span 2a units, so half the
    // text width is a*textWidth/w units. For example, with w = 200, a = 2 and textWidth = 50: 0.5
    // - 2 = -1.5, plus the button's width, which puts the left edge just right of the button.
    text_.Prepare([&](int textWidth, int) {
        ScreenPos pos;
        if (w <= 0) return pos;
        // The text's left edge just right of the button.
        const float fw = static_cast<float>(w);
        pos.x = (a * static_cast<float>(textWidth) / fw - a) + CapUnits(button, w, a);
        return pos;
    });
}

// The text is created and laid out under the text lock. Without a loaded skin the three quads get
// no texture.
void ZComboBox::OnCreate(GLWindow *, GLCamera *) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    {
        ZLockGuard hold(textLock_);
        text_.Create();
        quadsDirty_ = true;
        PrepareTextLocked(w, h, a);
    }
    if (!IsSkinLoaded()) return;
    for (GLTex *quad : {&back_, &buttonUp_, &buttonDown_}) {
        quad->ShareTexture(GetSkinTexture());
        quad->SetEnvMode(static_cast<float>(GL_MODULATE));
    }
}

// Only marks the quads and the text; both are rebuilt at the next paint.
void ZComboBox::OnResize(GLWindow *, GLCamera *) {
    ZLockGuard hold(textLock_);
    quadsDirty_ = true;
    text_.MarkForLayout();
}

void ZComboBox::OnPaint(GLWindow *, GLCamera *, int) {
    Guard hold;  // held by the frame pass already; the list state is read under it
    // Stepping can end the closing animation, which destroys the list, so open_ is read only
    // afterwards.
    StepAnimationLocked();
    const bool open = open_;
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    const bool enabled = IsEnabled();
    const uint32_t tint = enabled ? kWhite : WithAlpha(kWhite, kDisabledAlpha);
    ZLockGuard text(textLock_);
    // The quads are rebuilt under the text lock, which also guards the back and button pictures.
    if (quadsDirty_) BuildQuadsLocked(w, h, a);
    back_.SetTintPacked(&tint);
    back_.Draw();
    GLTex &button = open ? buttonDown_ : buttonUp_;
    button.SetTintPacked(&tint);
    button.Draw();
    // The text is prepared at every paint, so a text or colour set from another thread is laid out
    // here on the render thread.
    PrepareTextLocked(w, h, a);
    text_.Draw(enabled ? 255 : kDisabledAlpha);
}
