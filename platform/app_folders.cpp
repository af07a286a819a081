/*
 * Works out the program's fixed folders once at start-up, and looks up the user's desktop,
 * documents, videos and home folders on demand. InitApplicationFolders fills the shared
 * FolderState, and ProgramPath, DataFolder and UserFolder return its strings by reference. The
 * known-folder lookups and GetHomeFolder read only its home override, and they do so under
 * KnownFolderMutex. Each path comes from the options first, then the environment, then the
 * password database. Folders are made with g_mkdir_with_parents, and a failure is reported on
 * stderr rather than returned by InitApplicationFolders.
 */
#include "platform/app_folders.h"

#include <errno.h>
#include <glib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"

namespace {

// The umask can still remove bits from either mode, because the folders are made through mkdir.
constexpr mode_t kUserFolderMode = 0700;
constexpr mode_t kKnownFolderMode = 0755;

struct FolderState {
    std::string programPath;
    std::string dataFolder;
    std::string userFolder;
    std::string homeOverride;
};

// Written by InitApplicationFolders before any worker exists, read-only afterwards.
FolderState &State() {
    static FolderState state;
    return state;
}

// Guards the known-folder lookups, which may run on the UI thread and a worker at once.
std::mutex &KnownFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

// An error of 0 prints "unknown error" instead of the text for errno 0.
void LogFolderProblem(const char *what, const std::string &path, int error) {
    std::fprintf(stderr, "morvane: %s \"%s\": %s\n", what, path.c_str(),
                 error ? g_strerror(error) : "unknown error");
}

// The executable's file name without its extension; a name that is all extension stays whole.
std::string ExecutableName(const std::string &programPath) {
    std::string name = GetFileName(programPath);
    std::string stem = StripExtension(name);
    return stem.empty() ? name : stem;
}

std::string EnvironmentValue(const char *name) {
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// $HOME wins even when it differs from the password entry.
std::string HomeFolder() {
    std::string home = EnvironmentValue("HOME");
    if (!home.empty()) return home;
    // If the lookup fails, or the entry does not fit this 16 KiB buffer, getpwuid_r returns
    // non-zero and the result is empty.
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd *result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir)
        return result->pw_dir;
    return std::string();
}

// Relative values are ignored, as the base-directory rules require.
std::string ConfigBase() {
    std::string base = EnvironmentValue("XDG_CONFIG_HOME");
    if (!base.empty() && base[0] == '/') return base;
    std::string home = HomeFolder();
    if (home.empty()) return std::string();
    return AddTrailingSlash(home) + ".config";
}

// Creates `path` and its missing parents. Folders that already exist keep their mode.
bool MakeFolders(const std::string &path, mode_t mode) {
    // g_mkdir_with_parents also returns 0 when the folder already exists, so repeated calls
    // succeed.
    if (g_mkdir_with_parents(path.c_str(), static_cast<int>(mode)) == 0) return true;
    LogFolderProblem("cannot create the folder", path, errno);
    return false;
}

bool IsFolder(const std::string &path) {
    struct stat info;
    // stat follows symbolic links, so a link to a folder counts as a folder.
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

enum class KnownFolder { kDesktop, kDocuments, kVideos };

std::string KnownFolderPath(KnownFolder which) {
    static const struct {
        GUserDirectory directory;
        const char *fallbackName;
    } kTable[] = {
        {G_USER_DIRECTORY_DESKTOP, "Desktop"},
        {G_USER_DIRECTORY_DOCUMENTS, "Documents"},
        {G_USER_DIRECTORY_VIDEOS, "Videos"},
    };
    // The table is indexed by the enum value, so its rows must stay in KnownFolder's order.
    const auto &entry = kTable[static_cast<int>(which)];

    // The lock covers the read of homeOverride and any folder creation, so two threads never
    // create the same folder at once.
    std::lock_guard<std::mutex> guard(KnownFolderMutex());
    std::string home = State().homeOverride;
    if (home.empty()) {
        const char *special = g_get_user_special_dir(entry.directory);
        if (special && *special) {
            std::string path = StripTrailingSlashes(special);
            // A user-dirs entry that is neither a folder nor creatable falls through to the $HOME
            // fallback.
            if (IsFolder(path) || MakeFolders(path, kKnownFolderMode)) return path;
        }
        home = HomeFolder();
    }
    if (home.empty()) return std::string();
    home = StripTrailingSlashes(home);
    std::string fallback = AddTrailingSlash(home) + entry.fallbackName;
    if (IsFolder(fallback) || MakeFolders(fallback, kKnownFolderMode)) return fallback;
    // The home folder itself is returned as the last resort, without checking that it exists.
    return home;
}

}  // namespace

void InitApplicationFolders() {
    InitApplicationFolders(AppFolderOptions());
}

void InitApplicationFolders(const AppFolderOptions &options) {
    // The first thread to ask becomes the UI thread for the rest of the run.
    GetMainThreadId();

    FolderState &state = State();
    state.programPath = options.programPath.empty() ? GetProgramPath() : options.programPath;
    state.dataFolder = AddTrailingSlash(GetFolderPath(state.programPath)) + "data/";
    state.homeOverride = options.homeFolder;

    std::string base = options.configHome.empty() ? ConfigBase() : options.configHome;
    // With no base, UserFolder shares DataFolder and no folder is created.
    if (base.empty()) {
        state.userFolder = state.dataFolder;
        return;
    }
    state.userFolder =
        AddTrailingSlash(base) + "zelmora/" + ExecutableName(state.programPath) + "/";
    // On a fresh account nothing has made this folder yet; without it every setting written
    // later would be lost.
    MakeFolders(base, kUserFolderMode);
    // The result is ignored: after a failure UserFolder still names the folder, and only the log
    // shows the problem.
    MakeFolders(state.userFolder, kUserFolderMode);
}

const std::string &ProgramPath() {
    return State().programPath;
}
const std::string &DataFolder() {
    return State().dataFolder;
}
const std::string &UserFolder() {
    return State().userFolder;
}

std::string GetDesktopFolder() {
    return KnownFolderPath(KnownFolder::kDesktop);
}
std::string GetDocumentsFolder() {
    return KnownFolderPath(KnownFolder::kDocuments);
}
std::string GetVideosFolder() {
    return KnownFolderPath(KnownFolder::kVideos);
}

std::string GetHomeFolder() {
    std::string home;
    {
        std::lock_guard<std::mutex> guard(KnownFolderMutex());
        home = State().homeOverride;
    }
    // HomeFolder runs outside the lock because it reads only the environment and the password
    // database.
    if (home.empty()) home = HomeFolder();
    return home.empty() ? home : StripTrailingSlashes(home);
}
