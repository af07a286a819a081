// The queue on the real window with a scripted engine: which drops become rows (also of files
// handed over before the window exists), the states and files jobs leave behind, closing rows
// while they wait and while they convert (also while the engine keeps reporting into them), jobs
// stopped before their converter runs, outputs the destination cannot take, advanced mode's
// Start and Pause, and the popups over the queue.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/files.h"
#include "platform/micro_clock.h"
#include "tests/ui/queue/queue_screen.h"
#include "ui/file_settings/file_settings_window.h"
#include "ui/main_window/pref_button.h"
#include "ui/queue/job_outcome.h"

namespace {

using test::Click;
using test::FakeQueueServices;
using test::ReadFile;

class QueueOnScreen : public test::QueueScreen {
protected:
    void TearDown() override {
        QueueScreen::TearDown();
        InstallQueueRowHooks(QueueRowHooks());
    }

    // The rows' settings buttons open the real per-file window, as at start-up.
    static void InstallRowPopups() {
        QueueRowHooks hooks;
        hooks.advancedMode = [] { return GetAppSettings().advanced != 0; };
        hooks.popupCreate = DisableMainControls;
        hooks.popupDestroy = EnableMainControls;
        InstallQueueRowHooks(hooks);
        InstallFileSettingsWindow();
    }
    // The window `find` names (it may not exist yet) is set up.
    bool Ready(const std::function<GLWindow *()> &find) {
        return Until([&] {
            GLWindowManager::Guard hold;
            GLWindow *window = find();
            return window && window->WasSetUp();
        });
    }
    // Clicks Preferences, then its close button, and returns once the render thread has taken the
    // window away: the UI thread's closing work has not run yet.
    void CloseThePreferencesBeforeTheUiCatchesUp() {
        Click(GetMainWindowParts().preferencesButton);
        MoSettingsWindow *prefs = GetOpenSettingsWindow();
        ASSERT_TRUE(prefs);
        ASSERT_TRUE(Ready([&] { return prefs->GetCloseButton(); }));
        Click(prefs->GetCloseButton());
        ASSERT_TRUE(test::WaitFor([] { return GetOpenSettingsWindow() == nullptr; }));
    }
};

FakeQueueServices &Fake() {
    return FakeQueueServices::Get();
}

// Each report into a row whose clock this is takes a while: longer than the frames a closed row
// takes to be freed, so that a close lands in a report that outlives the row unless the queue
// keeps the row out of the reports' reach first.
constexpr int kSlowClockMs = 120;
uint32_t SlowClock() {
    SleepMs(kSlowClockMs);
    return TimeGetTime();
}

// Stops the worker once where it passes an armed gate, until let go.
enum Gate { kGateOpen, kGateArmed, kGateHolding, kGateReleased };
void PassGate(std::atomic<int> &gate) {
    int armed = kGateArmed;
    if (!gate.compare_exchange_strong(armed, kGateHolding)) return;
    test::WaitFor([&] { return gate.load() == kGateReleased; });
}

// Right after the worker found the queue waiting for Start.
std::atomic<int> g_startGate{kGateOpen};
void HoldWorkerBeforeIdle() {
    PassGate(g_startGate);
}

// Right after a job's output name is reserved, and right after a PlayStation job's thumbnail is
// made in its folder: both before the engine begins the job.
std::atomic<int> g_nameGate{kGateOpen};
std::atomic<int> g_thumbnailGate{kGateOpen};
int (*g_makeThumbnail)(const std::string &, const std::string &) = nullptr;
PlaceholderResult ReserveThenPassGate(const std::string &path) {
    const PlaceholderResult result = CreateOutputPlaceholder(path);
    if (result == PlaceholderResult::Created) PassGate(g_nameGate);
    return result;
}
int ThumbnailThenPassGate(const std::string &source, const std::string &picture) {
    const int result = g_makeThumbnail(source, picture);
    PassGate(g_thumbnailGate);
    return result;
}

// Someone else's folder takes a reserved name before the worker makes its own folder there.
PlaceholderResult ReserveThenLoseToAFolder(const std::string &path) {
    const PlaceholderResult result = CreateOutputPlaceholder(path);
    if (result != PlaceholderResult::Created) return result;
    RemoveFile(path);
    CreateFolder(path);
    test::WriteFile(path + "/theirs.txt", "theirs");
    return result;
}

// Whether the PlayStation folder was still there when the user was told.
std::string g_pspFolder;
std::atomic<int> g_pspFolderAtNotice{-1};
void NoticeWithFolderCheck(const std::string &, const std::string &caption) {
    if (caption == kPspWithoutAudioCaption) g_pspFolderAtNotice = PathExists(g_pspFolder) ? 1 : 0;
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

    // Nor is anything that is no file once links are followed: the first open of a pipe waits
    // for a writer, and would hold the queue and the program's end with it.
    const std::string pipe = in_.File("pipe.mp4"), pipeLink = in_.File("pipe-link.avi");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    ASSERT_EQ(symlink(pipe.c_str(), pipeLink.c_str()), 0);
    const std::string socketPath = in_.File("socket.mkv");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof(address.sun_path));
    socketPath.copy(address.sun_path, socketPath.size());
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socketFd, 0);
    const int bound = bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    close(socketFd);
    ASSERT_EQ(bound, 0);
    for (const std::string &special : {pipe, pipeLink, socketPath, std::string("/dev/zero")}) {
        AddFileToQueue(special, true);
        EXPECT_TRUE(GetQueueRows().empty()) << special;
    }
    EXPECT_TRUE(GetPendingPaths().empty());
    EXPECT_TRUE(IsDropHintShown());

    // While a popup is open nothing is taken.
    SetMainControlsEnabledFlag(false);
    AddFileToQueue(Source("clip.avi"), true);
    EXPECT_TRUE(GetQueueRows().empty());
    SetMainControlsEnabledFlag(true);

    // The first drop stays at the top, however many files it brings. A link to a file is taken
    // like the file.
    const std::string fileLink = in_.File("first0.avi");
    ASSERT_EQ(symlink(Source("linked.avi").c_str(), fileLink.c_str()), 0);
    AddFileToQueue(fileLink, true);
    for (int i = 1; i < 6; ++i) AddFileToQueue(Source("first" + std::to_string(i) + ".avi"), true);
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
    GetAppSettings().selected = kPspDevice;
    GetAppSettings().last_page = kPspTab;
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

