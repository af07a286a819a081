/*
 * Runs one external converter job at a time from a single process-wide state and reports its
 * progress and status through hooks that callers install. Callers call InitConversionEngine first,
 * because it clears paths, hooks and the thread count; after that the setters fill the state under
 * one mutex. For each job, BeginConversionJob clears the flags and RunConverter or RunConverterJob
 * builds the arguments and starts the converter with merged output. The job reads the banner for a
 * protected source and the duration, then streams output into ProgressTracker and error detection,
 * checks free disk space, may run the subtitle step and ends in FinishRun. StopConversion and
 * PauseConversion work from other threads through the atomic flags and the shared process.
 */
#include "convert/conversion_engine.h"

#include <atomic>
#include <mutex>
#include <string_view>
#include <vector>

#include "convert/converter_output.h"
#include "convert/mo_conv_proc.h"
#include "platform/files.h"
#include "platform/string_helpers.h"
#include "platform/system_info.h"

namespace {

// Size of the read buffer and the cap on the banner: ReadBanner stops once fewer than 2 bytes of
// room are left, so a banner holds at most 32767 bytes.
constexpr int kBufferSize = 32768;
// Upper bound on banner read attempts; each attempt also waits on the process, so a silent
// converter cannot hold the job forever.
constexpr int kBannerReads = 10000;
constexpr int kDefaultDurationMs = 3600000;  // assumed when the converter names no duration
// Time a protected source's converter gets to exit on its own before it is stopped.
constexpr int kProtectedWaitMs = 4000;
// One fixed name in the temp folder, reused by every job and removed after each subtitle step.
constexpr const char *kTempSubtitleName = "temp.srt";

// The atomics are read and written without the lock by other threads (stop, pause, progress
// polling); the fields under the mutex are copied out before use.
struct EngineState {
    MoConvProc proc;
    // Stored unclamped by ProgressTracker::Feed, so it can pass 1 when the real length exceeds the
    // duration used; only hook reports are clamped.
    std::atomic<float> progress{0};
    std::atomic<int> threads{1};
    // Filled by the first InitConversionEngine and kept by later ones.
    int cpuCount = 0;
    std::atomic<bool> stopRequested{false};
    // Cleared only by InitConversionEngine and BeginConversionJob, unlike stopRequested, which
    // each RunConverterJob also clears; a set value makes the next RunConverterJob return at once.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{false};

    // Guards everything below.
    std::mutex lock;
    EngineProgressHook progressHook = nullptr;
    void *progressUser = nullptr;
    EngineStatusHook statusHook = nullptr;
    void *statusUser = nullptr;
    std::string lastError;
    std::vector<std::string> lastArgs;
    std::string converterPath;
    std::string mp4BoxPath;
    std::string mkvExtractPath;
    std::string tempFolder;
    TrackChoice track;
    MediaStreamTable table;
    SubtitleTools subtitles;
    // Null means GetFreeDiskSpace is used.
    FreeSpaceProbe freeSpace = nullptr;
};

// Built on first use and never destroyed: the queue worker may still be inside a run when the
// program ends.
EngineState &State() {
    static EngineState *state = new EngineState();
    return *state;
}

// The copy in the return happens while the guard is held, so the caller gets a consistent snapshot
// of the field.
std::string Locked(const std::string &field) {
    std::lock_guard<std::mutex> guard(State().lock);
    return field;
}

void SetLastError(std::string text) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().lastError = std::move(text);
}

// The position of the newest "time=" field in a piece of output; 0 when none is readable.
int LatestTimePosition(std::string_view text) {
    // Searches backwards so the newest position wins; when the last marker cannot be parsed (for
    // example a field cut off at the chunk's end), earlier ones are tried. The check for position
    // 0 keeps `at - 1` from wrapping.
    size_t at = text.rfind(kTimeMarker);
    while (at != std::string_view::npos) {
        int ms = ParseTimePosition(text.substr(at));
        if (ms > 0) return ms;
        if (at == 0) break;
        at = text.rfind(kTimeMarker, at - 1);
    }
    return 0;
}

// Follows the converter's position and reports it; reports only rise, and never above 1.
class ProgressTracker {
public:
    // durationMs must be positive; RunConverterJob never passes less than 1.
    explicit ProgressTracker(int durationMs) : durationMs_(durationMs) {}

