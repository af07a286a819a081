/*
 * Counts the processors this process may run on from its affinity mask, growing the mask until the
 * kernel accepts it, then falls back to the online count and finally to 1.
 */
#include "platform/system_info.h"

#include <errno.h>
#include <sched.h>
#include <unistd.h>

namespace {

// The affinity mask may be wider than the default cpu_set_t on very large machines.
constexpr int kMaxCpuSetSize = 1 << 16;

int AffinityCpuCount() {
    // The set starts at the default size and doubles. EINVAL means the mask was too small, so only
    // that error tries a larger set; any other error gives 0 and GetCpuCount falls back.
    for (int cpus = CPU_SETSIZE; cpus <= kMaxCpuSetSize; cpus *= 2) {
        cpu_set_t *set = CPU_ALLOC(cpus);
        if (!set) return 0;
        size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        int count = 0;
        bool tooSmall = false;
        if (sched_getaffinity(0, size, set) == 0)
            count = CPU_COUNT_S(size, set);
        else
            tooSmall = errno == EINVAL;
        CPU_FREE(set);
        if (!tooSmall) return count;
    }
    return 0;
}

}  // namespace

int GetCpuCount() {
    int count = AffinityCpuCount();
    if (count > 0) return count;
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
