/*
 * Implements the shared test helpers with POSIX calls and the standard library: a temporary folder
 * removed with its tree, polling for a condition, whole-file reads and writes, and peak memory
 * readings. The functions share no state.
 */
#include "tests/support/test_support.h"

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace test {

TempFolder::TempFolder() {
    const char *base = std::getenv("TMPDIR");
    // TMPDIR when set and non-empty, else /tmp; mkdtemp fills in the X's in place and creates the
    // folder.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/morvane-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // Tests may leave read-only folders behind; make them writable again first.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Owner rights are added to each directory before the walk goes into it, so remove_all can
        // delete what a test put in folders it made read-only; symlinks are not followed. All
        // errors are ignored.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(const std::string &name) const {
    return path_ + "/" + name;
}

bool WaitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        // After the deadline the condition is checked once more, so a change during the last sleep
        // still counts.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so a write error that shows only at the flush is caught by the check after
    // it.
    out.close();
    return !out.fail();
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    // A read can fail after the open: a process's /proc entry goes when the process is reaped
    // (ESRCH), and the stream library throws then.
    try {
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure &) {
        return {};
    }
}

MemoryPeak PeakMemory() {
    MemoryPeak peak;
    struct rusage usage {};
    // On Linux ru_maxrss is in KiB; each field stays 0 when its source cannot be read.
    if (getrusage(RUSAGE_SELF, &usage) == 0) peak.residentKb = usage.ru_maxrss;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmPeak:", 0) == 0) {
            // Skips the 7 characters of "VmPeak:"; atol skips the blanks and stops before "kB".
            peak.addressSpaceKb = std::atol(line.c_str() + 7);
            break;
        }
    }
    return peak;
}

bool GrewLittleSince(const MemoryPeak &before) {
    constexpr long kResidentKb = 64 * 1024, kAddressSpaceKb = 256 * 1024;
    const MemoryPeak now = PeakMemory();
    return now.residentKb - before.residentKb < kResidentKb &&
           now.addressSpaceKb - before.addressSpaceKb < kAddressSpaceKb;
}

}  // namespace test
