/*
 * Wraps POSIX calls for files, folders and paths, and keeps no state between calls. Copies go
 * through CopyRegularFile, which writes a mkostemp temp file beside the target, copies with
 * copy_file_range or falls back to read/write, fsyncs, checks the close, and then lets PublishTemp
 * move the temp into place. FileMove uses the same copy when rename crosses file systems.
 * DeleteFolder walks the tree through open descriptors (openat, unlinkat, fstatat relative to the
 * open folder), so each step acts inside the folder already opened rather than re-resolving a
 * path. All four listing forms share ListEntries, and the string forms join its lines with
 * JoinLines.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/text_encoding.h"

namespace {

bool IsEmpty(const char *text) {
    return !text || !*text;
}

// Closes a descriptor on scope exit.
class Fd {
public:
    // -1 means no descriptor is owned, so Reset and the destructor close nothing.
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int Get() const { return fd_; }
    // Gives up ownership without closing; Close relies on this so close() runs once and its result
    // can be checked.
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }
    // close() reports delayed write errors (NFS, full quota): callers that wrote must check it.
    bool Close() {
        const int fd = Release();
        return fd < 0 || close(fd) == 0;
    }

private:
    int fd_;
};

struct DirCloser {
    void operator()(DIR *dir) const { closedir(dir); }
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// write may accept fewer bytes than asked, so the loop advances by n until everything is written;
// EINTR retries the same chunk.
bool WriteAll(int fd, const char *data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool CopyWithReadWrite(int in, int out) {
    constexpr size_t kChunk = 1 << 20;
    // The 1 MiB buffer lives on the heap rather than the stack.
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (;;) {
        const ssize_t n = read(in, buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A read of 0 is end of file, the only successful way out.
        if (n == 0) return true;
        if (!WriteAll(out, buffer.get(), static_cast<size_t>(n))) return false;
    }
}

// Copies from the current offset of `in` to the end. copy_file_range lets the kernel (or the
// file system) do the work; where it cannot, fall back to plain reads and writes.
bool CopyContents(int in, int out) {
    // At most 1 GiB per call; the loop repeats until the call returns 0 at end of file.
    constexpr size_t kChunk = size_t{1} << 30;
    for (;;) {
        const ssize_t n = copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean copy_file_range cannot serve this pair of files. Because null offsets
        // advance both file offsets, the read/write fallback resumes exactly where any partial
        // kernel copy stopped.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == EPERM)
            return CopyWithReadWrite(in, out);
        return false;
    }
}

// Publishes `temp` as `target`; without `overwrite` an existing target is never replaced.
bool PublishTemp(const std::string &temp, const char *target, bool overwrite) {
    // rename replaces an existing target in one step.
    if (overwrite) return rename(temp.c_str(), target) == 0;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target, RENAME_NOREPLACE) == 0) return true;
    // Any other error, such as EEXIST when the target exists, is a failure. EINVAL and ENOSYS mean
    // the flag or the call is unsupported, so the link() path is tried.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() also refuses an existing target.
    if (link(temp.c_str(), target) != 0) return false;
    // After link both names refer to the same file, so removing the temp name leaves only the
    // target.
    unlink(temp.c_str());
    return true;
}

bool CopyRegularFile(const char *source, const char *target, bool overwrite) {
    Fd in(open(source, O_RDONLY | O_CLOEXEC));
    struct stat sourceInfo {};
    if (in.Get() < 0 || fstat(in.Get(), &sourceInfo) != 0) return false;
    if (!S_ISREG(sourceInfo.st_mode)) return false;
    struct stat targetInfo {};
    // lstat counts even a dangling link at the target as existing. PublishTemp refuses again at
    // publish time in case a target appears meanwhile.
    if (!overwrite && lstat(target, &targetInfo) == 0) return false;

    // The temp file sits beside the target so the final rename stays on one file system. mkostemp
    // overwrites the XXXXXX in temp in place.
    std::string temp = std::string(target) + ".XXXXXX";
    Fd out(mkostemp(temp.data(), O_CLOEXEC));
    if (out.Get() < 0) return false;
    // The mode mask 07777 keeps the setuid, setgid and sticky bits along with the permissions. The
    // && chain stops at the first step that fails.
    const bool copied = fchmod(out.Get(), sourceInfo.st_mode & 07777) == 0 &&
                        CopyContents(in.Get(), out.Get()) && fsync(out.Get()) == 0;
    // out.Close() comes first so the descriptor is always closed before any unlink. On any failure
    // the temp name is removed and the target is left as it was.
    if (!out.Close() || !copied || !PublishTemp(temp, target, overwrite)) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Deletes every entry of the open folder `dirFd` (which it takes over), never following a
// symbolic link: a link is an entry like a file and is unlinked itself.
bool DeleteContents(int dirFd) {
    // fdopendir takes over dirFd only on success, so a failure must close it here; otherwise
    // closedir closes it through DirPtr.
    DirPtr dir(fdopendir(dirFd));
    if (!dir) {
        close(dirFd);
        return false;
    }
    for (;;) {
        // errno is cleared so that a null from readdir can be told apart: 0 means end of listing,
        // anything else is a read error.
        errno = 0;
        const dirent *entry = readdir(dir.get());
        if (!entry) return errno == 0;
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;

        // Some file systems report DT_UNKNOWN. fstatat with AT_SYMLINK_NOFOLLOW then describes the
        // link itself, so a link to a folder is unlinked and never entered.
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
            isFolder = S_ISDIR(info.st_mode);
        }
        if (!isFolder) {
            if (unlinkat(dirFd, name, 0) != 0) return false;
            continue;
        }
        // O_NOFOLLOW: should the folder be swapped for a link meanwhile, the open fails.
        const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0) return false;
        // The child descriptor passes to the recursive call, which owns and closes it. Recursion
        // depth equals the depth of the tree.
        if (!DeleteContents(child)) return false;
        // The subfolder can be removed only once its contents are gone.
        if (unlinkat(dirFd, name, AT_REMOVEDIR) != 0) return false;
    }
}

std::string WithoutTrailingSlashes(const char *path) {
    std::string text(path);
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

enum class ListForm { kNames, kTyped };

std::vector<std::string> ListEntries(const char *path, ListForm form) {
    std::vector<std::string> entries;
    DirPtr dir(opendir(IsEmpty(path) ? "." : path));
    if (!dir) return entries;
    for (;;) {
        const dirent *entry = readdir(dir.get());
        if (!entry) break;
        if (form == ListForm::kNames) {
            entries.emplace_back(entry->d_name);
            continue;
        }
        bool isFolder = entry->d_type == DT_DIR;
        // Flags 0 make fstatat follow the link, so a dangling link or a failed stat is listed with
        // the file marker.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            // A listing only reads, so a link is shown as what it points to.
            struct stat info {};
            isFolder =
                fstatat(dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        }
        // For example, a folder named src gives "<DIR>  src".
        entries.push_back(std::string(isFolder ? kListFolderMarker : kListFileMarker) +
                          entry->d_name);
    }
    return entries;
}

// Every line, the last included, ends with '\n', and an empty list gives "".
std::string JoinLines(const std::vector<std::string> &lines) {
    std::string text;
    for (const auto &line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

FILE *OpenFileUtf8(const char *path, const char *mode) {
    if (IsEmpty(path) || IsEmpty(mode)) return nullptr;
    std::string fullMode(mode);
    // 'e' (close-on-exec) goes among the flags, before any ",ccs=" part.
    const size_t flagsEnd = std::min(fullMode.find(','), fullMode.size());
    if (fullMode.find('e') >= flagsEnd) fullMode.insert(flagsEnd, 1, 'e');
    FILE *file = fopen(path, fullMode.c_str());
    if (!file) return nullptr;
    struct stat info {};
    // fopen can open a folder for reading, so fstat rejects it, and errno is set to EISDIR for the
    // caller.
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        fclose(file);
        errno = EISDIR;
        return nullptr;
    }
    return file;
}

bool FileExists(const char *path) {
    // The check opens the file rather than calling stat, so a file that exists but cannot be read
    // gives false.
    FILE *file = OpenFileUtf8(path, "rb");
    if (!file) return false;
    fclose(file);
    return true;
}
bool FileExists(const std::string &path) {
    return FileExists(path.c_str());
}

int64_t GetFileLength(const char *path) {
    FILE *file = OpenFileUtf8(path, "rb");
    if (!file) return 0;
    off_t end = -1;
    // fseeko and ftello use off_t, so lengths above 2 GiB come back whole.
    if (fseeko(file, 0, SEEK_END) == 0) end = ftello(file);
    fclose(file);
    return end < 0 ? 0 : static_cast<int64_t>(end);
}
int64_t GetFileLength(const std::string &path) {
    return GetFileLength(path.c_str());
}

bool AppendToFile(const char *path, const char *text) {
    if (!path || !text) return false;
    FILE *file = OpenFileUtf8(path, "ab");
    if (!file) return false;
    const size_t size = std::strlen(text);
    const bool written = std::fwrite(text, 1, size, file) == size;
    // A buffered write can still fail at the flush (a full disk): fclose reports it.
    const bool closed = fclose(file) == 0;
    return written && closed;
}
bool AppendToFile(const std::string &path, const std::string &text) {
    return AppendToFile(path.c_str(), text.c_str());
}

bool RemoveFile(const char *path) {
    return !IsEmpty(path) && unlink(path) == 0;
}
bool RemoveFile(const std::string &path) {
    return RemoveFile(path.c_str());
}

bool FileCopy(const char *source, const char *target, bool overwrite) {
    if (IsEmpty(source) || IsEmpty(target)) return false;
    return CopyRegularFile(source, target, overwrite);
}
bool FileCopy(const std::string &source, const std::string &target, bool overwrite) {
    return FileCopy(source.c_str(), target.c_str(), overwrite);
}

bool FileMove(const char *source, const char *target) {
    if (IsEmpty(source) || IsEmpty(target)) return false;
    // EXDEV (different file systems) is the only rename error that falls back to copying.
    if (rename(source, target) == 0) return true;
    if (errno != EXDEV) return false;
    // Another file system: the copy is complete and synced before the source goes.
    if (!CopyRegularFile(source, target, true)) return false;
    // The source goes only after the copy has succeeded. If unlink fails, the target remains and
    // the result is still false.
    return unlink(source) == 0;
}
bool FileMove(const std::string &source, const std::string &target) {
    return FileMove(source.c_str(), target.c_str());
}

bool PathExists(const char *path) {
    if (IsEmpty(path)) return false;
    // O_NONBLOCK: opening a named pipe must not wait for a writer.
    Fd fd(open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return fd.Get() >= 0;
}
bool PathExists(const std::string &path) {
    return PathExists(path.c_str());
}

bool IsFolder(const char *path) {
    if (IsEmpty(path)) return false;
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
bool IsFolder(const std::string &path) {
    return IsFolder(path.c_str());
}
bool IsFolderW(const wchar_t *path) {
    // The null check comes before the conversion, which never receives a null pointer.
    return path && IsFolder(WideToUtf8String(path));
}
bool IsFolderW(const std::wstring &path) {
    return IsFolder(WideToUtf8String(path));
}

bool IsSpecialFile(const char *path) {
    if (IsEmpty(path)) return false;
    struct stat info {};
    return stat(path, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
}
bool IsSpecialFile(const std::string &path) {
    return IsSpecialFile(path.c_str());
}

int64_t GetFreeDiskSpace(const char *path) {
    if (!path) return kFreeSpaceNullPath;
    struct statvfs info {};
    if (statvfs(path, &info) != 0) return kFreeSpaceUnknown;
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize; for example,
    // 1000 blocks of 4096 bytes give 4096000.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
int64_t GetFreeDiskSpace(const std::string &path) {
    return GetFreeDiskSpace(path.c_str());
}

bool CreateFolder(const char *path, bool /*hidden*/) {
    // The 0777 mode is reduced by the process umask.
    return !IsEmpty(path) && mkdir(path, 0777) == 0;
}
bool CreateFolder(const std::string &path, bool hidden) {
    return CreateFolder(path.c_str(), hidden);
}

