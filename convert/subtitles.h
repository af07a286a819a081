#pragma once
// The subtitle step of a conversion: a subtitle track is taken out of the source as SRT (MP4Box
// for MP4-family and AVI sources, mkvextract for Matroska), the SRT text is repaired, and MP4Box
// adds it to the converted file as a text track with its language.
//
// Queue worker thread only (the job's thread). Each tool run has a child process of its own and
// ends when the engine's stop-requested flag is set (StopConversion, from the UI thread).
// Progress and status go through the engine's hooks.

#include <string>
#include <string_view>

#include "convert/conversion_engine.h"

inline constexpr const char *kStatusEmbeddingSubtitles = "Embedding subtitles...";
inline constexpr const char *kStatusExtractingSubtitles = "Extracting subtitles...";

// Results of the three operations.
inline constexpr int kSubtitleDone = 1;
inline constexpr int kSubtitleFailed = 0;
inline constexpr int kSubtitleStopped = -1;
inline constexpr int kSubtitleNoSpace = -2;  // embedding only

// Adds `srt` (repaired in place first: pass a temporary copy) to the converted file `output` as
// a text track. The tool writes a temporary file beside the output, and only a complete result
// (exit code 0, progress seen, file not empty) replaces the output; on anything else the output
// stays exactly as it was. Only MP4-family outputs can hold the track; others give 0 untouched.
// `language` is used only when it is two or three ASCII letters.
int EmbedSubtitles(const std::string &output, const std::string &srt, const std::string &language,
                   int durationMs);

// Takes stream `streamIndex` of `source` out with MP4Box. On success *srt becomes the name the
// tool wrote: *srt without its last four characters, "_", streamIndex + 1 and "_text.srt".
int ExtractMp4Subtitles(const std::string &source, std::string *srt, int streamIndex);

// Takes track `streamIndex` (the same number as the stream index) of a Matroska `source` out
// with mkvextract into `srt`.
int ExtractMkvSubtitles(const std::string &source, int streamIndex, const std::string &srt);

// The percentage in MP4Box output: the number between the "(" after a "|" and the "/" after it;
// 0 when one is missing. Bounded to 0..100.
int ParseMp4BoxProgress(std::string_view chunk);
// The percentage in text that starts with "Progress: ", up to the next "%"; 0 without one.
// Bounded to 0..100.
int ParsePercent(std::string_view text);

// True for the containers a text track can go into: mp4, m4v, m4a, mov, 3gp (any letter case).
bool CanHoldTextTrack(const std::string &output);
// True when `code` is two or three ASCII letters.
bool IsValidLanguageCode(const std::string &code);

// Hands the three operations to the engine; the program's start-up calls it once after
// InitConversionEngine (which keeps them installed).
void InstallSubtitleOperations();

// Test seam: how free space is measured before an embedding (nullptr = GetFreeDiskSpace).
void SetSubtitleFreeSpaceProbe(FreeSpaceProbe probe);
