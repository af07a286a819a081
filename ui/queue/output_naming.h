#pragma once
// Which dropped files are taken, and where each output goes: the device's suffix, numbering
// around existing files, the placeholder that reserves the name, the Desktop when the destination
// cannot be written, and the folder layout of the PlayStation Portable devices.
//
// Plain functions; the file system is reached only through an OutputFiles, so that tests can give
// their own. Any thread.

#include <functional>
#include <string>
#include <vector>

// --- which files are taken ---

// True for files that are clearly no media (documents, pictures, archives, programs, sources):
// the extension after the path's last ".", compared in lower case.
bool IsRejectedExtension(const std::string &path);

// --- names ---

// What an output's file name ends with: the suffix replaces the source's extension, and the
// extension part is the tail of the suffix that numbering goes in front of.
struct OutputSuffix {
    std::string suffix;     // "_ipod.m4v"
    std::string extension;  // ".m4v"

    bool operator==(const OutputSuffix &) const = default;
};

// The suffix of the device, or `previous` for a device that has none of its own (the queue keeps
// the last one it used; before the first, both texts are empty).
OutputSuffix SuffixForDevice(int deviceId, const OutputSuffix &previous);

// True when anything at all exists at the path: a file, a folder, a link (even a dangling one).
using PathTest = std::function<bool(const std::string &path)>;

// The output name before numbering: the source's own path, or `destFolder` (a folder text with or
// without its final "/"; "" = beside the source) and the source's file name; then everything from
// the file name's last "." is replaced by the suffix (a name without "." gets it appended).
std::string UnnumberedOutputName(const std::string &source, const std::string &destFolder,
                                 const OutputSuffix &suffix);

// Name number `k` of the sequence: k 1 is the unnumbered name; from 2 on the number goes before
// the extension part (clip_ipod.m4v, clip_ipod2.m4v, clip_ipod3.m4v...).
std::string NumberedOutputName(const std::string &unnumbered, const OutputSuffix &suffix, int k);

// The highest number tried before a name counts as unavailable.
inline constexpr int kMaxOutputNumber = 99999;

// The first name of the sequence at which nothing exists; "" when every number is taken.
std::string BuildOutputName(const std::string &source, const std::string &destFolder, int deviceId,
                            const OutputSuffix &previous, const PathTest &exists);

// --- reserving the name ---

enum class PlaceholderResult {
    Created,  // the name is ours now
    Taken,    // something exists at the path
    Failed,   // the folder cannot be written
};

// How the naming reaches the file system.
struct OutputFiles {
    PathTest exists;
    // Creates the file exclusively (never opening anything that exists) holding the one-byte
    // placeholder kOutputPlaceholder.
    std::function<PlaceholderResult(const std::string &path)> createPlaceholder;
    // The user's desktop folder; asked only when the destination cannot be written.
    std::function<std::string()> desktopFolder;
};

// The placeholder's content; the converter writes over it.
inline constexpr const char *kOutputPlaceholder = "x";

// The real file system.
bool OutputPathExists(const std::string &path);
PlaceholderResult CreateOutputPlaceholder(const std::string &path);
OutputFiles SystemOutputFiles();

struct OutputPlan {
    // The reserved output, holding the placeholder; "" when no name could be reserved, not even
    // on the Desktop: the job must not run then, it could only fail or hit someone's file.
    std::string path;
    // The suffix used; the queue keeps it for the next device without one.
    OutputSuffix suffix;
    // The destination could not be written and the Desktop was tried instead; the user is told
    // with kDesktopFallbackText, or kOutputUnwritableText when the Desktop could not take it
    // either.
    bool onDesktop = false;
    // The folders a name was tried in, the destination first.
    std::vector<std::string> foldersTried;
};

// Names the output as BuildOutputName does and reserves it with the placeholder. A name that is
// taken meanwhile moves on to the next number. When the destination cannot be written, the same
// file name is numbered and reserved in the desktop folder, so that no file of the user's is ever
// written over there either.
OutputPlan ReserveOutput(const std::string &source, const std::string &destFolder, int deviceId,
                         const OutputSuffix &previous, const OutputFiles &files);

inline constexpr const char *kDesktopFallbackText =
    "Unable to write to destination folder\nCreating new converted file on Desktop";
inline constexpr const char *kDesktopFallbackCaption = "Warning";
// Neither the destination nor the Desktop took a name (same caption).
inline constexpr const char *kOutputUnwritableText =
    "Unable to write the converted file\nNeither the destination folder nor the Desktop can be "
    "written";
// The report of a job whose output could not be written anywhere: names the folders tried.
std::string UnwritableOutputReport(const OutputPlan &plan);

// --- PlayStation Portable ---

// These devices get a folder named like the output, holding the video and its thumbnail.
bool IsPspDevice(int deviceId);

struct PspPaths {
    std::string video;      // base + ".MP4"
    std::string thumbnail;  // base + ".THM"
};

// The two files inside `folder` (the reserved output name, made a folder): for the standard
// device "M4V" and `number` in five digits, for the full-resolution device the folder's own name
// without its last four characters (clip_psp.MP4/clip_psp.MP4).
PspPaths PspFolderPaths(const std::string &folder, int deviceId, int number);
// A number for the standard device's file name, 1 to 99999.
int RandomPspNumber();
