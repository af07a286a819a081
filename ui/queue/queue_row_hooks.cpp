/*
 * Stores the queue rows' hooks and application skin behind one mutex: setters replace a whole
 * struct, and getters hand back a copy, so the hooks are called without the lock held.
 */
#include "ui/queue/queue_row_hooks.h"

#include <mutex>

namespace {

// A leaf lock: never held while a hook runs.
std::mutex &HooksMutex() {
    // Built on first use, so the lock exists whenever the first setter or getter runs.
    static std::mutex mutex;
    return mutex;
}
QueueRowHooks g_hooks;      // HooksMutex
QueueRowAppSkin g_appSkin;  // HooksMutex

}  // namespace

void InstallQueueRowHooks(const QueueRowHooks &hooks) {
    std::lock_guard<std::mutex> hold(HooksMutex());
    g_hooks = hooks;
}

QueueRowHooks GetQueueRowHooks() {
    std::lock_guard<std::mutex> hold(HooksMutex());
    return g_hooks;
}

void SetQueueRowAppSkin(const QueueRowAppSkin &skin) {
    std::lock_guard<std::mutex> hold(HooksMutex());
    g_appSkin = skin;
}

QueueRowAppSkin GetQueueRowAppSkin() {
    std::lock_guard<std::mutex> hold(HooksMutex());
    return g_appSkin;
}
