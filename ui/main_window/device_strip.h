#pragma once
// The device icon strip under the category tabs: one page per category, as wide as the window,
// the category's icons centred on it. Choosing a tab slides the strip to that page; clicking an
// icon chooses the device whose preset and output name the queue uses.
//
// Threads:
// - The icons are built, painted and moved on the render thread (BuildDeviceIconStrip,
//   ScrollDeviceIconStrip, AnimateDeviceIconStrip); their pointer handlers, OnDeviceIconClicked
//   and OnCategoryTabChanged run on the UI thread; the queue enables and disables the icons
//   from its own thread.
// - The icon list, the selected icon and the page places are guarded by the window-manager
//   lock. The slide itself belongs to the render thread alone: the UI thread only hands over
//   the tab to slide to (an atomic), which the next frame picks up, so the strip's place and
//   the slide's start are never read half way from another thread.
// - The settings touched (`selected`, `last_page`, the page list, `advanced`) are the
//   program's settings (ui/user_files/settings.h).

#include <atomic>
#include <cstdint>
#include <vector>

#include "gl/animation.h"
#include "gl/gl_tex.h"
#include "widgets/pressable.h"

// One icon: a top-level window showing its device's picture from the atlas, dimmed unless it is
// selected, pressed or under the pointer.
class MoIconDevice : public ZPressable {
public:
    static constexpr uint8_t kAlphaSelected = 255;  // also while pressed
    static constexpr uint8_t kAlphaHover = 180;
    static constexpr uint8_t kAlphaIdle = 80;

    // Device -1, no window.
    MoIconDevice();
    // A top-level window of that size at (x, y) of the screen.
    MoIconDevice(int x, int y, int width, int height, int32_t deviceId, int32_t category);
    ~MoIconDevice() override;

    void OnCreate(GLWindow *window, GLCamera *camera) override;
    void OnResize(GLWindow *window, GLCamera *camera) override;
    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override;
    void OnDestroy(GLWindow *window) override;
    void OnClick(GLWindow *window, int button, const Point &local, int modifiers) override;
    void OnAltClick(GLWindow *window, int button, const Point &local, int modifiers) override;

    int32_t GetDeviceId() const { return deviceId_; }
    int32_t GetCategory() const { return category_; }
    bool IsSelected() const { return selected_.load(); }
    // The alpha the next paint draws with.
    uint8_t GetAlpha() const;
    // The flag alone; the strip's selection goes through SelectDeviceIcon, which keeps one.
    void MarkSelected(bool selected) { selected_ = selected; }

private:
    void BuildQuad();

    int32_t deviceId_ = -1;
    int32_t category_ = 0;
    std::atomic<bool> selected_{false};
    GLTex quad_;  // render thread
};

// Creates the icons of every record, page by page, the strip's top edge at y; selects the icon
// of the selected device, or, when none has one, the first icon and makes its device the
// selected one. Gives every category a remembered device. Render thread, once.
void BuildDeviceIconStrip(int stripWidth, int y);
// Makes the icon of the first record with the selected device the selected icon; when no icon
// has that device, no icon shows as selected. Any thread.
void SelectCurrentDeviceIcon();
// Makes the icon the selected one and the icon selected before an ordinary one. Any thread.
void SelectDeviceIcon(MoIconDevice *icon);
// Moves every icon to its page place + offset (pixels, 0 or minus whole pages). Render thread.
void ScrollDeviceIconStrip(float offset);
// One step of the slide to the tab chosen last: starts the slide when a new tab was handed over
// and moves the strip while it runs. Every frame, from the per-frame hook. Render thread.
void AnimateDeviceIconStrip();

// The icons' click callback: the icon's device becomes the selected one and the one its
// category remembers; in advanced mode a change of device empties the queue. UI thread.
void OnDeviceIconClicked(GLWindow *icon, int button, const Point *local, int modifiers, void *user);
// The category tabs' callback: slides to the tab's page, selects the device the tab remembers
// and empties the queue. UI thread.
void OnCategoryTabChanged(GLWindow *tab, int index, void *user);

// Enables or disables every icon. Any thread.
void SetDeviceIconsEnabled(bool enabled);
// The icons in record order (a copy taken under the window-manager lock).
std::vector<MoIconDevice *> GetDeviceIcons();
MoIconDevice *GetSelectedDeviceIcon();
// The strip's offset as last moved. Render thread.
float GetDeviceStripOffset();
bool IsDeviceStripSliding();

// The slide takes this long, eased by this curve.
inline constexpr uint32_t kDeviceStripSlideMs = 500;
inline constexpr float kDeviceStripCurve[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// Tests: a clock of their own for the slide (null restores the process clock), and a strip
// forgotten after every window was destroyed. Render thread.
void SetDeviceStripClockForTests(AnimatorClock clock, void *user);
void ResetDeviceStripForTests();
