// Scroll bars and scroll panels: the thumb's geometry, the panel's layout by scroll mode, and
// scrolling by dragging, paging and the wheel through the window manager's dispatchers and the
// input router, with panels and bars going away while the pointer works on them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/label.h"
#include "widgets/scroll_bar.h"
#include "widgets/scroll_panel.h"

namespace {

using test::Events;
using test::HeadlessScreen;
using test::RecordingWindow;

// ---- the thumb ----

ScrollThumb Thumb(int track, int64_t maximum, int64_t page, int minimumThumb = 12) {
    ScrollThumb t;
    t.trackLength = track;
    t.maximum = maximum;
    t.page = page;
    t.minimumThumb = minimumThumb;
    t.Build();
    return t;
}

TEST(ScrollThumbGeometry, LengthFromPageAndRange) {
    const struct {
        const char *name;
        int track;
        int64_t maximum, page;
        int length, maxPosition;
    } rows[] = {
        {"queue of 400 px in 159", 159, 400, 159, 63, 241},
        {"content that fits", 159, 100, 159, 159, 0},
        {"empty panel", 159, 0, 159, 159, 0},
        {"no range and no page", 159, 0, 0, 159, 0},
        {"long content keeps a thumb to grab", 159, 100000, 159, 12, 99841},
        {"track shorter than the least thumb", 10, 400, 10, 10, 0},
    };
    for (const auto &r : rows) {
        const ScrollThumb t = Thumb(r.track, r.maximum, r.page);
        EXPECT_EQ(t.thumbLength, r.length) << r.name;
        EXPECT_EQ(t.MaxPosition(), r.maxPosition) << r.name;
        EXPECT_EQ(t.top, 0.0f) << r.name;
        EXPECT_EQ(t.position, 0) << r.name;
    }
}

TEST(ScrollThumbGeometry, PositionsStayFiniteAndWithinTheTrack) {
    const struct {
        const char *name;
        int64_t maximum, page;
        int64_t set;
        float top;
        int position;
    } rows[] = {
        {"last page", 400, 159, 241, 241.0f / 400 * 159, 241},
        {"past the end stops at the end", 400, 159, 500, 96, 241},
        {"a negative position counts by its size", 400, 159, -20, 20.0f / 400 * 159, 20},
        {"the most negative int", 400, 159, INT_MIN, 96, 241},
        {"content that fits", 100, 159, 50, 0, 0},
        {"empty panel", 0, 159, 30, 0, 0},
        {"no range and no page", 0, 0, 7, 0, 0},
    };
    for (const auto &r : rows) {
        ScrollThumb t = Thumb(159, r.maximum, r.page);
        t.SetPosition(r.set);
        EXPECT_NEAR(t.top, r.top, 1e-3) << r.name;
        EXPECT_NEAR(t.bottom - t.top, t.thumbLength, 1e-3) << r.name;
        EXPECT_EQ(t.position, r.position) << r.name;
        // Moving a thumb that cannot move reports no change and stays at 0.
        t.Move(-1000.0f);
        EXPECT_EQ(t.position, 0) << r.name;
        EXPECT_EQ(t.top, 0.0f) << r.name;
    }
}

TEST(ScrollThumbGeometry, MovesAndPagesAcrossTheTrack) {
    ScrollThumb t = Thumb(159, 400, 159);
    EXPECT_FALSE(t.Move(0.0f));
    EXPECT_TRUE(t.Move(10.0f));
    EXPECT_EQ(t.position, 25);  // trunc(10 / 96 x 241)
    EXPECT_TRUE(t.Move(1000.0f));
    EXPECT_EQ(t.top, 96.0f);
    EXPECT_EQ(t.position, 241);
    EXPECT_FALSE(t.Move(5.0f));  // already at the end
    // One page moves the thumb 159 x 159 / 400 pixels: about 159 content pixels.
    EXPECT_NEAR(t.PageStep(), 63.2025f, 1e-3);
    t.Move(-1000.0f);
    t.Move(t.PageStep());
    EXPECT_NEAR(t.position, 159, 1);
    EXPECT_NEAR(t.Offset(), -2.0f / 159 * t.top, 1e-6);
    EXPECT_EQ(Thumb(159, 0, 0).PageStep(), 0.0f);
}

// ---- panels without a display ----

// A screen with a router in front of the window manager, as the program has it.
class ScrollScreen : public HeadlessScreen {
protected:
    void SetUp() override {
        HeadlessScreen::SetUp();
        input_ = std::make_unique<test::RoutedInput>(env_.get());
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        input_.reset();
        HeadlessScreen::TearDown();
    }

