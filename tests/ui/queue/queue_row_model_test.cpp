// What a queue row shows, without a display: the state word, bar and texts of every end state,
// the percentage, the time left from an injected clock (pauses and a wrapping clock included),
// the red hover only over a report, the name shortened to a width, and the error mail.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "ui/queue/queue_row_model.h"

namespace {

struct EndState {
    float code;
    const char *state;
    uint32_t barTint;
    float barValue;
    const char *statusLine;  // after "Converting ..." at 50%
    const char *report;      // "" for none
};

TEST(QueueRowModel, EndStatesSetTheirWordTintHintAndReport) {
    const EndState cases[] = {
        {kRowStateError, "error", kRowBarFailedTint, 0.0f, kRowHintError, ""},
        {kRowStateLowSpace, "low space", kRowBarFailedTint, 0.0f, "Converting ...", ""},
        {kRowStateProtected, "protected", kRowBarFailedTint, 0.0f, kRowHintProtected, ""},
        {kRowStateSubtitleEmbedFailed, "warning", kRowBarTint, 0.5f, kRowHintWarning,
         "Error embedding subtitle track."},
        {kRowStateSubtitleExtractFailed, "warning", kRowBarTint, 0.5f, kRowHintWarning,
         "Error extracting subtitle track."},
        {kRowStateSubtitleNoSpace, "warning", kRowBarTint, 0.5f, kRowHintWarning,
         "Error embedding subtitle track.\nNot enough disk space for operation."},
    };
    for (const EndState &c : cases) {
        SCOPED_TRACE(c.state + std::string(" ") + std::to_string(c.code));
        QueueRowModel row;
        row.SetStatusText("Converting ...");
        row.SetProgress(0.25f, 1000);
        row.SetProgress(0.5f, 2000);
        ASSERT_FALSE(row.TimeText().empty());

        row.SetProgress(c.code, 3000);
        EXPECT_EQ(row.StateText(), c.state);
        EXPECT_EQ(row.BarTint(), c.barTint);
        EXPECT_EQ(row.BarValue(), c.barValue);
        EXPECT_EQ(row.StatusLine(), c.statusLine);
        EXPECT_EQ(row.ReportText(), c.report);
        EXPECT_EQ(row.HasReport(), *c.report != '\0');
        EXPECT_EQ(row.OffersMail(), c.code == kRowStateError);
        EXPECT_TRUE(row.EndStateShown());
        // Neither waiting nor converting: the queue closes such a row without asking.
        EXPECT_EQ(row.Progress(), c.code);
        // A hint replaces the time left; low space leaves the line as it was.
        EXPECT_EQ(row.TimeText().empty(), c.code != kRowStateLowSpace);

        // Pausing a finished row changes nothing.
        row.ShowPaused(true, 4000);
        EXPECT_EQ(row.StateText(), c.state);

        // Progress again: the bar turns white and the percentage returns.
        row.SetProgress(0.4567f, 5000);
        EXPECT_EQ(row.StateText(), "45.67%");
        EXPECT_EQ(row.BarTint(), kRowBarTint);
        EXPECT_FLOAT_EQ(row.BarValue(), 0.4567f);
        EXPECT_FALSE(row.EndStateShown());
    }
}

TEST(QueueRowModel, OtherNegativeValuesAndNotANumberChangeNothing) {
    QueueRowModel row;
    row.SetProgress(0.3f, 0);
    const uint64_t revision = row.Revision();
    for (float value :
         {-1.0f, -0.0001f, -100001.0f, -150000.0f, -700000.0f, -1e30f,
          std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity()}) {
        row.SetProgress(value, 0);
        EXPECT_EQ(row.StateText(), "30.00%") << value;
    }
    EXPECT_EQ(row.Revision(), revision);
    EXPECT_FLOAT_EQ(row.Progress(), 0.3f);
    EXPECT_EQ(QueueRowModel().StateText(), "queued");
}

TEST(QueueRowModel, PercentTexts) {
    const struct {
        float progress;
        const char *text;
    } cases[] = {{0.0f, "0.00%"}, {0.4567f, "45.67%"}, {0.999f, "99.90%"}, {1.0f, "100.00%"}};
    for (const auto &c : cases) EXPECT_EQ(FormatRowPercent(c.progress), c.text);
    // However large, the text is whole.
    EXPECT_EQ(FormatRowPercent(1e30f).back(), '%');
}

// The clock starts just before the 32-bit millisecond counter wraps, so every difference
// below crosses the wrap.
constexpr uint32_t kT0 = 0xFFFFFFFFu - 20000u;
uint32_t At(uint32_t ms) {
    return kT0 + ms;
}

TEST(QueueRowModel, TimeLeftFromProgressOverElapsedTime) {
    QueueRowModel row;
    row.SetProgress(0.1f, At(0));
    EXPECT_EQ(row.TimeText(), "") << "no status text yet: the timer is not armed";

    row.SetStatusText("Converting ...");
    row.SetProgress(0.0f, At(0));
    EXPECT_EQ(row.TimeText(), "") << "no progress yet: the timer waits";
    row.SetProgress(0.01f, At(0));
    EXPECT_EQ(row.TimeText(), "") << "the first report only starts the timer";
    row.SetProgress(0.25f, At(30000));
    EXPECT_EQ(row.TimeText(), "00:01:30\n");

    // Ten seconds paused do not count as converting time.
    row.ShowPaused(true, At(30000));
    EXPECT_EQ(row.StateText(), "paused");
    EXPECT_TRUE(row.IsPaused());
    row.ShowPaused(false, At(40000));
    EXPECT_EQ(row.StateText(), "25.00%");
    row.SetProgress(0.5f, At(70000));
    EXPECT_EQ(row.TimeText(), "00:01:00\n");

    // A new stage arms the timer again: its first report starts it, and the old estimate goes.
    row.SetStatusText("Embedding subtitles...");
    EXPECT_EQ(row.TimeText(), "");
    row.SetProgress(0.6f, At(80000));
    EXPECT_EQ(row.TimeText(), "");
    row.SetProgress(0.8f, At(80000 + 3723000));
    EXPECT_EQ(row.TimeText(), "00:15:30\n");
}

TEST(QueueRowModel, TimeLeftStaysWithinItsText) {
    const struct {
        float seconds;
        const char *text;
    } cases[] = {
        {90.0f, "00:01:30\n"},
        {3723.9f, "01:02:03\n"},
        {-5.0f, "00:00:00\n"},  // progress reported past the end
        {1e20f, "99:59:59\n"},  // progress that barely moved
        {std::numeric_limits<float>::infinity(), "99:59:59\n"},
        {std::numeric_limits<float>::quiet_NaN(), "00:00:00\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(FormatTimeLeft(c.seconds), c.text) << c.seconds;

    QueueRowModel row;
    row.SetStatusText("Converting ...");
    row.SetProgress(1e-30f, At(0));
    row.SetProgress(1e-30f, At(5000));
    EXPECT_EQ(row.TimeText(), "99:59:59\n");
}

TEST(QueueRowModel, StateTurnsRedUnderThePointerOnlyWithAReport) {
    QueueRowModel row;
    row.SetStateHovered(true);
    EXPECT_EQ(row.StateColour(), kRowStateColour);
    row.SetReportText("");
    EXPECT_FALSE(row.HasReport());
    row.SetReportText("Encoder said no");
    EXPECT_EQ(row.StateColour(), kRowStateHoverColour);
    row.SetStateHovered(false);
    EXPECT_EQ(row.StateColour(), kRowStateColour);
    // The report is offered without mail outside the error state.
    EXPECT_FALSE(row.OffersMail());
    row.SetProgress(kRowStateError, 0);
    EXPECT_TRUE(row.OffersMail());
    EXPECT_EQ(row.ReportText(), "Encoder said no");
}

TEST(QueueRowModel, ShortensWholeCharactersToTheWidthInBoundedPasses) {
    // Accents, Greek, Cyrillic, CJK and a character beyond the 16-bit plane, each one unit.
    const std::wstring kUnicodeName =
        L"\u00c9t\u00e9 \u00e0 Z\u00fcrich \u2014 \u0394\u03b5\u03bb\u03c6\u03bf\u03af "
        L"\u041c\u043e\u0441\u043a\u0432\u0430 \u6771\u4eac \U0001F3AC final cut.mkv";
    int measured = 0;
    auto tenPerCharacter = [&](const std::wstring &text) {
        ++measured;
        return static_cast<int>(text.size()) * 10;
    };
    const struct {
        std::wstring name;
        std::wstring shown;
    } cases[] = {
        {L"clip.avi", L"clip.avi"},
        {std::wstring(33, L'a'), std::wstring(33, L'a')},  // exactly 330 pixels
        {std::wstring(34, L'a'), std::wstring(30, L'a') + L"..."},
        {kUnicodeName, kUnicodeName.substr(0, 30) + L"..."},
    };
    for (const auto &c : cases) {
        measured = 0;
        const std::wstring shown = ShortenToWidth(c.name, 330, tenPerCharacter);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(static_cast<int>(shown.size()) * 10, 330);
        EXPECT_LE(measured, static_cast<int>(c.name.size()) + 1);
    }

    // A font too large for even "...": the loop ends when fewer than four characters are left.
    for (const std::wstring &name :
         {std::wstring(2000, L'x'), std::wstring(L"abc"), std::wstring()}) {
        measured = 0;
        const std::wstring shown = ShortenToWidth(name, 330, [&](const std::wstring &text) {
            ++measured;
            return 1000 + static_cast<int>(text.size());
        });
        EXPECT_LT(shown.size(), 4u);
        EXPECT_LE(measured, static_cast<int>(name.size()) + 1);
    }
}

TEST(QueueRowModel, ErrorMailText) {
    ErrorMailFacts facts;
    facts.version = "2.1.3 for Linux";
    facts.deviceId = 13;
    facts.deviceModel = " (iPod Classic)";
    facts.advancedMode = true;
    facts.audioSyncMode = false;
    facts.sourcePath = "/home/ann/my.videos/holiday.MKV";
    const std::string line = "\n" + std::string(100, '-') + "\n";
    EXPECT_EQ(ComposeErrorMail(facts, "Video codec: h264\nEncoder failed"),
              "Morvane v2.1.3 for Linux report:" + line +
                  "Selected device: 13 (iPod Classic)\nAdvanced Mode: 1\nAudio sync mode 2: 0\n"
                  "File extension: MKV\nVideo codec: h264\nEncoder failed" +
                  line);

    // A device without a model text, the other settings, a source without an extension.
    facts.deviceId = 53;
    facts.deviceModel = "";
    facts.advancedMode = false;
    facts.audioSyncMode = true;
    facts.sourcePath = "/home/ann/clip";
    EXPECT_EQ(ComposeErrorMail(facts, "x"),
              "Morvane v2.1.3 for Linux report:" + line +
                  "Selected device: 53\nAdvanced Mode: 0\nAudio sync mode 2: 1\n"
                  "File extension: \nx" +
                  line);
}

}  // namespace
