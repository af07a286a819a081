// The combo box: where its list goes, how it opens and closes with its animations on a clock of
// the test's own, the router hooks it borrows and gives back on every way of closing, choosing
// on the press, and a loader thread filling and selecting while the list opens and closes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gl/text.h"
#include "tests/support/test_support.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/combo_box.h"

namespace {

using test::Events;
using test::RecordingWindow;

// ---- placement ----

TEST(ComboListPlacement, RowsFitAThirdOfTheScreenAndOpenWhereThereIsRoom) {
    const int box[4] = {108, 244, 248, 266};
    const int low[4] = {108, 420, 248, 442};
    const int row = ComboRowHeight(12);
    ASSERT_EQ(row, 19);
    const struct {
        const int *box;
        int items, height;
        bool downward;
        int y;
    } rows[] = {
        {box, 1, 21, true, 266},    {box, 8, 154, true, 266},
        {box, 20, 173, true, 266},  // 19 + (161 / 19) x 19 rows at most, and the frame
        {low, 1, 21, true, 442},    {low, 3, 59, false, 420},  // 442 + 59 reaches past the screen
        {low, 20, 173, false, 420},
    };
    for (const auto &r : rows) {
        const ComboListPlacement p = PlaceComboList(r.box, r.items, row, 485);
        EXPECT_EQ(p.height, r.height) << r.items;
        EXPECT_EQ(p.downward, r.downward) << r.items;
        EXPECT_EQ(p.y, r.y) << r.items;
        EXPECT_EQ(p.x, 108);
        EXPECT_EQ(p.width, 140);
    }
    // A list that would end exactly on the screen's last row opens upward.
    const int edge[4] = {0, 400, 100, 464};
    EXPECT_FALSE(PlaceComboList(edge, 1, row, 485).downward);
    // No rows to measure by: no division, just the frame.
    EXPECT_EQ(PlaceComboList(box, 5, 0, 485).height, 2);
}

TEST(ComboListPlacement, PressesOnTheListAndTheUpwardGrowth) {
    ComboListPlacement down{100, 266, 140, 173, true};
    ComboListPlacement up{100, 420, 140, 173, false};
    const struct {
        const ComboListPlacement *p;
        int x, y;
        bool inside;
    } presses[] = {
        {&down, 100, 266, true}, {&down, 240, 439, true},  {&down, 241, 300, false},
        {&down, 99, 300, false}, {&down, 150, 440, false}, {&down, 150, 265, false},
        {&up, 100, 247, true},   {&up, 240, 420, true},    {&up, 150, 421, false},
        {&up, 150, 246, false},  {&up, 60, 300, false},  // left of an upward list
    };
    for (const auto &p : presses) EXPECT_EQ(p.p->Contains(p.x, p.y), p.inside) << p.x << "," << p.y;
    // While well short of its height an upward list overlaps the box by 2 pixels.
    EXPECT_EQ(up.UpwardTop(1), 420 - 1 + 2);
    EXPECT_EQ(up.UpwardTop(164), 420 - 164 + 2);
    EXPECT_EQ(up.UpwardTop(165), 420 - 165);
    EXPECT_EQ(up.UpwardTop(173), 420 - 173);
}

// ---- on the screen ----

std::atomic<uint32_t> g_now{1000};
uint32_t TestClock(void *) {
    return g_now.load();
}

struct Sentinel {
    int calls = 0;
    static void Hook(int, const POINT *, int, void *user) {
        ++static_cast<Sentinel *>(user)->calls;
    }
};

// Records the selection callback, and whether the window-manager lock was held while it ran.
// Any thread may choose.
struct Chosen {
    static void OnSelect(ZComboBox *, int index, void *user) {
        auto *self = static_cast<Chosen *>(user);
        const bool held = GLWindowManager::HoldsLock();
        std::lock_guard<std::mutex> hold(self->mutex);
        self->indexes.push_back(index);
        self->lockHeld = self->lockHeld || held;
    }
    std::vector<int> Indexes() {
        std::lock_guard<std::mutex> hold(mutex);
        return indexes;
    }

