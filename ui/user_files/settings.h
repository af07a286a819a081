#pragma once
// The user's preferences: destination, hand-over and conversion options, the chosen device and
// the device remembered for each category tab. They live in the per-user file "preset", read once
// at start-up and written at shutdown.
//
// Threads: the numbers are atomics, written by the UI thread and read by the queue worker and
// the engine at any time. The texts and the page list are guarded by the settings' own lock,
// which is a leaf: nothing else is called while it is held, so it may be taken under any other
// lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// The per-user file of the preferences.
inline constexpr const char *kPresetFileName = "preset";

// Destination choices, in the order of the destination chooser's items.
inline constexpr int32_t kDestMovies = 0;
inline constexpr int32_t kDestDocuments = 1;
inline constexpr int32_t kDestDesktop = 2;
inline constexpr int32_t kDestSourceFolder = 3;
inline constexpr int32_t kDestChosenFolder = 4;

// The device each category tab starts with, in tab order.
inline constexpr std::array<int32_t, 9> kDefaultDevicePages = {39, 16, 18, 10, 22, 29, 35, 42, 52};
// A tab that remembers no device.
inline constexpr int32_t kNoDevice = -1;

// The settings file is tag text, which has no escaping: a folder name holding "<" or ">" could
// end an entry early and spoil every setting after it. The folder chooser refuses such a folder
// with this message (caption kUnstorableFolderCaption) and falls back to "Movies".
inline constexpr const char *kUnstorableFolderText =
    "The chosen folder cannot be used as destination because its path contains \"<\" or "
    "\">\".\nPlease choose another folder.";
inline constexpr const char *kUnstorableFolderCaption = "Choose Path";

// True when the settings file can hold the folder text as it is.
bool IsStorableFolder(const std::string &folder);

// Any thread.
class AppSettings {
public:
    AppSettings();
    AppSettings(const AppSettings &) = delete;
    AppSettings &operator=(const AppSettings &) = delete;

    // Back to the values before any file was read (the page list empty).
    void Reset();

    std::atomic<int32_t> dest{kDestMovies};  // one of kDest*
    std::atomic<int32_t> send_itunes{0};     // hand finished files to the music library
    std::atomic<int32_t> audio_sync{0};      // force audio sync
    std::atomic<int32_t> remux{1};           // copy streams when they already fit
    std::atomic<int32_t> advanced{0};        // the queue waits for Start
    std::atomic<int32_t> selected{-1};       // the chosen device id
    std::atomic<int32_t> last_page{0};       // the selected category tab

    // The folder of kDestChosenFolder. SetDestPath refuses (false, nothing changes) a folder that
    // IsStorableFolder rejects.
    std::string GetDestPath() const;
    bool SetDestPath(const std::string &folder);

    // The device remembered for each category tab, by tab index.
    std::vector<int32_t> GetPages() const;
    void SetPages(std::vector<int32_t> pages);
    // kNoDevice for a negative tab or one past the list.
    int32_t GetPage(int tab) const;
    // A tab past the list grows it; the tabs in between remember kNoDevice. Negative tabs are
    // ignored.
    void SetPage(int tab, int32_t deviceId);

    // The folder outputs go to, ending in "/", or "" for outputs beside their sources. Derived
    // from the destination choice by the main window and never stored.
    std::string GetDestinationFolder() const;
    void SetDestinationFolder(const std::string &folder);

private:
    mutable std::mutex lock_;
    // Guarded by lock_.
    std::string destPath_;
    std::vector<int32_t> pages_;
    std::string destinationFolder_;
};

// The program's settings.
AppSettings &GetAppSettings();

// The chosen device, for the engine's device accessor (SetDeviceIdAccessor).
int SelectedDeviceId();

// Reads a "preset" file into the settings. A missing, unreadable or damaged file, or one without
// a "root" entry, is read as the old form that held only the device id: `selected` becomes its
// number (0 for an empty text) and the pages the defaults; nothing else changes. Inside "root" a
// missing number reads as 0, and tabs past the stored pages get their defaults. Always true.
bool LoadSettings(AppSettings &settings, const std::string &path);
// Writes the settings as a "preset" file (legacy form, replacing the old file only once the new
// one is complete). "dest_path" is written only for kDestChosenFolder. True when it was written.
bool SaveSettings(const AppSettings &settings, const std::string &path);

// The same for the program's settings (GetAppSettings).
bool LoadSettings(const char *path);
bool LoadSettings(const std::string &path);
bool SaveSettings(const char *path);
bool SaveSettings(const std::string &path);
