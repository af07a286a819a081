/*
 * Exercises the platform file helpers against real files: existence and folder tests for narrow
 * and wide paths, 64-bit lengths, opening, appending, copying, moving, removal, folder creation,
 * recursive deletion, listings, free space and the current folder. Each test makes its own
 * test::TempFolder and builds names with File, so the only places outside it that are touched are
 * /dev/full, /dev/shm and one mkdtemp folder under /tmp. The permission case forks and runs as an
 * unprivileged user, because root ignores the read-only folder it relies on. Null, empty and
 * missing paths are checked beside each normal case.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "tests/support/test_support.h"

namespace {

// lstat rather than stat, so a link counts as existing by itself, even when dangling, and is not
// followed.
bool Exists(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Directory order is not defined, so listings are sorted before they are compared.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Files, FoldersAreNeverTakenForFiles) {
    test::TempFolder temp;
    const std::string dir = temp.File("sub");
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);

    // FileExists, GetFileLength and OpenFileUtf8 treat a folder as no file (false, length 0, no
    // stream), while IsFolder and PathExists accept it.
    EXPECT_FALSE(FileExists(dir));
    EXPECT_EQ(GetFileLength(dir), 0);
    EXPECT_EQ(OpenFileUtf8(dir.c_str(), "rb"), nullptr);
    EXPECT_TRUE(IsFolder(dir));
    EXPECT_TRUE(IsFolder("/"));
    EXPECT_TRUE(IsFolderW(L"/"));
    EXPECT_TRUE(PathExists(dir));
    // RemoveFile refuses a folder and leaves it in place, as the next line checks.
    EXPECT_FALSE(RemoveFile(dir));
    EXPECT_TRUE(IsFolder(dir));

    const std::string file = temp.File("f.txt");
    ASSERT_TRUE(test::WriteFile(file, "x"));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(PathExists(file));
    EXPECT_FALSE(IsFolder(temp.File("missing")));
    EXPECT_FALSE(IsFolder(""));
    // The cast selects the char overload; a null pointer is answered with false.
    EXPECT_FALSE(IsFolder(static_cast<const char *>(nullptr)));

    // The wide forms name the same entries: a folder whose name is not ASCII, and a file.
    const std::string accented = temp.File("d\xC3\xA9p\xC3\xB4t");
    ASSERT_EQ(mkdir(accented.c_str(), 0755), 0);
    const std::wstring wideFolder = Utf8ToWString(accented);
    // An empty result would mean the conversion failed and would make the wide checks below
    // meaningless.
    ASSERT_FALSE(wideFolder.empty());
    EXPECT_TRUE(IsFolderW(wideFolder));
    EXPECT_TRUE(IsFolderW(wideFolder.c_str()));
    EXPECT_FALSE(IsFolderW(Utf8ToWString(file)));
    EXPECT_FALSE(IsFolderW(Utf8ToWString(temp.File("missing"))));
    EXPECT_FALSE(IsFolderW(std::wstring()));
    EXPECT_FALSE(IsFolderW(static_cast<const wchar_t *>(nullptr)));
}

TEST(Files, LengthIsATrue64BitSize) {
    test::TempFolder temp;
    const std::string big = temp.File("big.bin");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // 3 × 2^30 is above the 2^31 - 1 that a 32-bit signed length can hold, so a truncated size
    // would show.
    constexpr int64_t kThreeGiB = 3221225472;
    ASSERT_EQ(ftruncate(fd, kThreeGiB), 0);  // sparse: costs no disk
    close(fd);
    EXPECT_EQ(GetFileLength(big), kThreeGiB);

    const std::string empty = temp.File("empty.bin");
    ASSERT_TRUE(test::WriteFile(empty, ""));
    EXPECT_EQ(GetFileLength(empty), 0);
    // A missing or empty path also gives 0, the same as an empty file, so 0 alone does not tell
    // these apart.
    EXPECT_EQ(GetFileLength(temp.File("missing")), 0);
    EXPECT_EQ(GetFileLength(""), 0);
}

TEST(Files, OpenAppendAndRemove) {
    test::TempFolder temp;
    const std::string name = temp.File("Vid\xC3\xA9o.txt");
    // An empty mode string is refused, as are an empty and a null name.
    EXPECT_EQ(OpenFileUtf8(name.c_str(), ""), nullptr);
    EXPECT_EQ(OpenFileUtf8("", "rb"), nullptr);
    EXPECT_EQ(OpenFileUtf8(nullptr, "rb"), nullptr);

    // The first call creates the file; the second adds after what is there.
    EXPECT_TRUE(AppendToFile(name, "one"));
    EXPECT_TRUE(AppendToFile(name, "two"));
    EXPECT_EQ(test::ReadFile(name), "onetwo");
    FILE *file = OpenFileUtf8(name.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Our streams never leak into child processes.
    EXPECT_TRUE(fcntl(fileno(file), F_GETFD) & FD_CLOEXEC);
    fclose(file);

    // A full disk shows up at the flush; it must not be reported as success.
    if (Exists("/dev/full")) {
        EXPECT_FALSE(AppendToFile("/dev/full", "data"));
    }
    EXPECT_FALSE(AppendToFile(static_cast<const char *>(nullptr), "x"));

    EXPECT_TRUE(RemoveFile(name));
    EXPECT_FALSE(Exists(name));
    // The file is already gone, so a second removal reports false.
    EXPECT_FALSE(RemoveFile(name));
}

TEST(Files, CopyRespectsOverwriteAndNeverLeavesPartialFiles) {
    test::TempFolder temp;
    const std::string source = temp.File("source");
    const std::string target = temp.File("target");
    ASSERT_TRUE(test::WriteFile(source, "new contents"));
    ASSERT_TRUE(chmod(source.c_str(), 0640) == 0);
    ASSERT_TRUE(test::WriteFile(target, "old"));

    // Without overwrite, an existing target is left alone and the copy fails.
    EXPECT_FALSE(FileCopy(source, target, false));
    EXPECT_EQ(test::ReadFile(target), "old");
    EXPECT_TRUE(FileCopy(source, target, true));
    EXPECT_EQ(test::ReadFile(target), "new contents");

    const std::string fresh = temp.File("fresh");
    EXPECT_TRUE(FileCopy(source, fresh, false));
    EXPECT_EQ(test::ReadFile(fresh), "new contents");
    struct stat info {};
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    // The new file takes the source's permission bits 0640 rather than a default mode.
    EXPECT_EQ(info.st_mode & 0777, 0640u);

    // Copying a file onto itself must not truncate it.
    EXPECT_TRUE(FileCopy(source, source, true));
    EXPECT_EQ(test::ReadFile(source), "new contents");

    // A missing source, a folder as source and a target inside a folder that does not exist all
    // fail.
    EXPECT_FALSE(FileCopy(temp.File("missing"), temp.File("x"), true));
    EXPECT_FALSE(FileCopy(temp.Path(), temp.File("x"), true));
    EXPECT_FALSE(FileCopy(source, temp.File("no/such/folder"), true));
    // Only the three files made above remain, so none of the failed copies left a partial or
    // temporary file behind.
    EXPECT_EQ(Sorted(ListFolderNames(temp.Path())),
              (std::vector<std::string>{".", "..", "fresh", "source", "target"}));
}

TEST(Files, MoveReplacesTheTargetAlsoAcrossFileSystems) {
    test::TempFolder temp;
    const std::string source = temp.File("a");
    const std::string target = temp.File("b");
    ASSERT_TRUE(test::WriteFile(source, "A"));
    ASSERT_TRUE(test::WriteFile(target, "B"));
    // The move replaces the existing target.
    EXPECT_TRUE(FileMove(source, target));
    EXPECT_FALSE(Exists(source));
    EXPECT_EQ(test::ReadFile(target), "A");
    // The source is gone now, so moving it again fails.
    EXPECT_FALSE(FileMove(source, target));
    EXPECT_FALSE(FileMove("", target));

    struct stat shm {
    }, tmp{};
    // The second half needs /dev/shm on a different device (st_dev) from the temp folder;
    // otherwise the move would not cross file systems and the case is skipped.
    if (stat("/dev/shm", &shm) != 0 || stat(temp.Path().c_str(), &tmp) != 0 ||
        shm.st_dev == tmp.st_dev)
        GTEST_SKIP() << "/dev/shm is missing or on the same file system";
    // The process id keeps the name apart from other runs sharing /dev/shm.
    const std::string other = "/dev/shm/morvane-move-" + std::to_string(getpid());
    ASSERT_TRUE(test::WriteFile(other, std::string(300000, 'z')));
    EXPECT_TRUE(FileMove(other, target));
    EXPECT_FALSE(Exists(other));
    EXPECT_EQ(test::ReadFile(target), std::string(300000, 'z'));
    // Removes the source in case the move failed and left it behind.
    unlink(other.c_str());
}

TEST(Files, FreeDiskSpace) {
    test::TempFolder temp;
    // A null path and an unresolvable path report two distinct constants rather than 0.
    EXPECT_EQ(GetFreeDiskSpace(static_cast<const char *>(nullptr)), kFreeSpaceNullPath);
    EXPECT_EQ(GetFreeDiskSpace("/nonexistent/x"), kFreeSpaceUnknown);
    EXPECT_GT(GetFreeDiskSpace(temp.Path()), 0);
}

TEST(Files, CreateFolder) {
    test::TempFolder temp;
    EXPECT_TRUE(CreateFolder(temp.File("a")));
    EXPECT_TRUE(IsFolder(temp.File("a")));
    // Creating an existing folder fails, and so does creating one whose parent is missing: no
    // parents are made.
    EXPECT_FALSE(CreateFolder(temp.File("a")));
    EXPECT_FALSE(CreateFolder(temp.File("x/y")));
    EXPECT_FALSE(CreateFolder(static_cast<const char *>(nullptr)));
}

TEST(Files, DeleteFolderRemovesLinksWithoutFollowingThem) {
    test::TempFolder temp;
    const std::string outside = temp.File("outside");
    ASSERT_TRUE(CreateFolder(outside));
    ASSERT_TRUE(test::WriteFile(outside + "/keep.txt", "precious"));

    const std::string tree = temp.File("tree");
    ASSERT_TRUE(CreateFolder(tree));
    ASSERT_TRUE(CreateFolder(tree + "/sub"));
    ASSERT_TRUE(CreateFolder(tree + "/sub/deeper"));
    ASSERT_TRUE(test::WriteFile(tree + "/sub/deeper/f", "x"));
    ASSERT_TRUE(test::WriteFile(tree + "/top", "x"));
    // Links inside the tree point to a folder outside it, to a file outside it and to nothing;
    // deleting must remove the links themselves and leave outside/keep.txt untouched.
    ASSERT_EQ(symlink(outside.c_str(), (tree + "/sub/link-to-folder").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/link-to-file").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent", (tree + "/dangling").c_str()), 0);

    // A path that is itself a link is refused, whatever its spelling.
    const std::string topLink = temp.File("top-link");
    ASSERT_EQ(symlink(outside.c_str(), topLink.c_str()), 0);
    EXPECT_FALSE(DeleteFolder(topLink));
    EXPECT_FALSE(DeleteFolder(topLink + "/"));
    EXPECT_EQ(test::ReadFile(outside + "/keep.txt"), "precious");

    const std::string cwdBefore = GetCurrentFolder();
    EXPECT_TRUE(DeleteFolder(tree));
    // The current folder is the same before and after, so deleting does not leave the process in
    // another folder.
    EXPECT_EQ(GetCurrentFolder(), cwdBefore);
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(test::ReadFile(outside + "/keep.txt"), "precious");

    EXPECT_FALSE(DeleteFolder(tree));  // no longer exists
    EXPECT_FALSE(DeleteFolder(""));
    EXPECT_FALSE(DeleteFolder(static_cast<const char *>(nullptr), true));

    // Without removeItself the emptied folder stays.
    ASSERT_TRUE(test::WriteFile(outside + "/more", "x"));
    EXPECT_TRUE(DeleteFolder(outside.c_str(), false));
    EXPECT_TRUE(IsFolder(outside));
    // Only . and .. remain: every entry, including the file just written, is gone.
    EXPECT_EQ(Sorted(ListFolderNames(outside)), (std::vector<std::string>{".", ".."}));
}

// Runs in a child that cannot override permissions: root ignores them, so a root parent drops
// to the unprivileged "nobody" user first. Returns the child's exit code.
int RunUnprivileged(int (*body)()) {
    // fork keeps the identity change in the child; the test process keeps its own user.
    const pid_t pid = fork();
    if (pid == 0) {
        // Group first: once setuid has dropped root, the process can no longer change its group.
        // Exit code 90 marks a failed drop.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(90);
        _exit(body());
    }
    int status = 0;
    // 99 stands for a failed fork, a failed wait or a child that did not exit normally, such as
    // one killed by a signal.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 99;
    return WEXITSTATUS(status);
}

// Exit codes: 0 passes, 1 and 2 mean wrong DeleteFolder behaviour, 3 a failed cleanup, 91 and 92
// failed setup; the test expects 0.
int DeleteFolderStopsAtFirstFailure() {
    char pattern[] = "/tmp/morvane-perm-XXXXXX";
    if (!mkdtemp(pattern)) return 91;
    const std::string root = pattern;
    const std::string locked = root + "/locked";
    int result = 0;
    // Mode 0555 on locked forbids removing f from it, so deleting root must fail partway.
    if (!CreateFolder(locked) || !test::WriteFile(locked + "/f", "x") ||
        chmod(locked.c_str(), 0555) != 0)
        result = 92;
    else if (DeleteFolder(root))
        result = 1;  // reported success although a file could not go
    else if (!IsFolder(root) || !FileExists(locked + "/f"))
        result = 2;  // the folder or the undeletable file is gone
    // Restores write permission so the second DeleteFolder can clean up; its failure is reported
    // as 3 only when no earlier code was set.
    chmod(locked.c_str(), 0755);
    if (!DeleteFolder(root)) result = result ? result : 3;
    return result;
}

TEST(Files, DeleteFolderFailureKeepsTheFolder) {
    EXPECT_EQ(RunUnprivileged(DeleteFolderStopsAtFirstFailure), 0);
}

TEST(Files, ListingsShowEveryEntryWithItsMarker) {
    test::TempFolder temp;
    ASSERT_TRUE(test::WriteFile(temp.File("clip.avi"), "x"));
    ASSERT_TRUE(CreateFolder(temp.File("out")));
    // The link to a folder is listed as <DIR>, so the type comes from the link's target; with .
    // and .. there are five entries.
    ASSERT_EQ(symlink(temp.File("out").c_str(), temp.File("out-link").c_str()), 0);

    EXPECT_EQ(Sorted(ListFolderTypedNames(temp.Path())),
              (std::vector<std::string>{"<DIR>  .", "<DIR>  ..", "<DIR>  out", "<DIR>  out-link",
                                        "<FILE> clip.avi"}));
    // The same five entries joined into one text, each ended by a newline.
    const std::string typed = ListFolderTyped(temp.Path());
    EXPECT_NE(typed.find("<FILE> clip.avi\n"), std::string::npos);
    EXPECT_NE(typed.find("<DIR>  out\n"), std::string::npos);
    EXPECT_EQ(std::count(typed.begin(), typed.end(), '\n'), 5);

    // Names without markers, again five lines including . and ..
    const std::string plain = ListFolder(temp.Path());
    EXPECT_NE(plain.find("clip.avi\n"), std::string::npos);
    EXPECT_NE(plain.find(".\n"), std::string::npos);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 5);

    // A missing folder gives an empty listing rather than an error text.
    EXPECT_EQ(ListFolder(temp.File("missing")), "");
    EXPECT_TRUE(ListFolderNames(temp.File("missing")).empty());
}

TEST(Files, ProgramPathAndCurrentFolder) {
    const std::string program = GetProgramPath();
    ASSERT_FALSE(program.empty());
    // An absolute path to a file that exists.
    EXPECT_EQ(program.front(), '/');
    EXPECT_TRUE(FileExists(program));

    test::TempFolder temp;
    const std::string before = GetCurrentFolder();
    ASSERT_FALSE(before.empty());
    EXPECT_TRUE(SetCurrentFolder(temp.Path()));
    // GetCurrentFolder is compared with the resolved form, as the temp path may pass through
    // links.
    char *real = realpath(temp.Path().c_str(), nullptr);
    EXPECT_EQ(GetCurrentFolder(), std::string(real));
    std::free(real);
    // A null or empty path lists the current folder.
    ASSERT_TRUE(test::WriteFile("here.txt", "x"));
    EXPECT_NE(ListFolder("").find("here.txt\n"), std::string::npos);
    // Returns to the previous folder before the TempFolder is destroyed.
    EXPECT_TRUE(SetCurrentFolder(before));
    EXPECT_FALSE(SetCurrentFolder(static_cast<const char *>(nullptr)));
    EXPECT_EQ(PathQueryStub("/"), -1);
}

}  // namespace
