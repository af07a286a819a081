/*
 * Setters only record text, font and colour; the render thread's Create, Prepare and Draw apply
 * them, and layoutNeeded_ asks Prepare to call the owner's Place again.
 */
#include "widgets/widget_text.h"

#include <utility>

#include "platform/text_encoding.h"
#include "widgets/widget_draw.h"

namespace {

bool Usable(const std::string &name, int size) {
    return !name.empty() && size >= WidgetText::kMinOwnFontSize;
}

}  // namespace

void WidgetText::Set(std::wstring text) {
    text_ = std::move(text);
    // Before Create nothing is placed yet, and Create flags the layout itself.
    if (created_) layoutNeeded_ = true;
}

bool WidgetText::RequestFont(const std::string &name, int size) {
    if (!Usable(name, size)) return false;
    SetInitialFont(name, size);
    return true;
}

void WidgetText::SetInitialFont(const std::string &name, int size) {
    fontName_ = name;
    fontSize_ = size;
    // An unusable name and size still wait here: ApplyWaitingFont refuses them, and Create then
    // drops them for the skin's font.
    fontWaiting_ = !name.empty();
}

void WidgetText::EffectiveFont(std::string *name, int *size) const {
    if (Usable(fontName_, fontSize_)) {
        *name = fontName_;
        *size = fontSize_;
        return;
    }
    *name = GetSkinFontName();
    *size = GetSkinFontSize();
}

void WidgetText::SetColour(uint32_t rgba) {
    colour_ = rgba;
    customColour_ = true;
}

bool WidgetText::ApplyWaitingFont() {
    if (!fontWaiting_ || !Usable(fontName_, fontSize_)) return false;
    object_.SetFont(fontName_.c_str(), fontSize_, 0);
    sizeInUse_ = fontSize_;
    fontWaiting_ = false;
    // A new font changes the text's width, so the placement is redone.
    layoutNeeded_ = true;
    return true;
}

void WidgetText::Create() {
    if (!ApplyWaitingFont()) {
        fontWaiting_ = false;
        sizeInUse_ = GetSkinFontSize();
        object_.SetFont(GetSkinFontName().c_str(), sizeInUse_, 0);
    }
    if (!customColour_) {
        uint8_t skin[4];
        GetSkinFontColour(skin);
        colour_ = PackRgba(skin);
    }
    created_ = true;
    layoutNeeded_ = true;
}

void WidgetText::Prepare(const Place &place) {
    ApplyWaitingFont();
    if (!layoutNeeded_) return;
    // An empty text is not measured and is placed as 0 pixels wide.
    const int width = text_.empty() ? 0 : object_.TextWidthW(text_);
    position_ = place(width, sizeInUse_);
    layoutNeeded_ = false;
}

void WidgetText::Draw(uint8_t alpha) {
    if (text_.empty()) return;
    // An alpha below 255 replaces the colour's own alpha rather than scaling it: 128 turns opaque
    // white into half-transparent white.
    const uint32_t colour = alpha < 255 ? WithAlpha(colour_, alpha) : colour_;
    object_.SetColor(&colour);
    object_.AddTranslation(position_.x, position_.y, 0.0f);
    object_.Draw(text_);
}

bool WidgetTextFromUtf8(const char *text, std::wstring *out) {
    if (!text || !IsValidUtf8(text)) return false;
    *out = Utf8ToWString(text);
    return true;
}
