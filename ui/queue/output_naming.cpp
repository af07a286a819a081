/*
 * Chooses and claims the path for a converted file. A device id picks a name suffix and an
 * extension from a fixed table. The source's file name loses its extension and gains the suffix,
 * and when that plain name is taken a number goes before the extension, up to kMaxOutputNumber.
 * ReserveOutput claims the first free name by creating a placeholder file with O_EXCL, falls back
 * to the desktop folder when the destination refuses it, and records each folder tried for the
 * failure report. PSP folder naming and a random PSP number are also provided.
 */
#include "ui/queue/output_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <random>

#include "platform/app_folders.h"
#include "platform/small_helpers.h"
#include "platform/string_helpers.h"

namespace {

// Matched against the lower-cased extension, so upper- and lower-case spellings of a listed
// extension are rejected alike.
const char *const kRejectedExtensions[] = {
    "doc", "xls",   "txt",  "jpg", "png", "rtf", "odt",  "ott",   "ods",  "ots",
    "odp", "odb",   "docx", "xlt", "cvs", "htm", "html", "shtml", "shtm", "stm",
    "php", "asp",   "aspx", "xml", "dwt", "pdf", "bmp",  "gif",   "jpeg", "psd",
    "zip", "rar",   "exe",  "com", "bat", "dwg", "dxf",  "swf",   "dll",  "so",
    "a",   "plist", "conf", "h",   "c",   "cpp", "m",    "mm",    "fla",
};

// Each row maps several device ids to one suffix; a device id that is in no row keeps the caller's
// previous suffix.
struct SuffixRow {
    std::initializer_list<int> devices;
    const char *suffix;
    const char *extension;
};

const SuffixRow kSuffixRows[] = {
    {{5, 6, 41}, "_comp.avi", ".avi"},
    {{9, 10, 11, 12, 13, 14, 15, 55, 56}, "_ipod.m4v", ".m4v"},
    {{16, 17, 47}, "_ipad.m4v", ".m4v"},
    {{18, 19, 45, 46}, "_atv.m4v", ".m4v"},
    {{20, 21, 22}, "_ps.MP4", ".MP4"},
    {{23, 24}, "_psp.MP4", ".MP4"},
    {{26}, "_mobile.mp4", ".mp4"},
    {{27}, "_mobile.wmv", ".wmv"},
    {{28, 29}, "_xbox.wmv", ".wmv"},
    {{30}, "_xbox.mp4", ".mp4"},
    {{31}, "_wii.mjpeg", ".mjpeg"},
    {{32, 33, 34, 35, 36}, "_mobile.3gp", ".3gp"},
    {{38, 39, 40, 49, 50}, "_iphone.m4v", ".m4v"},
    {{42, 43, 44}, "_comp.mov", ".mov"},
    {{48}, "_psvita.MP4", ".MP4"},
    {{51, 52}, "_audio.mp3", ".mp3"},
    {{53, 54}, "_audio.m4a", ".m4a"},
};

constexpr int kPspStandardDevice = 23;
constexpr int kPspFullResolutionDevice = 24;
constexpr int kPspNumberDigits = 5;
constexpr int kPspNumberMax = 99999;
constexpr size_t kPspFolderTailLength = 4;  // ".MP4"
const char *const kPspNamePrefix = "M4V";
const char *const kPspVideoExtension = ".MP4";
const char *const kPspThumbnailExtension = ".THM";

struct Reservation {
    std::string path;  // "" unless created
    bool failed = false;
};

// Walks the numbered names until one is created; stops at the first name that cannot be
// created for another reason than being taken.
Reservation ReserveNumbered(const std::string &unnumbered, const OutputSuffix &suffix,
                            const OutputFiles &files) {
    // Number 1 is the unnumbered name itself.
    for (int k = 1; k <= kMaxOutputNumber; ++k) {
        std::string name = NumberedOutputName(unnumbered, suffix, k);
        // A name that already exists is skipped without an attempt; one that appears between this
        // check and the create is refused by createPlaceholder and reported as Taken.
        if (files.exists(name)) continue;
        switch (files.createPlaceholder(name)) {
            case PlaceholderResult::Created:
                return {name, false};
            case PlaceholderResult::Taken:
                continue;  // created by someone else since we looked
            case PlaceholderResult::Failed:
                return {"", true};
        }
    }
    // Running out of numbers is a failure, the same as an unwritable folder, so ReserveOutput
    // moves on to the desktop.
    return {"", true};
}

}  // namespace

bool IsRejectedExtension(const std::string &path) {
    const std::string extension = ToLower(GetFileExtension(path));
    return std::any_of(std::begin(kRejectedExtensions), std::end(kRejectedExtensions),
                       [&](const char *rejected) { return extension == rejected; });
}

OutputSuffix SuffixForDevice(int deviceId, const OutputSuffix &previous) {
    for (const SuffixRow &row : kSuffixRows) {
        if (std::find(row.devices.begin(), row.devices.end(), deviceId) != row.devices.end())
            return {row.suffix, row.extension};
    }
    return previous;
}

std::string UnnumberedOutputName(const std::string &source, const std::string &destFolder,
                                 const OutputSuffix &suffix) {
    // With no destination folder, the output goes next to the source. For example, /v/a.b/clip.mkv
    // with the suffix _ipod.m4v: the dot in a.b lies before nameStart, so the result is
    // /v/a.b/clip_ipod.m4v.
    std::string name =
        destFolder.empty() ? source : AddTrailingSlash(destFolder) + GetFileName(source);
    // Only the file name part: a dot in a folder name must not cut the path.
    const size_t slash = name.rfind(kPathSep);
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.rfind('.');
    // A file name with no dot keeps its whole name before the suffix.
    if (dot != std::string::npos && dot >= nameStart) name.erase(dot);
    return name + suffix.suffix;
}

