#pragma once
// Open, save and folder pickers over GtkFileChooserDialog, modal over the dialog owner. Any
// thread (through RunOnUiThreadAndWait; a worker asked to stop gets "cancelled").
//
// Texts are UTF-8; a title, filter or initial folder that is not valid UTF-8 is dropped. Without a
// title a picker shows "Open File", "Save File" or "Select Folder". A filter
// is a ';'-separated pattern list such as "*.SRT;*.TTXT", shown as it is written and matched
// without regard to case, as users of the program expect. GTK dialogs resize natively, so no
// resizing support of our own is needed.

#include <string>
#include <vector>

// Lets the user pick one or several existing files, or with folderMode = 1 one folder. `results`
// is emptied first; true when it holds at least one full path. Cancel gives false and no results.
// Folder mode opens on `initialFolder` (its nearest existing parent when it is gone), or on the
// home folder without one; it returns the selected folder, else the folder being shown, else
// Documents, and ignores `filter` and `multiSelect`.
bool OpenFileDialog(std::vector<std::string> &results, const char *initialFolder, const char *title,
                    int folderMode, int multiSelect, const char *filter);
bool OpenFileDialog(std::vector<std::string> &results, const std::string &initialFolder,
                    const std::string &filter, int folderMode, int multiSelect);

// Asks for a file name to write; the user confirms replacing an existing file. `result` is
// emptied first; true when a path was chosen. No extension is added.
bool SaveFileDialog(std::string &result, const char *title, const char *initialFolder,
                    const char *filter);
bool SaveFileDialog(std::string &result, const std::string &title, const std::string &initialFolder,
                    const std::string &filter);

// The filter's patterns, trimmed and lower-cased, empty ones left out. Any thread.
std::vector<std::string> SplitFilterPatterns(const std::string &filter);
// True when the file name (not a path) matches one of the lower-cased patterns, ignoring case.
bool MatchesFilterPatterns(const std::vector<std::string> &patterns, const std::string &name);
