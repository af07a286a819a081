// The update dialog's window under the virtual display: the texts as plain text, the download
// state, and "Annulla" (Escape, the close box, or the main window closing) stopping a download.

#include "update/update_dialog.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <string>

#include "platform/app_folders.h"
#include "platform/desktop/message_box.h"
#include "platform/files.h"
#include "tests/platform/desktop/gtk_test_helpers.h"
#include "tests/platform/process_test_helpers.h"
#include "update/curl_client.h"
#include "update/update_dialog_core.h"
#include "update/update_workers.h"

namespace {

// Copies the label's text, markup included, as shown.
std::string LabelText(GtkWidget *label) {
    return gtk_label_get_text(GTK_LABEL(label));
}

// Reads the whole buffer from start to end, with hidden characters excluded (FALSE). The returned
// gchar string is copied and then freed.
std::string NotesText(GtkWidget *view) {
    GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

class UpdateDialogTest : public ::testing::Test {
protected:
    // Points every application folder into the temp folder, so UserFolder() and the update.msi
    // checked below resolve there.
    void SetUp() override {
        AppFolderOptions options;
        options.programPath = temp_.File("app/morvane");
        options.configHome = temp_.File("config");
        options.homeFolder = temp_.File("home");
        InitApplicationFolders(options);
    }
    // Destroys whatever dialog Show left in dialog_. An empty curl path resets the fake tool set
    // by a test.
    void TearDown() override {
        if (dialog_) DestroyUpdateDialogForTest(dialog_);
        SetCurlPath("");
    }
    // Keeps the handle in dialog_ so TearDown always destroys the last dialog shown.
    UpdateDialogWidgets Show(const char *version, const char *notes) {
        dialog_ = ShowUpdateDialog(nullptr, version, notes, "https://example.com/setup.msi");
        return GetUpdateDialogWidgets(dialog_);
    }

    test::TempFolder temp_;
    UpdateDialog *dialog_ = nullptr;
};

TEST_F(UpdateDialogTest, ShowsTheServerTextsAsPlainText) {
    REQUIRE_DISPLAY();
    // An empty download URL gives no dialog at all.
    EXPECT_EQ(ShowUpdateDialog(nullptr, "2.2", "notes", ""), nullptr);

    // Markup and entities must reach the widgets as typed. Only CRLF is turned into LF.
    const UpdateDialogWidgets w = Show("<b>2.2</b>", "Line one\r\n<i>two</i> &amp;");
    ASSERT_NE(w.window, nullptr);
    EXPECT_TRUE(test::PumpUntil([&] { return gtk_widget_get_mapped(w.window); }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w.window)), "Morvane - update");
    EXPECT_EQ(LabelText(w.label), std::string(kUpdateLabelPrefix) + "<b>2.2</b>");
    EXPECT_EQ(NotesText(w.notes), "Line one\n<i>two</i> &amp;");
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(w.notes)));
    EXPECT_FALSE(gtk_widget_get_visible(w.downloading));
    EXPECT_TRUE(gtk_widget_get_sensitive(w.downloadButton));
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w.downloadButton)), "Download and install");
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(w.cancelButton)), "Annulla");
    // The first dialog is destroyed here, because the next Show overwrites dialog_ and TearDown
    // would never reach it.
    DestroyUpdateDialogForTest(dialog_);

    // Too long for their room: the version cut short, never the template's, and an empty notes
    // box.
    const UpdateDialogWidgets tooLong =
        Show(std::string(200, '9').c_str(), std::string(4096, 'n').c_str());
    const std::string prefix = kUpdateLabelPrefix;
    // 200 nines get the same cut as in the core test: 126 units of label, then the ellipsis.
    EXPECT_EQ(LabelText(tooLong.label),
              prefix + std::string(126 - prefix.size(), '9') + "\xE2\x80\xA6");
    EXPECT_EQ(NotesText(tooLong.notes), "");
}

TEST_F(UpdateDialogTest, AnnullaStopsTheDownloadAndOnlyHidesTheDialog) {
    REQUIRE_DISPLAY();
    const std::string pidFile = temp_.File("pid");
    // The fake curl writes its pid and then sleeps, so the download never finishes by itself.
    SetCurlPath(test::FakeToolPath());
    test::ScopedEnv script("FAKE_TOOL_SCRIPT", "pid " + pidFile + "\nsleep 600000");
    const UpdateDialogWidgets w = Show("2.2", nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return gtk_widget_get_mapped(w.window); }));

    gtk_button_clicked(GTK_BUTTON(w.downloadButton));
    EXPECT_TRUE(gtk_widget_get_visible(w.downloading));
    EXPECT_FALSE(gtk_widget_get_sensitive(w.downloadButton));
    // The wait is for the newline, so the pid has been written in full before atoi reads it.
    ASSERT_TRUE(
        test::PumpUntil([&] { return test::ReadFile(pidFile).find('\n') != std::string::npos; }));
    const int pid = std::atoi(test::ReadFile(pidFile).c_str());

    // Escape counts as Annulla.
    test::PressKey(w.window, GDK_KEY_Escape);
    ASSERT_TRUE(test::PumpUntil([&] { return !gtk_widget_get_visible(w.window); }));
    // After Annulla, the worker is gone, the fake curl process is gone, no partial update.msi is
    // left, and the core state is ended.
    EXPECT_TRUE(test::WaitFor([] { return CountUpdateWorkers() == 0; }));
    EXPECT_FALSE(test::ProcessExists(pid));
    EXPECT_FALSE(PathExists(UserFolder() + "update.msi"));
    EXPECT_EQ(GetUpdateDialogCore(dialog_)->GetState(), UpdateDialogCore::State::kEnded);

    // The main window closing later still finds the dialog.
    CancelUpdateDialog(dialog_);
    // The dialog object is still alive after being hidden, so a later CancelUpdateDialog does not
    // touch a destroyed widget.
    EXPECT_TRUE(GTK_IS_DIALOG(w.window));
}

TEST_F(UpdateDialogTest, TheCloseBoxCountsAsAnnulla) {
    REQUIRE_DISPLAY();
    const UpdateDialogWidgets w = Show("2.2", nullptr);
    ASSERT_TRUE(test::PumpUntil([&] { return gtk_widget_get_mapped(w.window); }));
    // Builds the delete event a window manager sends for the close box. The extra reference is
    // there because gdk_event_free releases the event's window.
    GdkEvent *event = gdk_event_new(GDK_DELETE);
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(w.window)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    ASSERT_TRUE(test::PumpUntil([&] { return !gtk_widget_get_visible(w.window); }));
    // The close box has to hide the dialog and end the core, just as Annulla does, without
    // destroying the widget.
    EXPECT_TRUE(GTK_IS_DIALOG(w.window)) << "the dialog was destroyed, not hidden";
    EXPECT_EQ(GetUpdateDialogCore(dialog_)->GetState(), UpdateDialogCore::State::kEnded);
}

}  // namespace
