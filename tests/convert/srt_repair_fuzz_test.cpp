// SRT repair against thousands of generated and damaged subtitle files (fixed seeds): no crash,
// no sanitizer report, and whatever it does, the repair never touches a line of cue text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "convert/srt_repair.h"
#include "tests/support/fuzz_input.h"

namespace {

constexpr size_t kRuns = 5000;

const std::vector<std::string> kTokens = {
    " --> ", " -->", "\r\n", "\r", "\n",           "\n\n",
    "9999",  "9998", ":",    ",",  "00:00:01,000", "99999999999999999999",
    "\t",    " ",
};

const std::vector<std::string> kSeeds = {
    "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n2\n00:00:03,000 --> 00:00:04,000\nWorld\n",
    "1\r\n00:00:05,000 --> 00:00:04,000\r\n\r\nText\r\n\r\n9999\r\n00:00:00,000 --> "
    "00:00:09,000\r\nAd\r\n",
    "1\r00:00:05,000 -->\rHello world\r\r2\r00:01:05,000 --> 00:01:06,000 X1:10\rLate\r",
    "9998\n02:46:38,000 --> 02:46:39,000\nA\n\n9999\n02:46:40,000 --> 02:46:41,000\nB\n",
};

std::string LineEnd(test::InputMutator &m) {
    static const std::vector<std::string> ends = {"\n", "\r\n", "\r"};
    return m.Pick(ends);
}

std::string Time(test::InputMutator &m) {
    if (m.OneIn(8))
        return m.Digits(25) + ":" + m.Digits(25) + ":" + m.Digits(4) + "," + m.Digits(4);
    if (m.OneIn(10)) return "";
    return FormatSrtTime(static_cast<int64_t>(m.Below(4 * 3600 * 1000)));
}

// A subtitle file built cue by cue, with the faults real files have: numbers out of step,
// missing or backwards end times, blank lines after timings, mixed line ends, stray arrows.
std::string GeneratedSrt(test::InputMutator &m) {
    std::string text;
    std::string end = LineEnd(m);
    const bool mixedEnds = m.OneIn(4);
    const size_t cues = m.Below(30);
    for (size_t i = 0; i < cues; ++i) {
        if (mixedEnds) end = LineEnd(m);
        const size_t number = m.OneIn(10) ? 9998 + m.Below(2) : i + 1;
        if (!m.OneIn(20)) text += std::to_string(number) + end;
        text += Time(m) + (m.OneIn(6) ? " -->" : " --> " + Time(m));
        if (m.OneIn(8)) text += " X1:10 Y1:" + m.Digits(6);
        text += end;
        for (size_t blank = m.OneIn(4) ? m.Below(4) : 0; blank > 0; --blank) text += end;
        static const std::vector<std::string> words = {"Hello", "9999",  "Go --> there",
                                                       "",      "a:b:c", "00:00:02,000"};
        for (size_t line = m.Below(3); line > 0; --line) text += m.Pick(words) + end;
        text += end;
    }
    return text;
}

// The lines that are neither empty nor timing lines, split on LF, CR LF and lone CR.
std::vector<std::string_view> TextLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        if (!line.empty() && line.find(" -->") == std::string_view::npos) lines.push_back(line);
        start = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// All lines but the empty ones, and whether an empty line directly follows a timing line.
struct Shape {
    std::vector<std::string_view> nonEmpty;
    bool blankAfterTiming = false;
};

Shape ShapeOf(std::string_view text) {
    Shape shape;
    bool afterTiming = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find_first_of("\r\n", start);
        if (stop == std::string_view::npos) stop = text.size();
        const std::string_view line = text.substr(start, stop - start);
        if (line.empty() && afterTiming) shape.blankAfterTiming = true;
        if (!line.empty()) shape.nonEmpty.push_back(line);
        afterTiming = line.find(" -->") != std::string_view::npos;
        start = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
    }
    return shape;
}

bool IsPrefix(const std::vector<std::string_view> &prefix,
              const std::vector<std::string_view> &whole) {
    return prefix.size() <= whole.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

TEST(SrtRepairFuzz, NeverTouchesCueTextAndSaysWhenItChangedSomething) {
    test::InputMutator m(0x5e7a11);
    std::vector<std::string> pool = kSeeds;
    for (test::FuzzBudget budget(kRuns); budget.Next();) {
        const size_t run = budget.Done() - 1;
        std::string input;
        if (m.OneIn(3)) {
            input = GeneratedSrt(m);
            pool.push_back(input);
        } else if (m.OneIn(8)) {
            input = m.Splice(m.Pick(pool), m.Pick(pool));
        } else {
            input = m.Mutate(m.Pick(pool), kTokens, 8192);
        }
        static const int64_t durations[] = {0, -1, 60000, 4LL * 3600 * 1000};
        const int64_t duration =
            m.OneIn(2) ? durations[m.Below(4)] : static_cast<int64_t>(m.Below(20000000));

        std::string repaired = input;
        const bool changed = RepairSrtText(repaired, duration);
        ASSERT_EQ(changed, repaired != input) << "run " << run;
        // Repairs rewrite timing lines, drop blank lines and cut the tail; cue text is never
        // rewritten, so the text lines that stay are the first ones of the input, unchanged.
        ASSERT_TRUE(IsPrefix(TextLines(repaired), TextLines(input))) << "run " << run;

        std::string dropped = input;
        const bool removed = DropBlankLinesAfterTimings(dropped);
        ASSERT_EQ(removed, dropped != input) << "run " << run;
        const Shape before = ShapeOf(input), after = ShapeOf(dropped);
        ASSERT_EQ(after.nonEmpty, before.nonEmpty) << "run " << run;
        ASSERT_FALSE(after.blankAfterTiming) << "run " << run;

        if (pool.size() > 64) pool.resize(kSeeds.size());
    }
}

}  // namespace
