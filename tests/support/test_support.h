#pragma once
// Shared helpers for the test programs. Any thread.

#include <chrono>
#include <functional>
#include <string>

namespace test {

// A fresh, empty folder that is removed with everything in it when the object goes.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    // The folder's path, without a trailing slash.
    const std::string &Path() const { return path_; }
    // Path() + "/" + name.
    std::string File(const std::string &name) const;

private:
    std::string path_;
};

// Polls `condition` until it is true or `timeout` has passed; returns its last value.
// Use this instead of fixed sleeps: a loaded machine only makes it slower, never wrong.
bool WaitFor(const std::function<bool()> &condition,
             std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Writes `bytes` to `path`, replacing it; false on any error.
bool WriteFile(const std::string &path, const std::string &bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string &path);

// The most memory this process has held so far, in KiB: resident (getrusage) and address space
// (VmPeak). Compare two readings to see what a step in between took at its peak; address space
// also shows large allocations that were never touched.
struct MemoryPeak {
    long residentKb = 0;
    long addressSpaceKb = 0;
};
MemoryPeak PeakMemory();
// True when neither peak grew by more than a little (64 MiB resident, 256 MiB of address space)
// since `before`: a forged size that sized an allocation shows in one or the other, touched or
// not.
bool GrewLittleSince(const MemoryPeak &before);

}  // namespace test