    std::mutex mutex;
    std::vector<int> indexes;
    bool lockHeld = false;
};

const char *const kDestinations[] = {"Movies", "Documents", "Desktop", "Source folder",
                                     "Choose folder"};

class ComboOnScreen : public test::SkinnedScreen {
protected:
    void SetUp() override {
        SkinnedScreen::SetUp();
        input_ = std::make_unique<test::RoutedInput>(&harness_.Env());
        input_->Router().SetButtonDownHook(&Sentinel::Hook, &down_);
        input_->Router().SetAltButtonDownHook(&Sentinel::Hook, &altDown_);
        g_now = 1000;
        under_ = Make<RecordingWindow>("under", &log_);
        under_->Create(GL_RGBA, 200, 100, false, true, true, nullptr);
        under_->Move(500, 50);
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        input_.reset();
        SkinnedScreen::TearDown();
    }

    // The destination chooser of the main window.
    ZComboBox *MakeCombo(int x = 108, int y = 244, int items = 5, const char *font = nullptr) {
        GLWindowManager::Guard hold;
        const int h = ZComboBox::GetSkinButtonHeight();
        auto *box = font ? new ZComboBox(x, y, 140, h, font, 12, nullptr)
                         : new ZComboBox(x, y, 140, h, "Movies", nullptr);
        for (int i = 0; i < items; ++i)
            box->AddItem(i < 5 ? std::string(kDestinations[i]) : "Item " + std::to_string(i));
        box->SetAnimationClock(&TestClock, nullptr);
        box->SetSelectionCallback(&Chosen::OnSelect, &chosen_);
        return box;
    }
    void Advance(uint32_t ms) {
        g_now += ms;
        Frame();
    }
    // Opens the list and lets it grow to its full height.
    void Open(ZComboBox *box) {
        input_->Click(test::CentreOf(box));
        ASSERT_TRUE(box->IsOpen());
        Advance(ZComboBox::kOpenMs);
        Frame();
    }
    void ExpectHooksOf(GLWindow *owner) {
        InputButtonHook fn = nullptr, altFn = nullptr;
        void *user = nullptr, *altUser = nullptr;
        input_->Router().GetButtonDownHook(&fn, &user);
        input_->Router().GetAltButtonDownHook(&altFn, &altUser);
        if (owner) {
            EXPECT_EQ(fn, &ZComboBox::CloseListHook);
            EXPECT_EQ(altFn, &ZComboBox::CloseListHook);
            EXPECT_EQ(user, owner);
            EXPECT_EQ(altUser, owner);
            return;
        }
        EXPECT_EQ(fn, &Sentinel::Hook);
        EXPECT_EQ(altFn, &Sentinel::Hook);
        EXPECT_EQ(user, &down_);
        EXPECT_EQ(altUser, &altDown_);
    }
    static std::vector<GLWindow *> Rows(ZComboBox *box) { return box->GetList()->GetChildren(); }

    std::unique_ptr<test::RoutedInput> input_;
    Sentinel down_, altDown_;
    test::EventLog log_;
    RecordingWindow *under_ = nullptr;
    Chosen chosen_;
};

TEST_F(ComboOnScreen, OpensGrowsAndClosesOnAPressElsewhereWhichGoesOn) {
    ZComboBox *box = MakeCombo();
    box->SetListScrollMode(ZScrollPanel::kNoBar);
    Frame();
    ExpectHooksOf(nullptr);

    input_->Click(test::CentreOf(box));
    EXPECT_EQ(down_.calls, 1);  // the press that opened it still passed the old hook
    ExpectHooksOf(box);
    const ComboListPlacement p = box->GetListPlacement();
    EXPECT_EQ(p.height, 5 * ComboRowHeight(GetSkinFontSize()) + 2);
    EXPECT_TRUE(p.downward);
    EXPECT_EQ(p.y, 244 + ZComboBox::GetSkinButtonHeight());
    Frame();
    const int early = box->GetList()->GetSize().second;
    Advance(ZComboBox::kOpenMs / 2);
    const int halfway = box->GetList()->GetSize().second;
    EXPECT_LT(early, halfway);
    EXPECT_LT(halfway, p.height);
    Advance(ZComboBox::kOpenMs);
    EXPECT_EQ(box->GetList()->GetSize(), (std::pair{140, p.height}));
    EXPECT_EQ(box->GetList()->GetScrollBar(), nullptr);

    // A press outside: the hooks go back as they were, and the press reaches the window there.
    log_.Take();
    input_->Press(test::CentreOf(under_));
    ExpectHooksOf(nullptr);
    EXPECT_EQ(down_.calls, 1);
    EXPECT_FALSE(box->IsOpen());
    const Events events = log_.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "under.Down"), events.end());
    input_->Release(test::CentreOf(under_));

    // It shrinks for 150 ms of the clock and then goes.
    ZScrollPanel *list = box->GetList();
    Advance(ZComboBox::kCloseMs - 1);
    EXPECT_EQ(box->GetList(), list);
    EXPECT_LT(list->GetSize().second, p.height);
    Advance(2);
    EXPECT_EQ(box->GetList(), nullptr);
    Frame();
    EXPECT_FALSE(GLWindowManager::IsAlive(list));
    // The next press anywhere runs the old hook again.
    input_->Click({20, 20});
    EXPECT_EQ(down_.calls, 2);
    EXPECT_TRUE(chosen_.Indexes().empty());
}