    // A panel at the queue's place with `rows` rows of 40 pixels.
    ZScrollPanel *MakePanel(int rows, int mode = ZScrollPanel::kAlwaysBar, int x = 43, int y = 284,
                            int w = 714, int h = 159) {
        GLWindowManager::Guard hold;
        auto *panel = new ZScrollPanel(x, y, w, h);
        panel->SetThumbDragColour(&kDragColour);
        panel->SetScrollMode(mode);
        AddRows(panel, rows, 0);
        return panel;
    }
    // Rows `first` to `first + count - 1`, each 40 pixels below the one before.
    std::vector<RecordingWindow *> AddRows(ZScrollPanel *panel, int count, int first) {
        GLWindowManager::Guard hold;
        std::vector<RecordingWindow *> rows;
        for (int i = first; i < first + count; ++i)
            rows.push_back(Make("row" + std::to_string(i), 600, kRow, panel, 12, i * kRow));
        panel->UpdateLayout();
        return rows;
    }
    static Point BarPoint(ZScrollPanel *panel, int y) {
        int r[4];
        panel->GetScrollBar()->GetScreenRect(r);
        return {(r[0] + r[2]) / 2, r[1] + y};
    }
    static int BottomOf(GLWindow *window) {
        const PixelBox box = window->GetClippedRect();
        return box.y + box.height;
    }

