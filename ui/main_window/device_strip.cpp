#include "ui/main_window/device_strip.h"

#include <algorithm>
#include <cmath>

#include "ui/main_window/device_icons.h"
#include "ui/main_window/queue_controller_hooks.h"
#include "ui/user_files/settings.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"

namespace {

struct Strip {
    Strip() {
        animator.SetCurve(kDeviceStripCurve[0], kDeviceStripCurve[1], kDeviceStripCurve[2],
                          kDeviceStripCurve[3]);
        animator.SetDuration(kDeviceStripSlideMs);
    }

    // Window-manager lock.
    std::vector<MoIconDevice *> icons;
    std::vector<int> pageX;  // each icon's left edge at offset 0
    MoIconDevice *selected = nullptr;
    int width = 0;
    int y = 0;

    // Render thread.
    Animator animator;
    float offset = 0.0f;

    // The tab the UI thread asked for last and the render thread has not taken yet; -1 none.
    std::atomic<int> pendingTab{-1};
};

// A device list is outside input: a category with tens of thousands of icons, or millions of
// empty categories, would push a page position past what an int holds. Positions are worked out
// in 64 bits and kept within a range far beyond any screen.
constexpr int64_t kMaxStripPixels = int64_t{1} << 28;

int ClampStripPixels(int64_t pixels) {
    return static_cast<int>(std::clamp(pixels, -kMaxStripPixels, kMaxStripPixels));
}

// Never destroyed: an icon freed late still finds it.
Strip &S() {
    static Strip *strip = new Strip();
    return *strip;
}

// Every category up to `tab` remembers a device; a tab the page list does not reach yet takes
// its category's first device. The list can be shorter than the categories (an older settings
// file, a device list that grew).
int32_t RememberedDevice(int tab) {
    AppSettings &settings = GetAppSettings();
    std::vector<int32_t> pages = settings.GetPages();
    if (static_cast<int>(pages.size()) <= tab) {
        for (int t = static_cast<int>(pages.size()); t <= tab; ++t)
            pages.push_back(FirstDeviceOfCategory(t));
        settings.SetPages(pages);
    }
    int32_t device = pages[static_cast<size_t>(tab)];
    if (device == kNoDevice) {
        device = FirstDeviceOfCategory(tab);
        settings.SetPage(tab, device);
    }
    return device;
}

void SelectLocked(MoIconDevice *icon) {
    Strip &strip = S();
    if (strip.selected && strip.selected != icon) strip.selected->MarkSelected(false);
    if (icon) icon->MarkSelected(true);
    strip.selected = icon;
}

}  // namespace

// ---- MoIconDevice ----

MoIconDevice::MoIconDevice() = default;

MoIconDevice::MoIconDevice(int x, int y, int width, int height, int32_t deviceId, int32_t category)
    : deviceId_(deviceId), category_(category) {
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, y);
}

MoIconDevice::~MoIconDevice() = default;

// Derived from the state at each paint rather than set by each event, so that whatever order
// the press, the pointer and a change of selection come in, the icon shows what it is now.
uint8_t MoIconDevice::GetAlpha() const {
    if (IsSelected() || IsHeld()) return kAlphaSelected;
    return IsHovered() ? kAlphaHover : kAlphaIdle;
}

void MoIconDevice::BuildQuad() {
    DeviceIconRecord record;
    if (!FindDeviceIconRecord(deviceId_, &record)) return;
    SetWindowQuad(&quad_, record.tex, GetAspect());
    quad_.ShareTexture(GetDeviceIconAtlas());
    quad_.SetEnvMode(static_cast<float>(GL_MODULATE));
}

void MoIconDevice::OnCreate(GLWindow *, GLCamera *) {
    if (EnsureDeviceIconsLoaded(DefaultDeviceIconPath())) BuildQuad();
}

void MoIconDevice::OnResize(GLWindow *, GLCamera *) {
    BuildQuad();
}

void MoIconDevice::OnPaint(GLWindow *, GLCamera *, int) {
    quad_.SetTintAlpha(GetAlpha());
    quad_.Draw();
}

void MoIconDevice::OnDestroy(GLWindow *) {
    // The frame pass holds the window-manager lock here.
    Strip &strip = S();
    const auto at = std::find(strip.icons.begin(), strip.icons.end(), this);
    if (at != strip.icons.end()) {
        strip.pageX.erase(strip.pageX.begin() + (at - strip.icons.begin()));
        strip.icons.erase(at);
    }
    if (strip.selected == this) strip.selected = nullptr;
}

void MoIconDevice::OnClick(GLWindow *, int, const Point &, int) {
    SelectDeviceIcon(this);
}

// The second pointer chooses a device as the first one does; the strip keeps one selected icon
// and the settings name its device.
void MoIconDevice::OnAltClick(GLWindow *, int, const Point &, int) {
    SelectDeviceIcon(this);
}

// ---- the strip ----

