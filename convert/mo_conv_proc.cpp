#include "convert/mo_conv_proc.h"

#include "platform/micro_clock.h"

void MoConvProc::Stop() {
    if (GetPid() == 0) return;
    if (IsPaused()) Resume();
    if (WaitExit(1) != 0) {
        // Already ended: Terminate only clears the paused state.
        Terminate();
        return;
    }
    // The converter reads "q" as "finish the file and quit".
    WriteInput("q");
    const int budget = stopChecks_.load();
    for (int checks = 1; checks < budget; ++checks) {
        if (WaitExit(1) != 0) return;
        SleepMs(1);
    }
    Terminate();
}