    void Feed(std::string_view chunk) {
        int position = LatestTimePosition(chunk);
        if (position <= 0) return;
        // Example: position 900000 ms of the 3600000 ms default gives 0.25.
        float fraction = static_cast<float>(static_cast<double>(position) / durationMs_);
        State().progress.store(fraction);
        if (fraction > reported_) {
            reported_ = fraction;
            ReportConversionProgress(fraction < 1.0f ? fraction : 1.0f);
        }
    }
    // The larger of the stored progress and the highest value reported, in case the stored value
    // was lowered elsewhere.
    float Final() const {
        float p = State().progress.load();
        return p > reported_ ? p : reported_;
    }

private:
    int durationMs_;
    float reported_ = 0;
};

// Reads what the converter printed until it ends, has printed its banner ("Press [q]"), fills the
// buffer, or the read budget is spent. When it ended, the rest of its output is read too.
std::string ReadBanner(MoConvProc &proc, std::vector<char> &buf) {
    EngineState &s = State();
    std::string banner;
    for (int reads = 0; reads < kBannerReads; ++reads) {
        int room = kBufferSize - static_cast<int>(banner.size());
        if (room <= 1) break;
        int n = proc.ReadOutput(buf.data(), room);
        if (n > 0) banner.append(buf.data(), static_cast<size_t>(n));
        if (banner.find(kReadyMarker) != std::string::npos) break;
        if (s.stopRequested.load()) break;
        // A nonzero result means the converter has ended, so whatever output is still buffered is
        // drained before returning.
        if (proc.WaitExit(1) != 0) {
            for (;;) {
                room = kBufferSize - static_cast<int>(banner.size());
                if (room <= 1) break;
                n = proc.ReadOutput(buf.data(), room);
                if (n <= 0) break;
                banner.append(buf.data(), static_cast<size_t>(n));
            }
            break;
        }
    }
    return banner;
}

void HandleChunk(std::string_view chunk, ProgressTracker &tracker) {
    tracker.Feed(chunk);
    // The chunk is not null-terminated, so it is copied into a string before the C-string call.
    DetectErrorLine(std::string(chunk).c_str());
}

// The probe is copied under the lock but called outside it. An output with no folder part is
// measured in ".". A negative result makes the caller skip the disk-full check.
int64_t FreeSpaceOf(const std::string &output) {
    FreeSpaceProbe probe;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        probe = State().freeSpace;
    }
    std::string folder = GetFolderPath(output);
    if (folder.empty()) folder = ".";
    return probe ? probe(folder) : GetFreeDiskSpace(folder);
}

// The embedding result as a run result; 0 means "go on".
int EmbedResultCode(int result) {
    // -1 resets the progress and the step goes on; for example 0 gives
    // kConvertSubtitleEmbedFailed, -2 gives kConvertSubtitleNoSpace, and 1 or -1 give 0.
    if (result == -1) State().progress.store(0);
    if (result == 0) return kConvertSubtitleEmbedFailed;
    if (result == -2) return kConvertSubtitleNoSpace;
    return 0;
}

// Takes the chosen subtitle (a file of the user's or a track of the source) into the output.
// Returns 0 when the run's own result stands, else a subtitle result code.
int RunSubtitleStep(const ConverterRun &run, const TrackChoice &track, int durationMs) {
    EngineState &s = State();
    // Copied under the lock so that tools or paths set during the step do not change it halfway.
    SubtitleTools tools;
    std::string folder, temp, container;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        tools = s.subtitles;
        folder = s.tempFolder;
        temp = AddTrailingSlash(folder) + kTempSubtitleName;
        container = s.table.containerName;
    }
    // With no embed tool the step is skipped and the run's own result stands.
    if (!tools.embed) return 0;
    // Without our own folder there is nowhere safe to put the subtitle text.
    if (folder.empty()) return kConvertSubtitleEmbedFailed;
    // The user's file is copied into the temp name first, so the embed tool always reads from the
    // engine's folder.
    if (track.subtitle == kSubtitleExternalFile) {
        if (track.subtitlePath.empty()) return 0;
        if (!FileCopy(track.subtitlePath, temp, true)) return kConvertSubtitleEmbedFailed;
        int code = EmbedResultCode(tools.embed(run.output, temp, track.language, durationMs));
        RemoveFile(temp);
        return code;
    }
    int extracted;
    // Picks the extractor by container name: "mp4" or "avi" use extractMp4, "matroska" uses
    // extractMkv; any other container, or a missing extractor, fails the step.
    if ((container.find("mp4") != std::string::npos ||
         container.find("avi") != std::string::npos) &&
        tools.extractMp4) {
        extracted = tools.extractMp4(run.source, &temp, track.subtitle);
    } else if (container.find("matroska") != std::string::npos && tools.extractMkv) {
        extracted = tools.extractMkv(run.source, track.subtitle, temp);
    } else {
        return kConvertSubtitleEmbedFailed;
    }
    if (extracted == -1) s.progress.store(0);
    int code = kConvertSubtitleExtractFailed;
    // An extraction result of 0 fails the step; any other result goes on, but a stop request or a
    // missing temp file ends it with 0 and no embedding.
    if (extracted != 0) {
        code = 0;
        if (!s.stopRequested.load() && FileExists(temp))
            code = EmbedResultCode(tools.embed(run.output, temp, track.language, durationMs));
    }
    // A half-written extraction must not be taken for the next job's subtitle.
    RemoveFile(temp);
    return code;
}

