#pragma once
// ZCheckBox: the skin's box at the left edge, its check mark over it while checked, and a
// caption 6 pixels to the right. A click with any button toggles it; the owner's click
// callback runs after the toggle and reads IsChecked. A left press tints the box until the
// release; a disabled check box draws box, mark and caption at half alpha.
//
// Threads: any thread may set and read the caption, its font and colour (under the check-box
// lock) and the checked flag (an atomic). Measuring the caption and loading a font happen on
// the render thread: a caption set elsewhere is laid out at the next paint. Lock order: the
// window-manager lock, then the check-box lock; nothing is called out while it is held.

#include <atomic>
#include <cstdint>
#include <string>

#include "gl/gl_tex.h"
#include "gl/layout.h"
#include "platform/z_lock.h"
#include "widgets/pressable.h"
#include "widgets/skin.h"
#include "widgets/widget_text.h"

// Where the caption's centre goes, in the window's units, for a window of w x h pixels with
// aspect a, a box boxWidth pixels wide, a caption textWidth pixels wide and a font of fontSize
// pixels: its left edge 6 pixels right of the box.
ScreenPos CheckBoxCaptionPosition(int w, int h, float a, int boxWidth, int textWidth, int fontSize);

class ZCheckBox : public ZPressable {
public:
    // The tint of the box while it is pressed.
    static constexpr uint8_t kPressTint[4] = {197, 216, 255, 255};

    // No caption, no window.
    ZCheckBox();
    // A null pointer means no caption; UTF-8 that does not convert gives no caption.
    ZCheckBox(int x, int y, int width, int height, const char *caption, GLWindow *parent);
    ZCheckBox(int x, int y, int width, int height, const std::string &caption, GLWindow *parent);
    ZCheckBox(int x, int y, int width, int height, const wchar_t *caption, GLWindow *parent);
    ZCheckBox(int x, int y, int width, int height, const std::wstring &caption, GLWindow *parent);
    ~ZCheckBox() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    void OnClick(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltClick(GLWindow *window, int button, const Point &local, int modifiers) override;

    // Taken only with a name and a size above 5; applied at the next paint.
    virtual void SetFont(const std::string &name, int size);
    virtual void SetFont(const char *name, int size);
    virtual std::wstring GetTextW() const;
    virtual std::string GetText() const;
    virtual bool IsChecked() const { return checked_.load(); }
    // Raises no event.
    virtual void SetChecked(bool checked) { checked_ = checked; }

    // A null text or UTF-8 that does not convert changes nothing.
    void SetText(const char *caption);
    void SetText(const std::string &caption);
    void SetText(const wchar_t *caption);
    void SetText(const std::wstring &caption);
    // A caption colour of the owner's, kept instead of the skin's from then on.
    void SetCaptionBlack();
    // R, G, B, A bytes in memory order; null is ignored.
    void SetCaptionColour(const uint32_t *rgba);
    // Render thread.
    void BuildQuads();
    void Layout();

    ScreenPos GetCaptionPosition() const;
    // The box's tint as the next paint draws it, packed.
    uint32_t GetBoxTint() const;

    static const SkinRect &GetSkinBoxRect();
    static const SkinRect &GetSkinCheckRect();
    // The skin box's height, 22 before the skin is loaded.
    static int GetSkinBoxHeight();

private:
    void Init(int x, int y, int width, int height, std::wstring caption, GLWindow *parent);
    void StoreText(std::wstring caption);
    void PrepareLocked(int w, int h, float a);

    std::atomic<bool> checked_{false};
    mutable ZLock lock_;  // guards the caption
    WidgetText caption_;
    GLTex box_;        // render thread
    GLTex checkMark_;  // render thread
};
