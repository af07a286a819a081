// Engine overhead: a whole conversion job on a generated 720p clip against the bare converter
// with the same arguments, run alternately so both see the same machine load; and a remux job
// against an encoding job of the same fitting source.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "convert/convert_for_device.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/micro_clock.h"
#include "platform/system_info.h"

using bench::Median;
using bench::Seconds;

namespace {

// Odd, so Median's index size/2 picks the true middle: with 3 rounds, index 1 of the sorted
// values.
constexpr int kRounds = 3;
constexpr int kDevice = 12;  // H.264 720p for a portable player; copies a fitting source

// Installed through SetDeviceIdAccessor, so every round converts for the same fixed device.
int SelectedDevice() {
    return kDevice;
}

// Prefers an executable ffmpeg in the bench data folder, else the system one. The engine and the
// bare runs both get this path, so they time the same binary.
std::string Converter() {
    std::string data = std::string(MORVANE_BENCH_DATA_DIR) + "/ffmpeg";
    return access(data.c_str(), X_OK) == 0 ? data : "/usr/bin/ffmpeg";
}

// Returns -1 when the start fails; otherwise polls WaitExit(1000) until it reports nonzero, then
// returns the exit code.
int RunToEnd(const std::string &program, const std::vector<std::string> &args) {
    ZChildProcess proc;
    if (proc.Start(args, ZChildProcess::kNoPipes, program) <= 0) return -1;
    while (proc.WaitExit(1000) == 0) {
    }
    return proc.GetExitCode();
}

std::string MakeClip(const std::string &folder) {
    std::string path = folder + "/bench-720p.mp4";
    // A clip left by an earlier run is reused, so only the first run pays for generating it.
    if (GetFileLength(path) > 0) return path;
    CreateFolder(folder);
    // The clip is always made with the system ffmpeg: 8 s of a 1280x720, 25 fps test pattern with
    // a 440 Hz tone, encoded to H.264 and stereo AAC.
    int code = RunToEnd("/usr/bin/ffmpeg", {"-v",
                                            "error",
                                            "-y",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=1280x720:rate=25:duration=8",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "sine=frequency=440:sample_rate=44100:duration=8",
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "veryfast",
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-c:a",
                                            "aac",
                                            "-ac",
                                            "2",
                                            "-shortest",
                                            path});
    // An empty path tells main that the clip could not be made.
    return code == 0 ? path : std::string();
}

}  // namespace

int main() {
    const std::string folder = MORVANE_BENCH_WORK_DIR;
    const std::string clip = MakeClip(folder);
    if (clip.empty()) {
        std::printf("convert_bench: cannot make the test clip\n");
        return 1;
    }
    // Must come first: it clears the tool paths and resets the thread count to 1, so the settings
    // below would otherwise be lost.
    InitConversionEngine();
    SetToolPaths(Converter(), folder);
    SetThreadCount(GetCpuCount());
    SetDeviceIdAccessor(SelectedDevice);
    const std::string out = folder + "/bench-out.mp4";

    std::vector<double> engine, bare, ratios;
    for (int round = 0; round < kRounds; ++round) {
        uint64_t t0 = GetMicroClock();
        int result =
            ConvertForDevice(nullptr, clip.c_str(), out.c_str(), false, false, nullptr, nullptr);
        engine.push_back(Seconds(t0));
        if (result != kConvertSuccess) {
            std::printf("convert_bench: the job failed (%d): %s\n", result,
                        GetLastErrorText().c_str());
            return 1;
        }
        // Replays exactly the arguments the engine's job just used, so the gap between the two
        // timings is the engine's own work; the bare run rewrites the same output file.
        std::vector<std::string> args = GetLastConverterArgs();
        t0 = GetMicroClock();
        RunToEnd(Converter(), args);
        bare.push_back(Seconds(t0));
        // A ratio per round, taken from runs made back to back, so the median compares rounds that
        // saw the same load.
        ratios.push_back(engine.back() / bare.back());
    }
    std::printf("convert_bench: encode job %.2f s, bare converter %.2f s (medians of %d)\n",
                Median(engine), Median(bare), kRounds);
    // Example: a 10.3 s job against a 10.0 s bare run gives 1.030, right at the goal.
    std::printf("convert_bench: engine overhead ratio %.3f (goal <= 1.03)\n", Median(ratios));

    std::vector<double> remux;
    for (int round = 0; round < kRounds; ++round) {
        uint64_t t0 = GetMicroClock();
        int result =
            ConvertForDevice(nullptr, clip.c_str(), out.c_str(), false, true, nullptr, nullptr);
        remux.push_back(Seconds(t0));
        if (result != kConvertSuccess) {
            std::printf("convert_bench: the remux job failed (%d)\n", result);
            return 1;
        }
    }
    std::printf("convert_bench: remux job %.2f s, encode job %.2f s, remux/encode %.3f\n",
                Median(remux), Median(engine), Median(remux) / Median(engine));
    // Only the output is removed; the clip stays for the next run.
    RemoveFile(out);
    return 0;
}