// Always reports full progress and the done status, whatever the result; the early returns in
// RunConverterJob (protected source, disk full, failures before the start) skip it.
int FinishRun(int result) {
    State().running.store(false);
    ReportConversionProgress(1.0f);
    ReportConversionStatus(kStatusDone);
    return result;
}

}  // namespace

// The flags are reset before the lock is taken. Installed subtitle tools are not cleared here and
// survive a re-init.
void InitConversionEngine() {
    EngineState &s = State();
    s.proc.Reset();
    s.proc.SetStopCheckBudget(MoConvProc::kDefaultStopChecks);
    s.progress.store(0);
    s.threads.store(1);
    s.stopRequested.store(false);
    s.cancelled.store(false);
    s.running.store(false);
    std::lock_guard<std::mutex> guard(s.lock);
    s.progressHook = nullptr;
    s.progressUser = nullptr;
    s.statusHook = nullptr;
    s.statusUser = nullptr;
    s.lastError.clear();
    s.lastArgs.clear();
    if (s.cpuCount == 0) s.cpuCount = GetCpuCount();
    s.converterPath.clear();
    s.mp4BoxPath.clear();
    s.mkvExtractPath.clear();
    s.tempFolder.clear();
    s.track.Reset();
    s.table.Clear();
    s.freeSpace = nullptr;
}

// Sets the cancelled flag through StopConversion, so a later job needs BeginConversionJob to run
// again.
void ExitConversionEngine() {
    StopConversion();
    SetLastError(std::string());
}

// An empty argument keeps the current value, so neither path can be cleared this way.
void SetToolPaths(const std::string &converterPath, const std::string &tempFolder) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (!converterPath.empty()) State().converterPath = converterPath;
    if (!tempFolder.empty()) State().tempFolder = tempFolder;
}

void SetSubtitleToolPaths(const char *mp4BoxPath, const char *mkvExtractPath) {
    std::lock_guard<std::mutex> guard(State().lock);
    if (mp4BoxPath && *mp4BoxPath) State().mp4BoxPath = mp4BoxPath;
    if (mkvExtractPath && *mkvExtractPath) State().mkvExtractPath = mkvExtractPath;
}

void SetThreadFactor(float factor) {
    // Rejects negatives and NaN. Any positive factor means one thread per CPU, for example 0.5
    // gives all CPUs, and 0 gives 0.
    if (!(factor >= 0)) return;
    int cpus;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        cpus = State().cpuCount > 0 ? State().cpuCount : GetCpuCount();
    }
    State().threads.store(factor > 0 ? cpus : 0);
}

void SetThreadCount(int count) {
    State().threads.store(count < 0 ? 0 : count);
}
int GetThreadCount() {
    return State().threads.load();
}

void InstallProgressHook(EngineProgressHook hook, void *user) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().progressHook = hook;
    State().progressUser = user;
}

void InstallStatusHook(EngineStatusHook hook, void *user) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().statusHook = hook;
    State().statusUser = user;
}

void InstallSubtitleTools(const SubtitleTools &tools) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().subtitles = tools;
}

// The hook is copied under the lock and called outside it, so a hook may call back into the
// engine's setters without deadlocking on the non-recursive mutex.
void ReportConversionProgress(float fraction) {
    EngineProgressHook hook;
    void *user;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        hook = State().progressHook;
        user = State().progressUser;
    }
    if (hook) hook(fraction, user);
}

void ReportConversionStatus(const char *text) {
    EngineStatusHook hook;
    void *user;
    {
        std::lock_guard<std::mutex> guard(State().lock);
        hook = State().statusHook;
        user = State().statusUser;
    }
    if (hook) hook(text, user);
}

