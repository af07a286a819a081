#pragma once
// The conversion engine: its process-wide state, one converter run (RunConverter), and the
// cancel, pause and resume operations.
//
// Threads: RunConverter and everything it calls (hooks included) run on the queue worker thread.
// StopConversion, PauseConversion and ResumeConversion come from the UI thread while a run is
// going on. Every flag and the progress are atomic; the texts (tool paths, last error, the job's
// track choice and stream table) are guarded by the engine's own lock. Any thread may call the
// getters.

#include <cstdint>
#include <string>
#include <vector>

#include "convert/converter_args.h"
#include "media/media_stream_table.h"
#include "media/track_choice.h"

class MoConvProc;

// Result codes of a run and of a job.
inline constexpr int kConvertSuccess = 1;
inline constexpr int kConvertFailed = 0;
inline constexpr int kConvertPspWithoutAudio = -3;
inline constexpr int kConvertProtectedSource = -333;
inline constexpr int kConvertDiskFull = -555;
inline constexpr int kConvertSubtitleExtractFailed = 111;
inline constexpr int kConvertSubtitleEmbedFailed = 222;
inline constexpr int kConvertSubtitleNoSpace = 333;

// After a run, this much free space or less on the output's volume counts as a full disk.
inline constexpr int64_t kLowDiskBytes = 1048576;

inline constexpr const char *kStatusConverting = "Converting ...";
inline constexpr const char *kStatusDone = "Done";

// Progress and status reach the queue row through these; `user` is the value given at install.
using EngineProgressHook = void (*)(float fraction, void *user);
using EngineStatusHook = void (*)(const char *text, void *user);

// The source figures a job found (read by the error report).
struct SourceMediaInfo {
    int32_t width = 0;  // picture size as shown (a rotated source turned upright)
    int32_t height = 0;
    float aspect = 0;       // the stream's sample aspect
    float pixelAspect = 0;  // the decoder's sample aspect
    float fps = 0;          // 24 when the source gives none
    float audioFrequency = 0;
    int32_t audioChannels = 0;
    int32_t videoKbps = 0;  // after the bit-rate rules of the job
    int32_t audioKbps = 0;
    int32_t interlaced = 0;
};

// The subtitle step that follows a successful run. The subtitle module installs its operations;
// without them a chosen subtitle is left out (the converted file stays as it is).
struct SubtitleTools {
    // 1 embedded; 0 failed; -1 stopped; -2 not enough disk space.
    int (*embed)(const std::string &output, const std::string &srt, const std::string &language,
                 int durationMs) = nullptr;
    // 1 extracted; 0 failed; -1 stopped. May rewrite *srt to the file the tool wrote.
    int (*extractMp4)(const std::string &source, std::string *srt, int streamIndex) = nullptr;
    int (*extractMkv)(const std::string &source, int streamIndex, const std::string &srt) = nullptr;
};

// Builds the engine's state; the program entry calls it once before any other engine call.
// Calling it again (tests) resets everything but the installed subtitle tools.
void InitConversionEngine();
// Stops a running converter; the state itself stays (a detached thread may still read it).
void ExitConversionEngine();

// Copies each value that is not empty. The converter is the data folder's "ffmpeg"; the temporary
// folder is the per-user folder.
void SetToolPaths(const std::string &converterPath, const std::string &tempFolder);
void SetSubtitleToolPaths(const char *mp4BoxPath, const char *mkvExtractPath);
// Negative factors are ignored; positive ones give the processor count, 0 gives 0 (automatic).
void SetThreadFactor(float factor);
void SetThreadCount(int count);
int GetThreadCount();

void InstallProgressHook(EngineProgressHook hook, void *user);
void InstallStatusHook(EngineStatusHook hook, void *user);
void InstallSubtitleTools(const SubtitleTools &tools);

// One converter run with the given preset values (see ConverterRun). Returns a result code.
int RunConverter(const char *source, const char *output, int width, int height, float aspect,
                 float fps, int videoCodec, int videoKbps, int audioCodec, int audioKbps,
                 int channels, int container, const char *extraVideo, const char *extraAudio,
                 int sourceWidth, int sourceHeight);
// The same with the values in one record; the track choice and thread count come from the engine.
int RunConverterJob(const ConverterRun &run);

// UI thread: cancels the job and stops the converter (blocks while it finishes its file).
void StopConversion();
bool IsConversionCancelled();
bool PauseConversion();
void ResumeConversion();
bool IsConversionPaused();
bool IsConverterRunning();
std::string GetLastErrorText();
float GetConversionProgress();
// The arguments of the last converter run (for logs, reports and benchmarks; never re-parsed).
std::vector<std::string> GetLastConverterArgs();

// Stores the error text that a chunk of converter output carries; true when it carries one.
bool DetectErrorLine(const char *text);

// The job's copies of the row's track choice and of the source's stream table.
void ResetTrackChoice();
void SetEngineTrackChoice(const TrackChoice *choice);
TrackChoice GetEngineTrackChoice();
void SetEngineStreamTable(const MediaStreamTable &table);
MediaStreamTable GetEngineStreamTable();

// For the job driver, subtitles and thumbnails: the engine's tools and its report path.
std::string GetConverterPath();
std::string GetMp4BoxPath();
std::string GetMkvExtractPath();
std::string GetEngineTempFolder();
MoConvProc &GetConverterProcess();
bool IsStopRequested();
void ReportConversionProgress(float fraction);
void ReportConversionStatus(const char *text);
// Clears the job flags, the progress and the last error text at the start of a job.
void BeginConversionJob();

// Test seams: how free space is measured, and how long Stop waits for the converter.
using FreeSpaceProbe = int64_t (*)(const std::string &folder);
void SetFreeSpaceProbe(FreeSpaceProbe probe);  // nullptr = GetFreeDiskSpace
void SetStopCheckBudget(int checks);
