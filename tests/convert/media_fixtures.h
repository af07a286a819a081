#pragma once
// Small media files made with the system's ffmpeg at test time and kept in the build tree, and
// ffprobe's view of a result. Any thread.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/files.h"
#include "tests/support/shown_picture.h"

namespace fixtures {

inline std::string Ffmpeg() {
    return "/usr/bin/ffmpeg";
}

// The converter the engine runs in tests: the data folder's link when the build made one.
inline std::string Converter() {
    std::string data = std::string(MORVANE_TEST_DATA_DIR) + "/ffmpeg";
    return access(data.c_str(), X_OK) == 0 ? data : Ffmpeg();
}

// Runs a tool to its end; its output (stdout and stderr) in *out. Returns its exit code.
inline int RunTool(const std::string &program, const std::vector<std::string> &args,
                   std::string *out = nullptr) {
    ZChildProcess proc;
    if (proc.Start(args, ZChildProcess::kMergedOutputPipe, program) <= 0) return -1;
    std::string text;
    char buf[8192];
    for (;;) {
        bool ended = proc.WaitExit(10) != 0;
        int n;
        while ((n = proc.ReadOutput(buf, sizeof(buf))) > 0) text.append(buf, n);
        if (ended) break;
    }
    if (out) *out = text;
    return proc.GetExitCode();
}

// Holds an exclusive lock on a file for its lifetime.
class FolderLock {
public:
    explicit FolderLock(const std::string &path)
        : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~FolderLock() {
        if (fd_ >= 0) close(fd_);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_;
};

// The fixture `name`, made once by `make`, which writes it to the path it is given.
inline std::string Cached(const std::string &name,
                          const std::function<bool(const std::string &)> &make) {
    std::string folder = std::string(MORVANE_TEST_WORK_DIR) + "/convert-fixtures";
    CreateFolder(folder);
    std::string path = folder + "/" + name;
    if (GetFileLength(path) > 0) return path;
    // Test programs run in parallel: one makes the file while the others wait for it, and it is
    // built under a private name, then renamed into place.
    FolderLock lock(folder + "/.lock");
    if (GetFileLength(path) > 0) return path;
    std::string temp = folder + "/tmp-" + std::to_string(getpid()) + "-" + name;
    if (!make(temp)) {
        RemoveFile(temp);
        return std::string();
    }
    std::rename(temp.c_str(), path.c_str());
    return path;
}

// The fixture `name`, made once with `args` (the ffmpeg arguments before the output path).
inline std::string Make(const std::string &name, std::vector<std::string> args) {
    return Cached(name, [&](const std::string &temp) {
        std::vector<std::string> all = {"-v", "error", "-y"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(temp);
        std::string log;
        if (RunTool(Ffmpeg(), all, &log) == 0) return true;
        std::fprintf(stderr, "fixture %s failed: %s\n", name.c_str(), log.c_str());
        return false;
    });
}

inline std::vector<std::string> Lavfi(const std::string &video, const std::string &audio) {
    std::vector<std::string> a;
    if (!video.empty()) a.insert(a.end(), {"-f", "lavfi", "-i", video});
    if (!audio.empty()) a.insert(a.end(), {"-f", "lavfi", "-i", audio});
    return a;
}

inline std::vector<std::string> Concat(std::vector<std::string> a,
                                       const std::vector<std::string> &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 1280x720 H.264 at 25 fps with stereo AAC at 44.1 kHz.
inline std::string H264Hd(double seconds = 1) {
    std::string d = std::to_string(seconds);
    std::string name = "h264-720p-" + std::to_string(static_cast<int>(seconds * 10)) + ".mp4";
    return Make(name, Concat(Lavfi("testsrc=size=1280x720:rate=25:duration=" + d,
                                   "sine=frequency=440:sample_rate=44100:duration=" + d),
                             {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                              "-c:a", "aac", "-b:a", "128k", "-ac", "2", "-shortest"}));
}

// 720x480 interlaced MPEG-2 at 29.97 fps with 5.1 AC-3 at 48 kHz, in Matroska.
inline std::string InterlacedSd() {
    return Make("mpeg2-480i.mkv",
                Concat(Lavfi("testsrc=size=720x480:rate=30000/1001:duration=1",
                             "sine=frequency=440:sample_rate=48000:duration=1"),
                       {"-c:v", "mpeg2video", "-b:v", "3000k", "-flags", "+ilme+ildct", "-top", "1",
                        "-c:a", "ac3", "-b:a", "384k", "-ac", "6", "-shortest"}));
}

// 360x576 stored, shown twice as wide (sample aspect 2:1).
inline std::string Anamorphic() {
    return Make("anamorphic-360x576.mp4",
                Concat(Lavfi("testsrc=size=360x576:rate=25:duration=1",
                             "sine=frequency=440:sample_rate=48000:duration=1"),
                       {"-vf", "setsar=2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                        "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest"}));
}

// 160x120 H.264 for 2 s with a mono 440 Hz tone whose first sample comes `delay` seconds after
// the first picture and that ends with the pictures. FLAC in Matroska, since AAC's priming would
// move the sound's start a little off `delay`.
inline std::string LateSound(double delay) {
    const std::string tone =
        "sine=frequency=440:sample_rate=44100:duration=" + std::to_string(2 - delay);
    // -itsoffset moves the input that follows it: the tone.
    std::vector<std::string> args = Lavfi("testsrc=size=160x120:rate=25:duration=2", "");
    args = Concat(Concat(args, {"-itsoffset", std::to_string(delay)}), Lavfi("", tone));
    return Make("late-sound-" + std::to_string(std::lround(delay * 1000)) + "ms.mkv",
                Concat(args, {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                              "-c:a", "flac", "-ac", "1"}));
}

// Pictures only.
inline std::string Silent() {
    return Make("silent-320x240.mp4",
                Concat(Lavfi("testsrc=size=320x240:rate=25:duration=1", ""),
                       {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}));
}

// The marked clip (grey, a red square in the top-left corner of the stored picture) with
// ffmpeg's "rotate" word written onto its video stream; 0 writes none.
inline std::string Marked(int rotateWord) {
    const std::string stored = Make("marked.mp4", test::MarkedClipArgs());
    if (rotateWord == 0 || stored.empty()) return stored;
    const std::string word = std::to_string(rotateWord);
    return Make("marked-rotate" + word + ".mp4",
                {"-i", stored, "-c", "copy", "-metadata:s:v", "rotate=" + word});
}

// Five frames of 4:2:0 MPEG-2 of `width` x `height` with the display aspect `dar` ("16:9" or
// "4:3"), in Matroska, whose stream keeps the sample aspect. ffmpeg's encoders round an odd size,
// so the picture is coded at the next multiple of 16 and the sequence headers are then given the
// real size, to which decoders crop.
inline std::string OddSizedMpeg2(int width, int height, const std::string &dar) {
    const std::string shape = dar == "4:3" ? "-4x3" : "-16x9";
    const std::string tag = std::to_string(width) + "x" + std::to_string(height) + shape;
    const std::string coded =
        std::to_string((width + 15) / 16 * 16) + "x" + std::to_string((height + 15) / 16 * 16);
    const std::string full =
        Make("mpeg2-" + coded + shape + ".m2v",
             Concat(Lavfi("testsrc=size=" + coded + ":rate=25:duration=0.2", ""),
                    {"-c:v", "mpeg2video", "-q:v", "8", "-aspect", dar}));
    if (full.empty()) return full;
    const std::string cropped = Cached("mpeg2-" + tag + ".m2v", [&](const std::string &temp) {
        std::ifstream in(full, std::ios::binary);
        std::string es((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Sequence header: start code 00 00 01 B3, then 12 bits of width and 12 of height.
        const std::string start("\x00\x00\x01\xb3", 4);
        int headers = 0;
        for (size_t at = es.find(start); at != std::string::npos && at + 7 <= es.size();
             at = es.find(start, at + 4), ++headers) {
            es[at + 4] = static_cast<char>(width >> 4);
            es[at + 5] = static_cast<char>(((width & 15) << 4) | (height >> 8));
            es[at + 6] = static_cast<char>(height & 255);
        }
        std::ofstream out(temp, std::ios::binary);
        out << es;
        return headers > 0 && out.flush().good();
    });
    if (cropped.empty()) return cropped;
    return Make("mpeg2-" + tag + ".mkv",
                {"-fflags", "+genpts", "-r", "25", "-i", cropped, "-c", "copy"});
}

// ffprobe's fields of a file: "format.format_name", "format.major_brand", "video.codec_name",
// "video.width", "video.rotation" (only when the stream has one), "audio.channels", ... Empty when
// ffprobe cannot read it.
inline std::map<std::string, std::string> Probe(const std::string &path) {
    std::string out;
    std::map<std::string, std::string> fields;
    if (RunTool("/usr/bin/ffprobe",
                {"-v", "error", "-show_entries",
                 "format=format_name:format_tags=major_brand:stream=codec_type,codec_name,width,"
                 "height,pix_fmt,sample_aspect_ratio,display_aspect_ratio,r_frame_rate,channels,"
                 "sample_rate,field_order,start_time,"
                 "nb_frames:stream_side_data=rotation",
                 "-of", "compact=p=0", path},
                &out) != 0)
        return fields;
    // One line per stream and one for the container: "key=value|key=value...".
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(pos, end - pos) + "|";
        pos = end + 1;
        std::map<std::string, std::string> kv;
        for (size_t at = 0, bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) {
            std::string item = line.substr(at, bar - at);
            size_t eq = item.find('=');
            if (eq != std::string::npos) kv[item.substr(0, eq)] = item.substr(eq + 1);
        }
        std::string section = kv.count("codec_type") ? kv["codec_type"] : "format";
        if (kv.empty()) continue;
        for (const auto &[key, value] : kv) {
            std::string name = section + "." + (key.rfind("tag:", 0) == 0 ? key.substr(4) : key);
            if (!fields.count(name)) fields[name] = value;
        }
    }
    return fields;
}

}  // namespace fixtures
