#pragma once
// Helpers shared by the process and application-service tests.

#include <stdlib.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace test {

// Sets an environment variable (nullptr: removes it) and puts the old value back afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const char *value) : name_(name) {
        const char *old = getenv(name);
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ScopedEnv(const char *name, const std::string &value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

// The scriptable stand-in tool (tools/fake-tool).
inline std::string FakeToolPath() {
    return std::string(MORVANE_TEST_BIN_DIR) + "/fake-tool";
}

// The argv the fake tool recorded: the elements it wrote, each ended by a zero byte.
inline std::vector<std::string> ReadArgvFile(const std::string &path) {
    std::string bytes = ReadFile(path);
    std::vector<std::string> argv;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        argv.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return argv;
}

// True while /proc shows the process, zombies included.
inline bool ProcessExists(int pid) {
    return pid > 0 && !ReadFile("/proc/" + std::to_string(pid) + "/stat").empty();
}

// The one-letter state of /proc/<pid>/stat ('R', 'S', 'T', 'Z', ...), 0 when it has gone.
inline char ProcessState(int pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() ? stat[close + 2] : 0;
}

}  // namespace test