std::string NumberedOutputName(const std::string &unnumbered, const OutputSuffix &suffix, int k) {
    // A k of 1 or less means the plain name.
    if (k <= 1) return unnumbered;
    const std::string &extension = suffix.extension;
    // The comparison is case-sensitive. For example, clip_ipod.m4v with extension .m4v and k = 3
    // gives clip_ipod3.m4v; when the name does not end with the extension, the number goes at the
    // very end.
    const bool endsWithExtension =
        unnumbered.size() >= extension.size() &&
        unnumbered.compare(unnumbered.size() - extension.size(), extension.size(), extension) == 0;
    const size_t stem =
        endsWithExtension ? unnumbered.size() - extension.size() : unnumbered.size();
    return unnumbered.substr(0, stem) + IntToString(k) + unnumbered.substr(stem);
}

std::string BuildOutputName(const std::string &source, const std::string &destFolder, int deviceId,
                            const OutputSuffix &previous, const PathTest &exists) {
    const OutputSuffix suffix = SuffixForDevice(deviceId, previous);
    const std::string unnumbered = UnnumberedOutputName(source, destFolder, suffix);
    // Only tests whether names exist and claims nothing; an empty result means every name up to
    // kMaxOutputNumber exists.
    for (int k = 1; k <= kMaxOutputNumber; ++k) {
        std::string name = NumberedOutputName(unnumbered, suffix, k);
        if (!exists(name)) return name;
    }
    return {};
}

bool OutputPathExists(const std::string &path) {
    // lstat, so a link counts as existing even when its target is gone, which matches what O_EXCL
    // refuses below.
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

PlaceholderResult CreateOutputPlaceholder(const std::string &path) {
    // O_EXCL refuses every existing path, a dangling link included, so nothing of the user's is
    // ever opened, let alone truncated.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // EEXIST means the name appeared after the check. Any other error, such as no permission or a
    // missing folder, is Failed, which sends ReserveOutput to the desktop.
    if (fd < 0) return errno == EEXIST ? PlaceholderResult::Taken : PlaceholderResult::Failed;
    const size_t length = std::strlen(kOutputPlaceholder);
    ssize_t written;
    // A write interrupted by a signal is retried; a short write counts as a failure.
    do {
        written = write(fd, kOutputPlaceholder, length);
    } while (written < 0 && errno == EINTR);
    const bool closed = close(fd) == 0;
    if (written != static_cast<ssize_t>(length) || !closed) {
        unlink(path.c_str());  // ours: we just created it
        return PlaceholderResult::Failed;
    }
    return PlaceholderResult::Created;
}

OutputFiles SystemOutputFiles() {
    return {OutputPathExists, CreateOutputPlaceholder, [] { return GetDesktopFolder(); }};
}

OutputPlan ReserveOutput(const std::string &source, const std::string &destFolder, int deviceId,
                         const OutputSuffix &previous, const OutputFiles &files) {
    OutputPlan plan;
    plan.suffix = SuffixForDevice(deviceId, previous);
    const std::string unnumbered = UnnumberedOutputName(source, destFolder, plan.suffix);
    // Each folder is recorded before it is tried, so the report lists every folder attempted.
    plan.foldersTried.push_back(GetFolderPath(unnumbered));
    Reservation reserved = ReserveNumbered(unnumbered, plan.suffix, files);
    if (!reserved.failed) {
        plan.path = reserved.path;
        return plan;
    }

    // onDesktop is set as soon as the destination fails, even when no desktop folder is known; in
    // that case path stays empty.
    plan.onDesktop = true;
    const std::string desktop = files.desktopFolder();
    if (desktop.empty()) return plan;
    plan.foldersTried.push_back(desktop);
    // On the desktop the same numbered walk runs on the file name alone; if it also fails, path is
    // empty.
    const std::string onDesktop = AddTrailingSlash(desktop) + GetFileName(unnumbered);
    plan.path = ReserveNumbered(onDesktop, plan.suffix, files).path;
    return plan;
}

std::string UnwritableOutputReport(const OutputPlan &plan) {
    std::string report = "The converted file could not be written.\nFolders tried:\n";
    for (const std::string &folder : plan.foldersTried) report += folder + "\n";
    return report;
}

bool IsPspDevice(int deviceId) {
    return deviceId == kPspStandardDevice || deviceId == kPspFullResolutionDevice;
}

PspPaths PspFolderPaths(const std::string &folder, int deviceId, int number) {
    std::string base = AddTrailingSlash(folder);
    // The standard PSP device uses M4V plus the number padded to five digits, so number 42 gives
    // M4V00042.MP4 and M4V00042.THM; other devices use the folder's own name without its last four
    // characters, so a folder named MOVIE.MP4 gives MOVIE.MP4 and MOVIE.THM inside it.
    if (deviceId == kPspStandardDevice) {
        base += kPspNamePrefix + IntToPaddedString(number, kPspNumberDigits);
    } else {
        const std::string own = GetFileName(folder);
        // std::min keeps a name shorter than four characters from underflowing; such a name gives
        // an empty base.
        base += own.substr(0, own.size() - std::min(own.size(), kPspFolderTailLength));
    }
    return {base + kPspVideoExtension, base + kPspThumbnailExtension};
}

int RandomPspNumber() {
    // One generator per thread, seeded once from random_device mixed with the steady clock; the
    // numbers are uniform over 1 to 99999.
    thread_local std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::random_device{}() ^ std::chrono::steady_clock::now().time_since_epoch().count()));
    return std::uniform_int_distribution<int>(1, kPspNumberMax)(generator);
}
