// Tab buttons and the tab strip: where tabs stand as they are added, selected and removed,
// selection on the press through the dispatchers, and captions drawn from their UTF-8 text.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "gl/text.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/tab_panel.h"

namespace {

using test::Events;
using test::HeadlessScreen;

TEST(TabCaption, CentredOnAWholePixel) {
    const struct {
        int w, h, textWidth, fontSize;
        float pixelsRightOfCentre, y;
    } rows[] = {
        {100, 32, 31, 13, 0.5f, 1.0f / 13},  // an odd width starts half a pixel right
        {100, 32, 30, 13, 0.0f, 1.0f / 13},
        {80, 32, 0, 12, 0.0f, 1.0f / 13},
        {80, 33, 17, 12, 0.5f, 1.0f / 13},
        {100, 4, 31, 13, 0.5f, 0.0f},  // too low for the formula: no lift
        {0, 32, 31, 13, 0.0f, 1.0f / 13},
    };
    for (const auto &r : rows) {
        const float a = static_cast<float>(r.w) / static_cast<float>(r.h);
        const ScreenPos p = TabCaptionPosition(r.w, r.h, a, r.textWidth, r.fontSize);
        const float pixels = r.w > 0 ? p.x * static_cast<float>(r.w) / (2 * a) : 0.0f;
        EXPECT_NEAR(pixels, r.pixelsRightOfCentre, 1e-4) << r.w << "x" << r.h << " " << r.textWidth;
        EXPECT_FLOAT_EQ(p.y, r.y) << r.w << "x" << r.h;
    }
}

using TabStrip = HeadlessScreen;

std::vector<int> Corner(GLWindow *tab) {
    int r[4];
    tab->GetRect(r);
    return {r[0], r[1]};
}

TEST_F(TabStrip, TabsStandByAddSelectAndRemove) {
    ZTabPanel *panel = nullptr;
    {
        GLWindowManager::Guard hold;
        panel = new ZTabPanel(100, 300, ZTabButton::GetSkinHeight());
        EXPECT_EQ(panel->AddTab("Phones", 100), 0);
        EXPECT_EQ(panel->AddTab(std::string("Tablets"), 120), 1);
        EXPECT_EQ(panel->AddTab("Consoles", 80), 2);
    }
    ZTabButton *phones = panel->GetTab(0), *tablets = panel->GetTab(1),
               *consoles = panel->GetTab(2);
    // Placed at once, before any frame: the first at the strip's top, the others 8 higher.
    EXPECT_EQ(Corner(phones), (std::vector<int>{0, 0}));
    EXPECT_EQ(Corner(tablets), (std::vector<int>{100, -8}));
    EXPECT_EQ(Corner(consoles), (std::vector<int>{220, -8}));
    EXPECT_EQ(panel->GetSelected(), 0);
    EXPECT_EQ(phones->GetSize(), (std::pair{100, 32}));
    EXPECT_EQ(panel->GetTab(3), nullptr);
    EXPECT_EQ(panel->GetTab(-1), nullptr);
    Pass();

    panel->Select(2);
    for (int ignored : {3, -1, INT_MAX}) panel->Select(ignored);
    Pass();
    EXPECT_EQ(panel->GetSelected(), 2);
    EXPECT_EQ(Corner(phones), (std::vector<int>{0, -8}));
    EXPECT_EQ(Corner(consoles), (std::vector<int>{220, 0}));
    EXPECT_EQ(panel->SelectByButton(panel), -1);
    EXPECT_EQ(panel->GetSelected(), 2);

    // The first goes: the others close the gap and the selection follows its tab.
    panel->RemoveTab(phones);
    Pass();
    EXPECT_FALSE(GLWindowManager::IsAlive(phones));
    EXPECT_EQ(panel->GetTabCount(), 2);
    EXPECT_EQ(Corner(tablets), (std::vector<int>{0, -8}));
    EXPECT_EQ(Corner(consoles), (std::vector<int>{120, 0}));
    EXPECT_EQ(panel->GetSelected(), 1);
    EXPECT_EQ(panel->GetTab(1), consoles);

    // Neither a window that is no tab nor an index out of range removes anything.
    panel->RemoveTab(panel);
    panel->RemoveTab(2);
    EXPECT_EQ(panel->GetTabCount(), 2);

    // The selected tab goes: nothing is selected until the next Select, which then works.
    panel->RemoveTab(1);
    Pass();
    EXPECT_EQ(panel->GetSelected(), -1);
    panel->Select(0);
    Pass();
    EXPECT_EQ(panel->GetSelected(), 0);
    EXPECT_EQ(Corner(tablets), (std::vector<int>{0, 0}));
}

// Records the tab callback and the click that follows it.
struct TabLog {
    Events events;
    static void OnTab(GLWindow *tab, int index, void *user) {
        static_cast<TabLog *>(user)->events.push_back("tab " + std::to_string(index));
    }
    static void OnClick(GLWindow *, int, const Point *, int, void *user) {
        static_cast<TabLog *>(user)->events.push_back("click");
    }
};

TEST_F(TabStrip, PressSelectsBeforeTheClick) {
    ZTabPanel *panel = nullptr;
    TabLog log;
    {
        GLWindowManager::Guard hold;
        // Three tabs of 80 centred on the 800-pixel screen.
        panel = new ZTabPanel((800 - 3 * 80) / 2, 3 * 80, ZTabButton::GetSkinHeight());
        for (const char *name : {"Phones", "Players", "Audio"}) panel->AddTab(name, 80);
        panel->SetTabCallback(&TabLog::OnTab, &log);
        for (int i = 0; i < 3; ++i) panel->GetTab(i)->SetClickCallback(&TabLog::OnClick, &log);
    }
    Pass();
    const struct {
        const char *step;
        int tab;
        int button;
        bool alt;
        int selected;
        Events events;
    } steps[] = {
        {"left press", 1, kInputButtonLeft, false, 1, {"tab 1", "click"}},
        {"right press", 2, kInputButtonRight, false, 1, {"click"}},
        {"middle press", 2, kInputButtonMiddle, false, 1, {"click"}},
        {"second pointer, any button", 2, kInputButtonRight, true, 2, {"tab 2"}},
        {"the selected tab again", 2, kInputButtonLeft, false, 2, {"tab 2", "click"}},
    };
    for (const auto &s : steps) {
        ZTabButton *tab = panel->GetTab(s.tab);
        if (s.alt) {
            test::AltPressOn(tab, s.button);
            test::AltReleaseOn(tab, s.button);
        } else {
            test::Click(tab, s.button);
        }
        Pass();
        EXPECT_EQ(panel->GetSelected(), s.selected) << s.step;
        EXPECT_EQ(log.events, s.events) << s.step;
        EXPECT_EQ(Corner(tab)[1], s.selected == s.tab ? 0 : ZTabPanel::kUnselectedY) << s.step;
        log.events.clear();
    }

    // Disabled: every tab is, the strip is not, and presses end at the strip.
    panel->SetEnabled(false);
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_FALSE(panel->GetTab(0)->IsEnabled());
    EXPECT_EQ(panel->GetTab(0)->GetTabTint(), PackRgba(255, 255, 255, 128));
    test::Click(panel->GetTab(0));
    EXPECT_EQ(panel->GetSelected(), 2);
    EXPECT_EQ(log.events, Events{});
    panel->SetEnabled(true);
    test::Click(panel->GetTab(0));
    EXPECT_EQ(panel->GetSelected(), 0);
}

// ---- on the screen ----

class TabGl : public test::SkinnedScreen {
protected:
    std::vector<uint8_t> Block(const Point &at, int w, int h) {
        return harness_.ReadPixels(at.x, at.y, w, h);
    }
    // Columns of the block that hold caption ink (anything brighter than the background).
    int InkWidth(const Point &at, int w, int h) {
        const std::vector<uint8_t> px = Block(at, w, h);
        int left = w, right = -1;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                if (const uint8_t *p = &px[(static_cast<size_t>(j) * w + i) * 4];
                    std::max({p[0], p[1], p[2]}) > 60) {
                    left = std::min(left, i);
                    right = std::max(right, i);
                }
        return right < left ? 0 : right - left + 1;
    }
};

TEST_F(TabGl, TabPieceAndCaptionFromUtf8) {
    const SkinRect &piece = ZTabButton::GetSkinRect();
    const int h = ZTabButton::GetSkinHeight();
    ASSERT_EQ(h, piece.height);
    ZTabButton *tab = Make<ZTabButton>(100, 100, 120, h, "Movies", nullptr);
    // The same name given as UTF-8 and as single bytes (not UTF-8) reads the same.
    ZTabButton *utf8 = Make<ZTabButton>(100, 200, 120, h, "Bokm\xc3\xa5l", nullptr);
    ZTabButton *latin1 = Make<ZTabButton>(300, 200, 120, h, "Bokm\xe5l", nullptr);
    for (ZTabButton *captionOnly : {utf8, latin1}) captionOnly->SetTabColour(0, 0, 0, 0);
    Frame();
    // The left cap is the piece itself.
    ExpectPiece(piece, 100, 100, test::kOpaqueWhite);
    EXPECT_EQ(utf8->GetText(), "Bokm\xc3\xa5l");

    const std::vector<uint8_t> shown = Block(Origin(utf8), 120, h);
    EXPECT_EQ(shown, Block(Origin(latin1), 120, h));
    GLText measure;
    ASSERT_TRUE(measure.SetFont(GetSkinFontName().c_str(), GetSkinFontSize(), 0));
    const int right = measure.TextWidthW(L"Bokm\u00e5l");
    const int garbled = measure.TextWidthW(L"Bokm\u00c3\u00a5l");
    ASSERT_GT(garbled - right, 4);
    EXPECT_NEAR(InkWidth(Origin(utf8), 120, h), right, 2);

    // Disabled: the tab at half alpha.
    tab->SetEnabled(false);
    Frame();
    ExpectPiece(piece, 100, 100, PackRgba(255, 255, 255, 128));
}

// The tab's tint and the caption's colour in each form; a null colour changes nothing. The
// caption colours are seen on a tab tinted away (alpha 0), over the black background.
TEST_F(TabGl, TabAndCaptionColoursInEveryForm) {
    const SkinRect &piece = ZTabButton::GetSkinRect();
    const int h = ZTabButton::GetSkinHeight();
    const uint32_t amber = PackRgba(230, 160, 40, 255), none = PackRgba(0, 0, 0, 0);
    const uint32_t green = PackRgba(0, 255, 0, 255);
    const struct {
        const char *name;
        std::function<void(ZTabButton *)> colour;
        uint32_t tint;
        test::Rgba caption;  // the caption's fullest pixel; only over an invisible tab
    } rows[] = {
        {"tab as bytes", [](ZTabButton *t) { t->SetTabColour(230, 160, 40, 255); }, amber, {}},
        {"tab packed",
         [&](ZTabButton *t) {
             t->SetTabColour(&amber);
             t->SetTabColour(static_cast<const uint32_t *>(nullptr));
         },
         amber,
         {}},
        {"caption as bytes",
         [&](ZTabButton *t) {
             t->SetTabColour(&none);
             t->SetTextColour(255, 0, 0, 255);
         },
         none,
         {255, 0, 0, 255}},
        {"caption packed",
         [&](ZTabButton *t) {
             t->SetTabColour(&none);
             t->SetTextColour(&green);
             t->SetTextColour(static_cast<const uint32_t *>(nullptr));
         },
         none,
         {0, 255, 0, 255}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZTabButton *tab = Make<ZTabButton>(100, 100, 120, h, std::string("Movies"), nullptr);
        row.colour(tab);
        Frame();
        if (row.tint != none) {
            ExpectPiece(piece, 100, 100, row.tint);
            tab->Destroy();
            continue;
        }
        // The caption alone, in its colour.
        const std::vector<uint8_t> px = Block({100, 100}, 120, h);
        int best = -1;
        test::Rgba fullest;
        for (size_t i = 0; i < px.size(); i += 4) {
            const int sum = px[i] + px[i + 1] + px[i + 2];
            if (sum > best) {
                best = sum;
                fullest = {px[i], px[i + 1], px[i + 2], 255};
            }
        }
        EXPECT_TRUE(test::Near(fullest, row.caption, 40))
            << int(fullest.r) << " " << int(fullest.g) << " " << int(fullest.b);
        // A new caption as a string is measured and centred again.
        tab->SetText(std::string("Audio"));
        Frame();
        EXPECT_EQ(tab->GetText(), "Audio");
        GLText measure;
        ASSERT_TRUE(measure.SetFont(GetSkinFontName().c_str(), GetSkinFontSize(), 0));
        EXPECT_NEAR(InkWidth({100, 100}, 120, h), measure.TextWidth("Audio"), 2);
        tab->Destroy();
    }
}

}  // namespace
