/*
 * ZLabel is a window that draws one line of text, with an optional coloured strip behind it, into
 * an RGBA surface. Its setters may run on any thread and only store the text, alignment, font,
 * colour and background under lock_. The render-thread handlers read the size and aspect, take
 * lock_, and call PrepareLocked, which places the text through LabelTextPosition. OnPaint does
 * this on every frame, so values stored from elsewhere show on the next paint.
 */
#include "widgets/label.h"

#include <utility>

#include "platform/text_encoding.h"
#include "widgets/widget_draw.h"

namespace {

// Rounds an odd value up by one: 7 gives 8, 8 stays 8, and -3 gives -2.
int MakeEven(int value) {
    return value + (value & 1);
}

// The conversion's result is ignored here, whereas SetText(const char *) stores nothing when the
// conversion fails.
std::wstring Utf8OrEmpty(const char *text) {
    std::wstring wide;
    WidgetTextFromUtf8(text, &wide);
    return wide;
}

}  // namespace

// pos.x is the text's centre in units where the window spans -a to a, since tw pixels cover
// 2a·tw/fw units. Example: w 200, a 2 and tw 50 give -1.5 for left, 0 for centre and 1.5 for
// right. When w is zero or less, pos.x keeps ScreenPos's default.
ScreenPos LabelTextPosition(int w, int h, float a, int textWidth, int fontSize, int alignment) {
    ScreenPos pos;
    if (w > 0) {
        const float fw = static_cast<float>(w);
        const float tw = static_cast<float>(textWidth);
        switch (alignment) {
            case ZLabel::kAlignLeft:
                pos.x = a * tw / fw - a;
                break;
            case ZLabel::kAlignCentre:
                pos.x = a * (fw - tw) / fw + (a * tw / fw - a);
                break;
            case ZLabel::kAlignRight:
                pos.x = a - a * tw / fw;
                break;
            default:
                // An odd width moves half a pixel right, so the text starts on a whole pixel.
                pos.x = a * (fw - tw) / fw + (a * static_cast<float>(MakeEven(textWidth)) / fw - a);
                break;
        }
    }
    // The baseline sits half the font size below the centre; this lifts it into the window.
    const int n = (MakeEven(h) - (fontSize >> 1)) >> 1;
    // Example: h 31 and fontSize 16 give (32 - 8) >> 1 = 12, so y is 1/12. A font large enough to
    // make n zero or less gives y 0.
    pos.y = n > 0 ? 1.0f / static_cast<float>(n) : 0.0f;
    return pos;
}

ZLabel::ZLabel() = default;

// With no text given, the label starts with the fixed text shown here, right-aligned.
ZLabel::ZLabel(int x, int y, int width, int height, GLWindow *parent) {
    Init(x, y, width, height, L"queued", kAlignRight, parent);
}

ZLabel::ZLabel(int x, int y, int width, int height, const char *text, int alignment,
               GLWindow *parent) {
    Init(x, y, width, height, Utf8OrEmpty(text), alignment, parent);
}

ZLabel::ZLabel(int x, int y, int width, int height, const std::string &text, int alignment,
               GLWindow *parent)
    : ZLabel(x, y, width, height, text.c_str(), alignment, parent) {}

// A null pointer gives an empty label here, whereas SetText(const wchar_t *) ignores null.
ZLabel::ZLabel(int x, int y, int width, int height, const wchar_t *text, int alignment,
               GLWindow *parent) {
    Init(x, y, width, height, text ? std::wstring(text) : std::wstring(), alignment, parent);
}

ZLabel::ZLabel(int x, int y, int width, int height, const std::wstring &text, int alignment,
               GLWindow *parent) {
    Init(x, y, width, height, text, alignment, parent);
}

// The font is recorded before Init, so it is already in place when Create runs.
ZLabel::ZLabel(int x, int y, int width, int height, const char *text, int alignment,
               GLWindow *parent, const std::string &fontName, int fontSize) {
    text_.SetInitialFont(fontName, fontSize);
    Init(x, y, width, height, Utf8OrEmpty(text), alignment, parent);
}

ZLabel::ZLabel(int x, int y, int width, int height, const std::string &text, int alignment,
               GLWindow *parent, const std::string &fontName, int fontSize)
    : ZLabel(x, y, width, height, text.c_str(), alignment, parent, fontName, fontSize) {}

ZLabel::ZLabel(int x, int y, int width, int height, const wchar_t *text, int alignment,
               GLWindow *parent, const std::string &fontName, int fontSize)
    : ZLabel(x, y, width, height, text ? std::wstring(text) : std::wstring(), alignment, parent,
             fontName, fontSize) {}

ZLabel::ZLabel(int x, int y, int width, int height, const std::wstring &text, int alignment,
               GLWindow *parent, const std::string &fontName, int fontSize) {
    text_.SetInitialFont(fontName, fontSize);
    Init(x, y, width, height, text, alignment, parent);
}

ZLabel::~ZLabel() = default;

