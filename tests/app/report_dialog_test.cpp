// The report dialog and the error mail.

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/report_dialog.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/ui_call.h"
#include "platform/desktop/uri_launch.h"
#include "tests/platform/desktop/gtk_test_helpers.h"

namespace {

// Answer of the fake mail-handler probe.
bool g_mailHandler = true;
// What the fake launcher reports, so a failed hand-over can be tested.
bool g_launchOk = true;
std::vector<std::string> g_launched;
// Each box as "caption: text", in the order shown.
std::vector<std::string> g_boxes;

bool FakeProbe() {
    return g_mailHandler;
}
bool FakeLaunch(const std::string &uri) {
    g_launched.push_back(uri);
    return g_launchOk;
}
int FakeBox(const std::string &text, const std::string &caption, UINT) {
    g_boxes.push_back(caption + ": " + text);
    return IDOK;
}

// Sets the probe answer, then frees and loads mail support again so the next calls run with the
// new answer.
void SetMail(bool available) {
    g_mailHandler = available;
    FreeMailSupport();
    LoadMailSupport();
}

TEST(ReportTextTest, LineEndsBecomeCrLf) {
    struct Case {
        const char *in;
        const char *out;
    };
    // A lone LF gains a CR, an existing CRLF stays single, a trailing LF is converted and empty
    // input stays empty.
    for (const Case &c :
         {Case{"a\nb", "a\r\nb"}, Case{"a\r\nb", "a\r\nb"},
          Case{"a\r\nb\nc\r\n", "a\r\nb\r\nc\r\n"}, Case{"a\n", "a\r\n"}, Case{"", ""}}) {
        EXPECT_EQ(NormalizeReportLineEnds(c.in), c.out) << c.in;
    }
}

class MailReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_launched.clear();
        g_boxes.clear();
        g_launchOk = true;
        // The probe is faked before SetMail loads mail support, so loading never asks the real
        // system.
        SetMailHandlerProbeForTest(FakeProbe);
        SetUriLauncherForTest(FakeLaunch);
        SetMessageBoxAnswerHook(FakeBox);
        SetMail(true);
    }
    void TearDown() override {
        SetMailHandlerProbeForTest(nullptr);
        SetUriLauncherForTest(nullptr);
        SetMessageBoxAnswerHook(nullptr);
        FreeMailSupport();
    }
};

TEST_F(MailReportTest, HostileReportReachesTheMailProgramIntactAndNeverAShell) {
    SetReportMailAddress("report@zelmora.com");
    // The report holds quotes, a shell command substitution, a newline, a non-ASCII byte pair and
    // a percent sign, and all but the line end must arrive unchanged.
    const std::string report = "\"; $(touch /tmp/pwn) \n \xC3\xBC %";
    MailErrorReport(report);
    ASSERT_EQ(g_launched.size(), 1u);
    // Exactly one launch, with the URI the mailto builder makes from address, subject and report.
    EXPECT_EQ(g_launched[0], BuildMailtoUri("report@zelmora.com", "Morvane error report", report));
    const size_t body = g_launched[0].find("&body=");
    ASSERT_NE(body, std::string::npos);
    // The body starts six characters after the match, past the key; unescaping it must give the
    // report back with its LF turned into CRLF.
    gchar *decoded = g_uri_unescape_string(g_launched[0].c_str() + body + 6, nullptr);
    EXPECT_STREQ(decoded, "\"; $(touch /tmp/pwn) \r\n \xC3\xBC %");
    g_free(decoded);
    // No file exists afterwards, so the text never ran as a command.
    EXPECT_FALSE(g_file_test("/tmp/pwn", G_FILE_TEST_EXISTS));
    // A successful hand-over shows no box.
    EXPECT_TRUE(g_boxes.empty());
}

TEST_F(MailReportTest, NothingWithoutMailOrTextAndAFailedHandOverIsShown) {
    // An empty report launches nothing, and so does any report while no mail handler is found;
    // neither shows a box.
    MailErrorReport("");
    SetMail(false);
    MailErrorReport("report");
    EXPECT_TRUE(g_launched.empty());
    EXPECT_TRUE(g_boxes.empty());

    SetMail(true);
    // When the launcher fails it is still tried exactly once, and a single box names the failure.
    g_launchOk = false;
    MailErrorReport("report");
    EXPECT_EQ(g_launched.size(), 1u);
    EXPECT_EQ(g_boxes,
              std::vector<std::string>{"Morvane error report: Could not open the mail program"});
}

class ReportDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped without an X display; the fake probe is installed before the window so the
        // dialog reads it.
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display";
        SetMailHandlerProbeForTest(FakeProbe);
        MainWindowOptions options;
        options.title = "Morvane";
        window_ = CreateMainWindow(options);
        ASSERT_NE(window_, nullptr);
        SetDialogOwner(window_);
    }
    void TearDown() override {
        SetDialogShownHook(nullptr);
        SetMailHandlerProbeForTest(nullptr);
        // Mail support is freed so the next test loads it afresh with its own probe.
        FreeMailSupport();
        SetDialogOwner(nullptr);
        DestroyMainWindow(window_);
    }
    HWND window_ = nullptr;
};