void BuildDeviceIconStrip(int stripWidth, int y) {
    if (!HasDeviceIconRecords() && !EnsureDeviceIconsLoaded(DefaultDeviceIconPath())) return;
    const std::vector<DeviceIconRecord> records = GetDeviceIconRecords();
    if (records.empty()) return;
    AppSettings &settings = GetAppSettings();
    const int32_t selected = settings.selected;

    Strip &strip = S();
    GLWindowManager::Guard hold;
    strip.width = stripWidth;
    strip.y = y;
    int x = 0, width = kDefaultDeviceIconWidth, height = kDefaultDeviceIconHeight;
    for (size_t i = 0; i < records.size(); ++i) {
        const DeviceIconRecord &record = records[i];
        if (i == 0 || record.category != records[i - 1].category) {
            int count = 0;
            const DeviceIconSize size = GetDeviceIconSize(record.category, &count);
            width = size.width;
            height = size.height;
            x = ClampStripPixels(int64_t{stripWidth} * record.category +
                                 (stripWidth - int64_t{width} * count) / 2);
        }
        auto *icon = new MoIconDevice(x, y, width, height, record.deviceId, record.category);
        icon->SetClickCallback(OnDeviceIconClicked, nullptr);
        icon->SetAltClickCallback(OnDeviceIconClicked, nullptr);
        // A device listed twice: its first icon, the one SelectCurrentDeviceIcon finds too.
        if (record.deviceId == selected && !strip.selected) SelectLocked(icon);
        strip.icons.push_back(icon);
        strip.pageX.push_back(x);
        x = ClampStripPixels(int64_t{x} + width);
    }
    if (!strip.selected) {
        settings.selected = records.front().deviceId;
        SelectLocked(strip.icons.front());
    }
    RememberedDevice(records.back().category);
}

void SelectCurrentDeviceIcon() {
    const int32_t selected = GetAppSettings().selected;
    GLWindowManager::Guard hold;
    MoIconDevice *match = nullptr;
    for (MoIconDevice *icon : S().icons) {
        if (icon->GetDeviceId() != selected) continue;
        match = icon;
        break;
    }
    SelectLocked(match);
}

void SelectDeviceIcon(MoIconDevice *icon) {
    GLWindowManager::Guard hold;
    SelectLocked(icon);
}

void ScrollDeviceIconStrip(float offset) {
    Strip &strip = S();
    const int64_t dx = ClampStripPixels(std::llround(offset));
    {
        GLWindowManager::Guard hold;
        for (size_t i = 0; i < strip.icons.size(); ++i)
            strip.icons[i]->Move(ClampStripPixels(strip.pageX[i] + dx), strip.y);
    }
    strip.offset = offset;
}

void AnimateDeviceIconStrip() {
    Strip &strip = S();
    const int tab = strip.pendingTab.exchange(-1);
    if (tab >= 0) {
        int width = 0;
        {
            GLWindowManager::Guard hold;
            width = strip.width;
        }
        // A slide already under way goes on from where it is now, not from its old target.
        const float start = strip.animator.IsRunning() ? strip.animator.Value() : strip.offset;
        strip.animator.SetRange(start, -static_cast<float>(tab) * static_cast<float>(width));
        strip.animator.Start();
    }
    if (strip.animator.IsRunning()) ScrollDeviceIconStrip(strip.animator.Value());
}

void OnDeviceIconClicked(GLWindow *window, int, const Point *, int, void *) {
    auto *icon = dynamic_cast<MoIconDevice *>(window);
    if (!icon) return;
    AppSettings &settings = GetAppSettings();
    const int32_t device = icon->GetDeviceId();
    const int32_t previous = settings.selected.exchange(device);
    RememberedDevice(icon->GetCategory());
    settings.SetPage(icon->GetCategory(), device);
    if (settings.advanced && previous != device) ClearQueueThroughHook();
}

void OnCategoryTabChanged(GLWindow *, int index, void *) {
    if (index < 0) return;
    S().pendingTab.store(index);
    AppSettings &settings = GetAppSettings();
    settings.last_page = index;
    settings.selected = RememberedDevice(index);
    SelectCurrentDeviceIcon();
    ClearQueueThroughHook();
}

void SetDeviceIconsEnabled(bool enabled) {
    GLWindowManager::Guard hold;
    for (MoIconDevice *icon : S().icons) icon->SetEnabled(enabled);
}

std::vector<MoIconDevice *> GetDeviceIcons() {
    GLWindowManager::Guard hold;
    return S().icons;
}

MoIconDevice *GetSelectedDeviceIcon() {
    GLWindowManager::Guard hold;
    return S().selected;
}

float GetDeviceStripOffset() {
    return S().offset;
}

bool IsDeviceStripSliding() {
    return S().animator.IsRunning();
}

void SetDeviceStripClockForTests(AnimatorClock clock, void *user) {
    S().animator.SetClock(clock, user);
}

void ResetDeviceStripForTests() {
    Strip &strip = S();
    {
        GLWindowManager::Guard hold;
        strip.icons.clear();
        strip.pageX.clear();
        strip.selected = nullptr;
        strip.width = 0;
        strip.y = 0;
    }
    strip.animator.Stop();
    strip.animator.SetClock(nullptr, nullptr);
    strip.offset = 0.0f;
    strip.pendingTab = -1;
}
