// The main window procedure: drops, closing, the installer prompt and update notices.

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/main_wnd_proc.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/uri_launch.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> g_events;  // what the fake hooks saw, in order
// Each queued path with the first-drop flag the procedure passed along with it.
std::vector<std::pair<std::string, bool>> g_queued;
// What the fake shutdown returns: 1 accepts the quit and 0 refuses it.
int g_shutdownResult = 1;
int g_boxAnswer = IDOK;
// Result of the fake signature check on the installer.
bool g_signatureValid = true;

void FakeAddFileToQueue(const std::string &path, bool firstDrop) {
    g_queued.emplace_back(path, firstDrop);
}
int FakeShutdown() {
    g_events.push_back("shutdown");
    return g_shutdownResult;
}
// The argument is ignored; only the call and its order against the shutdown request are logged.
void FakeCancelUpdateDialog(void *) {
    g_events.push_back("cancel update dialog");
}
int FakeBox(const std::string &text, const std::string &caption, UINT flags) {
    g_events.push_back("box " + caption);
    return g_boxAnswer;
}
bool FakeOpen(const std::string &uri) {
    // File URIs are turned back into paths so events compare with plain paths; any other URI is
    // logged unchanged.
    gchar *path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    g_events.push_back(std::string("open ") + (path ? path : uri.c_str()));
    g_free(path);
    return true;
}
bool FakeVerify(const std::string &path) {
    g_events.push_back("verify " + path);
    return g_signatureValid;
}

class MainWndProcTest : public ::testing::Test {
protected:
    // Every global and the shell hooks are reset before the fakes go in, so no case sees state
    // from an earlier one; hooks left unset keep the ShellHooks defaults.
    void SetUp() override {
        g_events.clear();
        g_queued.clear();
        g_shutdownResult = 1;
        g_boxAnswer = IDOK;
        g_signatureValid = true;
        FirstDropPending = true;
        UpdateDialogWindow = nullptr;
        ShellHooks &hooks = GetShellHooks();
        hooks = ShellHooks{};
        hooks.addFileToQueue = FakeAddFileToQueue;
        hooks.shutdownApplication = FakeShutdown;
        hooks.cancelUpdateDialog = FakeCancelUpdateDialog;
        hooks.verifyInstaller = FakeVerify;
        // Messages dispatched or posted to the loop go through the procedure under test.
        SetWindowProc(MainWndProc);
        SetMessageBoxAnswerHook(FakeBox);
        SetUriLauncherForTest(FakeOpen);
    }
    void TearDown() override {
        SetWindowProc(nullptr);
        SetMessageBoxAnswerHook(nullptr);
        SetUriLauncherForTest(nullptr);
        GetShellHooks() = ShellHooks{};
    }
};

// Gives an empty string when GLib cannot build the URI, for example for a relative path.
std::string FileUri(const std::string &path) {
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : "";
    g_free(uri);
    return out;
}

