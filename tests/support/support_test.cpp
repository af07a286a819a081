#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <set>
#include <thread>

#include "tests/support/fuzz_input.h"

namespace {

TEST(TempFolderTest, RemovesItsTreeEvenWhenAFolderIsReadOnly) {
    std::string path;
    {
        test::TempFolder folder;
        path = folder.Path();
        ASSERT_EQ(mkdir(folder.File("locked").c_str(), 0700), 0);
        ASSERT_TRUE(test::WriteFile(folder.File("locked/a.txt"), "abc"));
        ASSERT_EQ(chmod(folder.File("locked").c_str(), 0500), 0);
        EXPECT_EQ(test::ReadFile(folder.File("locked/a.txt")), "abc");
    }
    struct stat st;
    EXPECT_NE(stat(path.c_str(), &st), 0);
}

TEST(WaitForTest, SeesAConditionSetByAnotherThreadAndGivesUpOnOneThatNeverHolds) {
    std::atomic<bool> flag{false};
    std::thread setter([&] { flag = true; });
    EXPECT_TRUE(test::WaitFor([&] { return flag.load(); }));
    setter.join();
    EXPECT_FALSE(test::WaitFor([] { return false; }, std::chrono::milliseconds(20)));
}

// A fuzz failure is only worth something when the same test finds the same input again.
TEST(InputMutatorTest, SameSeedSameInputsWithinTheSizeLimit) {
    const std::string seed = "1\n00:00:01,000 --> 00:00:02,000\nText\n";
    const std::vector<std::string> tokens = {" -->", "\r\n"};
    test::InputMutator a(7), b(7), c(8);
    std::set<std::string> distinct;
    bool otherSeedDiffers = false;
    for (int i = 0; i < 200; ++i) {
        const std::string fromA = a.Mutate(seed, tokens, 64);
        EXPECT_EQ(fromA, b.Mutate(seed, tokens, 64));
        EXPECT_LE(fromA.size(), 64u);
        otherSeedDiffers = otherSeedDiffers || c.Mutate(seed, tokens, 64) != fromA;
        distinct.insert(fromA);
    }
    EXPECT_TRUE(otherSeedDiffers);
    // Nearly every edit changes something; a mutator stuck on its seed would fuzz nothing.
    EXPECT_GT(distinct.size(), 150u);
}

// Counts and sizes of binary formats sit at aligned offsets; the field edit must hit exactly one.
TEST(InputMutatorTest, AlignedFieldEditsStayInsideOneAlignedField) {
    test::InputMutator mutator(3);
    int changedFields = 0;
    for (size_t width : {2u, 4u, 8u}) {
        for (int i = 0; i < 50; ++i) {
            std::string s(21, '\x55');
            mutator.OverwriteAlignedField(s, width);
            ASSERT_EQ(s.size(), 21u);
            size_t first = s.size(), last = 0;
            for (size_t j = 0; j < s.size(); ++j) {
                if (s[j] == '\x55') continue;
                first = std::min(first, j);
                last = j;
            }
            if (first == s.size()) continue;  // a value made of 0x55 bytes changes nothing
            ++changedFields;
            EXPECT_EQ(first / width, last / width) << width;
            EXPECT_LT(last, s.size() - s.size() % width);
        }
    }
    EXPECT_GT(changedFields, 140);
}

TEST(FuzzBudgetTest, EndsAfterItsInputsOrItsTime) {
    unsetenv("MORVANE_FUZZ_RUNS");  // a longer run by hand would lift the bounds tested here
    test::FuzzBudget counted(3, std::chrono::seconds(60));
    while (counted.Next()) {
    }
    EXPECT_EQ(counted.Done(), 3u);
    test::FuzzBudget timed(size_t{1} << 40, std::chrono::milliseconds(20));
    while (timed.Next()) {
    }
    EXPECT_LT(timed.Done(), size_t{1} << 40);
}

}  // namespace
