// Message boxes, the UI-thread rule and the pickers, with real GTK dialogs under Xvfb. Dialogs
// are answered from the dialog-shown hook; nothing waits on a fixed time.

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_folders.h"
#include "platform/desktop/file_dialogs.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/notice_boxes.h"
#include "platform/desktop/ui_call.h"
#include "platform/z_thread.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/support/test_support.h"

namespace {

// The file chooser stores its view settings; tests keep them in memory (there is no session bus
// to start the settings service). Set before anything in the process looks at settings.
const bool kMemorySettings = g_setenv("GSETTINGS_BACKEND", "memory", TRUE);

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        SetDialogOwner(window_);
    }
    void TearDown() override {
        SetDialogShownHook(nullptr);
        SetDialogOwner(nullptr);
        DestroyMainWindow(window_);
    }
    HWND window_ = nullptr;
};

std::string DialogTitle(GtkDialog *dialog) {
    const char *title = gtk_window_get_title(GTK_WINDOW(dialog));
    return title ? title : "";
}

TEST_F(DialogTest, SyntheticKeysAnswerARealBox) {
    struct Case {
        guint key;
        int expected;
    };
    for (const Case &c : {Case{GDK_KEY_Return, IDOK}, Case{GDK_KEY_Escape, IDCANCEL}}) {
        GtkDialog *shown = nullptr;
        SetDialogShownHook([&](GtkDialog *dialog) {
            shown = dialog;
            test::PressKey(GTK_WIDGET(dialog), c.key);
        });
        EXPECT_EQ(MessageBox("Are you sure?\r\nReally.", "Quit", MB_OKCANCEL | MB_ICONQUESTION),
                  c.expected);
        ASSERT_NE(shown, nullptr);
    }
}

TEST_F(DialogTest, ButtonSetsAndTheirResults) {
    struct Case {
        UINT flags;
        int press;  // response to give, 0 = close the box
        int expected;
    };
    const Case cases[] = {
        {MB_OK, IDOK, IDOK},
        {MB_OK, 0, IDOK},
        {MB_OKCANCEL, 0, IDCANCEL},
        {MB_YESNO, IDYES, IDYES},
        {MB_YESNO, 0, IDNO},
        {MB_YESNOCANCEL, IDNO, IDNO},
        {MB_YESNOCANCEL, 0, IDCANCEL},
        {MB_RETRYCANCEL, IDRETRY, IDRETRY},
        {MB_ABORTRETRYIGNORE, IDIGNORE, IDIGNORE},
    };
    for (const Case &c : cases) {
        bool hadButton = false;
        SetDialogShownHook([&](GtkDialog *dialog) {
            if (c.press == 0) {
                gtk_dialog_response(dialog, GTK_RESPONSE_DELETE_EVENT);
                return;
            }
            hadButton = gtk_dialog_get_widget_for_response(dialog, c.press) != nullptr;
            gtk_dialog_response(dialog, c.press);
        });
        EXPECT_EQ(MessageBox("text", "caption", c.flags), c.expected) << "flags " << c.flags;
        if (c.press) {
            EXPECT_TRUE(hadButton) << "flags " << c.flags;
        }
    }
}

TEST_F(DialogTest, NoticeBoxesCarryTheirTextsAndShowMessageNeedsBothTexts) {
    std::vector<std::string> titles;
    std::string quitText;
    SetDialogShownHook([&](GtkDialog *dialog) {
        titles.push_back(DialogTitle(dialog));
        if (titles.back() == "Quit") {
            gchar *text = nullptr;
            g_object_get(dialog, "text", &text, nullptr);
            quitText = text ? text : "";
            g_free(text);
        }
        gtk_dialog_response(dialog, titles.size() == 1 ? IDOK : GTK_RESPONSE_DELETE_EVENT);
    });
    EXPECT_TRUE(ConfirmQuit());
    EXPECT_FALSE(ConfirmDeleteOperation());
    EXPECT_FALSE(ConfirmCancelOperation());
    ShowUnexpectedError();
    ShowPspNotSupported();
    ShowMessage("x", "");
    ShowMessage("", "caption");
    ShowMessage(nullptr, "caption");
    ShowMessage("caf\xE9", "Notice");  // not UTF-8: shown as Latin-1, not dropped
    ShowMessage(std::string("done"), std::string());
    ShowMessage(std::string("done"), std::string("Finished"));
    EXPECT_EQ(titles, (std::vector<std::string>{"Quit", "Delete Operation", "Cancel Operation",
                                                "Unexpected Error", "Not supported", "Notice",
                                                "Finished"}));
    EXPECT_EQ(quitText, "Are you sure you want to quit?\nThe current operation will be aborted.");
    EXPECT_EQ(test::CountMappedDialogs(), 0);
}