TEST_F(ReportDialogTest, EmptyTextShowsNothing) {
    bool shown = false;
    SetDialogShownHook([&](GtkDialog *) { shown = true; });
    // An empty text returns 0 from both entry points without mapping a dialog.
    EXPECT_EQ(ShowReportText("", true), 0);
    EXPECT_EQ(ShowReportDialog("", true), 0);
    EXPECT_FALSE(shown);
}

TEST_F(ReportDialogTest, SendIsOfferedOnlyWithMailAndOnlySendReturnsOne) {
    struct Case {
        bool offer;
        bool mail;
        int press;  // 0 = Escape
        bool sensitive;
        int expected;
    };
    // The Send button always exists but is sensitive only when sending is both offered and
    // possible; only pressing Send returns 1, while OK and Escape return 0.
    const Case cases[] = {
        {false, false, kReportOkButton, false, 0}, {false, true, kReportOkButton, false, 0},
        {true, false, kReportOkButton, false, 0},  {true, true, kReportSendButton, true, 1},
        {true, true, kReportOkButton, true, 0},    {true, true, 0, true, 0},
    };
    for (const Case &c : cases) {
        SetMail(c.mail);
        // Starts opposite to the expected value, so a hook that never ran fails the check.
        bool sensitive = !c.sensitive;
        std::string label;
        SetDialogShownHook([&](GtkDialog *dialog) {
            GtkWidget *send = gtk_dialog_get_widget_for_response(dialog, kReportSendButton);
            sensitive = gtk_widget_get_sensitive(send);
            label = gtk_button_get_label(GTK_BUTTON(send));
            if (c.press) {
                gtk_dialog_response(dialog, c.press);
            } else {
                test::PressKey(GTK_WIDGET(dialog), GDK_KEY_Escape);
            }
        });
        EXPECT_EQ(ShowReportText("error line\nsecond", c.offer), c.expected)
            << c.offer << c.mail << c.press;
        EXPECT_EQ(sensitive, c.sensitive) << c.offer << c.mail;
        // The button label stays the same whether or not the button is sensitive.
        EXPECT_EQ(label, "Send report e-mail to zelmora");
    }
}

// Returns the text of the first text view with non-empty content, found depth-first; an empty view
// lets the search go on to later siblings.
std::string ViewText(GtkWidget *widget) {
    if (GTK_IS_TEXT_VIEW(widget)) {
        GtkTextBuffer *buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        // FALSE leaves out text tagged as invisible.
        gchar *text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }
    if (!GTK_IS_CONTAINER(widget)) return {};
    std::string found;
    GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList *child = children; child && found.empty(); child = child->next) {
        found = ViewText(GTK_WIDGET(child->data));
    }
    g_list_free(children);
    return found;
}

TEST_F(ReportDialogTest, SquareOverTheWindowShowingLatin1BytesReadably) {
    int originX = 0, originY = 0;
    // The main window must be mapped with a known client origin before the dialog is placed
    // against it.
    ASSERT_TRUE(test::PumpUntil([&] {
        return GetClientOrigin(window_, &originX, &originY) &&
               gtk_widget_get_mapped(GTK_WIDGET(GetGtkWindow(window_)));
    }));
    std::string text;
    int x = -1, y = -1, width = 0, height = 0;
    SetDialogShownHook([&](GtkDialog *dialog) {
        text = ViewText(GTK_WIDGET(dialog));
        GdkWindow *gdkWindow = gtk_widget_get_window(GTK_WIDGET(dialog));
        // Wait (inside the dialog's loop) until the X server has placed it.
        test::PumpUntil([&] {
            gdk_window_get_origin(gdkWindow, &x, &y);
            width = gdk_window_get_width(gdkWindow);
            height = gdk_window_get_height(gdkWindow);
            // Placement counts as done only when the offset from the client origin and both sizes
            // match.
            return x == originX + 157 && width == 485 && height == 485;
        });
        gtk_dialog_response(dialog, kReportOkButton);
    });
    // The byte that is not valid UTF-8 must reach the view converted to UTF-8, and the CRLF must
    // show as a single LF.
    EXPECT_EQ(ShowReportText("caf\xE9 failed\r\nnext", false), 0);
    EXPECT_EQ(text, "caf\xC3\xA9 failed\nnext");
    EXPECT_EQ(x, originX + 157);
    // The dialog's top lines up with the top of the main window's client area.
    EXPECT_EQ(y, originY);
    EXPECT_EQ(width, 485);
    EXPECT_EQ(height, 485);
}

}  // namespace
