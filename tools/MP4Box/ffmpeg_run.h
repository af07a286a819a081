#pragma once
// Runs ffmpeg as a child with an argument vector (no shell), follows its progress and prints it
// as "LABEL: |=====     | (NN/100)" lines, the form the program's progress reader expects.

#include <cstdint>
#include <string>
#include <vector>

namespace mp4box {

// Exit codes of this tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // ffmpeg failed, or its result is not what was asked
inline constexpr int kExitBadArguments = 2;
inline constexpr int kExitRefused = 3;      // the files cannot do what was asked
inline constexpr int kExitInterrupted = 4;  // ended by a signal; the partial output is removed

// Set by the signal handler that main installs; RunFfmpeg then kills ffmpeg and returns.
bool StopWasRequested();
void InstallStopHandlers();

// Runs `program` with `args` (argv[1..]) and reports progress against `durationUs` (no progress
// lines when it is 0), at most 99 while it runs: 100 is printed by the caller once the result
// has been checked. Returns ffmpeg's exit code, -1 when it could not be started, or
// kExitInterrupted after a stop. `lastError` receives ffmpeg's last complaint.
int RunFfmpeg(const std::string &program, const std::vector<std::string> &args, int64_t durationUs,
              const char *label, std::string &lastError);

// Prints one progress line, percent 0..100.
void PrintProgress(const char *label, int percent);
// Prints a message to standard error; '|' is replaced so that it can never read as progress.
void PrintError(const std::string &text);

}  // namespace mp4box
