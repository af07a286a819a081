#include "platform/power_state.h"

#include <mutex>

#include "platform/power_dbus.h"

namespace {

struct PowerState {
    std::mutex mutex;
    PowerBackend *backend = nullptr;
    bool sleepAllowed = true;
    bool displaySleepAllowed = true;
};

PowerState &State() {
    static PowerState state;
    return state;
}

PowerBackend &Backend(PowerState &state) {
    return state.backend ? *state.backend : SystemPowerBackend();
}

// One flag's state machine: only a change calls the back-end, and only a success records it.
bool Change(bool &allowed, bool allow, bool (PowerBackend::*inhibit)(),
            bool (PowerBackend::*release)()) {
    PowerState &state = State();
    if (allowed == allow) return true;
    PowerBackend &backend = Backend(state);
    bool done = allow ? (backend.*release)() : (backend.*inhibit)();
    if (done) allowed = allow;
    return done;
}

}  // namespace

void SetPowerBackend(PowerBackend *backend) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.backend = backend;
    state.sleepAllowed = true;
    state.displaySleepAllowed = true;
}

bool AllowSystemSleep(bool allow) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return Change(state.sleepAllowed, allow, &PowerBackend::InhibitSleep,
                  &PowerBackend::ReleaseSleep);
}

bool AllowDisplaySleep(bool allow) {
    PowerState &state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    return Change(state.displaySleepAllowed, allow, &PowerBackend::InhibitDisplaySleep,
                  &PowerBackend::ReleaseDisplaySleep);
}
