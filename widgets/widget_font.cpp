/*
 * Records a requested font under the widget's lock and applies it to the text object on the render
 * thread, falling back to the skin's font at set-up.
 */
#include "widgets/widget_font.h"

#include "platform/text_encoding.h"

namespace {

bool Usable(const std::string &name, int size) {
    return !name.empty() && size >= WidgetFont::kMinOwnSize;
}

}  // namespace

bool WidgetFont::Request(const std::string &fontName, int fontSize) {
    if (!Usable(fontName, fontSize)) return false;
    name = fontName;
    size = fontSize;
    pending = true;
    return true;
}

void WidgetFont::ApplyAtCreate(GLText *text) {
    if (ApplyPending(text)) return;
    // Nothing usable was waiting: the request is dropped and the skin's font and size are taken.
    pending = false;
    sizeInUse = GetSkinFontSize();
    text->SetFont(GetSkinFontName().c_str(), sizeInUse, 0);
}

bool WidgetFont::ApplyPending(GLText *text) {
    if (!pending || !Usable(name, size)) return false;
    text->SetFont(name.c_str(), size, 0);
    sizeInUse = size;
    pending = false;
    return true;
}

bool WidgetTextFromUtf8(const char *text, std::wstring *out) {
    if (!text || !IsValidUtf8(text)) return false;
    *out = Utf8ToWString(text);
    return true;
}
