#pragma once
// The main window's rendering: the OpenGL environment on the window's surface, the input
// router in front of the window procedure, and the render thread that draws every frame.
// UI thread.

// Builds the environment, the router and the render loop, and installs the step that starts
// drawing into the shell's start-up hooks. Part of the global init sequence.
void InitRendering();

// Starts the render thread on the main window (MainWindowHandle) and waits until the
// environment is ready. False when it could not be started or the context failed.
bool StartMainRendering();

// Stops the render thread; its end hook releases the environment there. Safe to repeat.
void StopMainRendering();

// Stops rendering, then takes the objects of InitRendering down.
void ExitRendering();
