#pragma once
// Media fixtures for the media tests: tiny clips made with the system ffmpeg from its test
// sources, cached in the build tree, and ffprobe's view of a file to compare against.

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/support/shown_picture.h"
#include "tests/support/test_support.h"

extern char **environ;

namespace media_test {

inline std::string FixtureDir() {
    const std::string dir = std::string(MORVANE_TEST_WORK_DIR) + "/media_fixtures";
    ::mkdir(dir.c_str(), 0755);
    return dir;
}

// Runs a program by full path with an argument vector; returns its exit status (-1 when it
// could not run). Its standard output goes to `out` when given, else to /dev/null.
inline int RunTool(const std::vector<std::string> &argv, std::string *out = nullptr) {
    int pipeFds[2] = {-1, -1};
    if (out && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        ::close(pipeFds[1]);
        char buffer[4096];
        ssize_t n;
        while (rc == 0 && (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            out->append(buffer, static_cast<size_t>(n));
        ::close(pipeFds[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Makes `name` in the fixture folder with ffmpeg (arguments after "-y", before the output)
// unless it is there already. Parallel test processes share the cache through a lock file.
inline std::string MakeFixture(const std::string &name, const std::vector<std::string> &args) {
    const std::string dir = FixtureDir();
    const std::string path = dir + "/" + name;
    if (::access(path.c_str(), R_OK) == 0) return path;
    const std::string lockPath = dir + "/.lock";
    const int lockFd = ::open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lockFd >= 0) ::flock(lockFd, LOCK_EX);
    if (::access(path.c_str(), R_OK) != 0) {
        const std::string ext = name.substr(name.rfind('.'));
        const std::string temp = dir + "/.making-" + std::to_string(::getpid()) + ext;
        std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-y"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back(temp);
        if (RunTool(argv) == 0) std::rename(temp.c_str(), path.c_str());
        ::unlink(temp.c_str());
    }
    if (lockFd >= 0) ::close(lockFd);
    return path;
}

// A lavfi test picture source.
inline std::vector<std::string> TestSrc(const std::string &size, const std::string &rate,
                                        const std::string &seconds) {
    return {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + rate + ":duration=" + seconds};
}
inline std::vector<std::string> Sine(const std::string &seconds, int rate = 44100) {
    return {"-f", "lavfi", "-i",
            "sine=frequency=440:sample_rate=" + std::to_string(rate) + ":duration=" + seconds};
}
inline std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// 64x48 pictures at 25 a second whose colour tells their number (see CountedFrame), a key
// picture every second, for `pictureSeconds`; with `soundSeconds` of a 440 Hz tone in AAC that
// starts `soundFrom` seconds in, unless `soundSeconds` is empty.
inline std::string CountedClip(const std::string &pictureSeconds, const std::string &soundSeconds,
                               const std::string &soundFrom = "0") {
    std::vector<std::string> args = {
        "-f", "lavfi", "-i",
        "color=c=black:s=64x48:r=25:d=" + pictureSeconds +
            ",format=rgb24,geq=r=20+mod(N\\,10)*23:g=20+mod(trunc(N/10)\\,10)*23:b=128+trunc(N/"
            "100)*23"};
    if (!soundSeconds.empty())
        args = Join({args, {"-itsoffset", soundFrom}, Sine(soundSeconds), {"-c:a", "aac"}});
    args = Join({args,
                 {"-c:v", "libx264", "-crf", "0", "-preset", "ultrafast", "-g", "25", "-bf", "0",
                  "-pix_fmt", "yuv420p"}});
    std::string name = "counted_" + pictureSeconds;
    if (!soundSeconds.empty()) name += "_sound_" + soundFrom + "_" + soundSeconds;
    return MakeFixture(name + ".mp4", args);
}

// Eight seconds of an MPEG-TS recording as a DVB tuner makes one: MPEG-2 pictures with MP2
// sound (which FFmpeg's stream analysis takes for MP3 at first).
inline std::string TsMp2Recording() {
    return MakeFixture("recording_mp2.ts",
                       {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-t", "8", "-c:v", "mpeg2video",
                        "-c:a", "mp2", "-f", "mpegts"});
}

// Such a recording whose MP2 sound is garbled from its first byte: the stream is there, but no
// frame of it decodes.
inline std::string TsUndecodableSound() {
    return MakeFixture("recording_garbled_mp2.ts",
                       {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-t", "3", "-c:v", "mpeg2video",
                        "-c:a", "mp2", "-bsf:a", "noise=amount=1", "-f", "mpegts"});
}

// One part of a recording whose sound changes its layout: a 440 Hz tone in `codec` with
// `channels` channels at `rate` Hz, for `seconds`.
struct SoundPart {
    std::string codec;
    int channels;
    int rate;
    std::string seconds;
};

// MPEG-TS parts of MPEG-2 pictures with such sound, joined byte after byte as a recorder joins
// them (each part's times start again where the part starts).
inline std::string JoinedRecording(const std::vector<SoundPart> &parts) {
    std::string name = "joined";
    std::string bytes;
    for (const SoundPart &p : parts) {
        const std::string tag = p.codec + "_" + std::to_string(p.channels) + "ch_" +
                                std::to_string(p.rate) + "_" + p.seconds + "s";
        name += "_" + tag;
        bytes += test::ReadFile(MakeFixture(
            "part_" + tag + ".ts",
            {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-f", "lavfi", "-i",
             "sine=frequency=440:sample_rate=" + std::to_string(p.rate), "-t", p.seconds, "-c:v",
             "mpeg2video", "-c:a", p.codec, "-ac", std::to_string(p.channels), "-f", "mpegts"}));
    }
    const std::string path = FixtureDir() + "/" + name + ".ts";
    if (::access(path.c_str(), R_OK) == 0) return path;
    // Written aside and renamed, so a parallel test never reads half of it.
    const std::string temp = path + ".making-" + std::to_string(::getpid());
    if (test::WriteFile(temp, bytes)) std::rename(temp.c_str(), path.c_str());
    ::unlink(temp.c_str());
    return path;
}

// The number of the picture of a counted clip that a pixel shows (red: 20 + 23 x units, green:
// 20 + 23 x tens, blue: 128 + 23 x hundreds); -1 when the pixel shows none of its pictures.
inline int CountedFrame(int r, int g, int b) {
    const auto digit = [](int value, int base, int most) {
        const int d = static_cast<int>(std::lround((value - base) / 23.0));
        return d >= 0 && d <= most && std::abs(value - base - 23 * d) <= 5 ? d : -1;
    };
    const int units = digit(r, 20, 9), tens = digit(g, 20, 9), hundreds = digit(b, 128, 5);
    if (units < 0 || tens < 0 || hundreds < 0) return -1;
    return units + 10 * tens + 100 * hundreds;
}

// The marked clip (a red square in the stored picture's top-left corner, with sound) with
// ffmpeg's "rotate" word written onto its video stream (0: none written).
inline std::string MarkedClip(int rotateWord) {
    const std::string stored = MakeFixture("marked.mp4", test::MarkedClipArgs());
    if (rotateWord == 0) return stored;
    return MakeFixture(
        "marked_rotate" + std::to_string(rotateWord) + ".mp4",
        {"-i", stored, "-c", "copy", "-metadata:s:v", "rotate=" + std::to_string(rotateWord)});
}

// ffprobe's flat view of a file: "streams.stream.0.codec_type" -> "video", quotes removed.
inline std::map<std::string, std::string> Probe(const std::string &path) {
    std::string out;
    RunTool(
        {"/usr/bin/ffprobe", "-v", "error", "-show_streams", "-show_format", "-of", "flat", path},
        &out);
    std::map<std::string, std::string> values;
    size_t pos = 0;
    while (pos < out.size()) {
        size_t end = out.find('\n', pos);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

}  // namespace media_test
