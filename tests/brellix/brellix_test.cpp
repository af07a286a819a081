// The hand-over helper: its exit codes and the order it gives objects back, and the program as
// Morvane starts it.

#include "brellix/brellix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/app_folders.h"
#include "platform/app_launch.h"
#include "platform/child_process.h"
#include "tests/brellix/fake_library_host.h"
#include "tests/platform/process_test_helpers.h"

namespace {

using Log = std::vector<std::string>;

// Each case sets one failure on a fresh FakeLibraryHost and checks both the exit code and the
// exact call log. The logs show that whatever was obtained is released in reverse order before
// Uninit, and that Uninit is skipped when Init failed. In the "refused" case the status is still
// released, because the fake hands one out even when AddFile fails.
TEST(BrellixRun, ExitCodesSayHowFarItGotAndEverythingIsReleasedInOrder) {
    const char *path = "/home/me/My Videos/clip_ipod.m4v";
    struct Case {
        const char *name;
        std::function<void(FakeLibraryHost &)> setup;
        // argc decides how much of the shared argv RunBrellix sees: 1 leaves only the program
        // name, so the path is missing, and 3 adds "--second", which the last case shows is
        // ignored.
        int argc;
        int code;
        Log log;
    } cases[] = {
        {"no argument", [](FakeLibraryHost &) {}, 1, kBrellixNoArgument, {}},
        {"init fails",
         [](FakeLibraryHost &h) { h.initFails = true; },
         2,
         kBrellixInitFailed,
         {"init"}},
        {"no server",
         [](FakeLibraryHost &h) { h.createFails = true; },
         2,
         kBrellixFailed,
         {"init", "create", "uninit"}},
        {"no playlist",
         [](FakeLibraryHost &h) { h.playlistFails = true; },
         2,
         kBrellixFailed,
         {"init", "create", "playlist", "release app", "uninit"}},
        {"refused",
         [](FakeLibraryHost &h) { h.addFails = true; },
         2,
         kBrellixFailed,
         {"init", "create", "playlist", std::string("add ") + path, "release status",
          "release playlist", "release app", "uninit"}},
        {"accepted without a status",
         [](FakeLibraryHost &h) { h.addGivesStatus = false; },
         2,
         kBrellixAccepted,
         {"init", "create", "playlist", std::string("add ") + path, "release playlist",
          "release app", "uninit"}},
        {"accepted, further arguments ignored",
         [](FakeLibraryHost &) {},
         3,
         kBrellixAccepted,
         {"init", "create", "playlist", std::string("add ") + path, "release status",
          "release playlist", "release app", "uninit"}},
    };
    // A new host per case keeps the failure flags and the log of one case out of the next.
    for (const Case &c : cases) {
        FakeLibraryHost host;
        c.setup(host);
        // The argv ends in nullptr like a real main's, and the path holds a space; the "add "
        // entry proves it arrives as one argument.
        const char *argv[] = {"brellix", path, "--second", nullptr};
        EXPECT_EQ(RunBrellix(c.argc, argv, host), c.code) << c.name;
        EXPECT_EQ(host.log, c.log) << c.name;
    }
}

// Returns -1 when Start reports no process (0 or below); otherwise it waits with no time limit
// (-1) and returns the child's exit code.
int RunProgram(const std::string &program, const std::vector<std::string> &args) {
    ZChildProcess child;
    if (child.Start(args, ZChildProcess::kNoPipes, program) <= 0) return -1;
    child.WaitExit(-1);
    return child.GetExitCode();
}

// Runs the built helper from the test data folder with the system's host: with no argument it
// stops before touching the host, and with a path it ends in kBrellixFailed because no library
// server is found.
TEST(BrellixProgram, TheSystemHostFindsNoLibraryServer) {
    const std::string program = std::string(MORVANE_TEST_DATA_DIR) + "/brellix";
    EXPECT_EQ(RunProgram(program, {}), kBrellixNoArgument);
    EXPECT_EQ(RunProgram(program, {"/tmp/a clip.m4v"}), kBrellixFailed);
}

TEST(BrellixProgram, MorvaneHandsThePathOverWholeAndReapsTheHelper) {
    test::TempFolder temp;
    AppFolderOptions options;
    options.programPath = temp.File("app/morvane");
    options.configHome = temp.File("config");
    options.homeFolder = temp.File("home");
    InitApplicationFolders(options);
    // app/data has to exist before the helper is written into it, or the copy below fails.
    ASSERT_EQ(mkdir(temp.File("app").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(temp.File("app/data").c_str(), 0700), 0);
    const std::string helper = DataFolder() + "brellix";
    ASSERT_TRUE(test::WriteFile(helper, test::ReadFile(BRELLIX_FAKE_PATH)));
    // The copied bytes must be made executable so SendToITunes can start them.
    ASSERT_EQ(chmod(helper.c_str(), 0700), 0);
    const std::string log = temp.File("library.log");
    // The variable is inherited by the helper that SendToITunes starts, and the fake helper
    // appends its call log to that file.
    test::ScopedEnv logEnv("BRELLIX_TEST_LOG", log);

    // The spaces, the quotes and the $(id) would split or change the path if it passed through a
    // shell, so an intact path shows it is handed over whole.
    const std::string output = temp.File("My Videos/a \"quoted\" name $(id).m4v");
    ASSERT_TRUE(SendToITunes(output));
    // Nothing waits for the helper here, so the test polls until "uninit", the last entry of a run
    // that got that far.
    ASSERT_TRUE(
        test::WaitFor([&] { return test::ReadFile(log).find("uninit") != std::string::npos; }));
    // Including the trailing newline means the whole rest of the log line must equal the path, not
    // just start with it.
    EXPECT_NE(test::ReadFile(log).find("add " + output + "\n"), std::string::npos)
        << test::ReadFile(log);
    // Nobody waits for it, yet no zombie stays (a zombie still shows its name).
    EXPECT_TRUE(test::WaitFor([] { return FindProcessId("brellix") == -1; }));
}

}  // namespace
