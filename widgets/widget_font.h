#pragma once
// The font of a text-bearing widget: the skin's, or one of its own given as a file and a
// pixel size. A font of one's own is only recorded where it is asked for and taken by the text
// object on the render thread (fonts are loaded there). Not locked itself: the widget guards it
// with its own lock.

#include <string>

#include "gl/text.h"
#include "widgets/skin.h"

struct WidgetFont {
    // A font of one's own needs a file and a size a text can be read at.
    static constexpr int kMinOwnSize = 6;

    std::string name;                 // empty: the skin's font
    int size = kDefaultSkinFontSize;  // asked for
    bool pending = false;
    int sizeInUse = kDefaultSkinFontSize;  // what the text object draws with

    // Any thread: records a usable font of one's own for the next paint; false (nothing
    // changes) for an empty name or a size below kMinOwnSize.
    bool Request(const std::string &fontName, int fontSize);
    // Render thread, at set-up: a waiting font of one's own when it is usable, else the skin's.
    void ApplyAtCreate(GLText *text);
    // Render thread: a waiting usable font of one's own; true when the text object changed.
    bool ApplyPending(GLText *text);
};

// Strict UTF-8 into wide text; false, leaving *out alone, for null or ill-formed text.
bool WidgetTextFromUtf8(const char *text, std::wstring *out);