TEST_F(MainWndProcTest, DropsQueueFilesOnlyAndFlagEveryFileOfTheFirstDrop) {
    test::TempFolder temp;
    // The folder's URI is taken before the folder exists; only what is on disk at delivery time
    // counts.
    const std::string folder = FileUri(temp.File("folder"));
    ASSERT_EQ(g_mkdir(temp.File("folder").c_str(), 0700), 0);
    const std::string blank = temp.File("with blank.mp4");
    const std::string latin1 = temp.File("caf\xE9.mkv");
    // Built by hand with the byte percent-escaped, so the queued path must match the file's raw
    // name byte for byte.
    const std::string latin1Uri = "file://" + temp.Path() + "/caf%E9.mkv";
    const std::vector<std::string> remoteOnly = {"http://x/a.mp4", "smb://server/share/film.mkv",
                                                 "sftp://host/home/film.mp4"};
    using Queued = std::vector<std::pair<std::string, bool>>;
    struct Drop {
        const char *what;
        std::vector<std::vector<std::string>> drops;  // one after another, from the start
        Queued queued;                                // over all of them
        // Whether the next drop would still be flagged after all of the case's drops.
        bool firstDropPendingAfter;
    };
    // A drop holding anything local, even only folders, ends the first drop, while one with no
    // file URI leaves it pending; only regular files reach the queue.
    const Drop cases[] = {
        {"files, a folder and a web link: only the files, all flagged",
         {{folder, FileUri(blank), "http://x/a.mp4", latin1Uri}},
         {{blank, true}, {latin1, true}},
         false},
        {"a later drop is not flagged",
         {{FileUri(blank)}, {FileUri(blank)}},
         {{blank, true}, {blank, false}},
         false},
        {"folders only: nothing queued, the first drop is over", {{folder}}, {}, false},
        {"nothing local: ignored, the first real drop is still the first",
         {remoteOnly, {FileUri(blank)}},
         {{blank, true}},
         false},
        {"nothing local alone", {remoteOnly}, {}, true},
    };
    for (const Drop &c : cases) {
        g_queued.clear();
        // Each case starts from a fresh first-drop state and applies its drops in order.
        FirstDropPending = true;
        for (const std::vector<std::string> &uris : c.drops) DeliverDroppedUris(nullptr, uris);
        EXPECT_EQ(g_queued, c.queued) << c.what;
        EXPECT_EQ(FirstDropPending, c.firstDropPendingAfter) << c.what;
    }

    // Without a queue (not built yet) drops are ignored.
    g_queued.clear();
    // With no queue hook the drop is ignored before anything is queued.
    GetShellHooks().addFileToQueue = nullptr;
    DeliverDroppedUris(nullptr, {FileUri(blank)});
    EXPECT_TRUE(g_queued.empty());
}

// Whether the handling posted a quit: a marker quitting with 99 is reached only when not.
bool QuitWasPosted() {
    // The marker goes in behind whatever the handling posted, so a quit posted earlier ends the
    // loop first with code 0.
    PostAppMessage(WM_USER + 1);
    // A capture-free procedure that ends the loop with 99 when the marker arrives.
    SetWindowProc([](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
        if (message == WM_USER + 1) PostQuitMessage(99);
        return 0;
    });
    const int code = RunMessageLoop();
    SetWindowProc(MainWndProc);
    // The loop ended before the marker, which is still queued; a quit is posted and the loop run
    // again to consume it, so the next case starts with an empty queue.
    if (code != 99) {
        // Drain the marker for the next case.
        PostQuitMessage(0);
        g_main_context_iteration(nullptr, FALSE);
        RunMessageLoop();
    }
    // Only 0 counts as a posted quit, while 99 means the marker came first.
    return code == 0;
}

TEST_F(MainWndProcTest, InstallerPromptDeletesKeepsOrOpens) {
    struct Case {
        int answer;
        int shutdown;
        bool signatureValid;
        bool fileStays;
        const char *lastEvent;  // with the path appended for "open"/"verify"
        bool quits;
    };
    // Cancel stops at the box and deletes the file; OK with a refused shutdown keeps it; OK with
    // an accepted shutdown opens it when the signature holds and deletes it unopened when not,
    // posting a quit in both.
    const Case cases[] = {
        {IDCANCEL, 1, true, false, "box Morvane - update", false},
        {IDOK, 0, true, true, "shutdown", false},
        {IDOK, 1, true, true, "open ", true},
        {IDOK, 1, false, false, "verify ", true},  // tampered: removed, never opened
    };
    for (const Case &c : cases) {
        test::TempFolder temp;
        const std::string installer = temp.File("morvane setup.run");
        ASSERT_TRUE(test::WriteFile(installer, "installer"));
        g_events.clear();
        g_boxAnswer = c.answer;
        g_shutdownResult = c.shutdown;
        g_signatureValid = c.signatureValid;
        // The path travels as a pointer in WPARAM, so the string must outlive the synchronous
        // dispatch.
        DispatchWindowMessage(nullptr, WM_UPDATE_READY, reinterpret_cast<WPARAM>(installer.c_str()),
                              0);
        std::string last = c.lastEvent;
        // For open and verify the expected event ends with the installer's path.
        if (last == "open " || last == "verify ") last += installer;
        ASSERT_FALSE(g_events.empty());
        EXPECT_EQ(g_events.back(), last) << c.lastEvent;
        EXPECT_EQ(g_file_test(installer.c_str(), G_FILE_TEST_EXISTS), c.fileStays) << c.lastEvent;
        EXPECT_EQ(QuitWasPosted(), c.quits) << c.lastEvent;
    }
}

