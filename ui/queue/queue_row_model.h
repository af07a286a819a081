#pragma once
// What a queue row shows and remembers, apart from drawing it: the state word or percentage
// and its colour, the bar's value and tint, the status line, the time left, the report and
// whether clicking the state offers to mail it. Also the two pure pieces the row builds on:
// shortening a name to a width, and the text of the error mail.
//
// Not locked and not tied to a clock: MoConvElement keeps one under its own lock and hands in
// the clock's reading, so every rule here runs in tests without a display or real time.

#include <bit>
#include <cstdint>
#include <functional>
#include <string>

// End states, told to a row through SetProgress; any other negative value is ignored.
inline constexpr float kRowStateError = -100000.0f;
inline constexpr float kRowStateLowSpace = -200000.0f;
inline constexpr float kRowStateProtected = -300000.0f;
inline constexpr float kRowStateSubtitleEmbedFailed = -400000.0f;
inline constexpr float kRowStateSubtitleExtractFailed = -500000.0f;
inline constexpr float kRowStateSubtitleNoSpace = -600000.0f;

inline constexpr const char *kRowTextQueued = "queued";
inline constexpr const char *kRowTextPaused = "paused";
inline constexpr const char *kRowTextLowSpace = "low space";
inline constexpr const char *kRowTextError = "error";
inline constexpr const char *kRowTextProtected = "protected";
inline constexpr const char *kRowTextWarning = "warning";
inline constexpr const char *kRowHintError = "Click error to get info...";
inline constexpr const char *kRowHintProtected = "Click protected to get info...";
inline constexpr const char *kRowHintWarning = "Click warning to get info...";
inline constexpr const char *kRowReportEmbedFailed = "Error embedding subtitle track.";
inline constexpr const char *kRowReportExtractFailed = "Error extracting subtitle track.";
inline constexpr const char *kRowReportNoSpace =
    "Error embedding subtitle track.\nNot enough disk space for operation.";

// Colours as R, G, B, A bytes in memory order, as the widgets take them (PackRgba).
static_assert(std::endian::native == std::endian::little);
constexpr uint32_t RowRgba(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}
inline constexpr uint32_t kRowStateColour = RowRgba(40, 40, 180, 255);
inline constexpr uint32_t kRowStateHoverColour = RowRgba(255, 0, 0, 255);
inline constexpr uint32_t kRowBarFailedTint = RowRgba(255, 0, 0, 255);
inline constexpr uint32_t kRowBarTint = RowRgba(255, 255, 255, 255);

// Estimates above this are shown as this: nothing longer means anything to the user, and the
// arithmetic on it stays within int.
inline constexpr float kRowMaxSecondsLeft = 99.0f * 3600.0f + 59.0f * 60.0f + 59.0f;

// "hh:mm:ss\n" for the seconds left, clamped to 0 .. kRowMaxSecondsLeft.
std::string FormatTimeLeft(float secondsLeft);
// The percentage a progress fraction shows: 0.4567 -> "45.67%".
std::string FormatRowPercent(float progress);

class QueueRowModel {
public:
    // A fraction of 0 or more is progress; the end-state codes above set the row's final
    // state; anything else (another negative value, not a number) changes nothing.
    void SetProgress(float value, uint32_t nowMs);
    // Sets (or, when empty, clears) the status line. Either way the time text goes and the
    // next progress report starts the timer again.
    void SetStatusText(const std::string &text);
    // A non-empty text becomes the report; an empty one changes nothing.
    void SetReportText(const std::string &text);
    // Paused: a row still converting shows "paused" and remembers when. Resumed: the
    // percentage again, and the time spent paused does not count as converting time.
    void ShowPaused(bool paused, uint32_t nowMs);
    // The pointer is over the state word (red then, while there is a report to show).
    void SetStateHovered(bool hovered);
    void DisableSettings();

    float Progress() const { return progress_; }
    const std::string &StateText() const { return stateText_; }
    uint32_t StateColour() const;
    float BarValue() const { return barValue_; }
    uint32_t BarTint() const { return barTint_; }
    const std::string &StatusLine() const { return statusLine_; }
    const std::string &TimeText() const { return timeText_; }
    const std::string &ReportText() const { return report_; }
    bool HasReport() const { return hasReport_; }
    // A click on the state offers to mail the report only for a row in the error state.
    bool OffersMail() const { return stateText_ == kRowTextError; }
    bool EndStateShown() const { return endStateShown_; }
    bool IsPaused() const { return paused_; }
    bool SettingsEnabled() const { return settingsEnabled_; }
    // Changes with everything a paint must pass on to the row's widgets.
    uint64_t Revision() const { return revision_; }

private:
    enum class Timer { Off, Armed, Running };

    void ShowEndState(const char *state, const char *hint, uint32_t barTint);
    void ShowWarning(const char *report);
    void UpdateTimeLeft(float progress, uint32_t nowMs);
    void Changed() { ++revision_; }

    float progress_ = 0.0f;
    std::string stateText_ = kRowTextQueued;
    bool stateHovered_ = false;
    float barValue_ = 0.0f;
    uint32_t barTint_ = kRowBarTint;
    std::string statusLine_;
    std::string timeText_;
    std::string report_;
    bool hasReport_ = false;
    bool endStateShown_ = false;
    Timer timer_ = Timer::Off;
    uint32_t timerStartMs_ = 0;
    bool paused_ = false;
    uint32_t pauseStartMs_ = 0;
    bool settingsEnabled_ = true;
    uint64_t revision_ = 0;
};

// The longest start of `name` (whole characters) that fits `maxWidth` pixels as `width`
// measures it: while the text is too wide, its last four characters make way for "...", and
// it is measured again. Ends when it fits, or when fewer than four characters are left to
// give up (a font too large for even that), in at most name.size() passes.
std::wstring ShortenToWidth(const std::wstring &name, int maxWidth,
                            const std::function<int(const std::wstring &)> &width);

// What the error mail says besides the report.
struct ErrorMailFacts {
    std::string version;      // the program's version text
    int deviceId = -1;        // the selected device
    std::string deviceModel;  // its model text, "" when it has none
    bool advancedMode = false;
    bool audioSyncMode = false;
    std::string sourcePath;
};
// "Morvane v<version> report:", a separator, the device, the two modes, the source's
// extension, the report and the separator again. The separator is a line feed, 100 '-' and a
// line feed.
std::string ComposeErrorMail(const ErrorMailFacts &facts, const std::string &report);
