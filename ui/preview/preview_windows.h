#pragma once
// The states of the windows a preview takes over: every window is disabled while the picture
// fades in and hidden while it plays, and afterwards each gets back exactly the enabled and
// visible state it had.
//
// Windows come and go while a preview runs (a combo list closing, a scroll bar made again, a
// queue row finishing), so the record is kept per window, by its address and its serial, never
// by its place in the list of all windows: a window that is gone is skipped, and a new window
// that happens to get a freed window's address is not mistaken for it.
//
// One owner thread (the preview's, the UI thread) calls every member; each takes the
// window-manager lock itself, so the caller must not hold a lock that comes after it.

#include <cstddef>
#include <cstdint>
#include <vector>

class GLWindow;

class PreviewWindowStates {
public:
    struct Saved {
        GLWindow *window = nullptr;
        uint64_t serial = 0;
        bool enabled = false;
        bool visible = false;
    };

    // Forgets the old record, records every window and disables it.
    void RecordAndDisable();
    // Hides every window. A window that came after RecordAndDisable is recorded first, so it
    // also gets its state back.
    void HideAll();
    // Gives every recorded window that still exists its recorded state, then forgets the record.
    void Restore();

    const std::vector<Saved> &Record() const { return saved_; }

private:
    bool IsRecorded(const GLWindow *window) const;

    std::vector<Saved> saved_;
};
