#pragma once
// Shared fixture parts of the engine tests: recording hooks and a clean engine.

#include <mutex>
#include <string>
#include <vector>

#include "convert/conversion_engine.h"

namespace enginetest {

// What the engine reported through its hooks; filled on the job's thread, read by the test.
struct Reports {
    std::mutex lock;
    std::vector<float> progress;
    std::vector<std::string> status;

    std::vector<float> Progress() {
        std::lock_guard<std::mutex> guard(lock);
        return progress;
    }
    std::vector<std::string> Status() {
        std::lock_guard<std::mutex> guard(lock);
        return status;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock);
        progress.clear();
        status.clear();
    }
    bool SawProgress() {
        std::lock_guard<std::mutex> guard(lock);
        for (float p : progress)
            if (p > 0 && p < 1) return true;
        return false;
    }
};

inline void OnProgress(float fraction, void *user) {
    auto *r = static_cast<Reports *>(user);
    std::lock_guard<std::mutex> guard(r->lock);
    r->progress.push_back(fraction);
}

inline void OnStatus(const char *text, void *user) {
    auto *r = static_cast<Reports *>(user);
    std::lock_guard<std::mutex> guard(r->lock);
    r->status.push_back(text ? text : "");
}

// A fresh engine that reports into `reports` and runs `converter`.
inline void ResetEngine(Reports *reports, const std::string &converter,
                        const std::string &tempFolder) {
    InitConversionEngine();
    SetToolPaths(converter, tempFolder);
    InstallProgressHook(OnProgress, reports);
    InstallStatusHook(OnStatus, reports);
    SetThreadCount(2);
}

}  // namespace enginetest
