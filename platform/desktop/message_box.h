#pragma once
// Message boxes: a modal GtkMessageDialog over the dialog owner, with the button set and the
// results of the MB_* flags (win_types.h). Any thread: off the UI thread the box goes through
// RunOnUiThreadAndWait, so a worker that is asked to stop gets IDCANCEL at once.

#include <string>

#include "platform/desktop/win_types.h"

// Owner of every dialog, message box and picker (the main window). Any thread.
void SetDialogOwner(HWND owner);
HWND GetDialogOwner();

// Shows the box and returns the button pressed (IDOK, IDCANCEL, IDYES, ...). Closing it with
// Escape or the close box answers IDCANCEL where the box has a Cancel button, IDOK for a lone OK
// and IDNO for Yes/No. Texts may use "\r\n" or "\n"; invalid UTF-8 is shown as ISO 8859-1.
int MessageBox(const std::string &text, const std::string &caption, UINT flags);

// An OK box; nothing happens when either text is null or empty.
void ShowMessage(const char *text, const char *caption);
void ShowMessage(const std::string &text, const std::string &caption);

// Tests: when set, every MessageBox is answered by the hook instead of being shown. Any thread.
using MessageBoxAnswerHook = int (*)(const std::string &text, const std::string &caption,
                                     UINT flags);
void SetMessageBoxAnswerHook(MessageBoxAnswerHook hook);