// A job stopped before its converter runs, by closing its row or by the program's end (the
// queue stopped from another thread): while the engine still measures the source, which then
// reports success all the same, or in the gap after its output name is reserved (for a
// PlayStation job, after its folder and thumbnail are made) and before the engine begins. Its
// output goes, it is not counted and nothing is handed to the music library; in the gap the
// engine never sees the job. A close lets the queue go on with the next file.
TEST_F(QueueOnScreen, AJobStoppedBeforeItsConverterRunsLeavesNothing) {
    enum Moment { kMeasuring, kNameReserved, kThumbnailMade };
    struct Case {
        const char *what;
        int device;
        Moment moment;
        bool stopQueue;  // the queue is stopped rather than the row closed
    };
    const Case cases[] = {
        {"row closed while the source is measured", kDevice, kMeasuring, false},
        {"queue stopped while the source is measured", kDevice, kMeasuring, true},
        {"row closed once the name is reserved", kDevice, kNameReserved, false},
        {"queue stopped once the name is reserved", kDevice, kNameReserved, true},
        {"PSP row closed once folder and thumbnail are made", kPspDevice, kThumbnailMade, false},
        {"queue stopped once the PSP folder and thumbnail are made", kPspDevice, kThumbnailMade,
         true},
    };
    QueueServices services = Fake().Services();
    g_makeThumbnail = services.makeThumbnail;
    services.makeThumbnail = ThumbnailThenPassGate;
    services.files.createPlaceholder = ReserveThenPassGate;
    SetQueueServices(services);
    GetAppSettings().send_itunes = 1;
    BuildWindow();
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Names of each case's own, so that nothing one case leaves behind can hide another's.
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        ++round;
        Fake().Reset();
        GetUsageCounters().ConversionCount = 0;
        GetAppSettings().selected = c.device;
        const bool psp = c.device == kPspDevice;
        std::atomic<int> *gate = c.moment == kNameReserved    ? &g_nameGate
                                 : c.moment == kThumbnailMade ? &g_thumbnailGate
                                                              : nullptr;
        if (gate)
            *gate = kGateArmed;
        else
            Fake().HoldNextJobBeforeRun();

        AddFileToQueue(Source(a + ".avi"), true);
        if (gate) {
            ASSERT_TRUE(test::WaitFor([&] { return gate->load() == kGateHolding; }));
        } else {
            ASSERT_TRUE(Fake().WaitForJob(a + ".avi"));
        }
        const std::string output = Output(a + (psp ? "_psp.MP4" : "_ipod.m4v"));
        ASSERT_TRUE(PathExists(output));

        if (c.stopQueue) {
            // As the program's end does; it waits for the worker, which waits in the gap.
            std::future<void> stopping = std::async(std::launch::async, StopQueue);
            EXPECT_TRUE(test::WaitFor([] { return Fake().Stops() > 0; }));
            if (gate) *gate = kGateReleased;
            stopping.wait();
        } else {
            CloseRow(GetQueueRows()[0]);
            EXPECT_EQ(Fake().Questions(), std::vector<std::string>{"Cancel Operation"});
            if (gate) *gate = kGateReleased;
            // The next file is taken only once this job is over.
            AddFileToQueue(Source(b + ".avi"), true);
            ASSERT_TRUE(RowShows(0, "100.00%"));
            ASSERT_TRUE(ControlsFree());  // and its job is over too
        }

        EXPECT_FALSE(PathExists(output));
        std::vector<std::string> jobs;
        if (!gate) jobs.push_back(Source(a + ".avi"));
        if (!c.stopQueue) jobs.push_back(Source(b + ".avi"));
        EXPECT_EQ(Fake().Jobs(), jobs);
        const int counted = c.stopQueue ? 0 : 1;
        EXPECT_EQ(GetUsageCounters().ConversionCount, counted);
        EXPECT_EQ(Fake().Spawned().size(), static_cast<size_t>(counted));
        ClearQueue();
    }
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

