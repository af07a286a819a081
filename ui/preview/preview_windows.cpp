/*
 * Records, disables, hides and restores the windows the window manager lists, each keyed by its
 * address together with its serial. RecordAndDisable starts a fresh record and disables, HideAll
 * adds newcomers to that record and hides, and Restore puts the recorded states back and then
 * empties the record. Each member holds the manager's guard while it walks the list of windows.
 */
#include "ui/preview/preview_windows.h"

#include <unordered_map>

#include "widgets/window_manager.h"

namespace {

PreviewWindowStates::Saved Capture(GLWindow *window) {
    return {window, window->GetSerial(), window->IsEnabled(), window->IsVisible()};
}

}  // namespace

// A linear scan. A listed window at a recorded address but with a different serial counts as not
// recorded, so a reused address gets its own entry.
bool PreviewWindowStates::IsRecorded(const GLWindow *window) const {
    for (const Saved &s : saved_)
        if (s.window == window && s.serial == window->GetSerial()) return true;
    return false;
}

void PreviewWindowStates::RecordAndDisable() {
    saved_.clear();
    GLWindowManager::Guard hold;
    const PtrList &all = GLWindowManager::GetWindowsLocked();
    saved_.reserve(all.count);
    for (uint32_t i = 0; i < all.count; ++i)
        saved_.push_back(Capture(static_cast<GLWindow *>(all.items[i])));
    // Every state is taken before any changes: disabling a parent must not be read back as a
    // child's own state.
    for (const Saved &s : saved_) s.window->SetEnabled(false);
}

void PreviewWindowStates::HideAll() {
    GLWindowManager::Guard hold;
    const PtrList &all = GLWindowManager::GetWindowsLocked();
    for (uint32_t i = 0; i < all.count; ++i) {
        auto *window = static_cast<GLWindow *>(all.items[i]);
        // A newcomer is captured before any hiding, so its visible flag is recorded as it really
        // was.
        if (!IsRecorded(window)) saved_.push_back(Capture(window));
    }
    for (uint32_t i = 0; i < all.count; ++i)
        static_cast<GLWindow *>(all.items[i])->SetVisible(false);
}

void PreviewWindowStates::Restore() {
    {
        GLWindowManager::Guard hold;
        const PtrList &all = GLWindowManager::GetWindowsLocked();
        // Alive means in the list now, with the serial it was recorded with.
        std::unordered_map<const GLWindow *, uint64_t> alive;
        alive.reserve(all.count);
        for (uint32_t i = 0; i < all.count; ++i) {
            auto *window = static_cast<GLWindow *>(all.items[i]);
            alive.emplace(window, window->GetSerial());
        }
        for (const Saved &s : saved_) {
            const auto found = alive.find(s.window);
            // A reused address can appear twice in the record; only the entry whose serial matches
            // the live window is applied.
            if (found == alive.end() || found->second != s.serial) continue;
            s.window->SetVisible(s.visible);
            s.window->SetEnabled(s.enabled);
        }
    }
    // The record is cleared after the guard is released, since only this object reads it.
    saved_.clear();
}