void ZLabel::Init(int x, int y, int width, int height, std::wstring text, int alignment,
                  GLWindow *parent) {
    text_.Set(std::move(text));
    alignment_ = alignment;
    Create(GL_RGBA, width, height, false, true, true, parent);
    Move(x, y);
}

// ---- render thread ----

void ZLabel::PrepareLocked(int w, int h, float a) {
    text_.Prepare([&](int textWidth, int fontSize) {
        return LabelTextPosition(w, h, a, textWidth, fontSize, alignment_);
    });
}

void ZLabel::Layout() {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    text_.MarkForLayout();
    PrepareLocked(w, h, a);
}

// Size and aspect are read before lock_ is taken, so no window call is made while it is held.
// text_ is created before its first layout.
void ZLabel::OnCreate(GLWindow *, GLCamera *) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    text_.Create();
    PrepareLocked(w, h, a);
}

void ZLabel::OnResize(GLWindow *, GLCamera *) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    text_.MarkForLayout();
    PrepareLocked(w, h, a);
    backgroundChanged_ = true;  // the strip spans the new aspect
}

// Layout runs on every paint to pick up text stored from other threads. The strip is rebuilt from
// aspect a only when flagged, and it is drawn before the text so the text lies over it.
void ZLabel::OnPaint(GLWindow *, GLCamera *, int) {
    const auto [w, h] = GetSize();
    const float a = GetAspect();
    ZLockGuard hold(lock_);
    PrepareLocked(w, h, a);
    if (backgroundChanged_) {
        VertexC4ubV2f strip[4];
        BuildQuad(strip, &backgroundColour_, a, 1.0f);
        background_.SetVertexData(strip, 4, GL_TRIANGLE_STRIP, GL_C4UB_V2F);
        backgroundChanged_ = false;
    }
    if (backgroundOn_) background_.Draw();
    text_.Draw();
}

// ---- any thread ----

void ZLabel::StoreText(std::wstring text, int alignment) {
    ZLockGuard hold(lock_);
    // Measuring needs the render thread's font: the next paint lays the text out.
    text_.Set(std::move(text));
    alignment_ = alignment;
}

// The one-argument overloads keep the alignment currently stored.
void ZLabel::SetText(const std::wstring &text) {
    SetText(text, GetAlignment());
}

void ZLabel::SetText(const wchar_t *text) {
    SetText(text, GetAlignment());
}

void ZLabel::SetText(const std::string &text) {
    SetText(text, GetAlignment());
}

void ZLabel::SetText(const char *text) {
    SetText(text, GetAlignment());
}

void ZLabel::SetText(const std::wstring &text, int alignment) {
    StoreText(text, alignment);
}

// A null pointer is ignored, and the old text and alignment are kept.
void ZLabel::SetText(const wchar_t *text, int alignment) {
    if (text) StoreText(text, alignment);
}

// The text goes through c_str, so it ends at its first null character.
void ZLabel::SetText(const std::string &text, int alignment) {
    SetText(text.c_str(), alignment);
}

// Only a successful conversion is stored; on failure the old text stays.
void ZLabel::SetText(const char *text, int alignment) {
    std::wstring wide;
    if (WidgetTextFromUtf8(text, &wide)) StoreText(std::move(wide), alignment);
}

std::string ZLabel::GetText() const {
    ZLockGuard hold(lock_);
    return WideToUtf8String(text_.Get());
}

std::wstring ZLabel::GetTextW() const {
    ZLockGuard hold(lock_);
    return text_.Get();
}

int ZLabel::GetAlignment() const {
    ZLockGuard hold(lock_);
    return alignment_;
}

// Records the request with text_ under lock_; the char overload ignores a null name.
void ZLabel::SetFont(const std::string &name, int size) {
    ZLockGuard hold(lock_);
    text_.RequestFont(name, size);
}

void ZLabel::SetFont(const char *name, int size) {
    if (name) SetFont(std::string(name), size);
}

// The colour is opaque, with alpha set to 255.
void ZLabel::SetTextColour(uint8_t r, uint8_t g, uint8_t b) {
    const uint32_t rgba = PackRgba(r, g, b, 255);
    SetTextColour(&rgba);
}

void ZLabel::SetTextColour(const uint32_t *rgba) {
    if (!rgba) return;
    ZLockGuard hold(lock_);
    text_.SetColour(*rgba);
}

void ZLabel::SetBackground(uint8_t g, uint8_t b, uint8_t a) {
    const uint32_t rgba = PackRgba(0, g, b, a);
    SetBackground(&rgba);
}

// Turns the strip on and flags it, so the next paint rebuilds it from this colour. A null pointer
// changes nothing.
void ZLabel::SetBackground(const uint32_t *rgba) {
    if (!rgba) return;
    ZLockGuard hold(lock_);
    backgroundColour_ = *rgba;
    backgroundOn_ = true;
    backgroundChanged_ = true;
}

// Returns the position from the last Prepare, which may predate text stored since.
ScreenPos ZLabel::GetTextPosition() const {
    ZLockGuard hold(lock_);
    return text_.Position();
}

int ZLabel::GetFontSize() const {
    ZLockGuard hold(lock_);
    return text_.FontSize();
}
