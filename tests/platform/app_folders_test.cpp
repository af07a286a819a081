/*
 * Tests for where the program finds its folders. Each test fills an AppFolderOptions, calls
 * InitApplicationFolders, and then checks what the getters (ProgramPath, DataFolder, UserFolder
 * and the known folders) report from that call. Fields left empty are filled from the environment
 * or from the running test executable. FolderMode checks that the folders were really created, and
 * with which permissions.
 */
#include "platform/app_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/platform/process_test_helpers.h"
#include "tests/support/test_support.h"

namespace {

// Returns 0 for a missing path or a non-folder, so a 0 means "not created" rather than any real
// mode. The mask keeps the permission, setuid, setgid and sticky bits.
mode_t FolderMode(const std::string &path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return 0;
    return info.st_mode & 07777;
}

// The data folder is the "data/" sibling inside the program's folder. The user folder is
// configHome/zelmora/<program file name>/, and both it and the zelmora folder above it must be
// made 0700, even though "fresh" did not exist before.
TEST(AppFoldersTest, DataAndUserFolderFollowTheProgramPathAndTheUserFolderIsCreatedPrivate) {
    test::TempFolder temp;
    AppFolderOptions options;
    options.programPath = temp.File("My Apps/Tool.bin");
    options.configHome = temp.File("fresh/config");
    InitApplicationFolders(options);

    EXPECT_EQ(ProgramPath(), options.programPath);
    EXPECT_EQ(DataFolder(), temp.File("My Apps/data/"));
    EXPECT_EQ(UserFolder(), temp.File("fresh/config/zelmora/Tool/"));
    EXPECT_EQ(FolderMode(UserFolder()), 0700u);
    EXPECT_EQ(FolderMode(temp.File("fresh/config/zelmora")), 0700u);
}

// configHome is left empty here, so the base comes from XDG_CONFIG_HOME. Each ScopedEnv undoes its
// change when its block ends.
TEST(AppFoldersTest, UserFolderBaseComesFromTheEnvironment) {
    test::TempFolder temp;
    AppFolderOptions options;
    options.programPath = temp.File("bin/morvane");

    {
        test::ScopedEnv config("XDG_CONFIG_HOME", temp.File("xdg").c_str());
        InitApplicationFolders(options);
        EXPECT_EQ(UserFolder(), temp.File("xdg/zelmora/morvane/"));
        EXPECT_EQ(FolderMode(UserFolder()), 0700u);
    }
    {
        // A relative base is ignored, as the base-directory rules say.
        test::ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        // With the relative XDG value skipped, the base falls back to HOME/.config.
        test::ScopedEnv home("HOME", temp.File("home").c_str());
        InitApplicationFolders(options);
        EXPECT_EQ(UserFolder(), temp.File("home/.config/zelmora/morvane/"));
        EXPECT_EQ(FolderMode(UserFolder()), 0700u);
    }
}

// With no programPath given, the path must be the absolute path of this test binary,
// platform_tests, and the data and user folders follow from it.
TEST(AppFoldersTest, ProgramPathIsTheRealExecutable) {
    test::TempFolder temp;
    AppFolderOptions options;
    options.configHome = temp.Path();
    InitApplicationFolders(options);

    const std::string &path = ProgramPath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path[0], '/');
    EXPECT_EQ(path.substr(path.rfind('/') + 1), "platform_tests");
    EXPECT_EQ(DataFolder(), path.substr(0, path.rfind('/')) + "/data/");
    EXPECT_EQ(UserFolder(), temp.File("zelmora/platform_tests/"));
}

// Desktop and Documents are missing under the home folder and must be created there, while Videos,
// blocked by a plain file, resolves to the home folder itself.
TEST(AppFoldersTest, KnownFoldersFallBackToTheHomeFolderAndAreCreated) {
    test::TempFolder temp;
    AppFolderOptions options;
    options.programPath = temp.File("bin/morvane");
    options.configHome = temp.File("config");
    options.homeFolder = temp.File("home");
    ASSERT_EQ(mkdir(options.homeFolder.c_str(), 0700), 0);
    // A file where the Videos folder should be: the home folder itself is the last resort.
    ASSERT_TRUE(test::WriteFile(temp.File("home/Videos"), "not a folder"));
    InitApplicationFolders(options);

    EXPECT_EQ(GetDesktopFolder(), temp.File("home/Desktop"));
    EXPECT_EQ(GetDocumentsFolder(), temp.File("home/Documents"));
    EXPECT_EQ(GetVideosFolder(), temp.File("home"));
    EXPECT_EQ(GetHomeFolder(), temp.File("home"));
    EXPECT_NE(FolderMode(temp.File("home/Desktop")), 0u);
    EXPECT_NE(FolderMode(temp.File("home/Documents")), 0u);
}

}  // namespace
