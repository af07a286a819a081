#pragma once
// Fixtures for the subtitle tests: tiny clips in each MP4-family form and a Matroska file with a
// text track, made with the system's ffmpeg and cached in the build tree; tool runs; ffprobe's view
// of a file's streams. Any thread.

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "platform/files.h"

namespace subtitle_test {

inline constexpr const char *kFfmpeg = "/usr/bin/ffmpeg";
inline constexpr const char *kFfprobe = "/usr/bin/ffprobe";

inline std::string DataTool(const char *name) {
    return std::string(MORVANE_TEST_DATA_DIR) + "/" + name;
}

// Runs a tool to its end with output and error output merged into *out; its exit code, or -1.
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

// Three cues; the second holds text that looks like tool progress.
inline constexpr const char *kSampleSrt =
    "1\n00:00:00,200 --> 00:00:00,900\nFirst line\n\n"
    "2\n00:00:01,000 --> 00:00:01,500\nCall 9999 | (50/100)\n\n"
    "3\n00:00:01,600 --> 00:00:01,900\nLast one\n";

// `name` in the fixture folder, made once with ffmpeg `args` (everything before the output).
inline std::string Make(const std::string &name, const std::vector<std::string> &args) {
    const std::string folder = std::string(MORVANE_TEST_WORK_DIR) + "/subtitle-fixtures";
    CreateFolder(folder);
    const std::string path = folder + "/" + name;
    if (GetFileLength(path) > 0) return path;
    // Test programs run in parallel: build under a private name, then rename into place.
    const std::string temp = folder + "/tmp-" + std::to_string(getpid()) + "-" + name;
    std::vector<std::string> all = {"-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back(temp);
    std::string log;
    if (RunTool(kFfmpeg, all, &log) != 0) {
        std::fprintf(stderr, "fixture %s failed: %s\n", name.c_str(), log.c_str());
        RemoveFile(temp);
        return std::string();
    }
    std::rename(temp.c_str(), path.c_str());
    return path;
}

// A clip of `seconds` (2 by default), 160x120 H.264 with mono AAC, written by `muxer`.
inline std::string Clip(const std::string &name, const std::string &muxer, int seconds = 2) {
    const std::string d = std::to_string(seconds);
    return Make(
        name,
        {"-f",       "lavfi",   "-i",        "testsrc=size=160x120:rate=10:duration=" + d,
         "-f",       "lavfi",   "-i",        "sine=frequency=440:sample_rate=22050:duration=" + d,
         "-c:v",     "libx264", "-preset",   "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a",      "aac",
         "-ac",      "1",       "-shortest", "-f",
         muxer});
}

// A silent AVI clip: a container without text tracks.
inline std::string AviClip() {
    return Make("clip.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=1", "-c:v",
                             "mpeg4", "-f", "avi"});
}

// A Matroska file whose stream 2 is the sample subtitle as SRT text.
inline std::string MatroskaWithSubtitle(const std::string &srtPath) {
    return Make("with-subtitle.mkv", {"-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=160x120:rate=10:duration=2",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=frequency=440:sample_rate=22050:duration=2",
                                      "-i",
                                      srtPath,
                                      "-map",
                                      "0",
                                      "-map",
                                      "1",
                                      "-map",
                                      "2",
                                      "-c:v",
                                      "libx264",
                                      "-preset",
                                      "ultrafast",
                                      "-pix_fmt",
                                      "yuv420p",
                                      "-c:a",
                                      "aac",
                                      "-ac",
                                      "1",
                                      "-c:s",
                                      "srt",
                                      "-metadata:s:s:0",
                                      "language=ger",
                                      "-f",
                                      "matroska"});
}

// An MP4 file whose stream 2 is the sample subtitle as a text track.
inline std::string Mp4WithSubtitle(const std::string &srtPath) {
    return Make(
        "with-subtitle.mp4",
        {"-f",       "lavfi",   "-i",      "testsrc=size=160x120:rate=10:duration=2",
         "-f",       "lavfi",   "-i",      "sine=frequency=440:sample_rate=22050:duration=2",
         "-i",       srtPath,   "-map",    "0",
         "-map",     "1",       "-map",    "2",
         "-c:v",     "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", "-c:a",    "aac",
         "-ac",      "1",       "-c:s",    "mov_text",
         "-f",       "mp4"});
}

// ffprobe's view of each stream: "codec_type", "codec_name", "codec_tag_string", "width",
// "height", "tag:language", "tag:handler_name". Empty when ffprobe cannot read the file.
inline std::vector<std::map<std::string, std::string>> ProbeStreams(const std::string &path) {
    std::string out;
    std::vector<std::map<std::string, std::string>> streams;
    if (RunTool(kFfprobe,
                {"-v", "error", "-show_entries",
                 "stream=codec_type,codec_name,codec_tag_string,width,height:stream_tags=language,"
                 "handler_name",
                 "-of", "compact=p=0", "file:" + path},
                &out) != 0)
        return streams;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        std::map<std::string, std::string> fields;
        size_t at = 0;
        while (at <= line.size()) {
            size_t bar = line.find('|', at);
            if (bar == std::string::npos) bar = line.size();
            std::string field = line.substr(at, bar - at);
            size_t eq = field.find('=');
            if (eq != std::string::npos) fields[field.substr(0, eq)] = field.substr(eq + 1);
            at = bar + 1;
        }
        streams.push_back(fields);
    }
    return streams;
}

// The texts of the cues of an SRT file, in order (number and timing lines left out).
inline std::vector<std::string> CueTexts(const std::string &srt) {
    std::vector<std::string> texts;
    std::string text = srt;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    size_t start = 0;
    bool afterTiming = false;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        start = end + 1;
        if (line.find(" --> ") != std::string::npos) {
            afterTiming = true;
        } else if (line.empty()) {
            afterTiming = false;
        } else if (afterTiming) {
            texts.push_back(line);
        }
    }
    return texts;
}

}  // namespace subtitle_test
