/*
 * Shows error reports in a modal, undecorated text dialog laid over the main window, and mails
 * them. ShowReportText turns each line end into CR LF, then ShowReportDialog builds the dialog on
 * the UI thread, with the send button enabled only when mail was offered and the mail probe found
 * a handler; it returns 1 for send and 0 otherwise. LoadMailSupport and FreeMailSupport set the
 * probe result under g_mailLock, and both the dialog and MailErrorReport read it through
 * IsMailAvailable.
 */
#include "app/report_dialog.h"

#include <gtk/gtk.h>

#include <atomic>

#include "app/app_settings.h"
#include "platform/desktop/display_text.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/ui_call.h"
#include "platform/desktop/uri_launch.h"
#include "platform/z_lock.h"

namespace {

// Guards the mail probe's result (loaded at start, freed at exit, read by the dialog).
ZLock g_mailLock;
// False until LoadMailSupport has run and again after FreeMailSupport, so IsMailAvailable reports
// no mail outside that span.
bool g_mailLoaded = false;     // guarded by g_mailLock
bool g_mailAvailable = false;  // guarded by g_mailLock

void ApplyWhiteBackground(GtkWidget *textView) {
    GtkCssProvider *css = gtk_css_provider_new();
    // The provider is added to this view alone at application priority, so the white background
    // overrides the theme only here; the style context keeps its own reference.
    gtk_css_provider_load_from_data(css, "textview, textview text { background-color: #ffffff; }",
                                    -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(textView), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// A square as tall as the main window's client area, centred over it, flush with its top.
void PlaceOverMainWindow(GtkWindow *dialog) {
    HWND owner = GetDialogOwner();
    const NativeSurface surface = GetNativeSurface(owner);
    int x = 0, y = 0;
    // Without an owner or its origin the dialog keeps GTK's default size and place.
    if (!owner || !GetClientOrigin(owner, &x, &y)) return;
    const int side = surface.height;
    gtk_window_set_default_size(dialog, side, side);
    gtk_widget_set_size_request(GTK_WIDGET(dialog), side, side);
    // For example an 800 x 485 client area with its origin at (100, 50) gives a 485-pixel square
    // at (257, 50).
    gtk_window_move(dialog, x + (surface.width - surface.height) / 2, y);
}

GtkWidget *BuildDialog(const std::string &text, bool mailPossible) {
    GtkWidget *dialog = gtk_dialog_new();
    GtkWindow *window = GTK_WINDOW(dialog);
    gtk_window_set_decorated(window, FALSE);
    gtk_window_set_title(window, "Morvane");
    gtk_window_set_transient_for(window, GetGtkWindow(GetDialogOwner()));
    gtk_window_set_modal(window, TRUE);
    PlaceOverMainWindow(window);

    GtkWidget *view = gtk_text_view_new();
    gtk_widget_set_name(view, "report-text");
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    ApplyWhiteBackground(view);
    // The text is converted for display before it reaches the buffer, and its byte length is
    // passed so the buffer takes exactly that string.
    const std::string shown = ToUnixLineEnds(ToDisplayUtf8(text));
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), shown.c_str(),
                             static_cast<gint>(shown.size()));

    GtkWidget *scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_ALWAYS);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    GtkWidget *content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_container_set_border_width(GTK_CONTAINER(content), 8);
    gtk_box_pack_start(GTK_BOX(content), scroller, TRUE, TRUE, 0);

    GtkWidget *send =
        gtk_dialog_add_button(GTK_DIALOG(dialog), kReportSendLabel, kReportSendButton);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "Ok", kReportOkButton);
    // Without mail the send button stays visible but greyed, and Ok becomes the default response.
    gtk_widget_set_sensitive(send, mailPossible);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog),
                                    mailPossible ? kReportSendButton : kReportOkButton);
    gtk_widget_show_all(content);
    return dialog;
}

}  // namespace

std::string NormalizeReportLineEnds(const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // A CR directly before an LF is dropped and each LF is written as CR LF: "a\r\nb\nc"
        // becomes "a\r\nb\r\nc". A lone CR is kept as it is; the reserve leaves room for about one
        // inserted CR per 16 bytes.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\n') out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

int ShowReportText(const std::string &text, bool offerMail) {
    // An empty text shows nothing and returns 0.
    if (text.empty()) return 0;
    return ShowReportDialog(NormalizeReportLineEnds(text), offerMail);
}

int ShowReportDialog(const std::string &utf8Text, bool offerMail) {
    if (utf8Text.empty()) return 0;
    // The probe is read on the calling thread, and its result is captured for the UI thread.
    const bool mailPossible = offerMail && IsMailAvailable();
    return RunOnUiThreadAndWait(
        [&] {
            GtkWidget *dialog = BuildDialog(utf8Text, mailPossible);
            const int response = RunModalDialog(GTK_DIALOG(dialog));
            gtk_widget_destroy(dialog);
            // Only the send button gives 1; Ok, Escape or closing the dialog give 0.
            return response == kReportSendButton ? 1 : 0;
        },
        0);
}

void LoadMailSupport() {
    ZLockGuard lock(g_mailLock);
    // A second load keeps the first probe's result.
    if (g_mailLoaded) return;
    g_mailAvailable = IsMailHandlerAvailable();
    g_mailLoaded = true;
}

void FreeMailSupport() {
    ZLockGuard lock(g_mailLock);
    g_mailLoaded = false;
    g_mailAvailable = false;
}

bool IsMailAvailable() {
    ZLockGuard lock(g_mailLock);
    return g_mailLoaded && g_mailAvailable;
}

void MailErrorReport(const std::string &text) {
    if (text.empty() || !IsMailAvailable()) return;
    // When the mail cannot be composed the user gets a message instead; the caller learns nothing
    // either way.
    if (!ComposeMail(GetReportMailAddress(), kReportMailSubject, text)) {
        ShowMessage(kMailFailedText, kReportMailSubject);
    }
}