    static constexpr int kRow = 40;
    static constexpr uint32_t kDragColour = 0xFFD2C2B8u;  // (184, 194, 210, 255)
    std::unique_ptr<test::RoutedInput> input_;
};

// A pointer set as the router delivers it: the primary one presses with the left button, the
// second one with any button.
struct PointerSet {
    const char *name;
    std::function<void(test::RoutedInput &, const Point &)> press, move, release;
};

const PointerSet kPointerSets[] = {
    {"primary pointer, left button",
     [](test::RoutedInput &in, const Point &p) { in.Press(p, kInputButtonLeft); },
     [](test::RoutedInput &in, const Point &p) { in.Move(p); },
     [](test::RoutedInput &in, const Point &p) { in.Release(p, kInputButtonLeft); }},
    {"second pointer, right button",
     [](test::RoutedInput &in, const Point &p) { in.AltPress(p, kInputButtonRight); },
     [](test::RoutedInput &in, const Point &p) { in.AltMove(p); },
     [](test::RoutedInput &in, const Point &p) { in.AltRelease(p, kInputButtonRight); }},
};

// Records every position a panel reports.
struct Positions {
    std::vector<int> seen;
    static void OnScroll(ZScrollPanel *, int position, void *user) {
        static_cast<Positions *>(user)->seen.push_back(position);
    }
};

TEST_F(ScrollScreen, LaysOutRowsAndScrollsToTheLastPage) {
    ZScrollPanel *panel = MakePanel(10);  // rows reach 400
    Positions positions;
    panel->SetScrollCallback(&Positions::OnScroll, &positions);
    Pass();
    ZScrollBar *bar = panel->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(panel->GetMaxScroll(), 241);
    EXPECT_EQ(bar->GetThumb().thumbLength, 63);
    EXPECT_TRUE(bar->IsThumbVisible());
    // The bar stands at the panel's right edge, as tall as the panel.
    int r[4];
    bar->GetScreenRect(r);
    EXPECT_EQ((std::vector<int>{r[0], r[1], r[2], r[3]}),
              (std::vector<int>{757 - ZScrollBar::kWidthWithoutSkin, 284, 757, 443}));

    panel->ScrollTo(241);
    Pass();
    const std::vector<GLWindow *> rows = panel->GetChildren();
    EXPECT_EQ(BottomOf(rows.back()), 284 + 159);
    EXPECT_FLOAT_EQ(panel->GetCamera()->GetEye().y, 241 * -(2.0f / 159));
    EXPECT_EQ(bar->GetPosition(), 241);
    // Beyond the end: nothing moves and nobody hears of it.
    panel->ScrollTo(242);
    panel->ScrollTo(-1);
    EXPECT_EQ(panel->GetScrollPosition(), 241);
    EXPECT_EQ(positions.seen, (std::vector<int>{241}));

    // The eye itself, in the panel's units: taken between the bounds, refused beyond them.
    const float unit = 2.0f / 159;
    const struct {
        float eye;
        int position;
    } eyes[] = {{-120 * unit, 120}, {0.0f, 0}, {0.01f, 0}, {-241 * unit, 241}, {-242 * unit, 241}};
    for (const auto &e : eyes) {
        panel->SetEye(e.eye);
        EXPECT_EQ(panel->GetScrollPosition(), e.position) << e.eye;
    }
    Pass();
    EXPECT_EQ(BottomOf(rows.back()), 284 + 159);
    EXPECT_EQ(positions.seen, (std::vector<int>{241}));

    // Laying out again and again keeps the view where it is.
    for (int i = 0; i < 5; ++i) panel->UpdateLayout();
    Pass();
    EXPECT_EQ(panel->GetScrollPosition(), 241);
    EXPECT_EQ(BottomOf(rows.back()), 284 + 159);
}

TEST_F(ScrollScreen, ScrollModeDecidesTheBar) {
    const struct {
        int mode;
        int rows;
        bool bar;
    } cases[] = {
        {ZScrollPanel::kNoBar, 2, false},         {ZScrollPanel::kNoBar, 10, false},
        {ZScrollPanel::kAlwaysBar, 2, true},      {ZScrollPanel::kAlwaysBar, 10, true},
        {ZScrollPanel::kBarWhenNeeded, 2, false}, {ZScrollPanel::kBarWhenNeeded, 10, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + ", rows " + std::to_string(c.rows));
        ZScrollPanel *panel = MakePanel(c.rows, c.mode);
        Pass();
        ZScrollBar *bar = panel->GetScrollBar();
        EXPECT_EQ(bar != nullptr, c.bar);
        const bool overflow = c.rows * kRow > 159;
        if (bar) {
            EXPECT_EQ(bar->IsThumbVisible(), overflow);
        }
        EXPECT_EQ(panel->GetScrollPosition(), 0);
        // Without a bar the content is still scrolled by the program.
        panel->ScrollTo(overflow ? 100 : 0);
        EXPECT_EQ(panel->GetScrollPosition(), overflow ? 100 : 0);
        panel->Destroy();
        Pass();
    }
}

TEST_F(ScrollScreen, EmptyFullEmptyCycleKeepsPositionsSound) {
    ZScrollPanel *panel = MakePanel(0);
    Pass();
    auto expectSound = [&](const char *step, int position) {
        ZScrollBar *bar = panel->GetScrollBar();
        ASSERT_NE(bar, nullptr) << step;
        EXPECT_EQ(bar->GetPosition(), position) << step;
        EXPECT_EQ(panel->GetScrollPosition(), position) << step;
        EXPECT_TRUE(std::isfinite(panel->GetCamera()->GetEye().y)) << step;
    };
    // An empty panel in mode 1 has a bar whose thumb fills its track.
    expectSound("empty", 0);
    EXPECT_FALSE(panel->GetScrollBar()->IsThumbVisible());

    std::vector<RecordingWindow *> rows = AddRows(panel, 20, 0);
    Pass();
    expectSound("full", 0);
    panel->ScrollTo(panel->GetMaxScroll());
    expectSound("scrolled to the end", 20 * kRow - 159);

    for (RecordingWindow *row : rows) row->Destroy();
    panel->UpdateLayout();
    expectSound("emptied", 0);
    EXPECT_EQ(panel->GetCamera()->GetEye().y, 0.0f);
    Pass();
    expectSound("after the pass", 0);
}

TEST_F(ScrollScreen, ThumbDragRunsThroughTheCaptureAndStopsAtTheEnds) {
    ZScrollPanel *panel = MakePanel(10);
    Positions positions;
    panel->SetScrollCallback(&Positions::OnScroll, &positions);
    Pass();
    ZScrollBar *bar = panel->GetScrollBar();
    const uint32_t normal = bar->GetThumbTint();

    for (const PointerSet &set : kPointerSets) {
        SCOPED_TRACE(set.name);
        positions.seen.clear();
        set.press(*input_, BarPoint(panel, 30));
        EXPECT_TRUE(bar->IsDragging());
        EXPECT_EQ(GLWindowManager::GetCapture(), bar);
        EXPECT_EQ(bar->GetThumbTint(), kDragColour);
        // Down past the bar and out of the window, then back up past the top.
        for (int y : {40, 60, 100, 200, 400, 900}) set.move(*input_, BarPoint(panel, y));
        set.move(*input_, {2000, 2000});
        // The thumb waits at the end until the pointer is back where it holds the thumb.
        set.move(*input_, BarPoint(panel, 800));
        EXPECT_EQ(panel->GetScrollPosition(), 241);
        for (int y : {300, 50, -400}) set.move(*input_, BarPoint(panel, y));
        set.release(*input_, test::kOutside);

        ASSERT_FALSE(positions.seen.empty());
        const auto top = std::max_element(positions.seen.begin(), positions.seen.end());
        EXPECT_EQ(*top, 241);
        EXPECT_TRUE(std::is_sorted(positions.seen.begin(), top + 1));
        EXPECT_TRUE(std::is_sorted(top, positions.seen.end(), std::greater<int>()));
        EXPECT_EQ(positions.seen.back(), 0);
        EXPECT_EQ(*std::min_element(positions.seen.begin(), positions.seen.end()), 0);
        EXPECT_EQ(panel->GetScrollPosition(), 0);
        EXPECT_FALSE(bar->IsDragging());
        EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
        EXPECT_EQ(bar->GetThumbTint(), normal);
    }
}

TEST_F(ScrollScreen, BarReplacedMidDragLeavesNoDeadCapture) {
    ZScrollPanel *panel = MakePanel(10);
    RecordingWindow *other = Make("other", 50, 50, nullptr, 10, 10);
    Pass();
    ZScrollBar *bar = panel->GetScrollBar();
    GLWindowManager::OnButtonDown(BarPoint(panel, 30), kInputButtonLeft, 0);
    ASSERT_EQ(GLWindowManager::GetCapture(), bar);

    // A row arrives while the thumb is held: the layout makes a new bar.
    AddRows(panel, 1, 10);
    EXPECT_NE(panel->GetScrollBar(), bar);
    EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
    log_.Take();
    // Before any frame pass has removed the old bar, presses reach windows again.
    test::Click(other);
    const Events events = log_.Take();
    for (const char *event : {"other.Down", "other.Click", "other.Up"})
        EXPECT_NE(std::find(events.begin(), events.end(), event), events.end()) << event;
    Pass();
    EXPECT_FALSE(GLWindowManager::IsAlive(bar));
}

TEST_F(ScrollScreen, TrackClicksPageByOnePage) {
    ZScrollPanel *panel = MakePanel(10);
    Pass();
    ZScrollBar *bar = panel->GetScrollBar();
    const struct {
        int y;  // in the bar
        int position;
    } clicks[] = {
        {120, 158},  // below the thumb: 159 content pixels, less truncation
        {150, 241},  // the next page stops at the end
        {5, 241 - 158},
        {2, 0},
    };
    for (const PointerSet &set : kPointerSets) {
        SCOPED_TRACE(set.name);
        for (const auto &c : clicks) {
            const Point at = BarPoint(panel, c.y);
            set.press(*input_, at);
            set.release(*input_, at);
            EXPECT_FALSE(bar->IsDragging()) << c.y;
            EXPECT_NEAR(panel->GetScrollPosition(), c.position, 1) << c.y;
            EXPECT_EQ(panel->GetScrollPosition(), bar->GetPosition()) << c.y;
        }
    }
    // A right press of the primary pointer pages nothing.
    input_->Press(BarPoint(panel, 120), kInputButtonRight);
    EXPECT_EQ(panel->GetScrollPosition(), 0);
}

TEST_F(ScrollScreen, WheelScrollsTheFirstPanelUnderThePointerToBothEnds) {
    ZScrollPanel *panel = MakePanel(10);
    Pass();
    const Point over{300, 350};
    const struct {
        int from, notches, to;
    } turns[] = {
        {20, 1, 10},     // a notch away from the user scrolls 10 pixels towards the top
        {5, 1, 0},       // and stops at the top
        {0, 3, 0},       //
        {10, -2, 30},    //
        {236, -1, 241},  // the last step stops at the end
        {241, -4, 241},  //
        {100, 0, 100},   // a part notch scrolls nothing
    };
    for (const auto &t : turns) {
        panel->ScrollTo(t.from);
        input_->Wheel(over, t.notches);
        EXPECT_EQ(panel->GetScrollPosition(), t.to) << t.from << " by " << t.notches;
    }
    // The window under the pointer still gets the wheel after the panel scrolled.
    panel->ScrollTo(0);
    Pass();
    log_.Take();
    input_->Wheel(over, -1);
    EXPECT_EQ(log_.Take(), Events{"row1.Wheel-1"});
    // Nowhere near a panel: nothing scrolls.
    input_->Wheel(test::kOutside, -1);
    EXPECT_EQ(panel->GetScrollPosition(), 10);
}

TEST_F(ScrollScreen, OverlappingPanelsLeaveTheWheelToTheFirstMade) {
    ZScrollPanel *first = MakePanel(10, ZScrollPanel::kAlwaysBar, 100, 100, 300, 159);
    ZScrollPanel *second = MakePanel(10, ZScrollPanel::kAlwaysBar, 200, 150, 300, 159);
    second->BringToFront();
    Pass();
    input_->Wheel({250, 200}, -1);
    EXPECT_EQ(first->GetScrollPosition(), 10);
    EXPECT_EQ(second->GetScrollPosition(), 0);
    input_->Wheel({450, 300}, -1);  // only the second one here
    EXPECT_EQ(second->GetScrollPosition(), 10);
}

TEST_F(ScrollScreen, BarOfADeletedPanelReachesNothing) {
    ZScrollPanel *panel = MakePanel(10);
    Pass();
    ZScrollBar *bar = panel->GetScrollBar();
    panel->Destroy();
    Pass();  // the panel is deleted; its bar waits for the next pass
    ASSERT_FALSE(GLWindowManager::IsAlive(panel));
    ASSERT_TRUE(GLWindowManager::IsAlive(bar));
    EXPECT_EQ(bar->GetPanel(), nullptr);
    // A drag step or a page that was already on its way must not reach the freed panel.
    bar->MoveThumb(30.0f);
    Pass();
    EXPECT_FALSE(GLWindowManager::IsAlive(bar));
}

// Aborts the test program when a run does not finish in time: a deadlock would otherwise
// only show as CTest's time-out, without saying where.
class Watchdog {
public:
    explicit Watchdog(const char *what, std::chrono::seconds limit)
        : thread_([this, what, limit] {
              std::unique_lock<std::mutex> hold(mutex_);
              if (!done_cv_.wait_for(hold, limit, [this] { return done_; })) {
                  std::fprintf(stderr, "watchdog: %s did not finish\n", what);
                  std::abort();
              }
          }) {}
    ~Watchdog() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            done_ = true;
        }
        done_cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_cv_;
    bool done_ = false;
    std::thread thread_;
};