TEST_F(QueueOnScreen, StartClickedWhileTheWorkerLooksAtTheIdleStateIsKept) {
    g_startGate = kGateOpen;
    QueueServices services = Fake().Services();
    services.waitingForStart = HoldWorkerBeforeIdle;
    SetQueueServices(services);
    BuildWindow(true);
    Fake().HoldJobs(true);
    AddFileToQueue(Source("a.avi"), true);

    // The worker has just found Start not pressed; the click comes before it goes on.
    g_startGate = kGateArmed;
    ASSERT_TRUE(test::WaitFor([] { return g_startGate.load() == kGateHolding; }));
    Click(start_);
    ASSERT_TRUE(IsQueueStartPressed());
    g_startGate = kGateReleased;

    ASSERT_TRUE(Fake().WaitForJob("a.avi"));
    EXPECT_TRUE(IsQueueStartPressed());
    EXPECT_FALSE(start_->IsVisible());
    Fake().Release();
    ASSERT_TRUE(RowShows(0, "100.00%"));
}

// Closing the paused job in progress, in advanced mode. With nothing left to convert the run is
// over: the system may sleep again, Start shows and the controls are free, also when the close
// is through before the worker looks at the window again (forced here), and at the worker's
// real pace. A file that was waiting when Pause was clicked is taken at once instead.
TEST_F(QueueOnScreen, ClosingThePausedJobEndsTheRunOrGoesOnWithTheWaitingFile) {
    struct Case {
        const char *what;
        int pollMs;
        bool finishedRowLeft;  // a row of an earlier run stays
        bool fileWaiting;      // a file waits when Pause is clicked
    };
    const Case cases[] = {
        {"the only row", 10, false, false},
        {"the only row, at the real pace", 250, false, false},
        {"a finished row left", 10, true, false},
        {"a file waiting", 10, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_startGate = kGateOpen;
        QueueServices services = Fake().Services();
        services.pollMs = c.pollMs;
        services.waitingForStart = HoldWorkerBeforeIdle;
        SetQueueServices(services);
        Fake().Reset();
        BuildWindow(true);
        if (c.finishedRowLeft) {
            AddFileToQueue(Source("done.avi"), true);
            Click(start_);
            ASSERT_TRUE(RowShows(0, "100.00%"));
            ASSERT_TRUE(Until([&] { return start_->IsVisible() && start_->IsEnabled(); }));
        }
        Fake().HoldJobs(true);
        AddFileToQueue(Source("a.avi"), true);
        Click(start_);
        ASSERT_TRUE(Fake().WaitForJob("a.avi"));
        if (c.fileWaiting) AddFileToQueue(Source("b.avi"), true);
        ASSERT_TRUE(Until([&] { return pause_->IsEnabled() && pause_->IsVisible(); }));
        MoConvElement *a = GetQueueRows()[c.finishedRowLeft ? 1 : 0];
        Click(pause_);
        ASSERT_EQ(StateOf(a), "paused");
        EXPECT_EQ(IsQueueStartPressed(), c.fileWaiting);

        // The worker is inside the job; once it is stopped, the worker's first look at the
        // window waits until the close is through.
        if (!c.fileWaiting) g_startGate = kGateArmed;
        CloseRow(a);
        EXPECT_EQ(Fake().Questions().back(), "Cancel Operation");
        EXPECT_FALSE(WindowAlive(a));
        if (c.fileWaiting) {
            ASSERT_TRUE(Fake().WaitForJob("b.avi"));
            EXPECT_TRUE(IsQueueStartPressed());
            EXPECT_FALSE(start_->IsVisible());
            EXPECT_TRUE(pause_->IsVisible());
            EXPECT_FALSE(combo_->IsEnabled());
            const std::vector<bool> calls = Fake().SleepCalls();
            EXPECT_EQ(std::count(calls.begin(), calls.end(), true), 0) << "let go between jobs";
            Fake().Release();
            ASSERT_TRUE(RowShows(0, "100.00%"));
        } else {
            ASSERT_TRUE(test::WaitFor([] { return g_startGate.load() == kGateHolding; }));
            g_startGate = kGateReleased;
        }
        ASSERT_TRUE(Until([] {
            const std::vector<bool> calls = Fake().SleepCalls();
            return !calls.empty() && calls.back();
        })) << "the system is kept awake";
        ASSERT_TRUE(Until(
            [&] { return start_->IsVisible() && start_->IsEnabled() && !pause_->IsVisible(); }));
        ASSERT_TRUE(ControlsFree());
        EXPECT_TRUE(IsPreferencesEnabled());
        EXPECT_FALSE(IsQueueStartPressed());
        EXPECT_EQ(GetQueueRows().size(), c.finishedRowLeft || c.fileWaiting ? 1u : 0u);
        Close();
    }
}

// Advanced mode: Pause with no file waiting leaves Start unpressed while the job stays. A file
// dropped then has a per-file window, and closing it must leave the controls to the job: a tab
// click would empty the queue under it.
TEST_F(QueueOnScreen, APerFileWindowClosedDuringAPausedJobLeavesTheControlsToTheJob) {
    InstallRowPopups();
    BuildWindow(true);
    Fake().HoldJobs(true);
    AddFileToQueue(Source("a.avi"), true);
    Click(start_);
    ASSERT_TRUE(Fake().WaitForJob("a.avi"));
    ASSERT_TRUE(Until([&] { return pause_->IsEnabled() && pause_->IsVisible(); }));
    Click(pause_);
    ASSERT_FALSE(IsQueueStartPressed());
    MoConvElement *a = GetQueueRows()[0];

    AddFileToQueue(Source("b.avi"), true);
    ASSERT_EQ(GetQueueRows().size(), 2u);
    MoConvElement *b = GetQueueRows()[1];
    ASSERT_TRUE(Ready([&] { return b->GetSettingsButton(); }));
    Click(b->GetSettingsButton());
    auto *window = dynamic_cast<MoWindow *>(GetOpenFileSettingsWindow());
    ASSERT_TRUE(window);
    ASSERT_TRUE(Ready([&] { return window->GetCloseButton(); }));
    Click(window->GetCloseButton());
    ASSERT_TRUE(Until([&] { return !WindowAlive(window) && AreMainControlsEnabled(); }));
    PumpPending();

    ASSERT_FALSE(combo_->IsEnabled());
    ASSERT_FALSE(tabs_->GetTab(2)->IsEnabled());
    EXPECT_FALSE(IsPreferencesEnabled());
    Click(tabs_->GetTab(2));
    EXPECT_EQ(GetQueueRows().size(), 2u);
    EXPECT_EQ(GetCurrentRow(), a);
    EXPECT_EQ(Fake().Stops(), 0);

    // Only closing the paused job ends the run; b then waits for Start.
    CloseRow(a);
    ASSERT_TRUE(Until([&] { return start_->IsVisible() && start_->IsEnabled(); }));
    ASSERT_TRUE(ControlsFree());
    Click(start_);
    Fake().Release();
    ASSERT_TRUE(RowShows(0, "100.00%"));
    EXPECT_EQ(Fake().Jobs().size(), 2u);
}

// Files handed over before the main window exists wait for it and get their rows, in order,
// when it is built; one handed over later is queued at once, as a first drop is (no scroll).
TEST_F(QueueOnScreen, FilesHandedOverBeforeTheWindowExistsAreQueuedWhenItIsBuilt) {
    AddPendingFile(nullptr);
    AddPendingFile("");
    EXPECT_TRUE(IsDropHintShown());
    std::vector<std::string> early;
    for (const char *name : {"a.avi", "b.avi", "c.avi", "d.avi"}) {
        early.push_back(Source(name));
        AddPendingFile(early.back().c_str());
    }
    EXPECT_FALSE(IsDropHintShown());
    EXPECT_FALSE(IsQueueEmpty());
    EXPECT_TRUE(GetQueueRows().empty());

    BuildWindow();
    ASSERT_TRUE(RowShows(3, "100.00%"));
    EXPECT_EQ(Fake().Jobs(), early);
    EXPECT_EQ(ReadFile(Output("d_ipod.m4v")), "converted");

    const std::string later = Source("e.avi");
    AddPendingFile(later.c_str());
    ASSERT_TRUE(RowShows(4, "100.00%"));
    EXPECT_EQ(Fake().Jobs().back(), later);
    EXPECT_EQ(panel_->GetScrollPosition(), 0);
}

TEST_F(QueueOnScreen, ClosingTheConvertingRowWhileTheEngineKeepsReportingIntoIt) {
    BuildWindow();
    Fake().HoldJobs(true);
    Fake().KeepReporting(true);
    // Many times, each close landing in the middle of a report: the row must be out of the
    // reports' reach before it goes (the sanitizer build sees a report into a freed row).
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const std::string name = "clip" + std::to_string(round) + ".avi";
        AddFileToQueue(Source(name), true);
        ASSERT_TRUE(Fake().WaitForJob(name));
        ASSERT_EQ(GetQueueRows().size(), 1u);
        MoConvElement *row = GetQueueRows()[0];
        row->SetClock(SlowClock);
        const int reports = Fake().Reports();
        ASSERT_TRUE(test::WaitFor([&] { return Fake().Reports() > reports + 1; }));
        CloseRow(row);
        EXPECT_FALSE(WindowAlive(row));
        EXPECT_EQ(GetCurrentRow(), nullptr);
        ASSERT_TRUE(test::WaitFor([] { return !Fake().InJob(); }));
    }
    EXPECT_EQ(Fake().Stops(), kRounds);
    EXPECT_EQ(Fake().Questions().size(), static_cast<size_t>(kRounds));
}

