// The queue on the real window with a scripted engine: which drops become rows, the states and
// files jobs leave behind, closing rows while they wait and while they convert, and advanced
// mode's Start and Pause.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "tests/ui/queue_screen.h"

namespace {

using test::Click;
using test::FakeQueueServices;
using test::ReadFile;

class QueueOnScreen : public test::QueueScreen {};

FakeQueueServices &Fake() {
    return FakeQueueServices::Get();
}

TEST_F(QueueOnScreen, OnlyMediaFilesBecomeRowsAndLaterDropsScrollToTheirRow) {
    BuildWindow();
    Fake().HoldJobs(true);
    const std::string folder = in_.File("folder.avi");
    ASSERT_TRUE(CreateFolder(folder));
    AddFileToQueue(folder, true);
    AddFileToQueue(Source("notes.TXT"), true);
    EXPECT_TRUE(GetQueueRows().empty());
    EXPECT_TRUE(IsDropHintShown());

    // While a popup is open nothing is taken.
    SetMainControlsEnabledFlag(false);
    AddFileToQueue(Source("clip.avi"), true);
    EXPECT_TRUE(GetQueueRows().empty());
    SetMainControlsEnabledFlag(true);

    // The first drop stays at the top, however many files it brings.
    for (int i = 0; i < 6; ++i) AddFileToQueue(Source("first" + std::to_string(i) + ".avi"), true);
    EXPECT_FALSE(IsDropHintShown());
    ASSERT_EQ(GetQueueRows().size(), 6u);
    EXPECT_EQ(panel_->GetScrollPosition(), 0);
    // A later one brings its row into view: its bottom edge at the panel's bottom.
    AddFileToQueue(Source("later.avi"), false);
    EXPECT_EQ(panel_->GetScrollPosition(), 4 + 7 * MoConvElement::kHeight - 159);
    const std::vector<MoConvElement *> rows = GetQueueRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        int r[4];
        rows[i]->ComputeRects();
        rows[i]->GetRect(r);
        EXPECT_EQ(r[0], kQueueRowX) << i;
        EXPECT_EQ(r[1] + panel_->GetScrollPosition(), 4 + static_cast<int>(i) * 38) << i;
    }
}

TEST_F(QueueOnScreen, JobsEndInTheirStatesAndOnlySuccessesKeepTheirOutput) {
    GetAppSettings().send_itunes = 1;
    BuildWindow();
    Fake().SetResult("locked.avi", kConvertProtectedSource);
    Fake().SetResult("subs.avi", kConvertSubtitleEmbedFailed);
    Fake().SetResult("broken.avi", kConvertFailed);
    for (const char *name : {"good.avi", "locked.avi", "subs.avi", "broken.avi"})
        AddFileToQueue(Source(name), true);

    ASSERT_TRUE(RowShows(0, "100.00%"));
    ASSERT_TRUE(RowShows(1, "protected"));
    ASSERT_TRUE(RowShows(2, "warning"));
    ASSERT_TRUE(RowShows(3, "error"));
    ASSERT_TRUE(ControlsFree());

    EXPECT_EQ(ReadFile(Output("good_ipod.m4v")), "converted");
    EXPECT_EQ(ReadFile(Output("subs_ipod.m4v")), "converted");
    EXPECT_FALSE(PathExists(Output("locked_ipod.m4v")));
    EXPECT_FALSE(PathExists(Output("broken_ipod.m4v")));
    EXPECT_EQ(GetUsageCounters().ConversionCount, 2);
    // Music-library category: the successes go on to the helper.
    EXPECT_EQ(Fake().Spawned(),
              (std::vector<std::string>{Output("good_ipod.m4v"), Output("subs_ipod.m4v")}));

    // A failure explains itself; the warning and the protected file say their own words.
    const std::vector<MoConvElement *> rows = GetQueueRows();
    const std::string report = rows[3]->GetModel().ReportText();
    EXPECT_NE(report.find("Container format: avi"), std::string::npos) << report;
    EXPECT_NE(report.find("- Encoder msg -\nConversion failed!"), std::string::npos) << report;
    EXPECT_TRUE(rows[3]->GetModel().OffersMail());
    // The system was kept awake for the run and let go at its end.
    const std::vector<bool> sleep = Fake().SleepCalls();
    ASSERT_FALSE(sleep.empty());
    EXPECT_FALSE(sleep.front());
    EXPECT_TRUE(sleep.back());

    // Another category: nothing is handed over.
    tabs_->Select(4);
    AddFileToQueue(Source("other.avi"), true);
    ASSERT_TRUE(RowShows(4, "100.00%"));
    EXPECT_EQ(Fake().Spawned().size(), 2u);
    EXPECT_EQ(GetUsageCounters().ConversionCount, 3);
}

