// The preview's control bar without a display: times, aspect labels, title shortening, and what
// a press, a drag and a release do (with a clock the test turns).

#include "ui/preview/player_control_bar.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kW = 800, kH = 485;
constexpr int64_t kDuration = 100000000;  // 100 s
constexpr int kBandY = kH - 20;           // inside the bottom band

TEST(PlayerTime, FormatsWholeSeconds) {
    const std::pair<int64_t, const char *> cases[] = {
        {0, "00:00:00"},          {59999999, "00:00:59"},  // never rounds up
        {3661000000, "01:01:01"}, {359999000000, "99:59:59"}, {-5000000, "00:00:00"},
    };
    for (const auto &[us, text] : cases) EXPECT_EQ(FormatPlayerTime(us), text) << us;
}

TEST(PlayerAspect, SourceRatioPicksTheNamedChoice) {
    struct Case {
        float pixelAspect;
        int width, height;
        int choice;
        const char *upper, *lower;
    };
    const Case cases[] = {
        {1.0f, 150, 100, 3, "", "3:2 - 1.5:1"},
        {1.0f, 160, 100, 6, "", "16:10 - 1.6:1"},  // 1.6 belongs to 16:10, not 3:2
        {1.0f, 1665, 1000, 5, "", "1.66:1"},       // tried before the 16:10 range
        {1.0f, 1920, 1080, 4, "", "16:9 - 1.78:1"},
        {1.0f, 2333, 1000, 8, "", "21:9 - 2.35:1"},
        {1.0f, 235, 100, 9, "CinemaScope", "2.35:1"},
        {1.0f, 240, 100, 10, "Anamorphic", "2.39:1"},  // 2.40 itself is in the 2.39 range
        {1.0f, 100, 100, 0, "Auto", "1.00:1"},
        {1.0f, 133, 100, 1, "", "4:3 - 1.33:1"},
        {1.5f, 120, 100, 0, "Auto", "1.80:1"},  // the pixel aspect counts: 1.8 is an open end
        {2.0f, 80, 100, 6, "", "16:10 - 1.6:1"},
        {1.0f, 137, 100, 2, "AcademyStd", "1.37:1"},
        {1.0f, 138, 100, 0, "Auto", "1.38:1"},  // the open end of that range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " p " << c.pixelAspect);
        PlayerControlBar bar;
        bar.SetAspectFromSource(c.pixelAspect, c.width, c.height);
        EXPECT_EQ(bar.GetAspectIndex(), c.choice);
        EXPECT_EQ(bar.GetAspectUpper(), c.upper);
        EXPECT_EQ(bar.GetAspectLower(), c.lower);
    }
    // Out of range indexes fall back to the first choice; the last one has its own ratio.
    EXPECT_STREQ(GetAspectChoice(12).upper, "Auto");
    EXPECT_STREQ(GetAspectChoice(-1).upper, "Auto");
    EXPECT_DOUBLE_EQ(GetAspectChoice(11).ratio, 2.40);
    EXPECT_DOUBLE_EQ(GetAspectChoice(8).ratio, 7.0 / 3.0);
}

TEST(PlayerTitle, ShortenedFromTheRightAndAlwaysEnds) {
    // Ten pixels a character.
    const auto width = [](const std::wstring &t) { return static_cast<int>(t.size()) * 10; };
    struct Case {
        std::wstring text;
        int limit;
        std::wstring shown;
    };
    const Case cases[] = {
        {L"clip.mp4", 100, L"clip.mp4"},  // fits: unchanged
        {L"clip.mp4", 80, L"clip..."},    // exactly the limit is too wide
        {L"a rather long file name.mkv", 150, L"a rather lo..."},
        {L"abcdefgh", 1, L"..."},  // nothing fits: stops at the dots
        {L"ab", 1, L"ab"},         // too short to shorten at all
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit);
        const std::wstring shown = ShortenTitle(c.text, c.limit, width);
        EXPECT_EQ(shown, c.shown);
    }
}

// A bar on an 800 x 485 screen with a clock the test sets and hooks that record what they get.
class PlayerBarInput : public ::testing::Test {
protected:
    void SetUp() override {
        bar.SetClock(&Clock, this);
        bar.Layout(kW, kH);
        bar.SetDuration(kDuration);
        bar.SetSeekHook(
            [](PlayerControlBar *, int64_t us, void *user) {
                static_cast<PlayerBarInput *>(user)->seeks.push_back(us);
            },
            this);
        bar.SetCommandHook(
            [](PlayerControlBar *, int command, void *user) {
                static_cast<PlayerBarInput *>(user)->commands.push_back(command);
            },
            this);
    }
    static uint32_t Clock(void *user) { return static_cast<PlayerBarInput *>(user)->now; }
    void Click(int x, int y) {
        bar.HitTest(x, y);
        bar.OnRelease(x, y);
    }