// Closed before it has finished growing, the list stops growing and shrinks from the height it
// reached, not from its full height.
TEST_F(ComboOnScreen, ClosedWhileGrowingShrinksFromWhereItIs) {
    ZComboBox *box = MakeCombo();
    Frame();
    input_->Click(test::CentreOf(box));
    Advance(ZComboBox::kOpenMs / 2);
    ZScrollPanel *list = box->GetList();
    const int reached = list->GetSize().second;
    ASSERT_LT(reached, box->GetListPlacement().height);
    input_->Click(test::CentreOf(under_));
    ASSERT_FALSE(box->IsOpen());
    int last = reached;
    for (uint32_t t = 10; t < ZComboBox::kCloseMs; t += 10) {
        Advance(10);
        ASSERT_EQ(box->GetList(), list) << t;
        const int height = list->GetSize().second;
        EXPECT_LE(height, last) << t;
        last = height;
    }
    EXPECT_LT(last, reached);
    Advance(20);
    EXPECT_EQ(box->GetList(), nullptr);
}

TEST_F(ComboOnScreen, PressOnARowChoosesItAtOnce) {
    ZComboBox *box = MakeCombo();
    Frame();
    Open(box);
    const std::vector<GLWindow *> rows = Rows(box);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(GLWindowManager::WindowAt(test::CentreOf(rows[2])), rows[2]);

    input_->Press(test::CentreOf(rows[2]));
    // Chosen on the press, before any release, with no lock of the toolkit held.
    EXPECT_EQ(chosen_.Indexes(), std::vector<int>{2});
    EXPECT_FALSE(chosen_.lockHeld);
    EXPECT_EQ(box->GetSelected(), 2);
    EXPECT_EQ(box->GetText(), "Desktop");
    EXPECT_FALSE(box->IsOpen());
    ExpectHooksOf(nullptr);
    input_->Release(test::CentreOf(rows[2]));
    EXPECT_EQ(chosen_.Indexes(), std::vector<int>{2});
    Advance(ZComboBox::kCloseMs);
    EXPECT_EQ(box->GetList(), nullptr);

    // What changes nothing and calls nobody.
    box->Select(5);
    box->Select(-1);
    box->RemoveItem(9);
    box->RemoveItem(-1);
    box->AddItem("");
    box->AddItem(static_cast<const char *>(nullptr));
    box->AddItem(L"");
    box->AddItem("\xff\xfe");  // not UTF-8
    EXPECT_EQ(box->GetItemCount(), 5);
    EXPECT_EQ(box->GetItemText(9), "");
    EXPECT_EQ(box->GetSelected(), 2);
    EXPECT_EQ(chosen_.Indexes(), std::vector<int>{2});
    box->Select(1);
    EXPECT_EQ(chosen_.Indexes(), (std::vector<int>{2, 1}));
    EXPECT_EQ(box->GetText(), "Documents");
}

