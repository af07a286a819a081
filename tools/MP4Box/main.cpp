// MP4Box: the program's subtitle tool. It adds an SRT (or ASS/WebVTT) file to an MP4, M4V, M4A,
// MOV or 3GP file as a text track (tx3g, handler "sbtl", named, with its language), or takes a
// text subtitle track out of a media file as SRT. See mp4box_args.h for the two command forms.
//
// It writes only its result file, exits 0 only when that file was checked, and removes a partial
// result on any failure. ffmpeg from the tool's own folder does the remuxing; no shell is used.

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ffmpeg_run.h"
#include "media_probe.h"
#include "mp4box_args.h"

namespace mp4box {
namespace {

constexpr const char *kImportLabel = "Importing SRT";
constexpr const char *kExportLabel = "Exporting SRT";

struct MuxerForExtension {
    const char *extension;
    const char *muxer;
};
// The files that can hold a text track. iTunes-style files go through the ipod muxer, which keeps
// their M4V/M4A form; a PSP file (.mp4, brand MSNV) goes through mp4, because the psp muxer takes
// no text track, and keeps its brand.
constexpr MuxerForExtension kMuxers[] = {
    {"mp4", "mp4"}, {"m4v", "ipod"}, {"m4a", "ipod"},
    {"mov", "mov"}, {"3gp", "3gp"},  {"3g2", "3g2"},
};

// Subtitle files ffmpeg reads as text and that are plain text themselves. The format is named
// explicitly to ffmpeg, so an outside file can never be read as a playlist or anything else.
constexpr const char *kSubtitleFormats[] = {"srt", "ass", "webvtt"};

std::string ToolFolder() {
    std::vector<char> buffer(4096);
    ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) return std::string();
    std::string path(buffer.data(), static_cast<size_t>(length));
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LowerExtension(const std::string &path) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot + 1);
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

const char *MuxerFor(const std::string &path) {
    const std::string ext = LowerExtension(path);
    for (const MuxerForExtension &entry : kMuxers)
        if (ext == entry.extension) return entry.muxer;
    return nullptr;
}

const char *SubtitleFormatOf(const MediaProbe &probe) {
    bool hasText = false;
    for (const ProbedStream &stream : probe.streams) hasText = hasText || stream.isText;
    if (!hasText) return nullptr;
    for (const char *format : kSubtitleFormats)
        if (probe.formatName == format) return format;
    return nullptr;
}

// True when both names lead to the same existing file (also through links).
bool SameFile(const std::string &a, const std::string &b) {
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool NonEmptyFile(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// The start of every ffmpeg command: quiet, progress as key=value lines on the output.
std::vector<std::string> CommonArgs() {
    return {"-nostdin", "-hide_banner", "-v", "error", "-nostats", "-progress", "pipe:1", "-y"};
}

// Reports a failure, removes the partial result and gives the exit code to end with.
int Fail(int code, const std::string &message, const std::string &partial) {
    if (!partial.empty()) unlink(partial.c_str());
    PrintError(message);
    return code;
}

int RunAndCheck(const std::vector<std::string> &args, int64_t durationUs, const char *label,
                const std::string &result) {
    std::string lastError;
    int code = RunFfmpeg(ToolFolder() + "ffmpeg", args, durationUs, label, lastError);
    if (code == kExitInterrupted) return Fail(kExitInterrupted, "stopped", result);
    if (code != 0) {
        if (lastError.empty()) lastError = "ffmpeg ended with code " + std::to_string(code);
        return Fail(kExitFailed, lastError, result);
    }
    return kExitOk;
}

int Embed(const Request &request) {
    const char *muxer = MuxerFor(request.input);
    if (!muxer) return Fail(kExitRefused, "this kind of file cannot hold a text track", "");
    MediaProbe input;
    if (!ProbeMedia(request.input, input) || !IsIsoFamily(input))
        return Fail(kExitRefused, "the file to add to is not an MP4-family file", "");
    MediaProbe subtitle;
    const char *subtitleFormat = nullptr;
    if (ProbeMedia(request.subtitlePath, subtitle)) subtitleFormat = SubtitleFormatOf(subtitle);
    if (!subtitleFormat)
        return Fail(kExitRefused, "the subtitle file is not SRT, ASS or WebVTT", "");
    if (SameFile(request.out, request.input) || SameFile(request.out, request.subtitlePath))
        return Fail(kExitRefused, "-out must name a file of its own", "");

    // The new track comes after every stream of the file, so its output index is their count.
    const std::string track = std::to_string(input.streams.size());
    std::vector<std::string> args = CommonArgs();
    args.insert(args.end(), {"-protocol_whitelist",
                             "file",
                             "-i",
                             "file:" + request.input,
                             "-protocol_whitelist",
                             "file",
                             "-f",
                             subtitleFormat,
                             "-i",
                             "file:" + request.subtitlePath,
                             "-map",
                             "0",
                             "-map",
                             "1:0",
                             "-c",
                             "copy",
                             "-c:" + track,
                             "mov_text",
                             "-tag:" + track,
                             "tx3g",
                             "-metadata:s:" + track,
                             "handler_name=" + request.trackName});
    if (!request.language.empty())
        args.insert(args.end(), {"-metadata:s:" + track, "language=" + request.language});
    if (!input.majorBrand.empty()) args.insert(args.end(), {"-brand", input.majorBrand});
    args.insert(args.end(), {"-f", muxer, "file:" + request.out});

    int code = RunAndCheck(args, input.durationUs, kImportLabel, request.out);
    if (code != kExitOk) return code;
    MediaProbe result;
    if (!ProbeMedia(request.out, result) || result.streams.size() != input.streams.size() + 1 ||
        !result.streams.back().isMovText)
        return Fail(kExitFailed, "the result holds no text track", request.out);
    PrintProgress(kImportLabel, 100);
    return kExitOk;
}

int Extract(const Request &request) {
    MediaProbe input;
    if (!ProbeMedia(request.input, input))
        return Fail(kExitRefused, "the source cannot be read", "");
    const size_t index = static_cast<size_t>(request.track - 1);
    if (index >= input.streams.size() || !input.streams[index].isText)
        return Fail(kExitRefused, "that track is not a text subtitle track", "");
    const std::string target = ExtractedFileName(request.out, request.track);
    if (SameFile(target, request.input))
        return Fail(kExitRefused, "the result would replace the source", "");

    std::vector<std::string> args = CommonArgs();
    args.insert(args.end(),
                {"-protocol_whitelist", "file", "-i", "file:" + request.input, "-map",
                 "0:" + std::to_string(index), "-c:s", "srt", "-f", "srt", "file:" + target});
    int code = RunAndCheck(args, input.durationUs, kExportLabel, target);
    if (code != kExitOk) return code;
    if (!NonEmptyFile(target)) return Fail(kExitFailed, "the track holds no text", target);
    PrintProgress(kExportLabel, 100);
    return kExitOk;
}

}  // namespace
}  // namespace mp4box

int main(int argc, char **argv) {
    using namespace mp4box;
    InstallStopHandlers();
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    Request request;
    std::string error;
    if (!ParseArguments(args, request, error)) {
        PrintError(error);
        PrintError(
            "usage: MP4Box [-tmp DIR] -add FILE.srt:hdlr=sbtl[:lang=xx]:group=2 "
            "-name 3=NAME [-ipod] FILE -out TEMP");
        PrintError("       MP4Box -srt N SOURCE -out NAME.srt");
        return kExitBadArguments;
    }
    return request.mode == Request::Mode::Embed ? Embed(request) : Extract(request);
}