// A worker sits in a message box; the UI thread then stops it from a handler (ZThread::Stop
// joins without running the GTK loop), as the shutdown does. The worker must give up with
// Cancel, the stop must return, and the box goes away.
struct StopScenario {
    ZThread worker;
    std::atomic<int> answer{-1};
    bool stopped = false;
};

TEST_F(DialogTest, WorkerAskedToStopLeavesItsBoxWithCancelAndTheStopReturns) {
    StopScenario s;
    SetDialogShownHook([&](GtkDialog *) {
        // Inside the box's own loop, as a close request would arrive.
        g_idle_add(
            [](gpointer data) -> gboolean {
                auto *scenario = static_cast<StopScenario *>(data);
                scenario->worker.Stop();
                scenario->stopped = true;
                return G_SOURCE_REMOVE;
            },
            &s);
    });
    s.worker.SetCallback(
        [](ZThread *thread, void *data) {
            UiCallStopScope stopScope(thread);
            static_cast<StopScenario *>(data)->answer = ConfirmQuit() ? IDOK : IDCANCEL;
        },
        &s);
    ASSERT_TRUE(s.worker.Start());
    ASSERT_TRUE(test::PumpUntil([&] { return s.stopped; }));
    EXPECT_EQ(s.answer.load(), IDCANCEL);
    EXPECT_TRUE(test::PumpUntil([] { return test::CountMappedDialogs() == 0; }));
}

TEST_F(DialogTest, WorkerStoppedBeforeItsBoxAppearsNeverShowsIt) {
    std::atomic<bool> stop{true};
    bool shown = false;
    SetDialogShownHook([&](GtkDialog *) { shown = true; });
    int answer = -1;
    std::thread worker([&] {
        UiCallStopScope scope(
            [](void *flag) { return static_cast<std::atomic<bool> *>(flag)->load(); }, &stop);
        answer = MessageBox("text", "caption", MB_YESNO);
    });
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
    // Let the queued request come round: it must not open anything.
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_FALSE(shown);
    EXPECT_EQ(test::CountMappedDialogs(), 0);
}

TEST_F(DialogTest, WorkerWithoutStopGetsTheAnswerFromTheUiThread) {
    SetDialogShownHook([](GtkDialog *dialog) { gtk_dialog_response(dialog, IDYES); });
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MessageBox("text", "caption", MB_YESNO); });
    EXPECT_TRUE(test::PumpUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), IDYES);
}

// File choosers load folders in the background (and may reload them): poll until the chooser
// has shown what the test asked for on two polls in a row, then press the button.
void AcceptWhen(GtkDialog *dialog, std::function<bool(GtkFileChooser *)> ready) {
    struct Poll {
        GtkDialog *dialog;
        std::function<bool(GtkFileChooser *)> ready;
        int left = 3000;
        int readyPolls = 0;
    };
    auto *poll = new Poll{dialog, std::move(ready)};
    g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            auto *p = static_cast<Poll *>(data);
            p->readyPolls = p->ready(GTK_FILE_CHOOSER(p->dialog)) ? p->readyPolls + 1 : 0;
            if (p->readyPolls >= 2 || --p->left == 0) {
                gtk_dialog_response(p->dialog, p->left ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
                delete p;
                return G_SOURCE_REMOVE;
            }
            return G_SOURCE_CONTINUE;
        },
        poll);
}

