#pragma once
// The update dialog's window: modeless, over the main window, with the new version, the release
// notes (read-only), a progress bar, "Download and install" and "Annulla" (Escape and the close
// box act as "Annulla"). Ending it only hides it: the object stays for the life of the process,
// so the main window may still cancel it while closing and a late progress still finds it.
// The texts come from the server, so they are set as plain text, never as markup. UI thread.

#include <gtk/gtk.h>

#include "platform/desktop/win_types.h"

class UpdateDialog;
class UpdateDialogCore;

// Builds the dialog from the pending update and shows it; null without an address (or without
// GTK). `parent` may be null.
UpdateDialog *ShowUpdateDialog(HWND parent, const char *version, const char *notes,
                               const char *url);
// "Annulla" from outside: stops a running download and hides the dialog.
void CancelUpdateDialog(UpdateDialog *dialog);

// Tests: the widgets, the logic behind them, and an end to a dialog made by the test.
struct UpdateDialogWidgets {
    GtkWidget *window = nullptr;
    GtkWidget *label = nullptr;
    GtkWidget *notes = nullptr;  // the GtkTextView
    GtkWidget *progress = nullptr;
    GtkWidget *downloading = nullptr;
    GtkWidget *downloadButton = nullptr;
    GtkWidget *cancelButton = nullptr;
};
UpdateDialogWidgets GetUpdateDialogWidgets(UpdateDialog *dialog);
UpdateDialogCore *GetUpdateDialogCore(UpdateDialog *dialog);
void DestroyUpdateDialogForTest(UpdateDialog *dialog);