TEST_F(ScrollScreen, WheelWhilePanelsComeAndGoNeverDeadlocks) {
    MakePanel(10);  // one that stays, so every turn has something to search
    Pass();
    Watchdog watchdog("wheel against panels made and deleted", std::chrono::seconds(120));
    std::atomic<bool> stop{false};
    std::atomic<int> turns{0};
    std::thread ui([&] {
        for (int i = 0; !stop; ++i) {
            input_->Wheel({300 + i % 200, 300}, i % 2 ? 1 : -1);
            ++turns;
        }
    });
    int rounds = 0;
    test::WaitFor([&] {
        ZScrollPanel *list = MakePanel(8, ZScrollPanel::kBarWhenNeeded, 250, 280, 140, 100);
        Pass();
        list->Destroy();
        Pass();
        return ++rounds >= 200 && turns.load() >= 200;
    });
    stop = true;
    ui.join();
    EXPECT_GE(rounds, 200);
    EXPECT_GE(turns.load(), 200);
}

// ---- on the screen ----

class ScrollPanelGl : public test::SkinnedScreen {
protected:
    void SetUp() override {
        SkinnedScreen::SetUp();
        input_ = std::make_unique<test::RoutedInput>(&harness_.Env());
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        input_.reset();
        SkinnedScreen::TearDown();
    }
    std::unique_ptr<test::RoutedInput> input_;
};

