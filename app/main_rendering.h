#pragma once
// The main window's rendering: the OpenGL environment on the window's surface, the input
// router in front of the window procedure, the render loop with the window manager behind both,
// and the render thread that draws every frame. UI thread unless said otherwise.

class GLInputRouter;
class RenderLoop;

// Builds the environment, the router and the render loop and connects the window manager to
// the loop and the router. Part of the global init sequence.
void InitRendering();

// The objects of InitRendering; null before it and after ExitRendering. Any thread.
RenderLoop *GetMainRenderLoop();
GLInputRouter *GetMainInputRouter();

// Render thread, from the loop's start and end hooks: makes the OpenGL context on the main
// window's surface (clearing to the window's dark slate until something is drawn), and
// releases it again.
void CreateMainEnvironment();
void ReleaseMainEnvironment();

// Starts the render thread on the main window (MainWindowHandle), with the hooks already set on
// the loop, and waits until the environment is ready (100 ms polls, 60 s at most). False when
// it could not be started or the context failed.
bool StartMainRendering();

// Stops the render thread; its end hook releases the environment there. Safe to repeat.
void StopMainRendering();

// Stops rendering, then takes the objects of InitRendering down.
void ExitRendering();
