#pragma once
// The conversion queue. Dropped files become rows of the main window's queue panel and are
// converted one after another, first in first out, by the queue worker: each output named after
// its source and the chosen device, the job run by the engine, its result shown as the row's
// state and report, a finished file handed to the music library when the user asked for it. Rows
// can be closed to drop a waiting file or cancel the converting one. In advanced mode the queue
// waits for Start, and Start and Pause pause and resume the running converter.
//
// Threads:
// - AddFileToQueue, OnQueueItemClosed, ClearQueue and OnStartPauseClicked run on the UI thread;
//   the worker and the engine's two hooks on the worker thread; AttachQueuePanel on the render
//   thread (the main window's start hook). Every entry point does nothing once shutdown began.
//
// Locks, in the program's order:
// - QueueLock (recursive) guards the entries, the pending paths, the queue panel and the
//   buttons, the early paths, which entry is being converted, and the Start/Pause changes.
// - The current-row lock guards CurrentRow: every call into the row of the job, from the worker
//   and from the engine's hooks, holds it, and closing or clearing rows takes the row out of
//   reach under it before destroying it. The hooks never take QueueLock.
// - Neither lock is held across a question, a notice, a stop of the converter or a wait for
//   another thread; the window-manager lock comes after both.
// The flags are atomics.

#include <string>
#include <vector>

#include "platform/z_thread.h"
#include "ui/queue/mo_conv_element.h"
#include "ui/queue/queue_window_hooks.h"
#include "widgets/gl_window.h"
#include "widgets/scroll_panel.h"

// Where rows go, from the main window's start hook (render thread): the main window is built
// from now on; files queued before it (AddPendingFile) get their rows and the worker starts.
void AttachQueuePanel(ZScrollPanel *panel);
// Start and Pause of advanced mode (either may be null).
void SetStartPauseButtons(GLWindow *start, GLWindow *pause);
// The window tree is going: the panel and the buttons are forgotten. Any thread.
void DetachQueueWindows();

// Row geometry inside the queue panel.
inline constexpr int kQueueRowX = 12;
inline constexpr int kQueueRowTop = 4;

// One dropped file (UTF-8 path). Folders and other paths that are no regular file once links
// are followed (pipes, sockets, devices), files with a rejected extension, drops while a popup
// is open and drops before the queue panel exists are ignored. The first drop after start-up
// does not scroll the panel. UI thread.
void AddFileToQueue(const std::string &path, bool firstDrop);
// For callers that may come before the main window exists: such paths wait and get their rows
// when the panel is attached. Null and empty paths are ignored. Any thread.
void AddPendingFile(const char *path);
// A row's close hook (UI thread): asks first while the row waits or converts ("Delete
// Operation", not for VOB files; "Cancel Operation" for the converting row), then drops the
// file or cancels its job and removes the row.
void OnQueueItemClosed(MoConvElement *row, void *user);
// Removes every row and empties the queue; asks nothing and stops nothing. UI thread.
void ClearQueue();
// The click hook of Start and Pause (UI thread).
void OnStartPauseClicked(GLWindow *button, int mouseButton, const Point *local, int modifiers,
                         void *user);

// The engine's hooks (worker thread).
void OnConversionProgress(float value, void *user);
void OnConversionStatus(const char *text, void *user);

// The worker's body.
void QueueWorker(ZThread *thread, void *user);
// Starts the worker unless it runs. Any thread.
void StartQueueWorker();

// Shutdown, UI thread, in this order: from BeginQueueShutdown on every entry point returns at
// once and closing popups leave the controls alone; StopQueue cancels the job and waits for the
// worker; FreeQueue forgets the entries once the window tree is gone.
void BeginQueueShutdown();
bool IsQueueShuttingDown();
void StopQueue();
void FreeQueue();

// State for the windows and tests. Any thread.
bool IsQueueStartPressed();
bool IsDropHintShown();
bool IsQueueEmpty();
bool IsMainWindowBuilt();
// The rows from top to bottom (a copy taken under QueueLock).
std::vector<MoConvElement *> GetQueueRows();
// The row being converted, or null.
MoConvElement *GetCurrentRow();
// Paths waiting for the worker, first first.
std::vector<std::string> GetPendingPaths();

// Tests: with no worker running and no row alive, back to the state at start-up.
void ResetQueueForTests();
