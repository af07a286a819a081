/*
 * Tests the small user files and the rating prompt built on them. CheckVersionFile returns true
 * only when the stored version text equals the given one; otherwise it writes the new text and
 * returns false. SaveVoteFile and LoadVoteFile round-trip the conversion count and the vote state.
 * ShouldAskToRate and OnRateAnswer decide when to ask and how an answer changes the counters, and
 * a yes answer opens the store page through a replaceable URI opener. The overloads without a
 * counters argument act on the program's counters from GetUsageCounters().
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/app_launch.h"
#include "platform/tag_text.h"
#include "tests/support/test_support.h"
#include "ui/user_files/usage_counters.h"
#include "ui/user_files/version_file.h"

namespace {

// Returns a marker text when decoding fails, so a broken file shows in the failure message instead
// of passing as some other text.
std::string DecodedText(const std::string &path) {
    TagText doc;
    return doc.LoadEncoded(path) ? doc.GetText() : "<unreadable>";
}

TEST(VersionFileTest, OnlyTheSameVersionMatchesAndAnyOtherIsReplaced) {
    test::TempFolder tmp;
    const std::string path = tmp.File(kVersionFileName);
    const std::string expected = "<version>2.0.1 for Linux</version>\r\n";

    // First start: no file yet, so the check fails and writes the version in the legacy form.
    EXPECT_FALSE(CheckVersionFile(path, "2.0.1 for Linux"));  // first start
    EXPECT_EQ(DecodedText(path), expected);
    EXPECT_NE(test::ReadFile(path).substr(0, 4), "ZEN2");  // the legacy form
    EXPECT_TRUE(CheckVersionFile(path, "2.0.1 for Linux"));

    // A different version is a mismatch, and the file is rewritten with the new one.
    EXPECT_FALSE(CheckVersionFile(path, "2.1.0 for Linux"));  // an update
    EXPECT_EQ(DecodedText(path), "<version>2.1.0 for Linux</version>\r\n");
    EXPECT_TRUE(CheckVersionFile(path, "2.1.0 for Linux"));

    // Unreadable contents count as a mismatch and are replaced, so the very next check with the
    // same version succeeds.
    ASSERT_TRUE(test::WriteFile(path, "garbage!"));
    EXPECT_FALSE(CheckVersionFile(path, "2.1.0 for Linux"));
    EXPECT_TRUE(CheckVersionFile(path, "2.1.0 for Linux"));
}

TEST(VoteFileTest, CountersRoundTripAndAnyVoteIsStoredAsOne) {
    test::TempFolder tmp;
    const std::string path = tmp.File(kVoteFileName);

    UsageCounters untouched;
    untouched.ConversionCount = 3;
    // A missing file returns false and leaves the counters as they were, here 3.
    EXPECT_FALSE(LoadVoteFile(untouched, path));  // missing: the counters stay
    EXPECT_EQ(untouched.ConversionCount, 3);

    UsageCounters saved;
    saved.ConversionCount = 12;
    // Saved as 1 and read back as kVoteGiven, so "never" and "given" become the same stored state,
    // and neither asks again.
    saved.VotedFlag = kVoteNever;
    ASSERT_TRUE(SaveVoteFile(saved, path));
    EXPECT_EQ(DecodedText(path), "<conv>12</conv>\r\n<voted>1</voted>\r\n");
    UsageCounters loaded;
    ASSERT_TRUE(LoadVoteFile(loaded, path));
    EXPECT_EQ(loaded.ConversionCount, 12);
    EXPECT_EQ(loaded.VotedFlag, kVoteGiven);
    EXPECT_FALSE(ShouldAskToRate(loaded, true));

    // kVoteNotAsked is stored as 0.
    saved.VotedFlag = kVoteNotAsked;
    ASSERT_TRUE(SaveVoteFile(saved, path));
    EXPECT_EQ(DecodedText(path), "<conv>12</conv>\r\n<voted>0</voted>\r\n");

    // A file without "voted" reads it as 0.
    TagText partial;
    // Only the conv entry is written, in the legacy form.
    partial.AddEntry("conv", "40");
    ASSERT_TRUE(partial.SaveLegacy(path));
    // Preset to kVoteGiven, so the check below proves the load overwrote it with kVoteNotAsked
    // rather than leaving it.
    loaded.VotedFlag = kVoteGiven;
    ASSERT_TRUE(LoadVoteFile(loaded, path));
    EXPECT_EQ(loaded.ConversionCount, 40);
    EXPECT_EQ(loaded.VotedFlag, kVoteNotAsked);
}

// Records what the installed opener was asked to open and how many times.
std::string g_openedUri;
int g_opened = 0;

// Stands in for the system URI opener. It never opens anything and reports success.
bool RecordUri(const std::string &uri) {
    g_openedUri = uri;
    ++g_opened;
    return true;
}

// Installs the recorder and a store address for each test, and removes both afterwards, so no
// other test can open a page.
class RateTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_opened = 0;
        SetUriOpener(RecordUri);
        SetStorePageAddress("https://store.example/rate");
    }
    void TearDown() override {
        SetStorePageAddress("");
        SetUriOpener(nullptr);
    }
};

// A count equal to kConversionsBeforeRating is not enough; the question needs one more conversion
// and a queue with no waiting files.
TEST_F(RateTest, TheQuestionComesAfterElevenConversionsWithAnIdleQueueUntilAnswered) {
    UsageCounters counters;
    counters.ConversionCount = kConversionsBeforeRating;
    EXPECT_FALSE(ShouldAskToRate(counters, true));
    counters.ConversionCount = kConversionsBeforeRating + 1;
    EXPECT_TRUE(ShouldAskToRate(counters, true));
    EXPECT_FALSE(ShouldAskToRate(counters, false));  // never while files wait

    // "Later" sets the count back to 0 and leaves the vote unasked, so the threshold has to be
    // reached again.
    OnRateAnswer(counters, kRateLater);  // counting starts again
    EXPECT_EQ(counters.ConversionCount, 0);
    EXPECT_EQ(counters.VotedFlag, kVoteNotAsked);
    EXPECT_FALSE(ShouldAskToRate(counters, true));

    counters.ConversionCount = 20;
    // "Never" only records the vote; the store page is not opened.
    OnRateAnswer(counters, kRateNever);
    EXPECT_EQ(counters.VotedFlag, kVoteNever);
    EXPECT_FALSE(ShouldAskToRate(counters, true));
    EXPECT_EQ(g_opened, 0);

    counters.VotedFlag = kVoteNotAsked;
    OnRateAnswer(counters, 2);  // any other answer counts as given, without the store page
    EXPECT_EQ(counters.VotedFlag, kVoteGiven);
    EXPECT_EQ(g_opened, 0);

    counters.VotedFlag = kVoteNotAsked;
    // "Yes" keeps the count at 20, records the vote and opens the store page exactly once.
    OnRateAnswer(counters, kRateYes);
    EXPECT_EQ(counters.VotedFlag, kVoteGiven);
    EXPECT_EQ(counters.ConversionCount, 20);
    EXPECT_EQ(g_opened, 1);
    EXPECT_EQ(g_openedUri, "https://store.example/rate");

    // The program's own counters, which the "vote" file keeps, follow the same rule.
    UsageCounters &program = GetUsageCounters();
    // The program's counters are set just past the threshold, so the no-argument overloads can be
    // checked against them.
    program.ConversionCount = kConversionsBeforeRating + 1;
    program.VotedFlag = kVoteNotAsked;
    EXPECT_TRUE(ShouldAskToRate(true));
    EXPECT_FALSE(ShouldAskToRate(false));
    OnRateAnswer(kRateYes);
    EXPECT_EQ(g_opened, 2);
    EXPECT_EQ(program.VotedFlag, kVoteGiven);
    EXPECT_FALSE(ShouldAskToRate(true));
    // "Later" after a given vote sets the count to 0 and the vote back to not asked.
    OnRateAnswer(kRateLater);
    EXPECT_EQ(program.ConversionCount, 0);
    EXPECT_EQ(program.VotedFlag, kVoteNotAsked);
}

}  // namespace
