/*
 * Turns progress fractions and end-state codes into what a queue row shows: the state word or
 * percentage, the bar's value and tint, the status line, the time left and the report. Each
 * visible change bumps the revision. The time-left timer runs Off, then Armed by SetStatusText,
 * then Running from the next positive progress report, and ShowPaused moves its start past paused
 * spans. Also formats time and percentage text, shortens names to a width and builds the error
 * mail.
 */
#include "ui/queue/queue_row_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/micro_clock.h"

namespace {

constexpr int kMailSeparatorDashes = 100;
constexpr size_t kEllipsisGives = 4;
constexpr wchar_t kEllipsis[] = L"...";

template <typename... Args>
std::string Printed(const char *format, Args... args) {
    // With a null buffer and size 0, snprintf only returns the length it would write; zero or a
    // negative (encoding) result gives an empty string.
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0) return std::string();
    // One extra byte for the terminating null that snprintf writes; the resize below drops it
    // again.
    std::string out(static_cast<size_t>(size) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, args...);
    out.resize(static_cast<size_t>(size));
    return out;
}

std::string TextAfterLastDot(const std::string &path) {
    const size_t dot = path.rfind('.');
    // No dot gives an empty extension: "clip.mkv" gives "mkv", "clip" gives "".
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

}  // namespace

std::string FormatTimeLeft(float secondsLeft) {
    // A progress report that barely moved, or one past the end, would otherwise give absurd
    // or negative times, and a number of seconds no int can hold.
    const double left =
        std::isnan(secondsLeft) ? 0.0 : std::clamp<double>(secondsLeft, 0.0, kRowMaxSecondsLeft);
    // Worked case: 3725 s gives 62 minutes and 5 seconds, printed as "01:02:05\n"; the clamp
    // ceiling gives 5999 minutes, "99:59:59\n".
    const int minutes = static_cast<int>(left / 60.0);
    const int seconds = static_cast<int>(left - minutes * 60.0);
    return Printed("%02i:%02i:%02i\n", minutes / 60, minutes % 60, seconds);
}

std::string FormatRowPercent(float progress) {
    // 0.5 becomes "50.00%"; the percent sign goes in as an argument.
    return Printed("%.2f%s", static_cast<double>(progress) * 100.0, "%");
}

// ---- QueueRowModel ----

void QueueRowModel::SetProgress(float value, uint32_t nowMs) {
    if (value >= 0.0f) {
        // Progress after an end state or warning brings back the normal tint. The report and
        // hasReport_ stay.
        if (endStateShown_) {
            barTint_ = kRowBarTint;
            endStateShown_ = false;
        }
        progress_ = value;
        barValue_ = value;
        stateText_ = FormatRowPercent(value);
        UpdateTimeLeft(value, nowMs);
        Changed();
        return;
    }
    // Codes are matched by exact float equality; an unmatched negative or NaN returns below
    // without bumping the revision.
    if (value == kRowStateLowSpace) {
        ShowEndState(kRowTextLowSpace, nullptr, kRowBarFailedTint);
    } else if (value == kRowStateError) {
        ShowEndState(kRowTextError, kRowHintError, kRowBarFailedTint);
    } else if (value == kRowStateProtected) {
        ShowEndState(kRowTextProtected, kRowHintProtected, kRowBarFailedTint);
    } else if (value == kRowStateSubtitleEmbedFailed) {
        // Warnings leave the bar's value and tint as they are; only the word, hint and report
        // change.
        ShowWarning(kRowReportEmbedFailed);
    } else if (value == kRowStateSubtitleExtractFailed) {
        ShowWarning(kRowReportExtractFailed);
    } else if (value == kRowStateSubtitleNoSpace) {
        ShowWarning(kRowReportNoSpace);
    } else {
        return;
    }
    // Kept as given, so the row reads as neither waiting nor converting (closing it asks
    // nothing).
    progress_ = value;
    endStateShown_ = true;
    Changed();
}

void QueueRowModel::ShowEndState(const char *state, const char *hint, uint32_t barTint) {
    barValue_ = 0.0f;
    barTint_ = barTint;
    stateText_ = state;
    // Low space passes no hint, so its status line and timer are left untouched.
    if (hint) SetStatusText(hint);
}