// The primary pointer opens the list and chooses a row with its left button only; the second
// pointer with any button. Either closes the list with a press outside it, which goes on.
TEST_F(ComboOnScreen, EitherPointerOpensChoosesAndCloses) {
    ZComboBox *box = MakeCombo();
    box->SetListScrollMode(ZScrollPanel::kNoBar);
    Frame();
    const struct {
        const char *name;
        bool alt;
        int button;
        bool opens;
    } rows[] = {
        {"left button", false, kInputButtonLeft, true},
        {"right button", false, kInputButtonRight, false},
        {"second pointer, right button", true, kInputButtonRight, true},
        {"second pointer, middle button", true, kInputButtonMiddle, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        auto click = [&](const Point &at) {
            if (row.alt) {
                input_->AltPress(at, row.button);
                input_->AltRelease(at, row.button);
            } else {
                input_->Click(at, row.button);
            }
        };
        Sentinel &passed = row.alt ? altDown_ : down_;
        const int calls = passed.calls;
        click(test::CentreOf(box));
        // The press that opened the list still passed the hook that was there.
        EXPECT_EQ(passed.calls, calls + 1);
        EXPECT_EQ(box->IsOpen(), row.opens);
        if (!row.opens) {
            EXPECT_EQ(box->GetList(), nullptr);
            ExpectHooksOf(nullptr);
            continue;
        }
        ExpectHooksOf(box);
        Advance(ZComboBox::kOpenMs);
        Frame();
        const size_t chosen = chosen_.Indexes().size();
        click(test::CentreOf(Rows(box)[3]));
        EXPECT_FALSE(box->IsOpen());
        ExpectHooksOf(nullptr);
        EXPECT_EQ(chosen_.Indexes().size(), chosen + 1);
        EXPECT_EQ(box->GetText(), "Source folder");
        Advance(ZComboBox::kCloseMs + 1);
        EXPECT_EQ(box->GetList(), nullptr);
    }

    input_->AltPress(test::CentreOf(box), kInputButtonRight);
    input_->AltRelease(test::CentreOf(box), kInputButtonRight);
    ASSERT_TRUE(box->IsOpen());
    const int calls = altDown_.calls;
    input_->AltPress(test::CentreOf(under_), kInputButtonRight);
    EXPECT_FALSE(box->IsOpen());
    ExpectHooksOf(nullptr);
    EXPECT_EQ(altDown_.calls, calls);  // the press was the list's, not the old hook's
    EXPECT_EQ(GLWindowManager::GetPressedWindow(), under_);
    input_->AltRelease(test::CentreOf(under_), kInputButtonRight);
    EXPECT_EQ(chosen_.Indexes().size(), 3u);
}

// Every way of giving the box its text and text colour: the text stands right of the button in
// the size and colour asked for. A null UTF-8 pointer empties it; ill-formed UTF-8 changes
// nothing.
TEST_F(ComboOnScreen, TextAndColourInEveryForm) {
    const std::string font = std::string(MORVANE_TEST_DATA_DIR) + "/font.ttf";
    const int skinSize = GetSkinFontSize();
    const int w = 140, h = ZComboBox::GetSkinButtonHeight();
    const int button = ZComboBox::GetSkinButtonUpRect().width;
    const test::Rgba white{255, 255, 255, 255}, red{255, 0, 0, 255}, green{0, 255, 0, 255};
    const uint32_t greenPacked = PackRgba(0, 255, 0, 255);
    auto block = [&] { return harness_.ReadPixels(108, 244, w, h); };
    ZComboBox *empty = Make<ZComboBox>(108, 244, w, h, "", nullptr);
    Frame();
    const std::vector<uint8_t> plain = block();
    empty->Destroy();

    const struct {
        const char *name;
        std::function<ZComboBox *()> make;
        std::function<void(ZComboBox *)> change;
        std::wstring text;
        int size;
        test::Rgba colour;
    } rows[] = {
        {"UTF-8 string given at construction",
         [&] { return Make<ZComboBox>(108, 244, w, h, std::string("Movies"), nullptr); },
         [](ZComboBox *) {}, L"Movies", skinSize, white},
        {"font given as a string",
         [&] { return Make<ZComboBox>(108, 244, w, h, font, 16, nullptr); },
         [](ZComboBox *b) { b->SetText(L"Movies"); }, L"Movies", 16, white},
        {"set as a wide string", [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetText(std::wstring(L"Desktop")); }, L"Desktop", skinSize, white},
        {"set as a UTF-8 pointer",
         [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetText("Documents"); }, L"Documents", skinSize, white},
        {"set as a UTF-8 string",
         [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetText(std::string("Desktop")); }, L"Desktop", skinSize, white},
        {"null UTF-8 pointer", [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetText(static_cast<const char *>(nullptr)); }, L"", skinSize,
         white},
        {"ill-formed UTF-8", [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetText("Mov\xff"); }, L"Movies", skinSize, white},
        {"colour as bytes", [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [](ZComboBox *b) { b->SetTextColour(255, 0, 0, 255); }, L"Movies", skinSize, red},
        {"colour packed", [&] { return Make<ZComboBox>(108, 244, w, h, "Movies", nullptr); },
         [&](ZComboBox *b) {
             b->SetTextColour(&greenPacked);
             b->SetTextColour(static_cast<const uint32_t *>(nullptr));
         },
         L"Movies", skinSize, green},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZComboBox *box = row.make();
        Frame();
        row.change(box);
        EXPECT_EQ(box->GetTextW(), row.text);
        Frame();
        // Where the text changed the box's picture, and the colour of its fullest pixel.
        const std::vector<uint8_t> shown = block();
        int left = w, right = -1, most = -1;
        test::Rgba fullest;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const uint8_t *a = &plain[(static_cast<size_t>(j) * w + i) * 4];
                const uint8_t *b = &shown[(static_cast<size_t>(j) * w + i) * 4];
                const int change =
                    std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
                if (change < 60) continue;
                left = std::min(left, i);
                right = std::max(right, i);
                if (change > most) {
                    most = change;
                    fullest = {b[0], b[1], b[2], 255};
                }
            }
        }
        if (row.text.empty()) {
            EXPECT_EQ(right, -1);
        } else {
            ASSERT_GE(right, left);
            EXPECT_NEAR(left, button, 2);
            GLText measure;
            ASSERT_TRUE(measure.SetFont(GetSkinFontName().c_str(), row.size, 0));
            EXPECT_NEAR(right - left + 1, measure.TextWidthW(row.text), 3);
            EXPECT_TRUE(test::Near(fullest, row.colour, 40))
                << int(fullest.r) << " " << int(fullest.g) << " " << int(fullest.b);
        }
        box->Destroy();
    }
}

