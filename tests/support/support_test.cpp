#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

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

}  // namespace
