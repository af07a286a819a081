// The whole application in this process, with the real converter: start-up from stored
// settings, files dropped through the window's drop path converted into the chosen folder, Start
// and Pause of advanced mode, "Quit" while a job runs, and the files written at shutdown. And,
// with the scripted engine, the system allowed to sleep only once the queue has stopped.

#include <gtest/gtest.h>

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_main.h"
#include "app/application.h"
#include "app/info_dialog.h"
#include "app/main_rendering.h"
#include "app/main_wnd_proc.h"
#include "convert/conversion_engine.h"
#include "gl/render_loop.h"
#include "platform/app_folders.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/ui_call.h"
#include "platform/files.h"
#include "platform/micro_clock.h"
#include "tests/app/app_clips.h"
#include "tests/convert/media_fixtures.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/support/test_support.h"
#include "tests/ui/queue/fake_queue_services.h"
#include "tests/widgets/widget_test_support.h"
#include "ui/main_window/main_window.h"
#include "ui/preview/preview_player.h"
#include "ui/queue/queue_controller.h"
#include "ui/user_files/settings.h"
#include "ui/user_files/usage_counters.h"
#include "widgets/window_manager.h"

// Last: Xlib's macros clash with names above.
#include <X11/Xlib.h>

namespace {

const bool g_xThreads = XInitThreads() != 0;

constexpr int kPlayerDevice = 10;  // "_ipod.m4v"
constexpr int kPlayerTab = 3;

std::vector<std::string> g_boxes;
int g_quitAnswer = IDCANCEL;

int AnswerBox(const std::string &, const std::string &caption, UINT) {
    g_boxes.push_back(caption);
    return caption == "Quit" ? g_quitAnswer : IDOK;
}

// The power state as the queue sees it. A job taken just as the shutdown begins is held at its
// request to keep the system awake until the shutdown has let the system sleep or stopped the
// job, whichever it does first.
std::mutex g_powerLock;
std::vector<bool> g_powerCalls;  // true: sleep allowed
std::atomic<bool> g_holdNextInhibit{false};
std::atomic<bool> g_inhibitHeld{false};

bool RecordPower(bool allow) {
    if (!allow && g_holdNextInhibit.exchange(false)) {
        g_inhibitHeld = true;
        test::WaitFor([] {
            std::lock_guard<std::mutex> hold(g_powerLock);
            return std::count(g_powerCalls.begin(), g_powerCalls.end(), true) > 0 ||
                   test::FakeQueueServices::Get().Stops() > 0;
        });
    }
    std::lock_guard<std::mutex> hold(g_powerLock);
    g_powerCalls.push_back(allow);
    return true;
}

std::string FileUri(const std::string &path) {
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

using test::Clip;

// The start, on the process clock, of the last frame the render thread drew; the post-frame hook
// notes it before it draws the preview as the program's own hook does.
std::atomic<uint64_t> g_lastFrameStart{0};

void NoteFrame(void *user, uint32_t seconds, uint32_t microseconds) {
    g_lastFrameStart = uint64_t{seconds} * 1000000u + microseconds;
    DrawPreviewPlayer(user, seconds, microseconds);
}

bool FrameBegunAfter(uint64_t micros,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    return test::PumpUntil([micros] { return g_lastFrameStart.load() > micros; }, timeout);
}

// The engine's stop as the shutdown calls it: it notes whether the render thread draws meanwhile
// (the job's end on screen needs frames), then stops the scripted job.
void (*g_scriptedStop)() = nullptr;
std::atomic<bool> g_drewWhileStopping{false};

void StopWatchingFrames() {
    const uint64_t asked = GetMicroClock();
    g_drewWhileStopping = test::WaitFor([asked] { return g_lastFrameStart.load() > asked; });
    g_scriptedStop();
}

class ApplicationOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DISPLAY();
        AppFolderOptions folders;
        folders.programPath = std::string(MORVANE_TEST_BIN_DIR) + "/morvane";
        folders.configHome = home_.File(".config");
        folders.homeFolder = home_.Path();
        InitApplicationFolders(folders);
        GetAppSettings().Reset();
        g_boxes.clear();
        SetMessageBoxAnswerHook(AnswerBox);

        InitGlobals();
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        MainWindowHandle = window_;
        SetDialogOwner(window_);
        SetWindowProc(MainWndProc);
        InstallApplicationHooks();
    }

    void TearDown() override {
        if (window_) CallShutdownApplication();
        ExitGlobals();
        SetWindowProc(nullptr);
        SetMessageBoxAnswerHook(nullptr);
        GetShellHooks() = ShellHooks{};
        if (window_) DestroyMainWindow(window_);
        MainWindowHandle = nullptr;
        FirstDropPending = true;
    }