TEST_F(QueueOnScreen, TwoPerFileWindowsWithinOneFrameKeepTheControlsAndGoWithTheirRow) {
    InstallRowPopups();
    BuildWindow(true);
    AddFileToQueue(Source("a.avi"), true);
    AddFileToQueue(Source("b.avi"), true);
    const std::vector<MoConvElement *> rows = GetQueueRows();
    ASSERT_EQ(rows.size(), 2u);
    for (MoConvElement *row : rows) ASSERT_TRUE(Ready([&] { return row->GetSettingsButton(); }));

    Click(rows[0]->GetSettingsButton());
    auto *first = dynamic_cast<MoWindow *>(GetOpenFileSettingsWindow());
    ASSERT_TRUE(first);
    ASSERT_TRUE(Ready([&] { return first->GetCloseButton(); }));
    ASSERT_FALSE(AreMainControlsEnabled());
    {
        // Closed, and the next one opened, before the render thread's next frame: it makes the
        // second and takes the first away in one pass.
        GLWindowManager::Guard hold;
        Click(first->GetCloseButton());
        ASSERT_FALSE(IsPopupOpen());
        Click(rows[1]->GetSettingsButton());
    }
    GLWindow *second = GetOpenFileSettingsWindow();
    ASSERT_TRUE(second && second != first);
    ASSERT_TRUE(Ready([&] { return second; }));
    ASSERT_TRUE(Until([&] { return !WindowAlive(first); }));
    PumpPending();

    // The second one holds the controls: no drop is taken and nothing can empty the queue.
    EXPECT_FALSE(AreMainControlsEnabled());
    EXPECT_FALSE(combo_->IsEnabled());
    EXPECT_FALSE(tabs_->GetTab(0)->IsEnabled());
    AddFileToQueue(Source("c.avi"), false);
    EXPECT_EQ(GetQueueRows().size(), 2u);

    // Should its row go all the same, the window goes first and hands nothing to the gone row.
    ClearQueue();
    EXPECT_EQ(GetOpenFileSettingsWindow(), nullptr);
    EXPECT_TRUE(GetQueueRows().empty());
    ASSERT_TRUE(Until([&] { return !WindowAlive(second); }));
    ASSERT_TRUE(ControlsFree());
    EXPECT_TRUE(AreMainControlsEnabled());
}

