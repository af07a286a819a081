#pragma once
// The program's fixed places: its own path, the data folder beside it, the per-user folder, and
// the user's desktop, documents and videos folders.
//
// InitApplicationFolders runs once on the UI thread before any worker thread exists; afterwards
// ProgramPath, DataFolder and UserFolder are read-only and may be read from any thread. The
// known-folder functions may be called from any thread at any time.

#include <string>

// Where the folders come from. Empty fields mean "ask the system"; tests fill them in so they
// never touch the real account.
struct AppFolderOptions {
    // Full path of the running executable. Empty: the real executable (/proc/self/exe).
    std::string programPath;
    // Base of the per-user folder. Empty: $XDG_CONFIG_HOME, else $HOME/.config.
    std::string configHome;
    // Home folder for the known folders. Empty: the desktop's user-dirs table, then $HOME.
    // When set, the user-dirs table is not consulted and only the fallbacks under it are used.
    std::string homeFolder;
};

// Computes the program path, data folder, per-user folder (created with mode 0700 when missing)
// and version text, and records the calling thread as the UI thread. UI thread, at start-up.
void InitApplicationFolders();
void InitApplicationFolders(const AppFolderOptions &options);

// Full path of the running executable, symbolic links resolved.
const std::string &ProgramPath();
// The folder of ProgramPath followed by "/data/": the bundled tools, skin and device list.
const std::string &DataFolder();
// $XDG_CONFIG_HOME (default ~/.config) + "/zelmora/" + executable name without extension + "/".
// When no configuration base can be found it is DataFolder.
const std::string &UserFolder();

// The user's folders offered as destinations, each ending without a slash. Each is created when
// missing. Falls back to $HOME/Desktop, $HOME/Documents, $HOME/Videos, then to $HOME itself;
// empty only when not even a home folder is known. Any thread.
std::string GetDesktopFolder();
std::string GetDocumentsFolder();
std::string GetVideosFolder();
// The user's home folder, without a trailing slash (the options' home folder when one was given);
// never created. Empty when none is known. Any thread.
std::string GetHomeFolder();
