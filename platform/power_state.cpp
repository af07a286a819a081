#include "platform/power_state.h"

#include <mutex>

#include "platform/power_dbus.h"

namespace {

// The system stays awake while either flag is cleared: keeping the display on implies keeping
// the machine running. One system hold serves both.
struct PowerState {
    std::mutex mutex;
    PowerBackend *backend = nullptr;
    bool sleepAllowed = true;
    bool displaySleepAllowed = true;
    bool systemHeld = false;
};

PowerState &State() {
    static PowerState state;
    return state;
}

PowerBackend &Backend(PowerState &state) {
    return state.backend ? *state.backend : SystemPowerBackend();
}

bool SystemHoldNeeded(const PowerState &state) {
    return !state.sleepAllowed || !state.displaySleepAllowed;
}

// Brings the system hold in line with the two flags. False when the back-end refused.
bool SyncSystemHold(PowerState &state) {
    const bool needed = SystemHoldNeeded(state);
    if (needed == state.systemHeld) return true;
    PowerBackend &backend = Backend(state);
    if (!(needed ? backend.InhibitSleep() : backend.ReleaseSleep())) return false;
    state.systemHeld = needed;
    return true;
}

}  // namespace

void SetPowerBackend(PowerBackend *backend) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.backend = backend;
    state.sleepAllowed = true;
    state.displaySleepAllowed = true;
    state.systemHeld = false;
}

bool AllowSystemSleep(bool allow) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.sleepAllowed == allow) return true;
    state.sleepAllowed = allow;
    if (SyncSystemHold(state)) return true;
    state.sleepAllowed = !allow;
    return false;
}

bool AllowDisplaySleep(bool allow) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.displaySleepAllowed == allow) return true;
    PowerBackend &backend = Backend(state);
    if (!(allow ? backend.ReleaseDisplaySleep() : backend.InhibitDisplaySleep())) return false;
    state.displaySleepAllowed = allow;
    if (SyncSystemHold(state)) return true;
    // All or nothing, so the recorded state always says what is held: undo the display part.
    if (allow ? backend.InhibitDisplaySleep() : backend.ReleaseDisplaySleep()) {
        state.displaySleepAllowed = !allow;
    }
    return false;
}
