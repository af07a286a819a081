#pragma once
// ZLabel: one line of text in the skin font (or a font of its own), aligned left, centred or
// right, over an optional plain background. Owners learn of clicks through the click callback
// of GLWindow; the label's look does not change under the pointer, but its pressed and hovered
// state can be read like any pressable widget's (pressable.h).
//
// Threads: any thread may set and read the text, the alignment, the font, the text colour and
// the background; the label lock guards them all. Measuring and placing the text (Layout) and
// loading a font happen on the render thread only: a text set from another thread is stored
// with a mark, and the next paint lays it out. Lock order: the window-manager lock, then the
// label lock; nothing is called out while the label lock is held.

#include <cstdint>
#include <string>

#include "gl/gl_obj.h"
#include "gl/layout.h"
#include "platform/z_lock.h"
#include "widgets/pressable.h"
#include "widgets/skin.h"
#include "widgets/widget_text.h"

// Where a label puts the centre of its text, in the window's own units, for a window of w x h
// pixels with aspect a, a text textWidth pixels wide and a font of fontSize pixels.
// Alignment 0 left, 1 centred, 2 right; any other value centres on a whole pixel.
ScreenPos LabelTextPosition(int w, int h, float a, int textWidth, int fontSize, int alignment);

class ZLabel : public ZPressable {
public:
    static constexpr int kAlignLeft = 0;
    static constexpr int kAlignCentre = 1;
    static constexpr int kAlignRight = 2;

    // No text, centred, no window: nothing shows until Create.
    ZLabel();
    // The status text of a queue row: "queued", right-aligned.
    ZLabel(int x, int y, int width, int height, GLWindow *parent);
    // A null pointer means no text; UTF-8 that does not convert gives no text.
    ZLabel(int x, int y, int width, int height, const char *text, int alignment, GLWindow *parent);
    ZLabel(int x, int y, int width, int height, const std::string &text, int alignment,
           GLWindow *parent);
    ZLabel(int x, int y, int width, int height, const wchar_t *text, int alignment,
           GLWindow *parent);
    ZLabel(int x, int y, int width, int height, const std::wstring &text, int alignment,
           GLWindow *parent);
    // The same with a font of its own (a font file and a pixel size).
    ZLabel(int x, int y, int width, int height, const char *text, int alignment, GLWindow *parent,
           const std::string &fontName, int fontSize);
    ZLabel(int x, int y, int width, int height, const std::string &text, int alignment,
           GLWindow *parent, const std::string &fontName, int fontSize);
    ZLabel(int x, int y, int width, int height, const wchar_t *text, int alignment,
           GLWindow *parent, const std::string &fontName, int fontSize);
    ZLabel(int x, int y, int width, int height, const std::wstring &text, int alignment,
           GLWindow *parent, const std::string &fontName, int fontSize);
    ~ZLabel() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;

    // A null text or UTF-8 that does not convert changes nothing.
    virtual void SetText(const std::wstring &text);
    virtual void SetText(const wchar_t *text);
    virtual void SetText(const std::string &text);
    virtual void SetText(const char *text);
    virtual void SetText(const std::wstring &text, int alignment);
    virtual void SetText(const wchar_t *text, int alignment);
    virtual void SetText(const std::string &text, int alignment);
    virtual void SetText(const char *text, int alignment);
    virtual std::string GetText() const;
    virtual std::wstring GetTextW() const;
    virtual int GetAlignment() const;
    // Taken only with a name and a size above 5; applied at the next paint.
    virtual void SetFont(const std::string &name, int size);
    virtual void SetFont(const char *name, int size);

    // Before the label is set up, the colour also stays through set-up instead of the skin's.
    void SetTextColour(uint8_t r, uint8_t g, uint8_t b);
    // R, G, B, A bytes in memory order; null is ignored.
    void SetTextColour(const uint32_t *rgba);
    // The background becomes (0, g, b, a): red stays 0, and (0, 0, 0) is fully transparent.
    void SetBackground(uint8_t g, uint8_t b, uint8_t a);
    // R, G, B, A bytes in memory order, taken as they are; null is ignored.
    void SetBackground(const uint32_t *rgba);
    // Measures and places the text now. Render thread.
    void Layout();

    // The text's centre as last laid out, and the font size in use.
    ScreenPos GetTextPosition() const;
    int GetFontSize() const;

private:
    void Init(int x, int y, int width, int height, std::wstring text, int alignment,
              GLWindow *parent);
    void PrepareLocked(int w, int h, float a);
    void StoreText(std::wstring text, int alignment);

    mutable ZLock lock_;  // guards everything below but the background mesh
    WidgetText text_;
    int alignment_ = kAlignCentre;
    GLObj background_;  // render thread
    uint32_t backgroundColour_ = 0;
    bool backgroundOn_ = false;
    bool backgroundChanged_ = false;
};
