#pragma once
// The UI-thread rule: GTK, and so every dialog, message box and picker, runs on the UI thread.
// A worker that needs one calls RunOnUiThreadAndWait. While it waits, the worker also watches its
// own stop request (the stop probe of its thread); once asked to stop it gives up at once with
// the cancel result and the dialog it asked for is closed. The UI thread never waits for the GTK
// loop on a worker's behalf, so a UI thread that stops (joins) a worker sitting in a message box
// cannot deadlock.

#include <gtk/gtk.h>

#include <functional>

class ZThread;

// Answers "has the calling thread been asked to stop?" (ZThread's stop flag).
using UiCallStopProbe = bool (*)(void *user);

// Registers the stop probe of the calling thread for as long as the object lives. A worker body
// that may ask the UI for something (a box, a picker) starts with
//     UiCallStopScope stopScope(thread);
// so that its ZThread's Stop, or RequestStop, also ends a wait for the UI. Worker thread.
class UiCallStopScope {
public:
    explicit UiCallStopScope(ZThread *thread);
    UiCallStopScope(UiCallStopProbe probe, void *user);
    ~UiCallStopScope();
    UiCallStopScope(const UiCallStopScope &) = delete;
    UiCallStopScope &operator=(const UiCallStopScope &) = delete;

private:
    UiCallStopProbe previousProbe_;
    void *previousUser_;
};

// Runs `fn` on the UI thread and returns its result. On the UI thread it runs at once. From
// another thread it is queued to the message loop; the call returns `cancelResult` as soon as the
// calling thread's stop probe reports a stop (without a probe it waits for `fn`). Any thread.
int RunOnUiThreadAndWait(const std::function<int()> &fn, int cancelResult);

// Queues `fn` to the UI thread without waiting. Any thread.
void RunOnUiThreadAsync(std::function<void()> fn);

// Runs a modal dialog (gtk_dialog_run) and returns its response. Use this for every dialog: it
// lets a worker that gave up close the dialog it asked for, and calls the dialog hook once the
// dialog is on screen. A dialog asked for by a worker that already gave up is not shown and
// returns GTK_RESPONSE_CANCEL. UI thread.
int RunModalDialog(GtkDialog *dialog);

// Called on the UI thread each time a dialog run by RunModalDialog has been mapped. Tests answer
// dialogs from it (a response, a key press); null removes it. UI thread.
void SetDialogShownHook(std::function<void(GtkDialog *)> hook);

// The program is ending and nobody will answer: every dialog RunModalDialog runs now answers
// GTK_RESPONSE_CANCEL, and from now on none is shown (each answers so at once). UI thread.
void EndModalDialogs();
