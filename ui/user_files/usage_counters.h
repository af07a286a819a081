#pragma once
// How many files were converted and whether the user was asked to rate the program, kept in the
// per-user file "vote". Any thread: both counters are atomics (the queue worker counts, the UI
// thread answers).

#include <atomic>
#include <cstdint>
#include <string>

// The per-user file of the counters.
inline constexpr const char *kVoteFileName = "vote";

// Values of `VotedFlag`.
inline constexpr int32_t kVoteNotAsked = 0;  // also "ask again later"
inline constexpr int32_t kVoteGiven = 1;
inline constexpr int32_t kVoteNever = -1;

// Answers to the rating question.
inline constexpr int kRateLater = 0;
inline constexpr int kRateYes = 1;
inline constexpr int kRateNever = -1;

// The question comes only after this many conversions.
inline constexpr int32_t kConversionsBeforeRating = 10;

struct UsageCounters {
    std::atomic<int32_t> ConversionCount{0};
    std::atomic<int32_t> VotedFlag{kVoteNotAsked};
};

// The program's counters.
UsageCounters &GetUsageCounters();

// Reads "conv" and "voted" (a missing entry reads as 0). False, and nothing changes, when the
// file does not load.
bool LoadVoteFile(UsageCounters &counters, const std::string &path);
// Writes "conv" and "voted" in the legacy form; any non-zero `VotedFlag` is stored as 1, so "never"
// reads back as "given" and the question stays away. True when it was written.
bool SaveVoteFile(const UsageCounters &counters, const std::string &path);

// True when the user has not answered yet, more than kConversionsBeforeRating files were
// converted and the queue is empty (never interrupt a running queue).
bool ShouldAskToRate(const UsageCounters &counters, bool queueEmpty);
// kRateNever: never ask again. kRateYes: open the store page and count the vote. Any other
// non-zero answer counts the vote. kRateLater: start counting again from 0. UI thread (the store
// page opens through the desktop).
void OnRateAnswer(UsageCounters &counters, int answer);

// The same for the program's counters (GetUsageCounters).
bool ShouldAskToRate(bool queueEmpty);
void OnRateAnswer(int answer);
