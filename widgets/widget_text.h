#pragma once
// One line of text of a widget: the text, its font (the skin's, or one of its own given as a
// file and a pixel size), its colour, and where its centre goes in the window's units.
//
// Not locked itself: the owning widget holds its own lock around every call. The setters may be
// called on any thread; measuring, loading fonts and drawing (Create, Prepare, Draw) belong to
// the render thread, so a text or font set elsewhere takes effect at the next paint.

#include <cstdint>
#include <functional>
#include <string>

#include "gl/layout.h"
#include "gl/text.h"
#include "widgets/skin.h"

class WidgetText {
public:
    // A font of one's own needs a file and a size a text can be read at.
    static constexpr int kMinOwnFontSize = 6;
    // The centre of a text `textWidth` pixels wide in a font of `fontSize` pixels.
    using Place = std::function<ScreenPos(int textWidth, int fontSize)>;

    void Set(std::wstring text);
    const std::wstring &Get() const { return text_; }
    // A usable font of one's own for the next paint; false (nothing changes) for an empty
    // name or a size below kMinOwnFontSize.
    bool RequestFont(const std::string &name, int size);
    // A font named at construction: taken at set-up when it is usable, else the skin's.
    void SetInitialFont(const std::string &name, int size);
    // R, G, B, A bytes in memory order; kept through set-up instead of the skin's colour.
    void SetColour(uint32_t rgba);
    int FontSize() const { return sizeInUse_; }
    // The font the text is drawn in once set up: its own when usable, else the skin's.
    void EffectiveFont(std::string *name, int *size) const;
    ScreenPos Position() const { return position_; }
    bool IsCreated() const { return created_; }

    // Render thread. Set-up: the waiting font of one's own or the skin's font, and the skin's
    // colour unless one was set.
    void Create();
    // The text is placed again at the next Prepare (the window's size changed).
    void MarkForLayout() { layoutNeeded_ = true; }
    // A waiting font, then the placement when anything changed.
    void Prepare(const Place &place);
    // Draws the text at its place in its colour with `alpha` in place of the colour's own
    // alpha when it is below 255.
    void Draw(uint8_t alpha = 255);

private:
    bool ApplyWaitingFont();

    GLText object_;
    std::wstring text_;
    ScreenPos position_;
    std::string fontName_;  // empty: the skin's font
    int fontSize_ = kDefaultSkinFontSize;
    int sizeInUse_ = kDefaultSkinFontSize;
    bool fontWaiting_ = false;
    bool created_ = false;
    bool layoutNeeded_ = false;
    bool customColour_ = false;
    uint32_t colour_ = 0xFFFFFFFFu;
};

// Strict UTF-8 into wide text; false, leaving *out alone, for null or ill-formed text.
bool WidgetTextFromUtf8(const char *text, std::wstring *out);
