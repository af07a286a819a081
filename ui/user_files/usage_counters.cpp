/*
 * Keeps one process-wide pair of counters, the conversion count and the rating answer, and loads
 * and saves them through the "vote" tag-text file. It also decides when to ask the user to rate
 * the program and what each answer does.
 */
#include "ui/user_files/usage_counters.h"

#include "platform/app_launch.h"
#include "platform/small_helpers.h"
#include "platform/tag_text.h"

namespace {

const char *const kCountEntry = "conv";
const char *const kVotedEntry = "voted";

}  // namespace

UsageCounters &GetUsageCounters() {
    // Never destroyed: the queue worker may still count while the process ends.
    static UsageCounters *counters = new UsageCounters();
    return *counters;
}

bool LoadVoteFile(UsageCounters &counters, const std::string &path) {
    TagText doc;
    if (!doc.LoadEncoded(path)) return false;
    counters.ConversionCount = StringToInt(doc.GetValue(kCountEntry));
    counters.VotedFlag = StringToInt(doc.GetValue(kVotedEntry));
    return true;
}

bool SaveVoteFile(const UsageCounters &counters, const std::string &path) {
    TagText doc;
    doc.AddEntry(kCountEntry, IntToString(counters.ConversionCount));
    doc.AddEntry(kVotedEntry, counters.VotedFlag != kVoteNotAsked ? "1" : "0");
    return doc.SaveLegacy(path);
}

bool ShouldAskToRate(const UsageCounters &counters, bool queueEmpty) {
    // With kConversionsBeforeRating at 10, the eleventh conversion on an empty queue is the first
    // one that asks.
    return counters.VotedFlag == kVoteNotAsked &&
           counters.ConversionCount > kConversionsBeforeRating && queueEmpty;
}

void OnRateAnswer(UsageCounters &counters, int answer) {
    if (answer == kRateLater) {
        // Counting restarts, so another eleven conversions pass before the next question.
        counters.ConversionCount = 0;
        counters.VotedFlag = kVoteNotAsked;
        return;
    }
    if (answer == kRateNever) {
        counters.VotedFlag = kVoteNever;
        return;
    }
    // Any answer other than later or never counts as given, and only kRateYes also opens the store
    // page.
    if (answer == kRateYes) OpenStorePage();
    counters.VotedFlag = kVoteGiven;
}

bool ShouldAskToRate(bool queueEmpty) {
    return ShouldAskToRate(GetUsageCounters(), queueEmpty);
}

void OnRateAnswer(int answer) {
    OnRateAnswer(GetUsageCounters(), answer);
}