int RunConverter(const char *source, const char *output, int width, int height, float aspect,
                 float fps, int videoCodec, int videoKbps, int audioCodec, int audioKbps,
                 int channels, int container, const char *extraVideo, const char *extraAudio,
                 int sourceWidth, int sourceHeight) {
    (void)sourceWidth;
    (void)sourceHeight;
    ConverterRun run;
    // Null strings become empty; HasValidRunValues and FileExists then decide whether the run can
    // go on.
    run.source = source ? source : "";
    run.output = output ? output : "";
    run.width = width;
    run.height = height;
    run.aspect = aspect;
    run.fps = fps;
    run.videoCodec = videoCodec;
    run.videoKbps = videoKbps;
    run.audioCodec = audioCodec;
    run.audioKbps = audioKbps;
    run.channels = channels;
    run.container = container;
    run.extraVideo = extraVideo ? extraVideo : "";
    run.extraAudio = extraAudio ? extraAudio : "";
    return RunConverterJob(run);
}

int RunConverterJob(const ConverterRun &request) {
    EngineState &s = State();
    // A job cancelled before its run: the caller learns of it through IsConversionCancelled.
    if (s.cancelled.load()) return kConvertSuccess;
    SetLastError(std::string());
    s.stopRequested.store(false);
    s.running.store(false);
    s.progress.store(0);

    // Paths and the track choice are read once, so changes made during the run do not affect it.
    const std::string converter = GetConverterPath();
    const TrackChoice track = GetEngineTrackChoice();
    ConverterRun run = request;
    run.videoStream = track.videoStream;
    run.audioStream = track.audioStream;
    run.threads = s.threads.load();
    // These failures return before any status is reported and without FinishRun.
    if (converter.empty() || !HasValidRunValues(run)) return kConvertFailed;
    if (!FileExists(run.source)) return kConvertFailed;
    // From here the row shows the run; one that cannot be put into words (an Xvid run without
    // a picture size) still fails after saying so.
    ReportConversionStatus(kStatusConverting);
    const std::vector<std::string> args = BuildConverterArgs(run);
    if (args.empty()) return kConvertFailed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // Saved before the start so the arguments can be read back and replayed with
        // GetLastConverterArgs.
        s.lastArgs = args;
    }
    MoConvProc &proc = s.proc;
    // Merged output lets progress fields and error lines arrive through one stream.
    proc.Start(args, ZChildProcess::kInputMergedOutput, converter);
    s.running.store(true);
    // A cancel that came while the converter was being started found nothing to stop.
    if (s.cancelled.load()) proc.Stop();

    std::vector<char> buf(kBufferSize);
    const std::string banner = ReadBanner(proc, buf);
    // A protected source ends the job without FinishRun, so no done status is reported.
    if (IsProtectedVideoLine(ParseVideoLine(banner))) {
        if (proc.WaitExit(kProtectedWaitMs) == 0) proc.Stop();
        s.running.store(false);
        return kConvertProtectedSource;
    }
    int durationMs = ParseDuration(banner);
    // Example: with the 1-hour default, a position of 30 minutes reports 0.5.
    if (durationMs < 1) durationMs = kDefaultDurationMs;
    DetectErrorLine(banner.c_str());
    ProgressTracker tracker(durationMs);
    // A short run may have ended inside the banner; its progress lines count too.
    size_t ready = banner.find(kReadyMarker);
    // Only the text from the ready marker onwards is fed, or the whole banner when there is no
    // marker.
    tracker.Feed(std::string_view(banner).substr(ready == std::string::npos ? 0 : ready));

    // Each pass polls for exit before reading, so output printed just before the exit is left for
    // the drain below.
    while (!s.stopRequested.load() && proc.WaitExit(1) == 0) {
        int n = proc.ReadOutput(buf.data(), kBufferSize);
        if (n > 0) HandleChunk(std::string_view(buf.data(), static_cast<size_t>(n)), tracker);
    }
    // The converter prints its real complaint last ("Conversion failed!"): read to the end.
    if (proc.WaitExit(0) != 0) {
        for (int n; (n = proc.ReadOutput(buf.data(), kBufferSize)) > 0;)
            HandleChunk(std::string_view(buf.data(), static_cast<size_t>(n)), tracker);
    }
    const float progress = tracker.Final();
    s.progress.store(progress);
    // Needs the process to have exited and to report 0; when the loop ended on a stop request and
    // the converter is still alive, this is false.
    const bool exitedCleanly = proc.WaitExit(0) == 1 && proc.GetExitCode() == 0;

    const int64_t freeBytes = FreeSpaceOf(run.output);
    // Checked after the converter and before the subtitle step; a full disk returns without
    // FinishRun.
    if (freeBytes >= 0 && freeBytes <= kLowDiskBytes) {
        s.running.store(false);
        return kConvertDiskFull;
    }

    // A converter that exits with 0 but never printed a readable position does not count as
    // converted.
    const bool converted = progress > 0 && exitedCleanly;
    if (converted && !s.stopRequested.load() && !s.cancelled.load() &&
        track.subtitle >= kSubtitleExternalFile && !GetMp4BoxPath().empty()) {
        int code = RunSubtitleStep(run, track, durationMs);
        if (code != 0) return FinishRun(code);
    }
    // Progress is read again because the subtitle step may have reset it: an extraction or embed
    // result of -1 stores 0 and lets the step return 0, so the job ends as kConvertFailed.
    const bool success = s.progress.load() > 0 && exitedCleanly && !s.cancelled.load();
    return FinishRun(success ? kConvertSuccess : kConvertFailed);
}

