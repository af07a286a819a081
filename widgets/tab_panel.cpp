/*
 * Keeps the tab list, the selected index and the selected tab under the window-manager lock: each
 * public method takes a Guard and hands off to a Locked helper that checks the lock is held.
 * Selection is shown only by position, with the old tab moved to kUnselectedY and the new one to
 * 0, left edges unchanged. Presses reach Pressed through the mouse-down callbacks that AddTab
 * sets.
 */
#include "widgets/tab_panel.h"

#include "widgets/window_manager.h"

namespace {

using Guard = GLWindowManager::Guard;

// The tab's left edge in its strip.
int LeftOf(const GLWindow *tab) {
    // r[0] of the clip rect serves as the left edge; AddTab reads r[2] as the right one.
    int r[4];
    tab->GetClipRect(r);
    return r[0];
}

}  // namespace

ZTabPanel::ZTabPanel() = default;

ZTabPanel::ZTabPanel(int x, int width, int height) {
    Create(GL_RGBA, width, height, false, true, true, nullptr);
    Move(x, 0);
}

ZTabPanel::~ZTabPanel() = default;

void ZTabPanel::SetEnabled(bool enabled) {
    Guard hold;
    for (ZTabButton *tab : tabs_) tab->SetEnabled(enabled);
}

int ZTabPanel::IndexOfLocked(const GLWindow *window) const {
    GLWindowManager::CheckLocked(__func__);
    for (size_t i = 0; i < tabs_.size(); ++i)
        if (tabs_[i] == window) return static_cast<int>(i);
    return -1;
}

void ZTabPanel::SelectLocked(int index) {
    GLWindowManager::CheckLocked(__func__);
    // This also covers the -1 that IndexOfLocked gives for a window that is no tab. Selecting the
    // selected tab moves it up and back, so it ends at 0.
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    if (selectedTab_) selectedTab_->Move(LeftOf(selectedTab_), kUnselectedY);
    selected_ = index;
    selectedTab_ = tabs_[index];
    selectedTab_->Move(LeftOf(selectedTab_), 0);
}

int ZTabPanel::SelectByButton(GLWindow *window) {
    Guard hold;
    const int index = IndexOfLocked(window);
    SelectLocked(index);
    return index;
}

void ZTabPanel::Select(int index) {
    Guard hold;
    SelectLocked(index);
}

int ZTabPanel::GetSelected() const {
    Guard hold;
    return selected_;
}

ZTabButton *ZTabPanel::GetTab(int index) const {
    Guard hold;
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return nullptr;
    return tabs_[index];
}

int ZTabPanel::GetTabCount() const {
    Guard hold;
    return static_cast<int>(tabs_.size());
}

int ZTabPanel::AddTab(const char *caption, int width) {
    Guard hold;
    const bool first = tabs_.empty();
    int x = 0, y = 0;
    if (!first) {
        int r[4];
        // The new tab starts at r[2] of the last tab's clip rect: with widths 80 and 100, the
        // third tab goes at x 180.
        tabs_.back()->GetClipRect(r);
        x = r[2];
        y = kUnselectedY;
    }
    auto *tab = new ZTabButton(x, y, width, ZTabButton::GetSkinHeight(), caption, this);
    tab->SetMouseDownCallback(&OnTabDown, this);
    tab->SetAltMouseDownCallback(&OnAltTabDown, this);
    tabs_.push_back(tab);
    if (first) {
        selected_ = 0;
        selectedTab_ = tab;
    }
    return static_cast<int>(tabs_.size()) - 1;
}

int ZTabPanel::AddTab(const std::string &caption, int width) {
    return AddTab(caption.c_str(), width);
}

void ZTabPanel::RemoveAtLocked(int index) {
    GLWindowManager::CheckLocked(__func__);
    if (index < 0 || index >= static_cast<int>(tabs_.size())) return;
    ZTabButton *tab = tabs_[index];
    // The width is taken before Destroy, and each later tab moves left by it: removing the
    // 100-wide tab from widths 80, 100, 60 moves the last tab from 180 to 80.
    const int width = tab->GetSize().first;
    tabs_.erase(tabs_.begin() + index);
    tab->Destroy();
    for (size_t i = index; i < tabs_.size(); ++i)
        tabs_[i]->Move(LeftOf(tabs_[i]) - width, tabs_[i] == selectedTab_ ? 0 : kUnselectedY);
    // The selection follows its tab; with the selected tab gone, nothing is selected.
    if (tab == selectedTab_) {
        selectedTab_ = nullptr;
        selected_ = -1;
    } else if (index < selected_) {
        // A tab before the selected one went, so the index drops by one while selectedTab_ stays.
        --selected_;
    }
}

void ZTabPanel::RemoveTab(GLWindow *tab) {
    Guard hold;
    RemoveAtLocked(IndexOfLocked(tab));
}

void ZTabPanel::RemoveTab(int index) {
    Guard hold;
    RemoveAtLocked(index);
}

void ZTabPanel::SetTabCallback(TabFn fn, void *user) {
    Guard hold;
    callback_ = fn;
    callbackUser_ = user;
}

void ZTabPanel::Pressed(GLWindow *tab) {
    const int index = SelectByButton(tab);
    TabFn fn = nullptr;
    void *user = nullptr;
    {
        Guard hold;
        fn = callback_;
        user = callbackUser_;
    }
    if (fn && index >= 0) fn(tab, index, user);
}

void ZTabPanel::OnTabDown(GLWindow *tab, int button, const Point *, int, void *panel) {
    if (ZPressable::IsPressButton(button, false)) static_cast<ZTabPanel *>(panel)->Pressed(tab);
}

void ZTabPanel::OnAltTabDown(GLWindow *tab, int button, const Point *, int, void *panel) {
    if (ZPressable::IsPressButton(button, true)) static_cast<ZTabPanel *>(panel)->Pressed(tab);
}