void QueueRowModel::ShowWarning(const char *report) {
    stateText_ = kRowTextWarning;
    SetStatusText(kRowHintWarning);
    report_ = report;
    hasReport_ = true;
}

void QueueRowModel::UpdateTimeLeft(float progress, uint32_t nowMs) {
    // Zero progress is skipped, which keeps the division below away from zero; the timer stays Off
    // until a status text arms it.
    if (timer_ == Timer::Off || !(progress > 0.0f)) return;
    // The first positive report after arming only records the start, since no time has elapsed to
    // estimate from.
    if (timer_ == Timer::Armed) {
        timer_ = Timer::Running;
        timerStartMs_ = nowMs;
        return;
    }
    const double elapsed = std::max(0, TimeGetTimeDiff(nowMs, timerStartMs_)) / 1000.0;
    // Remaining time scales elapsed time by the unfinished fraction: 30 s elapsed at 0.25 gives
    // 120 - 30 = 90 s, shown as "00:01:30\n".
    timeText_ = FormatTimeLeft(static_cast<float>(elapsed / progress - elapsed));
}

void QueueRowModel::SetStatusText(const std::string &text) {
    statusLine_ = text;
    timer_ = Timer::Armed;
    timeText_.clear();
    Changed();
}

void QueueRowModel::SetReportText(const std::string &text) {
    if (text.empty()) return;
    report_ = text;
    hasReport_ = true;
    Changed();
}

void QueueRowModel::ShowPaused(bool paused, uint32_t nowMs) {
    if (paused) {
        // A finished or failed row keeps its state: there is nothing left to pause.
        if (progress_ >= 1.0f || endStateShown_) return;
        stateText_ = kRowTextPaused;
        // Repeated pause calls keep the first start, so the whole pause is measured.
        if (!paused_) pauseStartMs_ = nowMs;
        paused_ = true;
        Changed();
        return;
    }
    if (paused_ && timer_ == Timer::Running) {
        // Moving the start later by the paused span removes it from elapsed time: a 10 s pause
        // shifts it by 10000 ms. An Armed timer has no start to shift yet.
        timerStartMs_ += static_cast<uint32_t>(std::max(0, TimeGetTimeDiff(nowMs, pauseStartMs_)));
    }
    paused_ = false;
    // An end state keeps its word after resuming.
    if (!endStateShown_) stateText_ = FormatRowPercent(progress_);
    Changed();
}

void QueueRowModel::SetStateHovered(bool hovered) {
    if (stateHovered_ == hovered) return;
    stateHovered_ = hovered;
    Changed();
}

void QueueRowModel::DisableSettings() {
    settingsEnabled_ = false;
    Changed();
}

uint32_t QueueRowModel::StateColour() const {
    // Red only when hovering over a row that has a report to show.
    return stateHovered_ && hasReport_ ? kRowStateHoverColour : kRowStateColour;
}

// ---- shortening and the mail ----

std::wstring ShortenToWidth(const std::wstring &name, int maxWidth,
                            const std::function<int(const std::wstring &)> &width) {
    std::wstring shown = name;
    // Each pass drops four characters and adds three, so after name.size() passes fewer than
    // four are left whatever the font does.
    for (size_t pass = 0; pass < name.size() && width(shown) > maxWidth; ++pass) {
        if (shown.size() < kEllipsisGives) break;
        // One pass turns "abcdefgh" into "abcd..." before it is measured again.
        shown.erase(shown.size() - kEllipsisGives);
        shown += kEllipsis;
    }
    return shown;
}

std::string ComposeErrorMail(const ErrorMailFacts &facts, const std::string &report) {
    const std::string separator = "\n" + std::string(kMailSeparatorDashes, '-') + "\n";
    std::string mail = "Morvane v" + facts.version + " report:" + separator;
    mail += "Selected device: " + std::to_string(facts.deviceId) + facts.deviceModel;
    mail += "\nAdvanced Mode: " + std::to_string(facts.advancedMode ? 1 : 0);
    mail += "\nAudio sync mode 2: " + std::to_string(facts.audioSyncMode ? 1 : 0);
    mail += "\n";
    mail += "File extension: " + TextAfterLastDot(facts.sourcePath) + "\n";
    mail += report;
    mail += separator;
    return mail;
}
