#pragma once
// The system's own PowerBackend: a logind inhibitor ("sleep:idle", released by closing its
// descriptor) for the system, and the session's screen-saver inhibition for the display. Without
// a bus (a bare server, a test machine) every request fails quietly. Called under the power
// state's lock only.

#include "platform/power_state.h"

PowerBackend &SystemPowerBackend();