bool DeleteFolder(const char *path, bool removeItself) {
    if (IsEmpty(path)) return false;
    const std::string folder = WithoutTrailingSlashes(path);
    // Refuse a link: following it would delete what lies outside the given tree.
    struct stat info {};
    // lstat rejects a link. O_NOFOLLOW on the open rejects a link swapped in between the lstat and
    // the open.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // DeleteContents owns fd on every path, so nothing is closed here.
    if (!DeleteContents(fd)) return false;
    return !removeItself || rmdir(folder.c_str()) == 0;
}
bool DeleteFolder(const std::string &path) {
    return DeleteFolder(path.c_str(), true);
}

std::string ListFolder(const char *path) {
    return JoinLines(ListEntries(path, ListForm::kNames));
}
std::string ListFolder(const std::string &path) {
    return ListFolder(path.c_str());
}
std::vector<std::string> ListFolderNames(const char *path) {
    return ListEntries(path, ListForm::kNames);
}
std::vector<std::string> ListFolderNames(const std::string &path) {
    return ListFolderNames(path.c_str());
}
std::string ListFolderTyped(const char *path) {
    return JoinLines(ListEntries(path, ListForm::kTyped));
}
std::string ListFolderTyped(const std::string &path) {
    return ListFolderTyped(path.c_str());
}
std::vector<std::string> ListFolderTypedNames(const char *path) {
    return ListEntries(path, ListForm::kTyped);
}
std::vector<std::string> ListFolderTypedNames(const std::string &path) {
    return ListFolderTypedNames(path.c_str());
}

std::string GetProgramPath() {
    std::string buffer(256, '\0');
    for (;;) {
        // readlink neither adds a terminating null nor reports truncation, so a result that fills
        // the buffer may be cut.
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            std::fprintf(stderr, "morvane: cannot read the program path: %s\n",
                         std::strerror(errno));
            return {};
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        // Possibly cut: try again with room to spare.
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetCurrentFolder() {
    // getcwd with a null buffer allocates one of the right size (no 260-byte limit).
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

bool SetCurrentFolder(const char *path) {
    return !IsEmpty(path) && chdir(path) == 0;
}
bool SetCurrentFolder(const std::string &path) {
    return SetCurrentFolder(path.c_str());
}

int PathQueryStub(const std::string & /*path*/) {
    return -1;
}