TEST_F(MainWndProcTest, UpdateNoticeFromAWorkerIsHandledOnTheLoopThreadAndFreed) {
    // The hook lambda captures nothing, so it hands its findings back through statics.
    static std::thread::id handledOn;
    static std::string seenVersion;
    GetShellHooks().showUpdateDialog = [](HWND) -> void * {
        handledOn = std::this_thread::get_id();
        seenVersion = PendingUpdateVersion ? PendingUpdateVersion : "";
        // Ending the loop inside the handler lets the test check the results as soon as the notice
        // is handled.
        PostQuitMessage(0);
        // The returned address only has to be non-null; it becomes the update dialog window.
        static int dialog;
        return &dialog;
    };
    // The texts are set and the notice posted from another thread; the loop on this thread must
    // pick it up and call the hook here.
    std::thread worker([] {
        PendingUpdateVersion = strdup("2.0.1");
        PendingUpdateNotes = strdup("notes");
        PendingUpdateUrl = strdup("https://x/setup");
        PostAppMessage(WM_UPDATE_AVAILABLE);
    });
    EXPECT_EQ(RunMessageLoop(), 0);
    worker.join();
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    EXPECT_EQ(seenVersion, "2.0.1");
    // Once the notice is handled, the three texts are freed and reset to null.
    EXPECT_EQ(PendingUpdateVersion, nullptr);
    EXPECT_EQ(PendingUpdateNotes, nullptr);
    EXPECT_EQ(PendingUpdateUrl, nullptr);
    EXPECT_NE(UpdateDialogWindow, nullptr);
}

// Closing through the real window: the update dialog is cancelled first; a refused shutdown
// keeps the window and the loop; an accepted one ends the loop with 0.
TEST_F(MainWndProcTest, ClosingTheWindowAsksForShutdownAndEndsOnlyWhenAccepted) {
    REQUIRE_DISPLAY();
    MainWindowOptions options;
    options.title = "Morvane";
    HWND window = CreateMainWindow(options);
    ASSERT_NE(window, nullptr);
    static int updateDialog;
    // A non-null update dialog makes each close cancel it before asking for shutdown.
    UpdateDialogWindow = &updateDialog;
    static HWND s_window;
    s_window = window;
    // Builds a delete event for the window's GDK window; the extra reference balances the one
    // gdk_event_free drops.
    auto sendDelete = [](gpointer) -> gboolean {
        GdkEvent *event = gdk_event_new(GDK_DELETE);
        event->any.window =
            GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(GetGtkWindow(s_window)))));
        gtk_main_do_event(event);
        gdk_event_free(event);
        return G_SOURCE_REMOVE;
    };
    static int closes;
    closes = 0;
    g_shutdownResult = 0;
    GetShellHooks().shutdownApplication = [] {
        g_events.push_back("shutdown");
        // First close refused; the loop must still run to deliver the second one.
        return ++closes >= 2 ? 1 : 0;
    };
    // Two idle callbacks queue two closes; the first is refused, so the loop must keep running to
    // deliver the second.
    g_idle_add(sendDelete, nullptr);
    g_idle_add(sendDelete, nullptr);
    EXPECT_EQ(RunMessageLoop(), 0);
    EXPECT_EQ(closes, 2);
    // Each close logs the cancel before the shutdown request.
    EXPECT_EQ(g_events, (std::vector<std::string>{"cancel update dialog", "shutdown",
                                                  "cancel update dialog", "shutdown"}));
    // Neither close hid the window, not even the accepted one, so it is destroyed here.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(GetGtkWindow(window))));
    UpdateDialogWindow = nullptr;
    DestroyMainWindow(window);
}

}  // namespace