    void Start() {
        GetShellHooks().setupApplication();
        ASSERT_TRUE(StartRendering());
        ASSERT_TRUE(test::PumpUntil([] {
            const MainWindowParts parts = GetMainWindowParts();
            if (!parts.startButton) return false;
            GLWindowManager::Guard hold;
            return parts.startButton->WasSetUp() && parts.pauseButton->WasSetUp();
        }));
    }

    // What a click through the pointer does, on this (the UI) thread.
    static void Click(GLWindow *window) { test::Click(window); }

    bool RowsDone(size_t count) {
        return test::PumpUntil(
            [&] {
                const std::vector<MoConvElement *> rows = GetQueueRows();
                if (rows.size() != count) return false;
                for (MoConvElement *row : rows) {
                    const QueueRowModel model = row->GetModel();
                    if (model.StatusLine() != kStatusDone || model.StateText() != "100.00%")
                        return false;
                }
                return true;
            },
            std::chrono::seconds(120));
    }

    std::string User(const std::string &name) const { return UserFolder() + name; }

    test::TempFolder home_;
    HWND window_ = nullptr;
};

TEST_F(ApplicationOnScreen, DroppedFilesConvertIntoTheChosenFolderAndQuitIsAskedWhileConverting) {
    const std::string a = Clip("app-clip-a.mp4", "testsrc=size=160x120:rate=10", 1);
    const std::string b = Clip("app-clip-b.mp4", "testsrc=size=160x120:rate=10", 1);
    const std::string long_ = test::LongStillClip();
    ASSERT_FALSE(a.empty() || b.empty() || long_.empty());
    const std::string out = home_.File("converted") + "/";
    ASSERT_TRUE(CreateFolder(home_.File("converted")));

    // What an earlier run left: a chosen folder, advanced mode, a player on its tab.
    {
        AppSettings stored;
        LoadSettings(stored, "");
        stored.dest = kDestChosenFolder;
        ASSERT_TRUE(stored.SetDestPath(out));
        stored.advanced = 1;
        stored.remux = 0;  // every file is converted, none only copied
        stored.selected = kPlayerDevice;
        stored.last_page = kPlayerTab;
        ASSERT_TRUE(SaveSettings(stored, User(kPresetFileName)));
    }
    Start();
    // Read at start-up; from here only a shutdown writes it.
    ASSERT_TRUE(RemoveFile(User(kPresetFileName)));
    const MainWindowParts parts = GetMainWindowParts();
    EXPECT_EQ(parts.destinationCombo->GetSelected(), kDestChosenFolder);
    EXPECT_EQ(GetAppSettings().GetDestinationFolder(), out);
    EXPECT_TRUE(parts.startButton->IsVisible());

    // Through the window's drop path; advanced mode waits for Start.
    DeliverDroppedUris(window_, {FileUri(a), FileUri(b)});
    ASSERT_EQ(GetQueueRows().size(), 2u);
    Click(parts.startButton);
    ASSERT_TRUE(RowsDone(2));
    for (const char *name : {"app-clip-a_ipod.m4v", "app-clip-b_ipod.m4v"}) {
        std::map<std::string, std::string> probe = fixtures::Probe(out + name);
        EXPECT_EQ(probe["video.codec_name"], "h264") << name;
        EXPECT_EQ(probe["audio.codec_name"], "aac") << name;
    }

    // A long job, paused: closing the window asks first. Dropped once the run is over (a file
    // dropped while it runs joins it).
    ASSERT_TRUE(
        test::PumpUntil([&] { return !IsQueueStartPressed() && parts.startButton->IsVisible(); }));
    DeliverDroppedUris(window_, {FileUri(long_)});
    Click(parts.startButton);
    ASSERT_TRUE(test::PumpUntil([&] { return parts.pauseButton->IsEnabled(); }));
    Click(parts.pauseButton);
    ASSERT_TRUE(IsConversionPaused());
    g_quitAnswer = IDCANCEL;
    EXPECT_EQ(CallShutdownApplication(), 0);
    EXPECT_EQ(g_boxes, std::vector<std::string>{"Quit"});
    EXPECT_TRUE(IsConverterRunning());
    EXPECT_FALSE(PathExists(User(kPresetFileName)));

    g_quitAnswer = IDOK;
    EXPECT_EQ(CallShutdownApplication(), 1);
    EXPECT_EQ(g_boxes.size(), 2u);
    EXPECT_FALSE(PathExists(out + "app-still-2min_ipod.m4v"));
    EXPECT_TRUE(PathExists(out + "app-clip-a_ipod.m4v"));

    // The next start reads back what this one chose.
    AppSettings next;
    LoadSettings(next, User(kPresetFileName));
    EXPECT_EQ(next.dest, kDestChosenFolder);
    EXPECT_EQ(next.GetDestPath(), out);
    EXPECT_EQ(next.advanced, 1);
    EXPECT_EQ(next.remux, 0);
    EXPECT_EQ(next.selected, kPlayerDevice);
    EXPECT_EQ(next.last_page, kPlayerTab);
    UsageCounters counters;
    ASSERT_TRUE(LoadVoteFile(counters, User(kVoteFileName)));
    EXPECT_EQ(counters.ConversionCount, 2);
    // Once done, later calls agree at once and write nothing again.
    RemoveFile(User(kPresetFileName));
    EXPECT_EQ(CallShutdownApplication(), 1);
    EXPECT_FALSE(PathExists(User(kPresetFileName)));
}

