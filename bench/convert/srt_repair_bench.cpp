// Repair of the largest subtitle file the repair accepts (just under 32 MB), made of the cues
// that need the most work: missing end times, backwards end times and blank lines after the
// timing lines. Measured against a plain copy of the same file, run alternately so both see the
// same machine load.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "convert/srt_repair.h"
#include "platform/files.h"
#include "platform/micro_clock.h"
#include "platform/tag_text.h"

using bench::Median;
using bench::Seconds;

namespace {

constexpr int kRounds = 5;
constexpr size_t kTargetBytes = 32u * 1024 * 1024 - 4096;

std::string MakeSrt() {
    std::string text;
    text.reserve(kTargetBytes + 256);
    for (int64_t n = 1; text.size() < kTargetBytes - 256; ++n) {
        const int64_t start = n * 10;
        text += std::to_string(n) + "\r\n" + FormatSrtTime(start);
        switch (n % 3) {
            case 0:
                text += " -->\r\n";  // no end time
                break;
            case 1:
                text += " --> " + FormatSrtTime(start - 5) + "\r\n\r\n\r\n";  // backwards
                break;
            default:
                text += " --> " + FormatSrtTime(start + 5) + "\r\n\r\n";  // fine, blank after
        }
        text += "Line of cue text number " + std::to_string(n) + "\r\n\r\n";
    }
    return text;
}

}  // namespace

int main() {
    const std::string folder = MORVANE_BENCH_WORK_DIR;
    CreateFolder(folder);
    const std::string source = folder + "/bench-32mb.srt";
    const std::string work = folder + "/bench-32mb-work.srt";
    const std::string text = MakeSrt();
    TagText document;
    document.SetText(text);
    if (!document.Save(source)) {
        std::printf("srt_repair_bench: cannot write %s\n", source.c_str());
        return 1;
    }

    std::vector<double> copy, repair, inMemory, ratios;
    for (int round = 0; round < kRounds; ++round) {
        RemoveFile(work);
        uint64_t t0 = GetMicroClock();
        if (!FileCopy(source, work, true)) {
            std::printf("srt_repair_bench: copy failed\n");
            return 1;
        }
        copy.push_back(Seconds(t0));
        t0 = GetMicroClock();
        if (!RepairSrtFile(work, 0)) {
            std::printf("srt_repair_bench: the file was not repaired\n");
            return 1;
        }
        repair.push_back(Seconds(t0));
        ratios.push_back(repair.back() / copy.back());

        std::string scratch = text;
        t0 = GetMicroClock();
        RepairSrtText(scratch, 0);
        inMemory.push_back(Seconds(t0));
    }
    RemoveFile(work);
    RemoveFile(source);
    std::printf(
        "srt_repair_bench: %.1f MB file: repair %.3f s, plain copy %.3f s, text alone "
        "%.3f s (medians of %d)\n",
        text.size() / 1048576.0, Median(repair), Median(copy), Median(inMemory), kRounds);
    std::printf("srt_repair_bench: repair/copy ratio %.2f (goal: the repair well under 1 s)\n",
                Median(ratios));
    return 0;
}
