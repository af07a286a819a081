#include "convert/subtitles.h"

#include <atomic>
#include <vector>

#include "convert/srt_repair.h"
#include "platform/child_process.h"
#include "platform/files.h"
#include "platform/string_helpers.h"

namespace {

// Tool output is read in pieces of at most this many bytes (one for the terminating zero).
constexpr int kReadBufferSize = 1024;
// After a kill, how long to wait for the tool to be gone before its files are removed.
constexpr int kKilledToolWaitMs = 2000;
constexpr size_t kPercentPrefixLength = 10;  // "Progress: "
constexpr int kMaxDigits = 9;
constexpr int kFullPercent = 100;
constexpr const char *kProgressMarker = "Progress: ";
constexpr const char *kTrackName = "3=zelmora_sub";
constexpr const char *kExtractedSuffix = "_text.srt";
constexpr size_t kSrtExtensionLength = 4;  // ".srt", cut before the track number is added
// mkvextract speaks the desktop's language; its progress is read in English.
constexpr const char *kMkvLanguageOption = "--ui-language";
constexpr const char *kMkvLanguage = "en_US";
// mkvextract: 0 done, 1 done with warnings, 2 failed.
constexpr int kMkvExtractWarnings = 1;

constexpr const char *kTextTrackExtensions[] = {"mp4", "m4v", "m4a", "mov", "3gp"};

std::atomic<FreeSpaceProbe> g_freeSpace{nullptr};

// How a tool run ended.
struct ToolRun {
    bool started = false;
    bool stopped = false;
    int exitCode = -1;
    float progress = 0;  // the highest fraction seen
};

using ProgressParser = int (*)(std::string_view chunk);

int ParseMkvExtractProgress(std::string_view chunk) {
    size_t at = chunk.find(kProgressMarker);
    return at == std::string_view::npos ? 0 : ParsePercent(chunk.substr(at));
}

// The decimal number at the start of `text` (at most kMaxDigits digits, more are refused),
// limited to 0..100; 0 when there is none.
int BoundedPercent(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    int value = 0, digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (++digits > kMaxDigits) return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value > kFullPercent ? kFullPercent : value;
}

// Runs a subtitle tool to its end, reporting its progress; kills it when a stop is requested.
ToolRun RunTool(const std::string &program, const std::vector<std::string> &args,
                ProgressParser parse) {
    ToolRun run;
    ZChildProcess proc;
    // Like the converter, the tools write into the output: they end with the program.
    proc.SetEndsWithProgram(true);
    run.started = proc.Start(args, ZChildProcess::kInputMergedOutput, program) > 0;
    if (!run.started) return run;
    char buffer[kReadBufferSize];
    auto take = [&](int count) {
        float fraction = parse(std::string_view(buffer, static_cast<size_t>(count))) /
                         static_cast<float>(kFullPercent);
        if (fraction > run.progress) {
            run.progress = fraction;
            ReportConversionProgress(fraction);
        }
    };
    for (;;) {
        int count = proc.ReadOutput(buffer, kReadBufferSize);
        if (count > 0) take(count);
        if (IsStopRequested()) {
            proc.Terminate();
            proc.WaitExit(kKilledToolWaitMs);
            run.stopped = true;
            return run;
        }
        if (proc.WaitExit(1) != 0) break;
    }
    // The last lines (the final progress, or the complaint) are often still in the pipe.
    for (int count; (count = proc.ReadOutput(buffer, kReadBufferSize)) > 0;) take(count);
    run.exitCode = proc.GetExitCode();
    return run;
}

int64_t FreeSpaceOf(const std::string &folder) {
    FreeSpaceProbe probe = g_freeSpace.load();
    return probe ? probe(folder) : GetFreeDiskSpace(folder);
}

// The engine's temporary folder as MP4Box takes it: without the trailing "/".
std::string ToolTempFolder() {
    std::string folder = GetEngineTempFolder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder == "/" ? std::string() : folder;
}

std::vector<std::string> EmbedArgs(const std::string &output, const std::string &srt,
                                   const std::string &language, const std::string &temp) {
    std::vector<std::string> args;
    const std::string tmpFolder = ToolTempFolder();
    if (!tmpFolder.empty()) args = {"-tmp", tmpFolder};
    std::string add = srt + ":hdlr=sbtl";
    // Only a plain code: anything else in this argument could add options of its own.
    if (IsValidLanguageCode(language)) add += ":lang=" + language;
    add += ":group=2";
    args.insert(args.end(), {"-add", add, "-name", kTrackName});
    if (ToLower(GetFileExtension(output)) == "mov") args.push_back("-ipod");
    args.insert(args.end(), {output, "-out", temp});
    return args;
}

}  // namespace

int ParseMp4BoxProgress(std::string_view chunk) {
    const size_t bar = chunk.find('|');
    if (bar == std::string_view::npos) return 0;
    const size_t open = chunk.find('(', bar);
    if (open == std::string_view::npos) return 0;
    const size_t slash = chunk.find('/', open);
    if (slash == std::string_view::npos) return 0;
    return BoundedPercent(chunk.substr(open + 1, slash - open - 1));
}

int ParsePercent(std::string_view text) {
    if (text.size() < kPercentPrefixLength) return 0;
    std::string_view rest = text.substr(kPercentPrefixLength);
    const size_t percent = rest.find('%');
    if (percent == std::string_view::npos) return 0;
    return BoundedPercent(rest.substr(0, percent));
}

