#pragma once
// Keeps the system (and the display) awake while the queue converts. Any thread: the queue
// worker clears and restores it around its conversions, and shutdown restores it on the UI
// thread. The state belongs to the process, guarded by one lock inside.

// What actually holds the system awake. The system's own works over D-Bus; tests install a
// fake.
class PowerBackend {
public:
    virtual ~PowerBackend() = default;
    // Each returns true on success.
    virtual bool InhibitSleep() = 0;
    virtual bool ReleaseSleep() = 0;
    virtual bool InhibitDisplaySleep() = 0;
    virtual bool ReleaseDisplaySleep() = 0;
};

// Installs `backend` (nullptr: the system's own) and starts over with both kinds of sleep
// allowed. The caller keeps the back-end alive while it is installed. Start-up or tests only.
void SetPowerBackend(PowerBackend *backend);

// false: keep the system awake; true: let it sleep again. True on success or when nothing had
// to change; on failure false, and the recorded state stays as it was.
bool AllowSystemSleep(bool allow);
// The same for the display (the screen saver and display power-off). Keeping the display on
// keeps the system awake too, as long as either call holds it.
bool AllowDisplaySleep(bool allow);