// cancelled is set first so that a job about to start or still starting sees it; stopRequested
// then ends the read loops.
void StopConversion() {
    EngineState &s = State();
    s.cancelled.store(true);
    s.proc.Stop();
    s.stopRequested.store(true);
}

bool IsConversionCancelled() {
    return State().stopRequested.load() || State().cancelled.load();
}

bool PauseConversion() {
    EngineState &s = State();
    // Refuses while stopping or when no converter is running, so a later Resume has a process to
    // act on.
    if (s.stopRequested.load() || s.cancelled.load() || !s.running.load()) return false;
    s.proc.Pause();
    return true;
}

void ResumeConversion() {
    EngineState &s = State();
    // A process with pid 0 is not resumed.
    if (s.proc.IsPaused() && s.proc.GetPid() != 0) s.proc.Resume();
}

bool IsConversionPaused() {
    return State().proc.IsPaused();
}
bool IsConverterRunning() {
    return State().running.load();
}
float GetConversionProgress() {
    return State().progress.load();
}

std::string GetLastErrorText() {
    return Locked(State().lastError);
}

std::vector<std::string> GetLastConverterArgs() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().lastArgs;
}

// True when an error line was found; lastError changes only when that line carries text.
bool DetectErrorLine(const char *text) {
    if (!text) return false;
    std::string found;
    switch (FindErrorLine(text, &found)) {
        case ErrorLineResult::None:
            return false;
        case ErrorLineResult::NoText:
            return true;
        case ErrorLineResult::Text:
            SetLastError(std::move(found));
            return true;
    }
    return false;
}

void ResetTrackChoice() {
    // A null choice stores a default TrackChoice.
    SetEngineTrackChoice(nullptr);
}

void SetEngineTrackChoice(const TrackChoice *choice) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().track = choice ? *choice : TrackChoice();
}

TrackChoice GetEngineTrackChoice() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().track;
}

void SetEngineStreamTable(const MediaStreamTable &table) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().table = table;
}

MediaStreamTable GetEngineStreamTable() {
    std::lock_guard<std::mutex> guard(State().lock);
    return State().table;
}

std::string GetConverterPath() {
    return Locked(State().converterPath);
}
std::string GetMp4BoxPath() {
    return Locked(State().mp4BoxPath);
}
std::string GetMkvExtractPath() {
    return Locked(State().mkvExtractPath);
}
std::string GetEngineTempFolder() {
    return Locked(State().tempFolder);
}
MoConvProc &GetConverterProcess() {
    return State().proc;
}
bool IsStopRequested() {
    return State().stopRequested.load();
}

// Must come before each job's RunConverter: it is the only per-job reset of cancelled, without
// which a cancel of the previous job makes RunConverterJob return success at once.
void BeginConversionJob() {
    EngineState &s = State();
    s.stopRequested.store(false);
    s.cancelled.store(false);
    s.running.store(false);
    s.progress.store(0);
    // A job can fail before its converter runs (a source gone meanwhile); its report must not
    // quote the converter of the job before.
    SetLastError(std::string());
}

// A null probe goes back to GetFreeDiskSpace.
void SetFreeSpaceProbe(FreeSpaceProbe probe) {
    std::lock_guard<std::mutex> guard(State().lock);
    State().freeSpace = probe;
}

void SetStopCheckBudget(int checks) {
    State().proc.SetStopCheckBudget(checks);
}
