// The whole update as the user meets it, through the main window procedure: the check finds a
// release on the local update server, the dialog downloads the installer, and the installer
// prompt decides (answers injected): Cancel deletes it, OK with a refused "Quit" keeps it, OK
// opens it only while it still carries the maker's signature.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/main_wnd_proc.h"
#include "app/update_hooks.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/uri_launch.h"
#include "platform/files.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/update/update_test_support.h"
#include "update/update_dialog.h"
#include "update/update_dialog_core.h"
#include "update/update_workers.h"

namespace {

struct Answers {
    int prompt = IDOK;
    int shutdown = 1;
    std::string replaceInstallerWith;  // swapped in while the prompt is up
};
Answers g_answers;
std::vector<std::string> g_events;

int AnswerBox(const std::string &, const std::string &caption, UINT) {
    g_events.push_back("box " + caption);
    if (caption == kInstallerPromptCaption && !g_answers.replaceInstallerWith.empty()) {
        test::WriteFile(UserFolder() + "update.msi",
                        test::ReadFile(g_answers.replaceInstallerWith));
    }
    return g_answers.prompt;
}
int AnswerShutdown() {
    g_events.push_back("shutdown");
    return g_answers.shutdown;
}
bool RecordOpen(const std::string &uri) {
    gchar *path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    g_events.push_back(std::string("open ") + (path ? path : uri.c_str()));
    g_free(path);
    return true;
}

class UpdateFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        std::string error;
        ASSERT_TRUE(install_.Create(&error)) << error;
        ASSERT_TRUE(install_.SetCheckReply(install_.Offer("setup.msi", "2.3.1") +
                                           "<descr>What is new</descr>"));
        GetShellHooks() = ShellHooks{};
        InstallUpdateHooks();
        GetShellHooks().shutdownApplication = AnswerShutdown;
        SetWindowProc(MainWndProc);
        SetMessageBoxAnswerHook(AnswerBox);
        SetUriLauncherForTest(RecordOpen);
    }
    void TearDown() override {
        SetWindowProc(nullptr);
        SetMessageBoxAnswerHook(nullptr);
        SetUriLauncherForTest(nullptr);
        GetShellHooks() = ShellHooks{};
    }

    // From the start of the check to the answered installer prompt. The installer's path.
    std::string RunToThePrompt(const Answers &answers) {
        g_answers = answers;
        g_events.clear();
        UpdateDialogWindow = nullptr;
        ResetDownloadErrorShownForTest();
        EXPECT_NE(GetShellHooks().startUpdateCheck(), nullptr);
        EXPECT_TRUE(test::PumpUntil([] { return UpdateDialogWindow != nullptr; }));
        auto *dialog = static_cast<UpdateDialog *>(UpdateDialogWindow);
        const UpdateDialogWidgets widgets = GetUpdateDialogWidgets(dialog);
        EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(widgets.label))).find("2.3.1"),
                  std::string::npos);
        EXPECT_EQ(PendingUpdateVersion, nullptr) << "the shell frees the texts";
        gtk_button_clicked(GTK_BUTTON(widgets.downloadButton));
        EXPECT_TRUE(test::PumpUntil([] { return !g_events.empty(); }));
        EXPECT_EQ(g_events.front(), std::string("box ") + kInstallerPromptCaption);
        EXPECT_FALSE(gtk_widget_get_visible(widgets.window));
        // A quit posted by an accepted prompt ends this loop at once.
        PostQuitMessage(0);
        RunMessageLoop();
        DestroyUpdateDialogForTest(dialog);
        UpdateDialogWindow = nullptr;
        return install_.Target();
    }

    test::UpdateInstallation install_;
};

TEST_F(UpdateFlowTest, ThePromptDecidesWhatBecomesOfTheInstaller) {
    const std::string installer = RunToThePrompt({IDCANCEL, 1, ""});
    EXPECT_FALSE(PathExists(installer)) << "Cancel leaves the installer behind";
    EXPECT_EQ(g_events, (std::vector<std::string>{"box Morvane - update"}));

    RunToThePrompt({IDOK, 0, ""});
    EXPECT_TRUE(PathExists(installer)) << "a refused Quit lost the installer";
    EXPECT_EQ(g_events, (std::vector<std::string>{"box Morvane - update", "shutdown"}));

    RunToThePrompt({IDOK, 1, ""});
    EXPECT_EQ(g_events,
              (std::vector<std::string>{"box Morvane - update", "shutdown", "open " + installer}));

    // Swapped for an unsigned file while the prompt was up: removed, never opened.
    RunToThePrompt({IDOK, 1, install_.temp.File("www/unsigned.msi")});
    EXPECT_EQ(g_events, (std::vector<std::string>{"box Morvane - update", "shutdown"}));
    EXPECT_FALSE(PathExists(installer));
}

}  // namespace
