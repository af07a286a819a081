#pragma once
// Window messages, the window procedure with its filter chain, posting from any thread, and the
// message loop (the GLib main loop of the default context).
//
// Delivery: every message, whether it comes from a GDK event of the main window or from
// PostAppMessage, is dispatched on the UI thread through DispatchWindowMessage: the enabled
// filters first, in the order they were added, then the window procedure. A filter is the Linux
// form of subclassing: it sees every message and either consumes it (returns true with its
// result) or lets it go on. The input router of the OpenGL toolkit installs itself as a filter
// once, on the UI thread, and switches itself on and off from any thread.

#include "platform/desktop/win_types.h"

// The procedure that receives the main window's messages.
using WindowProc = LRESULT (*)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// A filter in front of the window procedure. Returns true when it consumed the message, with
// *result set to the value to return; false passes the message on.
using MessageFilter = bool (*)(void *user, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT *result);

// The current window procedure; null means every message gets DefWindowProc. UI thread.
void SetWindowProc(WindowProc proc);
WindowProc GetWindowProc();

// The default handling: nothing happens and the result is 0. Any thread.
LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Adds a filter at the end of the chain and returns its id (never 0). UI thread.
int AddMessageFilter(MessageFilter filter, void *user, bool enabled);
// Switches a filter on or off; safe from any thread (the render thread attaches the router).
void SetMessageFilterEnabled(int filterId, bool enabled);
// Removes a filter. UI thread.
void RemoveMessageFilter(int filterId);

// Runs the filters and the window procedure for one message. UI thread.
LRESULT DispatchWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The window that posted messages are addressed to (the main window). Any thread.
void SetMessageTarget(HWND window);
HWND GetMessageTarget();

// Queues a message for the main window; it is dispatched later on the UI thread, in posting
// order. Never runs the message inside the call, not even on the UI thread. Any thread.
bool PostAppMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

// Runs the message loop until PostQuitMessage; returns the code given to it. A quit posted
// before the loop runs ends the next loop at once. UI thread.
int RunMessageLoop();

// Asks the message loop to end with `exitCode`. Nested loops (a modal dialog) finish first, as a
// quit message would wait behind them. Any thread.
void PostQuitMessage(int exitCode);