TEST_F(ScrollPanelGl, ScrollsByDragPageAndWheelAndHitsRowsWhereTheyShow) {
    ZScrollPanel *panel = nullptr;
    std::vector<ZLabel *> rows;
    {
        GLWindowManager::Guard hold;
        panel = new ZScrollPanel(43, 284, 714, 159);
        for (int i = 0; i < 10; ++i)
            rows.push_back(new ZLabel(12, i * 40, 600, 40, "File " + std::to_string(i),
                                      ZLabel::kAlignLeft, panel));
        panel->UpdateLayout();
    }
    Frame();
    ZScrollBar *bar = panel->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    const SkinRect &back = ZScrollBar::GetSkinBackRect();
    const SkinRect &fwd = ZScrollBar::GetSkinFwdRect();
    EXPECT_EQ(bar->GetSize(), (std::pair{back.width, 159}));
    const Point o = Origin(bar);
    // The thumb's top cap over the track: its own cap at the top, its stretched last row below.
    auto expectThumbAt = [&](int top) {
        ExpectPiece(fwd, o.x, o.y + top, test::kOpaqueWhite, [&](int i, int j) {
            const int row = top + j < back.height ? top + j : back.height - 1;
            return test::Over(Texel(back, i, row), test::kOpaqueWhite, {0, 0, 0, 255});
        });
    };
    expectThumbAt(0);
    EXPECT_EQ(GLWindowManager::WindowAt({300, 284 + 2}), rows[0]);

    // Dragged down past the end of the track.
    GLWindowManager::OnButtonDown({o.x + 8, o.y + 20}, kInputButtonLeft, 0);
    test::MovePointer({o.x + 8, o.y + 400});
    test::ReleaseAt({o.x + 8, o.y + 400});
    EXPECT_EQ(panel->GetScrollPosition(), 241);
    Frame();
    expectThumbAt(159 - 63);
    // The rows are hit where they now show: row 6 starts 241 - 240 pixels above the top.
    EXPECT_EQ(GLWindowManager::WindowAt({300, 284 + 2}), rows[6]);
    EXPECT_EQ(GLWindowManager::WindowAt({300, 284 + 157}), rows[9]);

    // A page up, then the wheel the rest of the way.
    GLWindowManager::OnButtonDown({o.x + 8, o.y + 10}, kInputButtonLeft, 0);
    GLWindowManager::OnButtonUp({o.x + 8, o.y + 10}, kInputButtonLeft, 0);
    EXPECT_NEAR(panel->GetScrollPosition(), 241 - 159, 1);
    input_->Wheel({300, 350}, 20);
    EXPECT_EQ(panel->GetScrollPosition(), 0);
    Frame();
    expectThumbAt(0);
    EXPECT_EQ(GLWindowManager::WindowAt({300, 284 + 45}), rows[1]);
}

