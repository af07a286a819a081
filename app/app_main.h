#pragma once
// The program entry's sequence, callable from main. UI thread (the process's first thread).

// Starts the program, runs the message loop and tears everything down; returns the exit code.
int RunMorvane();

// The global objects of the program, built in their fixed order before the window exists and
// torn down in the reverse order after the loop.
void InitGlobals();
void ExitGlobals();
