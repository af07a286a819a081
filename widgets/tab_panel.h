#pragma once
// ZTabPanel: a top-level strip of tabs at the top edge of the screen, left to right. The
// selected tab stands at the strip's top, the others 8 pixels higher, so the selected one
// reaches 8 pixels further down. A press on a tab (the left button, or any button of the second
// pointer) selects it and then calls the tab callback, before the click.
//
// Threads: any thread may add, remove and select tabs; the tab list and the selection are
// guarded by the window-manager lock. The tab callback runs on the UI thread with no lock
// held (it is called from the press on the tab, which keeps the tab and the panel alive).

#include <string>
#include <vector>

#include "widgets/gl_window.h"
#include "widgets/tab_button.h"

class ZTabPanel : public GLWindow {
public:
    using TabFn = void (*)(GLWindow *tab, int index, void *user);

    // Where the tabs that are not selected stand, in pixels from the strip's top.
    static constexpr int kUnselectedY = -8;

    // No tabs, no window.
    ZTabPanel();
    // A strip at (x, 0) of the screen.
    ZTabPanel(int x, int width, int height);
    ~ZTabPanel() override;

    // Passes to every tab; the strip itself stays enabled, so a press on a disabled tab ends
    // at the strip and goes no further.
    void SetEnabled(bool enabled) override;

    // Selects the tab that is `window`; its index, or -1 (nothing changes) for another window.
    virtual int SelectByButton(GLWindow *window);
    // Ignored for an index out of range. Calls nobody.
    virtual void Select(int index);
    // -1 once the selected tab was removed, until the next Select.
    virtual int GetSelected() const;
    // Null when out of range.
    virtual ZTabButton *GetTab(int index) const;
    // Appends a tab `width` pixels wide, as high as the skin's tab; the first one is selected.
    // Returns its index.
    virtual int AddTab(const std::string &caption, int width);
    virtual int AddTab(const char *caption, int width);
    // Destroys the tab and closes the gap; nothing for a window or index that is no tab.
    virtual void RemoveTab(GLWindow *tab);
    virtual void RemoveTab(int index);
    virtual void SetTabCallback(TabFn fn, void *user);

    int GetTabCount() const;

    // A tab's mouse-down callbacks (the panel as user value).
    static void OnTabDown(GLWindow *tab, int button, const Point *local, int modifiers,
                          void *panel);
    static void OnAltTabDown(GLWindow *tab, int button, const Point *local, int modifiers,
                             void *panel);

private:
    void SelectLocked(int index);
    int IndexOfLocked(const GLWindow *window) const;
    void RemoveAtLocked(int index);
    void Pressed(GLWindow *tab);

    // Window-manager lock.
    int selected_ = 0;
    ZTabButton *selectedTab_ = nullptr;
    std::vector<ZTabButton *> tabs_;
    TabFn callback_ = nullptr;
    void *callbackUser_ = nullptr;
};
