/*
 * Shows MB_*-style message boxes as GTK message dialogs and turns their responses back into ID*
 * results. MessageBox first offers the request to the test hook; without one, it runs
 * ShowBoxOnUiThread on the UI thread through RunOnUiThreadAndWait, which answers IDCANCEL when a
 * waiting worker is stopped. One table row, chosen by the type bits, gives the box its button
 * labels, its default and its close answer. The owner and the hook are atomics, so any thread may
 * set or read them.
 */
#include "platform/desktop/message_box.h"

#include <gtk/gtk.h>

#include <atomic>

#include "platform/desktop/display_text.h"
#include "platform/desktop/main_window.h"
#include "platform/desktop/ui_call.h"

namespace {

std::atomic<HWND> g_dialogOwner{nullptr};
std::atomic<MessageBoxAnswerHook> g_answerHook{nullptr};

struct Button {
    const char *label;
    int result;
};

struct ButtonSet {
    UINT type;
    int closeResult;  // the answer for Escape or the close box
    // Buttons in display order; the first one is the default. Unused slots have no label.
    Button buttons[3];
};

// Labels use GTK mnemonics, with an underscore before the access key.
const ButtonSet kButtonSets[] = {
    {MB_OK, IDOK, {{"_OK", IDOK}}},
    {MB_OKCANCEL, IDCANCEL, {{"_OK", IDOK}, {"_Cancel", IDCANCEL}}},
    {MB_ABORTRETRYIGNORE,
     IDABORT,
     {{"_Abort", IDABORT}, {"_Retry", IDRETRY}, {"_Ignore", IDIGNORE}}},
    {MB_YESNOCANCEL, IDCANCEL, {{"_Yes", IDYES}, {"_No", IDNO}, {"_Cancel", IDCANCEL}}},
    {MB_YESNO, IDNO, {{"_Yes", IDYES}, {"_No", IDNO}}},
    {MB_RETRYCANCEL, IDCANCEL, {{"_Retry", IDRETRY}, {"_Cancel", IDCANCEL}}},
};

const ButtonSet &FindButtonSet(UINT flags) {
    for (const ButtonSet &set : kButtonSets) {
        // Only the type bits are compared, and icon bits are left to MessageType; an unknown type
        // falls back to the first row, a lone OK.
        if (set.type == (flags & MB_TYPEMASK)) return set;
    }
    return kButtonSets[0];
}

GtkMessageType MessageType(UINT flags) {
    switch (flags & MB_ICONMASK) {
        case MB_ICONERROR:
            return GTK_MESSAGE_ERROR;
        case MB_ICONQUESTION:
            return GTK_MESSAGE_QUESTION;
        case MB_ICONWARNING:
            return GTK_MESSAGE_WARNING;
        case MB_ICONINFORMATION:
            return GTK_MESSAGE_INFO;
        default:
            return GTK_MESSAGE_OTHER;
    }
}

int ShowBoxOnUiThread(const std::string &text, const std::string &caption, UINT flags) {
    const ButtonSet &set = FindButtonSet(flags);
    // With no owner set the parent is null and the dialog is unparented.
    GtkWindow *parent = GetGtkWindow(GetDialogOwner());
    GtkWidget *dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, MessageType(flags), GTK_BUTTONS_NONE, "%s",
                               ToDisplayUtf8(ToUnixLineEnds(text)).c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), ToDisplayUtf8(caption).c_str());
    for (const Button &button : set.buttons) {
        if (button.label) gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, button.result);
    }
    // The first button is the default, so Enter picks Yes in an MB_YESNO box.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), set.buttons[0].result);
    const int response = RunModalDialog(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    // Responses that are not one of the set's ids fall through; closing an MB_YESNO box gives
    // IDNO, but a cancelled request gives IDCANCEL even though that box has no Cancel button.
    for (const Button &button : set.buttons) {
        if (button.label && button.result == response) return response;
    }
    // Escape, the close box, or a cancelled request.
    return response == GTK_RESPONSE_CANCEL ? IDCANCEL : set.closeResult;
}

}  // namespace

void SetDialogOwner(HWND owner) {
    g_dialogOwner.store(owner);
}

HWND GetDialogOwner() {
    return g_dialogOwner.load();
}

int MessageBox(const std::string &text, const std::string &caption, UINT flags) {
    // The hook runs on the calling thread and replaces the whole box, the UI-thread round trip
    // included.
    if (MessageBoxAnswerHook hook = g_answerHook.load()) return hook(text, caption, flags);
    return RunOnUiThreadAndWait([&] { return ShowBoxOnUiThread(text, caption, flags); }, IDCANCEL);
}

void ShowMessage(const char *text, const char *caption) {
    // Returns before any box when either text is null or empty.
    if (!text || !*text || !caption || !*caption) return;
    MessageBox(text, caption, MB_OK);
}

void ShowMessage(const std::string &text, const std::string &caption) {
    ShowMessage(text.c_str(), caption.c_str());
}

void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook) {
    g_answerHook.store(hook);
}
