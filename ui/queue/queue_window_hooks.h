#pragma once
// What the queue needs from the main window and its popups. Installed at start-up (the queue
// controller keeps them); a missing hook does nothing (reads: controls enabled, no popup open,
// the last category tab).

struct QueueWindowHooks {
    // Disables (busy) or enables the device icons, the category tabs, the destination chooser
    // and Preferences, and gives Start and Pause the matching state while no converter runs.
    void (*setControlsBusy)(bool busy) = nullptr;
    // False while a popup window is open: dropped files are refused then.
    bool (*controlsEnabled)() = nullptr;
    bool (*preferencesOpen)() = nullptr;
    bool (*preferencesEnabled)() = nullptr;
    // The per-file settings window: open now, and closing it (with its choices kept).
    bool (*fileSettingsOpen)() = nullptr;
    void (*closeFileSettings)() = nullptr;
    // A row is going (null: every row): the per-file window open for it closes without handing
    // anything back. Called with no lock held.
    void (*discardFileSettingsOf)(const void *row) = nullptr;
    // The selected category tab.
    int (*selectedCategory)() = nullptr;
};
void InstallQueueWindowHooks(const QueueWindowHooks &hooks);