bool CanHoldTextTrack(const std::string &output) {
    const std::string ext = ToLower(GetFileExtension(output));
    for (const char *allowed : kTextTrackExtensions)
        if (ext == allowed) return true;
    return false;
}

bool IsValidLanguageCode(const std::string &code) {
    if (code.size() < 2 || code.size() > 3) return false;
    for (char c : code)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

int EmbedSubtitles(const std::string &output, const std::string &srt, const std::string &language,
                   int durationMs) {
    if (output.empty() || srt.empty() || !FileExists(srt)) return kSubtitleFailed;
    if (IsStopRequested()) return kSubtitleStopped;
    // AVI, ASF and the rest cannot hold a text track: leave the converted file alone.
    if (!CanHoldTextTrack(output)) return kSubtitleFailed;
    const std::string mp4Box = GetMp4BoxPath();
    if (mp4Box.empty()) return kSubtitleFailed;

    ReportConversionStatus(kStatusEmbeddingSubtitles);
    ReportConversionProgress(0.0f);
    RepairSrtFile(srt, durationMs);

    std::string folder = GetFolderPath(output);
    // The tool writes a whole second copy before it replaces the output. A free space that
    // cannot be read counts as enough, as after the converter run.
    const int64_t freeBytes = FreeSpaceOf(folder.empty() ? "." : folder);
    const int64_t length = GetFileLength(output);
    if (freeBytes >= 0 && length > 0 && length > freeBytes / 2) return kSubtitleNoSpace;

    const std::string temp = AddTrailingSlash(folder) + ".tmp." + GetFileExtension(output);
    const ToolRun run =
        RunTool(mp4Box, EmbedArgs(output, srt, language, temp), ParseMp4BoxProgress);
    if (run.stopped) {
        RemoveFile(temp);
        return kSubtitleStopped;
    }
    // Progress alone proves nothing: a tool can report progress and still fail writing. Only a
    // complete result replaces the converted file.
    const bool embedded =
        run.exitCode == 0 && run.progress > 0 && GetFileLength(temp) > 0 && FileMove(temp, output);
    if (!embedded) RemoveFile(temp);
    ReportConversionProgress(1.0f);
    return embedded ? kSubtitleDone : kSubtitleFailed;
}

int ExtractMp4Subtitles(const std::string &source, std::string *srt, int streamIndex) {
    if (source.empty() || !srt || srt->size() <= kSrtExtensionLength || streamIndex < 0)
        return kSubtitleFailed;
    if (IsStopRequested()) return kSubtitleStopped;
    const std::string mp4Box = GetMp4BoxPath();
    if (mp4Box.empty()) return kSubtitleFailed;

    ReportConversionStatus(kStatusExtractingSubtitles);
    ReportConversionProgress(0.0f);
    const std::string track = std::to_string(static_cast<int64_t>(streamIndex) + 1);
    const std::string written =
        srt->substr(0, srt->size() - kSrtExtensionLength) + "_" + track + kExtractedSuffix;
    // A file left by an earlier job must not pass for this one's.
    RemoveFile(written);
    const ToolRun run = RunTool(mp4Box, {"-srt", track, source, "-out", *srt}, ParseMp4BoxProgress);
    if (run.stopped) {
        RemoveFile(written);
        return kSubtitleStopped;
    }
    ReportConversionProgress(1.0f);
    if (run.exitCode != 0 || run.progress <= 0 || GetFileLength(written) <= 0) {
        RemoveFile(written);
        return kSubtitleFailed;
    }
    *srt = written;
    return kSubtitleDone;
}

int ExtractMkvSubtitles(const std::string &source, int streamIndex, const std::string &srt) {
    if (source.empty() || srt.empty() || streamIndex < 0) return kSubtitleFailed;
    if (IsStopRequested()) return kSubtitleStopped;
    const std::string mkvExtract = GetMkvExtractPath();
    if (mkvExtract.empty()) return kSubtitleFailed;

    ReportConversionStatus(kStatusExtractingSubtitles);
    ReportConversionProgress(0.0f);
    RemoveFile(srt);
    const ToolRun run = RunTool(mkvExtract,
                                {"tracks", source, std::to_string(streamIndex) + ":" + srt,
                                 kMkvLanguageOption, kMkvLanguage},
                                ParseMkvExtractProgress);
    if (run.stopped) {
        RemoveFile(srt);
        return kSubtitleStopped;
    }
    ReportConversionProgress(1.0f);
    const bool extracted = run.exitCode >= 0 && run.exitCode <= kMkvExtractWarnings &&
                           run.progress > 0 && GetFileLength(srt) > 0;
    if (!extracted) RemoveFile(srt);
    return extracted ? kSubtitleDone : kSubtitleFailed;
}

void InstallSubtitleOperations() {
    SubtitleTools tools;
    tools.embed = EmbedSubtitles;
    tools.extractMp4 = ExtractMp4Subtitles;
    tools.extractMkv = ExtractMkvSubtitles;
    InstallSubtitleTools(tools);
}

void SetSubtitleFreeSpaceProbe(FreeSpaceProbe probe) {
    g_freeSpace.store(probe);
}
