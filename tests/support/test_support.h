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

// The peak resident memory of this process so far, in KiB (getrusage). A test that must not
// allocate much compares it before and after.
long PeakResidentKb();

// Writes `bytes` to `path`, replacing it; false on any error.
bool WriteFile(const std::string &path, const std::string &bytes);
// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string &path);

}  // namespace test