TEST_F(ComboOnScreen, EmptyBoxOpensNothing) {
    ZComboBox *box = MakeCombo(108, 244, 0);
    Frame();
    input_->Click(test::CentreOf(box));
    EXPECT_FALSE(box->IsOpen());
    EXPECT_EQ(box->GetList(), nullptr);
    ExpectHooksOf(nullptr);
}

TEST_F(ComboOnScreen, DisabledFromAWorkerWhileOpen) {
    ZComboBox *box = MakeCombo();
    Frame();
    Open(box);
    ZScrollPanel *list = box->GetList();
    // The queue starting a job disables the chooser from its worker while the list is open.
    std::thread worker([&] { box->SetEnabled(false); });
    worker.join();
    EXPECT_EQ(box->GetList(), nullptr);
    EXPECT_FALSE(box->IsOpen());
    ExpectHooksOf(nullptr);
    Frame();
    EXPECT_FALSE(GLWindowManager::IsAlive(list));

    // The next press anywhere works and reaches its window.
    log_.Take();
    input_->Click(test::CentreOf(under_));
    EXPECT_EQ(down_.calls, 2);
    const Events events = log_.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "under.Click"), events.end());
    // A disabled box does not open; enabled again, it does.
    input_->Click(test::CentreOf(box));
    EXPECT_FALSE(box->IsOpen());
    box->SetEnabled(true);
    Open(box);
    EXPECT_TRUE(box->IsOpen());
    // Hiding closes it the same way.
    box->SetVisible(false);
    EXPECT_EQ(box->GetList(), nullptr);
    ExpectHooksOf(nullptr);
}

TEST_F(ComboOnScreen, SelectWhileTheListShrinksTakesItAway) {
    ZComboBox *box = MakeCombo();
    Frame();
    Open(box);
    input_->Click(test::CentreOf(under_));
    Advance(50);
    ZScrollPanel *list = box->GetList();
    ASSERT_NE(list, nullptr);
    // The per-file loader selects while the list is on its way out.
    box->Select(3);
    EXPECT_EQ(box->GetList(), nullptr);
    Frame();
    EXPECT_FALSE(GLWindowManager::IsAlive(list));
    EXPECT_EQ(box->GetText(), "Source folder");
    EXPECT_EQ(chosen_.Indexes(), std::vector<int>{3});
}

TEST_F(ComboOnScreen, NearTheBottomTheListGrowsUpwardFromTheBox) {
    const std::string font = std::string(MORVANE_TEST_DATA_DIR) + "/font.ttf";
    ZComboBox *box = MakeCombo(108, 440, 20, font.c_str());
    Frame();
    input_->Click(test::CentreOf(box));
    const ComboListPlacement p = box->GetListPlacement();
    EXPECT_FALSE(p.downward);
    EXPECT_EQ(p.height, 173);
    EXPECT_EQ(p.y, 440);
    Advance(100);
    const auto halfway = box->GetList()->GetClippedRect();
    EXPECT_EQ(halfway.y, 440 - halfway.height + 2);
    Advance(ZComboBox::kOpenMs);
    Frame();
    const auto open = box->GetList()->GetClippedRect();
    EXPECT_EQ(open.height, 173);
    EXPECT_EQ(open.y, 440 - 173);
    // Twenty rows do not fit: once open, the list has its bar.
    ASSERT_NE(box->GetList()->GetScrollBar(), nullptr);
    EXPECT_TRUE(box->GetList()->GetScrollBar()->IsThumbVisible());

    // Level with the list but left of it is outside it.
    input_->Press({40, 350});
    EXPECT_FALSE(box->IsOpen());
    input_->Release({40, 350});
}

