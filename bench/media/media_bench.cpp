// Media reader speed, each measured side by side with the ffmpeg tools on the same files:
// - probe: opening and measuring a file in-process against `ffprobe -show_streams`;
// - decode: a 1080p H.264 clip decoded and converted to the player's picture format against
//   `ffmpeg -f null` with the same conversion.
// Prints both ratios (goals: probe at most 0.2, decode at least 0.9).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "media/media_reader.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/micro_clock.h"
#include "platform/system_info.h"

namespace {

constexpr int kProbeRounds = 5;
constexpr int kClipFrames = 150;  // 1080p clip: 6 s at 25 fps
constexpr int kDecodeRounds = 7;

const std::string kWork = MORVANE_BENCH_WORK_DIR;

int RunToEnd(const std::string &program, const std::vector<std::string> &args) {
    ZChildProcess proc;
    if (proc.Start(args, ZChildProcess::kNoPipes, program) <= 0) return -1;
    while (proc.WaitExit(1000) == 0) {
    }
    return proc.GetExitCode();
}

std::string MakeClip(const std::string &name, const std::vector<std::string> &args) {
    const std::string path = kWork + "/" + name;
    if (GetFileLength(path) > 0) return path;
    CreateFolder(kWork);
    std::vector<std::string> all = {"-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(path);
    return RunToEnd("/usr/bin/ffmpeg", all) == 0 ? path : "";
}

std::vector<std::string> ProbeFiles() {
    const std::vector<std::string> video = {"-f", "lavfi", "-i",
                                            "testsrc=size=640x360:rate=25:duration=5"};
    const std::vector<std::string> audio = {"-f", "lavfi", "-i", "sine=frequency=440:duration=5"};
    auto both = [&](std::vector<std::string> codecs) {
        std::vector<std::string> a = video;
        a.insert(a.end(), audio.begin(), audio.end());
        a.insert(a.end(), codecs.begin(), codecs.end());
        return a;
    };
    std::vector<std::string> files = {
        MakeClip("probe.mp4", both({"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"})),
        MakeClip("probe.mkv", both({"-c:v", "mpeg4", "-c:a", "aac"})),
        MakeClip("probe.avi", both({"-c:v", "mpeg4", "-c:a", "libmp3lame"})),
        MakeClip("probe.asf", both({"-c:v", "wmv2", "-c:a", "wmav2"})),
        MakeClip("probe.ts", both({"-c:v", "mpeg2video", "-c:a", "mp2"})),
        MakeClip("probe.mp3", {audio[0], audio[1], audio[2], audio[3], "-c:a", "libmp3lame"}),
    };
    return files;
}

void BenchProbe() {
    double inProcess = 0, tool = 0;
    int files = 0;
    for (const std::string &file : ProbeFiles()) {
        if (file.empty()) continue;
        ++files;
        for (int round = 0; round < kProbeRounds; ++round) {
            uint64_t start = GetMicroClock();
            {
                MediaReader reader;
                if (!reader.Open(file.c_str())) std::printf("  open failed: %s\n", file.c_str());
                volatile int width = reader.sourceWidth;
                (void)width;
            }
            inProcess += bench::Seconds(start);
            start = GetMicroClock();
            RunToEnd("/usr/bin/ffprobe", {"-v", "error", "-show_streams", file});
            tool += bench::Seconds(start);
        }
    }
    const int runs = files * kProbeRounds;
    std::printf(
        "probe: in-process %.1f ms per file, ffprobe %.1f ms per file, ratio %.3f "
        "(goal <= 0.2)\n",
        inProcess * 1000 / runs, tool * 1000 / runs, inProcess / tool);
}

// Decodes the whole clip through the reader as fast as it goes: the consumer takes whatever
// is due on a clock far ahead, so the rings never hold the decoder back.
double ReaderDecodeSeconds(const std::string &clip, int threads) {
    const uint64_t start = GetMicroClock();
    MediaReader reader;
    reader.decoderThreads = threads;
    reader.videoDecoderThreads = threads;
    if (!reader.Open(clip.c_str())) return -1;
    reader.Play();
    while (reader.videoFramesDecoded.load() < kClipFrames && !reader.IsDemuxFinished()) {
        MediaRingEntry *entry = nullptr;
        int32_t size = 0;
        if (reader.GetVideoFrame(&entry, &size, int64_t(1) << 60))
            MediaReader::ReleaseEntry(entry);
        else
            SleepMicroseconds(200);
    }
    const double seconds = bench::Seconds(start);
    if (reader.videoFramesDecoded.load() < kClipFrames) std::printf("  reader lost frames\n");
    return seconds;
}

double ToolDecodeSeconds(const std::string &clip, const std::string &threads) {
    const uint64_t start = GetMicroClock();
    std::vector<std::string> args = {"-v", "error", "-nostdin"};
    if (!threads.empty()) args.insert(args.end(), {"-threads", threads});
    args.insert(args.end(), {"-i", clip, "-sws_flags", "fast_bilinear", "-pix_fmt", "rgb24", "-f",
                             "null", "-"});
    RunToEnd("/usr/bin/ffmpeg", args);
    return bench::Seconds(start);
}

void BenchDecode() {
    const std::string clip = MakeClip(
        "decode-1080p.mp4", {"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25:duration=6",
                             "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (clip.empty()) return;
    struct Variant {
        const char *name;
        int readerThreads;
        std::string toolThreads;
    };
    const Variant variants[] = {
        {"automatic decoder threads (reader: one per CPU)", GetCpuCount(), ""},
        {"one decoder thread (the reader's default; ffmpeg -threads 1)", 0, "1"},
    };
    // Other work on the machine slows either side at random: the two run in turns, several
    // times, and the medians and the best runs are compared.
    for (const Variant &v : variants) {
        std::vector<double> reader, tool;
        for (int round = 0; round < kDecodeRounds; ++round) {
            reader.push_back(ReaderDecodeSeconds(clip, v.readerThreads));
            tool.push_back(ToolDecodeSeconds(clip, v.toolThreads));
        }
        const double readerMedian = bench::Median(reader), toolMedian = bench::Median(tool);
        const double best = *std::min_element(tool.begin(), tool.end()) /
                            *std::min_element(reader.begin(), reader.end());
        std::printf(
            "decode 1080p, %s: reader %.0f fps, ffmpeg %.0f fps (medians of %d), ratio %.2f, "
            "best runs %.2f (goal >= 0.9)\n",
            v.name, kClipFrames / readerMedian, kClipFrames / toolMedian, kDecodeRounds,
            toolMedian / readerMedian, best);
    }
}

}  // namespace

int main() {
    BenchProbe();
    BenchDecode();
    return 0;
}