TEST_F(QueueOnScreen, AFileDroppedWhileThePreferencesCloseIsRefusedNotLost) {
    BuildWindow();
    AddFileToQueue(Source("done.avi"), true);
    ASSERT_TRUE(RowShows(0, "100.00%"));
    ASSERT_TRUE(ControlsFree());
    ASSERT_NO_FATAL_FAILURE(CloseThePreferencesBeforeTheUiCatchesUp());
    AddFileToQueue(Source("early.avi"), false);
    EXPECT_EQ(GetQueueRows().size(), 1u);
    // Closing the preferences empties the queue, and only then takes files again.
    ASSERT_TRUE(ControlsFree());
    EXPECT_TRUE(GetQueueRows().empty());
    AddFileToQueue(Source("later.avi"), false);
    ASSERT_TRUE(RowShows(0, "100.00%"));
    EXPECT_EQ(GetFileName(Fake().Jobs().back()), "later.avi");
}

// The preferences' closing is finished on the UI thread; a row's per-file window opened before
// that must not cancel it: the queue is emptied all the same, the window going with its row.
TEST_F(QueueOnScreen, ClosingThePreferencesEmptiesTheQueueThoughAPerFileWindowOpenedMeanwhile) {
    InstallRowPopups();
    BuildWindow(true);
    AddFileToQueue(Source("a.avi"), true);
    MoConvElement *a = GetQueueRows()[0];
    ASSERT_TRUE(Ready([&] { return a->GetSettingsButton(); }));
    ASSERT_NO_FATAL_FAILURE(CloseThePreferencesBeforeTheUiCatchesUp());
    Click(a->GetSettingsButton());
    GLWindow *window = GetOpenFileSettingsWindow();
    ASSERT_TRUE(window);

    PumpPending();
    EXPECT_TRUE(GetQueueRows().empty());
    ASSERT_TRUE(Until([&] { return !WindowAlive(window); }));
    ASSERT_TRUE(ControlsFree());
    EXPECT_TRUE(start_->IsVisible());
    AddFileToQueue(Source("b.avi"), true);
    Click(start_);
    ASSERT_TRUE(RowShows(0, "100.00%"));
}