// The four tints of a bar in each form, given to a panel (which hands them to its bar) or to a
// bar of its own, and shown while a thumb is held by either pointer set: the drag tints from
// the press to the release, the normal ones before and after.
TEST_F(ScrollPanelGl, BarTintsFollowTheDragOfEitherPointer) {
    const SkinRect &back = ZScrollBar::GetSkinBackRect();
    const SkinRect &fwd = ZScrollBar::GetSkinFwdRect();
    const int barWidth = ZScrollBar::GetSkinSize().first;
    ASSERT_EQ(barWidth, back.width);
    ASSERT_EQ(ZScrollBar::GetSkinSize().second, back.height);
    const uint32_t track = PackRgba(200, 150, 100, 255), trackDrag = PackRgba(100, 200, 150, 255),
                   thumb = PackRgba(150, 100, 200, 255), thumbDrag = PackRgba(184, 194, 210, 255);
    // Every row ends with a bar at the queue's place: 159 pixels of a 400-pixel range.
    const int x = 757 - barWidth, y = 284;
    auto panelWithRows = [&](const std::function<void(ZScrollPanel *)> &colour) {
        GLWindowManager::Guard hold;
        auto *panel = new ZScrollPanel(43, y, 714, 159);
        colour(panel);
        for (int i = 0; i < 10; ++i) new ZLabel(12, i * 40, 600, 40, "", ZLabel::kAlignLeft, panel);
        panel->UpdateLayout();
        return panel;
    };
    const struct {
        const char *name;
        std::function<ZScrollBar *()> make;  // the bar, after one frame
        const PointerSet &pointer;
    } rows[] = {
        {"panel, byte forms",
         [&] {
             ZScrollPanel *panel = panelWithRows([&](ZScrollPanel *p) {
                 p->SetTrackColour(200, 150, 100, 255);
                 p->SetTrackDragColour(100, 200, 150, 255);
                 p->SetThumbColour(150, 100, 200, 255);
                 p->SetThumbDragColour(&thumbDrag);
             });
             Frame();
             return panel->GetScrollBar();
         },
         kPointerSets[0]},
        {"panel, packed forms",
         [&] {
             ZScrollPanel *panel = panelWithRows([&](ZScrollPanel *p) {
                 p->SetTrackColour(&track);
                 p->SetTrackDragColour(&trackDrag);
                 p->SetThumbColour(&thumb);
                 p->SetThumbDragColour(&thumbDrag);
             });
             Frame();
             return panel->GetScrollBar();
         },
         kPointerSets[1]},
        {"bar of its own, byte forms, range set later",
         [&] {
             auto *bar = Make<ZScrollBar>(x, y, barWidth, 159, 10, 3);
             bar->SetTrackColour(200, 150, 100, 255);
             bar->SetTrackDragColour(100, 200, 150, 255);
             bar->SetThumbColour(150, 100, 200, 255);
             bar->SetThumbDragColour(184, 194, 210, 255);
             Frame();
             bar->SetRange(0, 400, 159);
             Frame();
             return bar;
         },
         kPointerSets[1]},
    };
    // The thumb's top cap at `top` over the track's stretched last row, and the track alone
    // further down.
    auto expectTints = [&](int top, uint32_t trackTint, uint32_t thumbTint) {
        const auto trackAt = [&](int i, int row) {
            return test::Over(Texel(back, i, std::min(row, back.height - 1)), trackTint,
                              {0, 0, 0, 255});
        };
        ExpectPiece(fwd, x, y + top, thumbTint, [&](int i, int j) { return trackAt(i, top + j); });
        const int below = top + 63 + 4;
        ExpectBlock(x + 1, y + below, barWidth - 2, 8,
                    [&](int i, int j) { return trackAt(i + 1, below + j); });
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZScrollBar *bar = row.make();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetThumb().thumbLength, 63);
        expectTints(0, track, thumb);

        row.pointer.press(*input_, {x + barWidth / 2, y + 20});
        Frame();
        expectTints(0, trackDrag, thumbDrag);
        row.pointer.move(*input_, {x + barWidth / 2, y + 50});
        Frame();
        expectTints(30, trackDrag, thumbDrag);
        EXPECT_NEAR(bar->GetPosition(), 30 * 241 / 96, 1);
        row.pointer.release(*input_, test::kOutside);
        Frame();
        expectTints(30, track, thumb);
        EXPECT_EQ(GLWindowManager::GetCapture(), nullptr);
        GLWindowManager::DestroyAll();
    }
}

TEST_F(ScrollPanelGl, EmptyPanelShowsATrackWithoutAThumb) {
    ZScrollPanel *panel = Make<ZScrollPanel>(43, 284, 714, 159);
    panel->UpdateLayout();
    Frame();
    ZScrollBar *bar = panel->GetScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->IsThumbVisible());
    EXPECT_EQ(bar->GetPosition(), 0);
    const SkinRect &back = ZScrollBar::GetSkinBackRect();
    const Point o = Origin(bar);
    ExpectPiece(back, o.x, o.y, test::kOpaqueWhite);
    // The wheel over it finds nothing to scroll.
    input_->Wheel({300, 350}, -3);
    EXPECT_EQ(panel->GetScrollPosition(), 0);
}

}  // namespace
