#pragma once
// Files, folders and paths. Any thread: nothing here keeps state, and nothing changes the
// process's current folder (except SetCurrentFolder, which exists to do just that).
//
// Paths are UTF-8 by convention and reach the system as the bytes they are. Sizes and offsets are
// 64-bit. Null pointers are accepted everywhere and give the failure result.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Opens a file like fopen; null for a null or empty path or mode, and null for a folder (fopen
// would open one for reading). The stream is close-on-exec, so child processes never inherit it.
FILE *OpenFileUtf8(const char *path, const char *mode);

// True when the path names something that opens for reading as a file; folders give false.
bool FileExists(const char *path);
bool FileExists(const std::string &path);

// Size in bytes; 0 for a missing file, a folder, or on any failure.
int64_t GetFileLength(const char *path);
int64_t GetFileLength(const std::string &path);

// Appends the text's bytes (no line end) to the file, creating it when missing. True only when
// the whole text was written and the file closed cleanly.
bool AppendToFile(const char *path, const char *text);
bool AppendToFile(const std::string &path, const std::string &text);

// Removes a file (or a symbolic link); never a folder, not even an empty one.
bool RemoveFile(const char *path);
bool RemoveFile(const std::string &path);

// Copies a regular file. Without `overwrite` an existing target makes it fail. The copy is
// written beside the target under a temporary name, synced, then renamed into place, so a
// failure never leaves a partial target or damages an existing one.
bool FileCopy(const char *source, const char *target, bool overwrite);
bool FileCopy(const std::string &source, const std::string &target, bool overwrite);

// Moves a file, replacing an existing target. Across file systems it copies (complete and synced)
// and only then removes the source.
bool FileMove(const char *source, const char *target);
bool FileMove(const std::string &source, const std::string &target);

// True when a file or folder of that name can be opened for reading.
bool PathExists(const char *path);
bool PathExists(const std::string &path);

// True when the path names an existing folder (a symbolic link to a folder counts).
bool IsFolder(const char *path);
bool IsFolder(const std::string &path);
bool IsFolderW(const wchar_t *path);
bool IsFolderW(const std::wstring &path);

// True when the path names, after following links, something that is neither a regular file nor
// a folder: a named pipe, a socket or a device. Opening one may wait for ever (a pipe without a
// writer). A missing path gives false.
bool IsSpecialFile(const char *path);
bool IsSpecialFile(const std::string &path);

// Bytes available to this user on the file system that holds `path`.
inline constexpr int64_t kFreeSpaceNullPath = -1;
inline constexpr int64_t kFreeSpaceUnknown = -2;
int64_t GetFreeDiskSpace(const char *path);
int64_t GetFreeDiskSpace(const std::string &path);

// Creates one folder level (the parent must exist). An existing folder gives false. There is no
// hidden attribute here; the flag is accepted and ignored.
bool CreateFolder(const char *path, bool hidden = false);
bool CreateFolder(const std::string &path, bool hidden = false);

// Deletes everything inside the folder, and the folder itself when `removeItself` is set (the
// std::string form always removes it). Stops at the first entry that cannot be deleted and then
// keeps the folder. Symbolic links inside are removed, never followed; a path that is itself a
// symbolic link is refused.
bool DeleteFolder(const char *path, bool removeItself);
bool DeleteFolder(const std::string &path);

// Folder listings, in the order the system returns the entries, "." and ".." included. A null or
// empty path lists the current folder; a folder that cannot be opened gives an empty result.
// The typed forms start each line with kListFileMarker or kListFolderMarker (both 7 characters).
inline constexpr const char *kListFileMarker = "<FILE> ";
inline constexpr const char *kListFolderMarker = "<DIR>  ";
std::string ListFolder(const char *path);
std::string ListFolder(const std::string &path);
std::vector<std::string> ListFolderNames(const char *path);
std::vector<std::string> ListFolderNames(const std::string &path);
std::string ListFolderTyped(const char *path);
std::string ListFolderTyped(const std::string &path);
std::vector<std::string> ListFolderTypedNames(const char *path);
std::vector<std::string> ListFolderTypedNames(const std::string &path);

// Full path of the running executable (no length limit); "" with a message on stderr when the
// system cannot tell.
std::string GetProgramPath();

// The process's current folder; "" on failure.
std::string GetCurrentFolder();
// Changes the process's current folder (for every thread). True on success.
bool SetCurrentFolder(const char *path);
bool SetCurrentFolder(const std::string &path);

// Always -1.
int PathQueryStub(const std::string &path);