TEST_F(ApplicationOnScreen, ShutdownLetsTheSystemSleepOnlyOnceTheQueueHasStopped) {
    test::FakeQueueServices &fake = test::FakeQueueServices::Get();
    fake.Reset();
    QueueServices services = fake.Services();
    services.allowSystemSleep = RecordPower;
    SetQueueServices(services);
    Start();

    const std::string clip = home_.File("clip.avi");
    ASSERT_TRUE(test::WriteFile(clip, "source"));
    g_holdNextInhibit = true;
    DeliverDroppedUris(window_, {FileUri(clip)});
    ASSERT_TRUE(test::WaitFor([] { return g_inhibitHeld.load(); }));
    EXPECT_EQ(CallShutdownApplication(), 1);

    // The job was taken and kept the system awake; the shutdown let it sleep again last.
    std::vector<bool> calls;
    {
        std::lock_guard<std::mutex> hold(g_powerLock);
        calls = g_powerCalls;
    }
    ASSERT_FALSE(calls.empty());
    EXPECT_NE(std::find(calls.begin(), calls.end(), false), calls.end());
    EXPECT_TRUE(calls.back());
    SetQueueServices(DefaultQueueServices());
}

// The Info button shows the Info dialog. Drawing paused on request draws no frame until it is
// resumed, and a shutdown finds it drawing again; the rating question waits for an empty queue.
TEST_F(ApplicationOnScreen, InfoPausedDrawingAndTheRatingQuestionInTheRunningProgram) {
    test::FakeQueueServices &fake = test::FakeQueueServices::Get();
    fake.Reset();
    QueueServices services = fake.Services();
    g_scriptedStop = services.stop;
    services.stop = StopWatchingFrames;
    SetQueueServices(services);
    Start();
    RenderLoop *loop = GetMainRenderLoop();
    ASSERT_NE(loop, nullptr);
    loop->SetPostHookMicros(NoteFrame, nullptr);
    ASSERT_TRUE(FrameBegunAfter(GetMicroClock()));

    std::vector<std::string> shown;
    SetDialogShownHook([&shown](GtkDialog *dialog) {
        shown.push_back(gtk_window_get_title(GTK_WINDOW(dialog)));
        gtk_dialog_response(dialog, kInfoOkButton);
    });
    ZGfxButton *info = GetMainWindowParts().infoButton;
    ASSERT_NE(info, nullptr);
    test::Click(info, kInputButtonRight);
    EXPECT_TRUE(shown.empty());
    test::Click(info);
    SetDialogShownHook(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"Morvane - Info"});

    SetRenderingPaused(1);
    // A frame begun before the pause may still end; none begins after it.
    EXPECT_FALSE(FrameBegunAfter(GetMicroClock(), std::chrono::milliseconds(300)));
    SetRenderingPaused(0);
    EXPECT_TRUE(FrameBegunAfter(GetMicroClock()));

    UsageCounters &counters = GetUsageCounters();
    counters.ConversionCount = kConversionsBeforeRating + 1;
    counters.VotedFlag = kVoteNotAsked;
    EXPECT_TRUE(ShouldAskToRate());
    fake.HoldJobs(true);
    const std::string clip = home_.File("clip.avi");
    ASSERT_TRUE(test::WriteFile(clip, "source"));
    DeliverDroppedUris(window_, {FileUri(clip)});
    ASSERT_TRUE(fake.WaitForJob("clip.avi"));
    EXPECT_FALSE(ShouldAskToRate());

    SetRenderingPaused(1);
    g_drewWhileStopping = false;
    EXPECT_EQ(CallShutdownApplication(), 1);
    EXPECT_TRUE(g_drewWhileStopping);
    counters.ConversionCount = 0;
    SetQueueServices(DefaultQueueServices());
}

}  // namespace
