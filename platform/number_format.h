#pragma once
// Numbers as text for command lines and files. Never depends on the locale: a German desktop
// must not turn "-r 29.97" into "29,97". Any thread.

#include <string>

// `value` with `decimals` digits after the point ("29.97" for 29.97 and 2, "25" for 25 and 0).
// Negative decimals count as 0.
std::string FormatFloat(float value, int decimals);
