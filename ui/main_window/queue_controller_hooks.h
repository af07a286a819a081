#pragma once
// The few things the popups and the device strip need from the queue controller, which installs
// them at start-up. Until then a missing hook does nothing (reads false).
//
// Threads: any thread. The hooks are copied out under a leaf lock of their own and called
// without it.

struct QueueControllerHooks {
    // Destroys every queue row and empties the queue (takes the queue lock). Called on the UI
    // thread and never with the window-manager lock held.
    void (*clearQueue)() = nullptr;
    // Advanced mode with the queue running after Start.
    bool (*startPressed)() = nullptr;
    // The application is shutting down: closing popups leave the controls alone.
    bool (*shuttingDown)() = nullptr;
};
// Each call replaces everything installed before.
void InstallQueueControllerHooks(const QueueControllerHooks &hooks);
void ClearQueueThroughHook();
bool IsStartPressed();
bool IsShuttingDown();
