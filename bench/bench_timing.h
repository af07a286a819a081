#pragma once
// Timing helpers shared by the benchmark programs. Any thread.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/micro_clock.h"

namespace bench {

// Seconds since `fromUs`, a reading of GetMicroClock.
inline double Seconds(uint64_t fromUs) {
    return (GetMicroClock() - fromUs) / 1e6;
}

// The middle value of the rounds of a measurement: one slow round on a busy machine does not
// move it.
inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace bench