// The chooser's file list (an internal widget; only tests reach into it).
GtkTreeView *FindTreeView(GtkWidget *widget) {
    if (GTK_IS_TREE_VIEW(widget) && gtk_widget_get_mapped(widget)) return GTK_TREE_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkTreeView *found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget *child, gpointer data) {
            auto **result = static_cast<GtkTreeView **>(data);
            if (!*result) *result = FindTreeView(child);
        },
        &found);
    return found;
}

std::vector<std::string> ChooserFiles(GtkFileChooser *chooser) {
    std::vector<std::string> files;
    GSList *list = gtk_file_chooser_get_filenames(chooser);
    for (GSList *item = list; item; item = item->next) {
        files.emplace_back(static_cast<char *>(item->data));
        g_free(item->data);
    }
    g_slist_free(list);
    return files;
}

TEST_F(DialogTest, FolderModeReturnsTheSelectedFolderAndCancelReturnsNothing) {
    test::TempFolder temp;
    const std::string sub = temp.File("Sub folder \xC3\xA9");
    ASSERT_EQ(g_mkdir(sub.c_str(), 0700), 0);
    std::string title;
    SetDialogShownHook([&](GtkDialog *dialog) {
        title = DialogTitle(dialog);
        AcceptWhen(dialog, [&](GtkFileChooser *chooser) {
            gtk_file_chooser_select_filename(chooser, sub.c_str());
            return ChooserFiles(chooser) == std::vector<std::string>{sub};
        });
    });
    std::vector<std::string> results = {"stale"};
    // Multi-select asked for, still one folder.
    EXPECT_TRUE(OpenFileDialog(results, temp.Path().c_str(), "Choose Path", 1, 1, "*.SRT"));
    EXPECT_EQ(results, std::vector<std::string>{sub});
    EXPECT_EQ(title, "Choose Path");

    SetDialogShownHook([](GtkDialog *dialog) { gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL); });
    EXPECT_FALSE(OpenFileDialog(results, temp.Path().c_str(), "Choose Path", 1, 0, nullptr));
    EXPECT_TRUE(results.empty());
}

// The folder picker opens where it was asked to (or as near to it as still exists), ready to
// take the folder it shows; without a folder it opens on the home folder rather than on the
// recent files, where Open stays greyed.
TEST_F(DialogTest, FolderModeOpensOnTheGivenFolderOrTheHome) {
    test::TempFolder temp;
    const std::string home = GetHomeFolder(), start = temp.File("start");
    ASSERT_FALSE(home.empty());
    ASSERT_EQ(g_mkdir(start.c_str(), 0700), 0);
    struct Case {
        const char *what;
        const char *initial;
        std::string shown;
    };
    const std::string withSlash = start + "/", removed = start + "/removed/since/";
    const Case cases[] = {
        {"given, with a trailing slash", withSlash.c_str(), start},
        {"none given", nullptr, home},
        {"empty", "", home},
        {"removed since", removed.c_str(), start},
    };
    for (const Case &c : cases) {
        SetDialogShownHook([&](GtkDialog *dialog) {
            GtkWidget *open = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_ACCEPT);
            AcceptWhen(dialog, [&, open](GtkFileChooser *chooser) {
                gchar *current = gtk_file_chooser_get_current_folder(chooser);
                const bool there = current && c.shown == current;
                g_free(current);
                return there && open && gtk_widget_is_sensitive(open);
            });
        });
        std::vector<std::string> results;
        EXPECT_TRUE(OpenFileDialog(results, c.initial, "Choose Path", 1, 0, nullptr)) << c.what;
        EXPECT_EQ(results, std::vector<std::string>{c.shown}) << c.what;
    }
}

