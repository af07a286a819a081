#pragma once
// The application's start-up and shutdown: every hook between the modules wired before the
// message loop runs, the settings, counters and version read, the render thread started; and at
// the end, in order, the running job cancelled (after asking), the worker stopped, the settings
// and counters written and the render thread stopped. UI thread.

// Installs SetupApplication, StartRendering, ShutdownApplication and the queue's add-file
// operation into the shell's hooks. Before the shell runs its start-up steps.
void InstallApplicationHooks();

// Tool paths, the version file, the settings and counters, the hooks of the queue rows, the
// engine and the main window, the render loop's hooks and rate. Once, before StartRendering.
void SetupApplication();
// Starts drawing and waits until the OpenGL environment is ready (at most 60 s); start-up goes
// on either way. True when it became ready.
bool StartRendering();
// 1 when the application may end (also on every call after a completed one); 0 when the user
// chose to keep a running conversion, or when called again while a shutdown is under way.
int ShutdownApplication();
// A logout, a system shutdown or Ctrl+C: nobody is there to answer, so the program ends as
// after a close but without asking: the running job is stopped and its output removed, the
// settings and counters are saved. Any dialog open now answers Cancel and none opens from now
// on. UI thread, from the message loop (a signal's handler).
void EndApplicationOnSignal();

// Offered: pauses (1) or resumes (0) drawing.
void SetRenderingPaused(int paused);
// Offered: the rating question is due (nothing converts and more than ten files were
// converted without an answer yet).
bool ShouldAskToRate();

// Tests: forget that a shutdown ran, so another can.
void ResetShutdownForTests();