TEST_F(QueueOnScreen, ClosingRowsDropsWaitingFilesAndCancelsTheConvertingOne) {
    BuildWindow();
    Fake().HoldJobs(true);
    for (const char *name : {"a.avi", "b.avi", "c.VOB", "d.avi"})
        AddFileToQueue(Source(name), true);
    ASSERT_TRUE(Fake().WaitForJob("a.avi"));
    std::vector<MoConvElement *> rows = GetQueueRows();
    ASSERT_EQ(rows.size(), 4u);
    MoConvElement *a = rows[0];

    // Cancel keeps the job.
    Fake().AnswerQuestions(false);
    CloseRow(a);
    EXPECT_EQ(Fake().Questions(), (std::vector<std::string>{"Cancel Operation"}));
    EXPECT_TRUE(WindowAlive(a));
    EXPECT_EQ(Fake().Stops(), 0);
    EXPECT_EQ(GetCurrentRow(), a);

    // OK stops it: the row leaves the window tree before the click returns, its output goes and
    // the next file is converted.
    Fake().AnswerQuestions(true);
    CloseRow(a);
    EXPECT_FALSE(WindowAlive(a));
    EXPECT_EQ(Fake().Stops(), 1);
    ASSERT_TRUE(Fake().WaitForJob("b.avi"));
    EXPECT_FALSE(PathExists(Output("a_ipod.m4v")));

    // A waiting DVD file goes without a question, any other one after "Delete Operation".
    rows = GetQueueRows();
    ASSERT_EQ(rows.size(), 3u);
    CloseRow(rows[1]);
    EXPECT_EQ(Fake().Questions().size(), 2u);
    CloseRow(rows[2]);
    EXPECT_EQ(Fake().Questions().back(), "Delete Operation");
    EXPECT_EQ(GetQueueRows().size(), 1u);
    EXPECT_TRUE(GetPendingPaths().empty());

    // The remaining row moved up into the first place and finishes.
    int r[4];
    GetQueueRows()[0]->ComputeRects();
    GetQueueRows()[0]->GetRect(r);
    EXPECT_EQ(r[1] + panel_->GetScrollPosition(), 4);
    Fake().Release();
    ASSERT_TRUE(RowShows(0, "100.00%"));
    EXPECT_EQ(ReadFile(Output("b_ipod.m4v")), "converted");
    EXPECT_EQ(Fake().Jobs().size(), 2u);

    // A finished row closes at once and keeps its file.
    CloseRow(GetQueueRows()[0]);
    EXPECT_TRUE(GetQueueRows().empty());
    EXPECT_EQ(Fake().Questions().size(), 3u);
    EXPECT_TRUE(PathExists(Output("b_ipod.m4v")));
}

TEST_F(QueueOnScreen, PspJobsMakeAFolderWithTheirThumbnailAlsoAfterACancelledJob) {
    GetAppSettings().selected = 23;  // the standard PSP: "M4V" and five digits inside
    GetAppSettings().last_page = 4;
    BuildWindow();
    Fake().HoldJobs(true);
    AddFileToQueue(Source("a.avi"), true);
    AddFileToQueue(Source("b.avi"), true);
    ASSERT_TRUE(Fake().WaitForJob("a.avi"));
    CloseRow(GetQueueRows()[0]);
    ASSERT_TRUE(Fake().WaitForJob("b.avi"));
    EXPECT_FALSE(PathExists(Output("a_psp.MP4")));
    Fake().Release();
    ASSERT_TRUE(RowShows(0, "100.00%"));

    const std::string folder = Output("b_psp.MP4");
    ASSERT_TRUE(IsFolder(folder));
    std::vector<std::string> names;
    for (const std::string &name : ListFolderNames(folder))
        if (name != "." && name != "..") names.push_back(name);
    ASSERT_EQ(names.size(), 2u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names[0].size(), std::string("M4V12345.MP4").size());
    EXPECT_EQ(names[0].substr(0, 3), "M4V");
    EXPECT_EQ(names[1], names[0].substr(0, 8) + ".THM");
    EXPECT_EQ(GetFileName(Fake().Jobs().back()), "b.avi");
}

TEST_F(QueueOnScreen, AdvancedModeWaitsForStartAndPausesAndResumesTheJob) {
    BuildWindow(true);
    EXPECT_TRUE(start_->IsVisible());
    Fake().HoldJobs(true);
    AddFileToQueue(Source("a.avi"), true);
    AddFileToQueue(Source("b.avi"), false);
    // Many polls later nothing has started.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(Fake().Jobs().empty());
    EXPECT_FALSE(IsQueueStartPressed());

    Click(start_);
    EXPECT_TRUE(IsQueueStartPressed());
    ASSERT_TRUE(Fake().WaitForJob("a.avi"));
    // The first progress report makes Pause usable; Start stays away meanwhile.
    ASSERT_TRUE(Until([&] { return pause_->IsEnabled() && pause_->IsVisible(); }));
    EXPECT_FALSE(start_->IsVisible());

    MoConvElement *a = GetQueueRows()[0];
    Click(pause_);
    EXPECT_EQ(Fake().Pauses(), 1);
    EXPECT_EQ(StateOf(a), "paused");
    EXPECT_TRUE(start_->IsVisible());
    EXPECT_TRUE(start_->IsEnabled());
    EXPECT_FALSE(pause_->IsVisible());

    Click(start_);
    EXPECT_EQ(Fake().Resumes(), 1);
    EXPECT_EQ(StateOf(a), "50.00%");
    EXPECT_TRUE(pause_->IsVisible());
    EXPECT_FALSE(start_->IsVisible());

    Fake().Release();
    Fake().Release();
    ASSERT_TRUE(RowShows(1, "100.00%"));
    // The queue ran dry: back to waiting for Start.
    ASSERT_TRUE(Until([&] { return start_->IsVisible() && !pause_->IsVisible(); }));
    EXPECT_FALSE(IsQueueStartPressed());

    // Files that wait for Start are emptied by a category change.
    AddFileToQueue(Source("c.avi"), false);
    ASSERT_TRUE(ControlsFree());
    Click(tabs_->GetTab(2));
    EXPECT_TRUE(GetQueueRows().empty());
    EXPECT_TRUE(GetPendingPaths().empty());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Fake().Jobs().size(), 2u);
}

}  // namespace
