/*
 * Tests the tag-text encoder as a separate program. RunEncoder starts it directly with
 * posix_spawn, no shell, with its stderr sent into a pipe, and returns the exit code with
 * everything written to stderr. The first test encodes the sample fixture in both forms, checks
 * that only the rotated form starts with "ZEN2", and checks that TagText::LoadEncoded reads each
 * back to the fixture's exact bytes. The second checks the file the build step encoded. The third
 * checks that each bad invocation exits non-zero with exactly one line on stderr and writes no
 * output.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/tag_text.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::string_literals;

// exitCode stays -1 when the pipe, the spawn or the wait fails, or when the child does not exit
// normally, for example when a signal ends it.
struct RunResult {
    int exitCode = -1;
    std::string errorText;
};

// Runs the encoder with `args` (no shell) and collects its exit code and stderr.
RunResult RunEncoder(const std::vector<std::string> &args) {
    RunResult result;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return result;
    std::vector<char *> argv;
    std::string program = TAGTEXT_ENCODE_PATH;
    argv.push_back(program.data());
    // argv needs non-const char pointers, so they point into these copies, which must stay alive
    // until posix_spawn returns.
    std::vector<std::string> copies = args;
    for (std::string &arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its own write end before reading, or read never sees end-of-file and
    // the loop below blocks forever.
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[4096];
        ssize_t n = 0;
        // Stderr is drained to end-of-file before waitpid, so a child that fills the pipe cannot
        // block while the parent waits for it.
        while ((n = read(pipeFds[0], buffer, sizeof(buffer))) > 0)
            result.errorText.append(buffer, n);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
    }
    close(pipeFds[0]);
    return result;
}

const std::string kFixture = TOOLS_TEST_FIXTURE_DIR "/sample_skin.xml";

TEST(TagTextEncodeTest, BothFormsLoadBackToTheSameBytes) {
    std::string source = test::ReadFile(kFixture);
    ASSERT_FALSE(source.empty());
    test::TempFolder tmp;
    for (const char *form : {"legacy", "rotated"}) {
        SCOPED_TRACE(form);
        std::string output = tmp.File(form);
        RunResult run = RunEncoder({"--form", form, kFixture, output});
        EXPECT_EQ(run.exitCode, 0) << run.errorText;
        EXPECT_EQ(run.errorText, "");
        std::string encoded = test::ReadFile(output);
        // compare returns 0 on a match, so the rotated form must begin with "ZEN2" and the legacy
        // form must not.
        EXPECT_EQ(encoded.compare(0, 4, "ZEN2") == 0, std::string(form) == "rotated");
        TagText doc;
        ASSERT_TRUE(doc.LoadEncoded(output));
        EXPECT_EQ(doc.GetText(), source);
    }
}

TEST(TagTextEncodeTest, BuildStepEncodesIntoItsOutputFolder) {
    TagText doc;
    ASSERT_TRUE(doc.LoadEncoded(TOOLS_TEST_ENCODED_DIR "/sample_skin.xml"));
    EXPECT_EQ(doc.GetText(), test::ReadFile(kFixture));
    EXPECT_EQ(test::ReadFile(TOOLS_TEST_ENCODED_DIR "/sample_skin.xml").substr(0, 4), "ZEN2");
}

TEST(TagTextEncodeTest, ErrorsExitNonZeroWithOneLine) {
    test::TempFolder tmp;
    ASSERT_TRUE(test::WriteFile(tmp.File("empty"), ""));
    // The s suffix keeps the embedded NUL, so the file holds all 8 bytes rather than stopping at
    // "<a>".
    ASSERT_TRUE(test::WriteFile(tmp.File("zero"), "<a>\0</a>"s));
    const std::string out = tmp.File("out");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Exit code 2 covers command-line errors: no arguments, a missing output, an unknown option
    // and an unknown form. Exit code 1 covers a missing input, a folder given as input, an empty
    // input, an input with a NUL byte and an output in a folder that does not exist.
    const Case cases[] = {
        {{}, 2},
        {{"--form", "rotated", kFixture}, 2},
        {{"--format", "rotated", kFixture, out}, 2},
        {{"--form", "zip", kFixture, out}, 2},
        {{"--form", "legacy", tmp.File("missing"), out}, 1},
        {{"--form", "legacy", tmp.Path(), out}, 1},
        {{"--form", "rotated", tmp.File("empty"), out}, 1},
        {{"--form", "legacy", tmp.File("zero"), out}, 1},
        {{"--form", "legacy", kFixture, tmp.File("no/such/folder")}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        RunResult run = RunEncoder(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode);
        ASSERT_FALSE(run.errorText.empty());
        // The only newline must be the last character, so a message of two lines, or one with no
        // ending newline, fails.
        EXPECT_EQ(run.errorText.find('\n'), run.errorText.size() - 1) << run.errorText;
        EXPECT_FALSE(test::ReadFile(out).size() > 0) << "wrote output on failure";
    }
}

}  // namespace
