/*
 * Tests for handing a file to a helper program and for opening the store page. The fixture points
 * the program path into a temporary folder, so the data folder is known. InstallHelper copies the
 * fake tool there as "brellix", the helper that SendToITunes starts. The store test swaps in a
 * recording opener and checks which addresses reach it.
 */
#include "platform/app_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/child_process.h"
#include "tests/platform/process_test_helpers.h"

namespace {

class AppLaunchTest : public ::testing::Test {
protected:
    // Runs before each test. The assertion confirms that the data folder was derived from the
    // program path, which InstallHelper relies on.
    void SetUp() override {
        AppFolderOptions options;
        options.programPath = temp_.File("My Apps/morvane");
        options.configHome = temp_.File("config");
        options.homeFolder = temp_.File("home");
        InitApplicationFolders(options);
        ASSERT_EQ(DataFolder(), temp_.File("My Apps/data/"));
    }

    // Puts a copy of the fake tool into the data folder as the hand-over helper.
    void InstallHelper() {
        // These mkdir calls only succeed while the folders are absent, so InstallHelper can be
        // called at most once per test.
        ASSERT_EQ(mkdir(temp_.File("My Apps").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(temp_.File("My Apps/data").c_str(), 0700), 0);
        std::string helper = DataFolder() + "brellix";
        ASSERT_TRUE(test::WriteFile(helper, test::ReadFile(test::FakeToolPath())));
        ASSERT_EQ(chmod(helper.c_str(), 0700), 0);
    }

    test::TempFolder temp_;
};

TEST_F(AppLaunchTest, HelperGetsThePathAsOneArgumentAndIsReaped) {
    InstallHelper();
    const std::string argvFile = temp_.File("argv");
    const std::string marker = temp_.File("injected");
    test::ScopedEnv record("FAKE_TOOL_ARGV_FILE_BRELLIX", argvFile);
    test::ScopedEnv script("FAKE_TOOL_SCRIPT_BRELLIX", "sleep 50");
    // The path holds spaces, quotes, $(...) and backticks. If any of them were passed through a
    // shell, the marker file would be created.
    const std::string output =
        temp_.File("My Videos/a \"b\" $(touch " + marker + ") `touch " + marker + "`.m4v");

    ASSERT_TRUE(SendToITunes(output));
    // The helper runs on its own, so the test waits until the recorded argv shows exactly two
    // entries: the helper and the whole path as one argument.
    ASSERT_TRUE(test::WaitFor([&] { return test::ReadArgvFile(argvFile).size() == 2; }));
    EXPECT_EQ(test::ReadArgvFile(argvFile),
              (std::vector<std::string>{DataFolder() + "brellix", output}));
    EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a part of the path was run as a command";
    // Nobody waits for it, yet no zombie stays behind (a zombie still shows its name).
    EXPECT_TRUE(test::WaitFor([] { return FindProcessId("brellix") == -1; }));
}

// Without the helper, the call returns false. With the helper installed, an empty path still
// returns false.
TEST_F(AppLaunchTest, NoHelperOrNoPathIsAQuietFailure) {
    EXPECT_FALSE(SendToITunes(temp_.File("clip.m4v")));
    InstallHelper();
    EXPECT_FALSE(SendToITunes(""));
}

// A global, because the opener is handed over as a plain function.
std::vector<std::string> openedUris;
bool RecordingOpener(const std::string &uri) {
    openedUris.push_back(uri);
    return true;
}

// Only http and https addresses, with the scheme in any letter case, reach the opener. Other
// schemes, plain paths and a leading dash return false and leave the recorder empty.
TEST(StorePageTest, OnlyAWebAddressIsHandedToTheOpener) {
    SetUriOpener(RecordingOpener);
    struct Case {
        const char *address;
        bool opened;
    } cases[] = {
        {"https://store.example.com/morvane?ref=app", true},
        {"HTTP://store.example.com/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"-https://x", false},
    };
    for (const Case &c : cases) {
        openedUris.clear();
        SetStorePageAddress(c.address);
        EXPECT_EQ(OpenStorePage(), c.opened) << c.address;
        EXPECT_EQ(openedUris,
                  c.opened ? std::vector<std::string>{c.address} : std::vector<std::string>{})
            << c.address;
    }
    // Restores the default opener and address so that later tests do not use the recorder.
    SetUriOpener(nullptr);
    SetStorePageAddress("");
}

}  // namespace
