#pragma once
// MoConvProc: the converter's child process, with the converter's own polite stop. The job's
// thread starts and reads it; the UI thread may Stop, Pause or Resume it at the same time.

#include "platform/child_process.h"

class MoConvProc : public ZChildProcess {
public:
    // How many times Stop checks for the end before it kills the converter; each check waits up
    // to 1 ms and sleeps 1 ms, so the default allows about ten seconds.
    static constexpr int kDefaultStopChecks = 5000;

    // The converter never outlives the program: a killed program would leave it writing a file
    // nobody will finish or remove.
    MoConvProc() { SetEndsWithProgram(true); }

    // Thaws a frozen converter, asks it to quit ("q"), waits for it to finish its file, and kills
    // it when it does not end within the check budget. Blocks its caller meanwhile. Any thread.
    void Stop() override;

    // Tests shorten the budget so a converter that ignores "q" is killed quickly. Any thread.
    void SetStopCheckBudget(int checks) { stopChecks_.store(checks > 0 ? checks : 1); }

private:
    std::atomic<int> stopChecks_{kDefaultStopChecks};
};