TEST_F(ComboOnScreen, DestroyedWhileOpenGivesTheHooksBack) {
    ZComboBox *box = MakeCombo();
    Frame();
    Open(box);
    ZScrollPanel *list = box->GetList();
    box->Destroy();
    Frame();  // the box goes; its list goes with the next pass
    ASSERT_FALSE(GLWindowManager::IsAlive(box));
    ExpectHooksOf(nullptr);
    // A hook call that was already on its way with the freed box reaches nothing.
    const POINT point{10, 10};
    ZComboBox::CloseListHook(kInputButtonLeft, &point, 0, static_cast<GLWindow *>(box));
    Frame();
    EXPECT_FALSE(GLWindowManager::IsAlive(list));
}

TEST_F(ComboOnScreen, BoxAndListPictures) {
    ZComboBox *box = MakeCombo();
    Frame();
    const SkinRect &back = ZComboBox::GetSkinBackRect();
    const Point o = Origin(box);
    auto backUnder = [&](int i, int j) {
        return test::Over(Texel(back, std::min(i, back.width - 1), j), test::kOpaqueWhite,
                          {0, 0, 0, 255});
    };
    ExpectPiece(ZComboBox::GetSkinButtonUpRect(), o.x, o.y, test::kOpaqueWhite, backUnder);
    Open(box);
    ExpectPiece(ZComboBox::GetSkinButtonDownRect(), o.x, o.y, test::kOpaqueWhite, backUnder);
    // Past the rows' texts the list shows its background in the skin's first combo colour.
    const ComboListPlacement p = box->GetListPlacement();
    const uint8_t *fill = back.colour1;
    const test::Rgba background{fill[0], fill[1], fill[2], 255};
    EXPECT_TRUE(test::Near(At(p.x + p.width - 8, p.y + 30), background, 3));
    // A row under the pointer shows the hover colour over it.
    const std::vector<GLWindow *> rows = Rows(box);
    test::MoveOnto(rows[1]);
    Frame();
    const test::Rgba hover =
        test::Over({0, 120, 200, 255}, PackRgba(255, 255, 255, 180), background);
    const Point right = {p.x + p.width - 8, test::CentreOf(rows[1]).y};
    EXPECT_TRUE(test::Near(At(right.x, right.y), hover, 3));
    test::MovePointer(test::kOutside);
    Frame();
    EXPECT_TRUE(test::Near(At(right.x, right.y), background, 3));
}

TEST_F(ComboOnScreen, LoaderThreadFillsAndSelectsWhileTheListOpensAndCloses) {
    ZComboBox *box = MakeCombo();
    Frame();
    std::atomic<bool> stop{false};
    std::atomic<int> loads{0}, presses{0};
    std::thread loader([&] {
        for (int i = 0; !stop; ++i) {
            box->AddItem("Track " + std::to_string(i));
            box->Select(i % 7);
            if (box->GetItemCount() > 12) box->RemoveItem(i % 5);
            ++loads;
        }
    });
    const Point onBox = test::CentreOf(box);
    const Point onList{108 + 70, 244 + 30};
    std::thread ui([&] {
        for (int i = 0; !stop; ++i) {
            const Point at = i % 3 == 0 ? onBox : i % 3 == 1 ? onList : test::CentreOf(under_);
            input_->Click(at);
            ++presses;
        }
    });
    // The deadline only catches a hang: 300 frames under the sanitizer on a crowded machine
    // take far longer than the usual two seconds.
    int frames = 0;
    const bool overlapped = test::WaitFor(
        [&] {
            Advance(40);
            return ++frames >= 300 && loads.load() > 300 && presses.load() > 300;
        },
        std::chrono::minutes(2));
    stop = true;
    loader.join();
    ui.join();
    EXPECT_TRUE(overlapped) << frames << " frames, " << loads.load() << " loads, " << presses.load()
                            << " presses";
    EXPECT_FALSE(chosen_.lockHeld);

    // Whatever state it was left in, it closes and gives the hooks back.
    box->SetEnabled(false);
    ExpectHooksOf(nullptr);
    Frame();
    Frame();
}

}  // namespace
