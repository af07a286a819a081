#include "tests/support/fuzz_mutator.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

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

// A failing fuzz input must come back on the next run: the same seed gives the same inputs.
TEST(FuzzMutatorTest, SameSeedSameInputsAndTheBudgetHolds) {
    const std::vector<std::string> seeds = {"IFMNULL0\x02\0\0\0", std::string(40, 'z')};
    auto collect = [&](uint64_t seed, int count) {
        std::vector<std::string> inputs;
        const int run = test::RunFuzz(seeds, seed, {count, std::chrono::seconds(30)},
                                      [&](const std::string &in) { inputs.push_back(in); });
        EXPECT_EQ(run, count);
        return inputs;
    };
    const std::vector<std::string> first = collect(42, 200);
    EXPECT_EQ(first, collect(42, 200));
    EXPECT_NE(first, collect(43, 200));
    int changed = 0;
    for (size_t i = 0; i < first.size(); ++i)
        if (first[i] != seeds[i % seeds.size()]) ++changed;
    EXPECT_GT(changed, 180);
    // The time bound ends a run that the input count would not.
    const int run = test::RunFuzz(seeds, 1, {1 << 30, std::chrono::milliseconds(50)},
                                  [](const std::string &) {});
    EXPECT_LT(run, 1 << 30);
}

}  // namespace