TEST_F(DialogTest, MultiSelectReturnsEveryFileWithItsExactBytes) {
    test::TempFolder temp;
    const std::vector<std::string> files = {temp.File("a.srt"), temp.File("B \xC3\xBC.SRT"),
                                            temp.File("c.ttxt")};
    for (const auto &file : files) ASSERT_TRUE(test::WriteFile(file, "x"));
    std::vector<std::string> chosen;
    SetDialogShownHook([&](GtkDialog *dialog) {
        AcceptWhen(dialog, [&](GtkFileChooser *c) {
            // select_filename replaces the selection in GTK 3; select the list's rows instead.
            if (GtkTreeView *list = FindTreeView(GTK_WIDGET(c))) {
                gtk_tree_selection_select_all(gtk_tree_view_get_selection(list));
            }
            chosen = ChooserFiles(c);
            return chosen.size() == files.size();
        });
    });
    std::vector<std::string> results;
    EXPECT_TRUE(
        OpenFileDialog(results, temp.Path().c_str(), "Choose subtitle file", 0, 1, "*.SRT;*.TTXT"));
    std::sort(results.begin(), results.end());
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(results, expected);
}

// Saving asks before replacing a file; cancelling gives nothing. (GTK's own save check runs
// asynchronously and does not answer a synthetic accept under Xvfb, so the accepted path, which
// is read exactly as for opening, is covered by the open tests.)
TEST_F(DialogTest, SaveAsksBeforeReplacingAndCancelReturnsNothing) {
    test::TempFolder temp;
    bool confirms = false;
    std::string title, folder;
    SetDialogShownHook([&](GtkDialog *dialog) {
        GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog);
        title = DialogTitle(dialog);
        confirms = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
        gchar *current = gtk_file_chooser_get_current_folder(chooser);
        folder = current ? current : "";
        g_free(current);
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });
    std::string result = "stale";
    EXPECT_FALSE(SaveFileDialog(result, "Save as", temp.Path().c_str(), "*.SRT"));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(title, "Save as");
    EXPECT_EQ(folder, temp.Path());
    EXPECT_TRUE(confirms);
}

TEST_F(DialogTest, PickersWithoutATitleShowTheUsualCaption) {
    std::string title;
    SetDialogShownHook([&](GtkDialog *dialog) {
        title = DialogTitle(dialog);
        gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    });
    std::vector<std::string> results;
    std::string result;
    const std::string none;
    struct Case {
        const char *what;
        std::function<void()> show;
        const char *title;
    };
    const Case cases[] = {
        {"open, no title form", [&] { OpenFileDialog(results, none, "*.srt", 0, 0); }, "Open File"},
        {"open, null title", [&] { OpenFileDialog(results, nullptr, nullptr, 0, 1, nullptr); },
         "Open File"},
        {"folder, no title form", [&] { OpenFileDialog(results, none, none, 1, 0); },
         "Select Folder"},
        {"save, empty title", [&] { SaveFileDialog(result, none, none, none); }, "Save File"},
        {"save, title not UTF-8", [&] { SaveFileDialog(result, "Sav\xE9", nullptr, nullptr); },
         "Save File"},
        {"open, own title", [&] { OpenFileDialog(results, nullptr, "Pick", 0, 0, nullptr); },
         "Pick"},
    };
    for (const Case &c : cases) {
        title = "not shown";
        c.show();
        EXPECT_EQ(title, c.title) << c.what;
    }
}

TEST(FilterPatternTest, WindowsStylePatternsIgnoreCase) {
    const std::vector<std::string> patterns = SplitFilterPatterns("*.SRT; *.TTXT;");
    EXPECT_EQ(patterns, (std::vector<std::string>{"*.srt", "*.ttxt"}));
    for (const char *name : {"a.srt", "b.SRT", "c.ttxt", "D.TtXt", "\xC3\x9C.SRT"}) {
        EXPECT_TRUE(MatchesFilterPatterns(patterns, name)) << name;
    }
    for (const char *name : {"d.txt", "srt", "a.srt.bak", ""}) {
        EXPECT_FALSE(MatchesFilterPatterns(patterns, name)) << name;
    }
}

}  // namespace