    uint32_t now = 5000;
    PlayerControlBar bar;
    std::vector<int64_t> seeks;
    std::vector<int> commands;
};

TEST_F(PlayerBarInput, DragMapsTheTrackToTheDuration) {
    struct Case {
        int x;
        int64_t us;
    };
    const Case cases[] = {
        {50, 0},               // left of the track
        {100, 0},              // its start
        {400, kDuration / 2},  // linear between
        {250, kDuration / 4},
        {700, kDuration},  // its end
        {790, kDuration},  // right of it
    };
    bar.HitTest(400, kBandY);  // on the track: a drag starts
    ASSERT_TRUE(bar.IsDragging());
    for (const Case &c : cases) {
        bar.OnDrag(c.x, kBandY - 200);  // anywhere vertically once dragging
        EXPECT_EQ(bar.GetDraggedTime(), c.us) << c.x;
    }
    bar.OnDrag(250, kBandY);
    bar.OnRelease(600, 10);  // the release seeks to where the drag was, wherever it happens
    EXPECT_EQ(seeks, (std::vector<int64_t>{kDuration / 4}));
    EXPECT_TRUE(commands.empty());
    EXPECT_FALSE(bar.IsDragging());
    EXPECT_TRUE(bar.IsPlaying());  // a seek plays
    bar.OnDrag(400, kBandY);       // no drag any more: nothing moves
    EXPECT_EQ(bar.GetDraggedTime(), kDuration / 4);
}

TEST_F(PlayerBarInput, ZonesSendTheirCommands) {
    struct Case {
        const char *name;
        int pressX, pressY, releaseX, releaseY;
        std::vector<int> commands;
        bool dragging;
    };
    const Case cases[] = {
        {"play zone", 50, kBandY, 60, kBandY, {PlayerControlBar::kCommandPlay}, false},
        {"play zone again pauses",
         10,
         kH - 1,
         99,
         kH - 42,
         {PlayerControlBar::kCommandPause},
         false},
        {"play zone left before release", 50, kBandY, 50, 300, {}, false},
        {"close zone", 50, 21, 50, 21, {PlayerControlBar::kCommandClose}, false},
        {"close released anywhere on the top row",
         100,
         42,
         700,
         0,
         {PlayerControlBar::kCommandClose},
         false},
        {"close left before release", 50, 21, 50, 43, {}, false},
        {"right of the close zone", 101, 21, 101, 21, {}, false},
        {"right of the track", 750, kBandY, 750, kBandY, {}, false},
        {"right end of the track is not the track", 701, kBandY, 701, kBandY, {}, false},
        {"middle of the screen", 400, 200, 400, 200, {}, false},
        {"top of the band is not the band", 50, kH - 43, 50, kH - 43, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        bar.HitTest(c.pressX, c.pressY);
        EXPECT_EQ(bar.IsDragging(), c.dragging);
        bar.OnRelease(c.releaseX, c.releaseY);
        EXPECT_EQ(commands, c.commands);
        EXPECT_TRUE(seeks.empty());
    }
    EXPECT_FALSE(bar.IsPlaying());  // played, then paused
}

TEST_F(PlayerBarInput, ControlsHideAfterTenQuietSecondsAndAPressOnlyShowsThem) {
    EXPECT_TRUE(bar.UpdateVisibility());
    now += PlayerControlBar::kHideAfterMs;
    EXPECT_TRUE(bar.UpdateVisibility());  // not more than ten seconds yet
    now += 1;
    EXPECT_FALSE(bar.UpdateVisibility());
    EXPECT_FALSE(bar.IsShown());

    // The press that brings them back does nothing else, nor does its release.
    Click(50, 21);
    EXPECT_TRUE(bar.IsShown());
    EXPECT_TRUE(commands.empty());
    Click(50, 21);
    EXPECT_EQ(commands, (std::vector<int>{PlayerControlBar::kCommandClose}));

    // A press anywhere counts as activity; so does a release.
    now += 9000;
    Click(400, 200);
    now += 9000;
    EXPECT_TRUE(bar.UpdateVisibility());

    // A drag keeps them up however long it takes.
    bar.HitTest(400, kBandY);
    now += 60000;
    EXPECT_TRUE(bar.UpdateVisibility());
    bar.OnRelease(400, kBandY);
    now += PlayerControlBar::kHideAfterMs + 1;
    EXPECT_FALSE(bar.UpdateVisibility());

    // Across the wrap of the millisecond clock.
    now = 0xFFFFF000u;
    bar.Show();
    now = 0x00001000u;  // 8 s later
    EXPECT_TRUE(bar.UpdateVisibility());
    now += 3000;
    EXPECT_FALSE(bar.UpdateVisibility());

    // A new title shows them too.
    bar.SetTitle("/videos/clip.mp4");
    EXPECT_TRUE(bar.IsShown());
}

}  // namespace
