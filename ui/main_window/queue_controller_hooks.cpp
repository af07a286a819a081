/*
 * Keeps one process-wide set of queue-controller function pointers behind a mutex; each caller
 * copies the whole set out under the lock, then calls its pointer unlocked, and a null pointer
 * means no action or false.
 */
#include "ui/main_window/queue_controller_hooks.h"

#include <mutex>

namespace {

std::mutex g_hookLock;
QueueControllerHooks g_hooks;  // g_hookLock

QueueControllerHooks Hooks() {
    std::lock_guard<std::mutex> hold(g_hookLock);
    return g_hooks;
}

}  // namespace

void InstallQueueControllerHooks(const QueueControllerHooks &hooks) {
    std::lock_guard<std::mutex> hold(g_hookLock);
    g_hooks = hooks;
}

void ClearQueueThroughHook() {
    if (auto clear = Hooks().clearQueue) clear();
}

bool IsStartPressed() {
    auto pressed = Hooks().startPressed;
    return pressed && pressed();
}

bool IsShuttingDown() {
    auto shuttingDown = Hooks().shuttingDown;
    return shuttingDown && shuttingDown();
}
