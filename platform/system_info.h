#pragma once
// Facts about the machine the program runs on. Any thread.

// The processors this process may run on (a container's or taskset's limit is respected);
// at least 1.
int GetCpuCount();