// The destination cannot be written: the file goes to the Desktop, and the user is told so. When
// the Desktop cannot take it either, the job never runs and its row says where it was tried.
TEST_F(QueueOnScreen, AnOutputTheDestinationCannotTakeGoesToTheDesktopOrIsReported) {
    struct Case {
        const char *what;
        bool desktopWritable;
        const char *notice;
        const char *state;
    };
    const Case cases[] = {
        {"the Desktop takes it", true, kDesktopFallbackText, "100.00%"},
        {"no folder takes it", false, kOutputUnwritableText, "error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder desk;
        const std::string desktop = desk.Path();
        QueueServices services = Fake().Services();
        services.files.createPlaceholder = [desktop, c](const std::string &path) {
            return c.desktopWritable && GetFolderPath(path) == desktop
                       ? CreateOutputPlaceholder(path)
                       : PlaceholderResult::Failed;
        };
        services.files.desktopFolder = [desktop] { return desktop; };
        SetQueueServices(services);
        Fake().Reset();
        BuildWindow();
        AddFileToQueue(Source("clip.avi"), true);
        ASSERT_TRUE(RowShows(0, c.state));
        ASSERT_TRUE(ControlsFree());

        EXPECT_EQ(Fake().NoticeTexts(), std::vector<std::string>{c.notice});
        EXPECT_EQ(Fake().Notices(), std::vector<std::string>{kDesktopFallbackCaption});
        EXPECT_FALSE(PathExists(Output("clip_ipod.m4v")));
        const QueueRowModel row = GetQueueRows()[0]->GetModel();
        if (c.desktopWritable) {
            EXPECT_EQ(ReadFile(desktop + "/clip_ipod.m4v"), "converted");
            EXPECT_EQ(Fake().Jobs().size(), 1u);
        } else {
            EXPECT_EQ(row.ReportText(),
                      "The converted file could not be written.\nFolders tried:\n" + out_.Path() +
                          "\n" + desktop + "\n");
            EXPECT_EQ(row.StatusLine(), kRowHintError);
            EXPECT_FALSE(PathExists(desktop + "/clip_ipod.m4v"));
            EXPECT_TRUE(Fake().Jobs().empty());
        }
        Close();
    }
}

TEST_F(QueueOnScreen, APspJobWithoutSoundRemovesItsFolderBeforeTellingTheUser) {
    GetAppSettings().selected = kPspDevice;
    GetAppSettings().last_page = kPspTab;
    QueueServices services = Fake().Services();
    services.notice = NoticeWithFolderCheck;
    SetQueueServices(services);
    g_pspFolder = Output("silent_psp.MP4");
    g_pspFolderAtNotice = -1;
    BuildWindow();
    Fake().SetResult("silent.avi", kConvertPspWithoutAudio);
    AddFileToQueue(Source("silent.avi"), true);
    ASSERT_TRUE(RowShows(0, "error"));
    ASSERT_TRUE(test::WaitFor([] { return g_pspFolderAtNotice.load() != -1; }));
    EXPECT_EQ(g_pspFolderAtNotice.load(), 0);
    EXPECT_FALSE(PathExists(g_pspFolder));
    EXPECT_EQ(GetQueueRows()[0]->GetModel().ReportText(), kPspWithoutAudioText);
}

// The name a PlayStation job reserved is taken by someone else's folder before the job makes its
// own there: that folder is not the job's, and stays with everything in it.
TEST_F(QueueOnScreen, APspFolderSomeoneElseMadeAtTheReservedNameIsLeftAlone) {
    GetAppSettings().selected = kPspDevice;
    GetAppSettings().last_page = kPspTab;
    QueueServices services = Fake().Services();
    services.files.createPlaceholder = ReserveThenLoseToAFolder;
    SetQueueServices(services);
    BuildWindow();
    AddFileToQueue(Source("clip.avi"), true);
    ASSERT_TRUE(RowShows(0, "error"));
    ASSERT_TRUE(ControlsFree());

    const std::string theirs = Output("clip_psp.MP4");
    EXPECT_EQ(ReadFile(theirs + "/theirs.txt"), "theirs");
    std::vector<std::string> names;
    for (const std::string &name : ListFolderNames(theirs))
        if (name != "." && name != "..") names.push_back(name);
    EXPECT_EQ(names, std::vector<std::string>{"theirs.txt"});
    EXPECT_TRUE(Fake().Jobs().empty());
}

}  // namespace
