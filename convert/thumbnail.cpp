#include "convert/thumbnail.h"

#include <atomic>
#include <vector>

#include "convert/conversion_engine.h"
#include "convert/mo_conv_proc.h"
#include "platform/micro_clock.h"

namespace {

constexpr int kReadBufferSize = 1024;
constexpr int kWaitStepMs = 100;
constexpr uint64_t kMicrosecondsPerMs = 1000;

std::atomic<int> g_timeLimitMs{kThumbnailTimeLimitMs};

}  // namespace

int MakeThumbnail(const std::string &source, const std::string &picture) {
    if (source.empty() || picture.empty()) return 0;
    const std::string converter = GetConverterPath();
    if (converter.empty()) return 0;
    // "-y": a picture left by an earlier conversion of the same file would otherwise make the
    // converter ask on its input whether to replace it, and wait there.
    const std::vector<std::string> args = {"-i",     source,    "-r", "1",        "-f",
                                           "image2", "-ss",     "3",  "-vframes", "1",
                                           "-s",     "160x120", "-y", picture};
    MoConvProc &proc = GetConverterProcess();
    if (proc.Start(args, ZChildProcess::kInputMergedOutput, converter) <= 0) return 0;

    const uint64_t deadline =
        GetMicroClock() + static_cast<uint64_t>(g_timeLimitMs.load()) * kMicrosecondsPerMs;
    char buffer[kReadBufferSize];
    while (proc.WaitExit(kWaitStepMs) == 0) {
        // Read only to keep the pipe from filling up and blocking the converter.
        proc.ReadOutput(buffer, kReadBufferSize);
        if (IsStopRequested() || GetMicroClock() >= deadline) {
            proc.Stop();
            break;
        }
    }
    return 1;
}

void SetThumbnailTimeLimit(int milliseconds) {
    g_timeLimitMs.store(milliseconds > 0 ? milliseconds : kThumbnailTimeLimitMs);
}
