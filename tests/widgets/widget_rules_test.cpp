// The widget set's rules that need no display: reading the skin description, placing text and
// strips, the progress value, and what the pointer does to buttons and check boxes through the
// window manager's dispatchers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/small_helpers.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/check_box.h"
#include "widgets/gfx_button.h"
#include "widgets/label.h"
#include "widgets/progress_bar.h"
#include "widgets/scroll_bar.h"
#include "widgets/skin.h"
#include "widgets/tab_panel.h"

namespace {

using test::Events;
using test::HeadlessScreen;
using test::RecordingWindow;

std::string Rect(int x, int y, int x1, int y1) {
    return "<x>" + IntToString(x) + "</x><y>" + IntToString(y) + "</y><x1>" + IntToString(x1) +
           "</x1><y1>" + IntToString(y1) + "</y1>";
}

std::string Element(const std::string &name, const std::string &text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// Every family, with numbers that differ between neighbouring pieces, so a value read from
// the wrong element shows.
std::string SkinDocument(const std::string &progressBack = Rect(1, 2, 9, 14),
                         const std::string &gfx = "art.png",
                         const std::string &fontName = "fonts/face.ttf") {
    return Element(
               "skin",
               Element("gfx", gfx) +
                   Element("font", Element("name", fontName) + Element("size", " 15") +
                                       Element("color", "ff800040")) +
                   Element("progress_bar",
                           Element("back", progressBack) + Element("fwd", Rect(11, 3, 17, 15)) +
                               Element("color1", "FF800040") + Element("color2", "00ff00ff")) +
                   Element("scroll_bar", Element("back", Rect(20, 4, 36, 12)) +
                                             Element("fwd", Rect(40, 5, 56, 11)) +
                                             Element("color1", "11223344")) +
                   Element("xclose_button", Rect(60, 6, 76, 22) + Element("color1", "B8C2D2FF") +
                                                Element("color2", "98C3FFFF")) +
                   Element("tab_button", Rect(80, 0, 90, 32)) +
                   Element("combo_box", Element("back", Rect(100, 1, 108, 23)) +
                                            Element("btn_up", Rect(110, 2, 132, 24)) +
                                            Element("btn_down", Rect(134, 3, 156, 25))) +
                   Element("check_box", Element("box", Rect(160, 4, 182, 26)) +
                                            Element("check", Rect(0, 0, 0, 24)) +
                                            Element("color1", "FFFFFFFF"))) +
           "\r\n";
}

std::vector<int> Box(const SkinRect &r) {
    return {r.x, r.y, r.x1, r.y1, r.width, r.height};
}

std::vector<int> Bytes(const uint8_t *c) {
    return {c[0], c[1], c[2], c[3]};
}

TEST(SkinDescription, EveryPieceFromItsOwnElement) {
    SkinDescription d;
    std::string why;
    ASSERT_TRUE(ParseSkin(SkinDocument(), "/data/skin", &d, &why)) << why;
    EXPECT_EQ(d.gfx, "/data/skin/art.png");
    EXPECT_EQ(d.fontName, "fonts/face.ttf");  // a name with a folder is kept as it is
    EXPECT_EQ(d.fontSize, 15);
    EXPECT_EQ(Bytes(d.fontColour), (std::vector<int>{255, 128, 0, 64}));

    const struct {
        SkinPiece piece;
        std::vector<int> box;
    } rows[] = {
        {SkinPiece::ProgressBack, {1, 2, 9, 14, 8, 12}},
        {SkinPiece::ProgressFwd, {11, 3, 17, 15, 6, 12}},
        {SkinPiece::ScrollBack, {20, 4, 36, 12, 16, 8}},
        {SkinPiece::ScrollFwd, {40, 5, 56, 11, 16, 6}},
        {SkinPiece::CloseButton, {60, 6, 76, 22, 16, 16}},
        {SkinPiece::Tab, {80, 0, 90, 32, 10, 32}},
        {SkinPiece::ComboBack, {100, 1, 108, 23, 8, 22}},
        {SkinPiece::ComboButtonUp, {110, 2, 132, 24, 22, 22}},
        {SkinPiece::ComboButtonDown, {134, 3, 156, 25, 22, 22}},
        {SkinPiece::CheckBox, {160, 4, 182, 26, 22, 22}},
        // x1 of 0: the corners are read, the size stays 0, and loading goes on.
        {SkinPiece::CheckMark, {0, 0, 0, 24, 0, 0}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(Box(d.Rect(row.piece)), row.box) << static_cast<int>(row.piece);

    // Each family's colours go to its first piece only.
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::ProgressBack).colour1), (std::vector<int>{255, 128, 0, 64}));
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::ProgressBack).colour2), (std::vector<int>{0, 255, 0, 255}));
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::ProgressFwd).colour1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::ScrollBack).colour1), (std::vector<int>{17, 34, 51, 68}));
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::CloseButton).colour2),
              (std::vector<int>{0x98, 0xC3, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(d.Rect(SkinPiece::CheckBox).colour1), (std::vector<int>{255, 255, 255, 255}));

    // A bare font name is looked up beside the skin file, like the image.
    ASSERT_TRUE(ParseSkin(SkinDocument(Rect(1, 2, 9, 14), "art.png", "font.ttf"), "/d", &d));
    EXPECT_EQ(d.fontName, "/d/font.ttf");
    ASSERT_TRUE(ParseSkin(SkinDocument(Rect(1, 2, 9, 14), "pictures/art.png"), "/d", &d));
    EXPECT_EQ(d.gfx, "pictures/art.png");
}

TEST(SkinDescription, WhatMakesADescriptionUnusable) {
    const struct {
        const char *name;
        std::string document;
    } rows[] = {
        {"empty document", ""},
        {"empty skin", "<skin></skin>"},
        {"no image", SkinDocument(Rect(1, 2, 9, 14), "")},
        {"no font name", SkinDocument(Rect(1, 2, 9, 14), "art.png", "")},
        {"progress back without x1", SkinDocument(Rect(1, 2, 0, 14))},
        {"progress back without y1", SkinDocument(Rect(1, 2, 9, 0))},
        {"progress back inside out", SkinDocument(Rect(9, 2, 1, 14))},
        {"progress back wider than any image", SkinDocument(Rect(INT32_MIN, 2, INT32_MAX, 14))},
    };
    for (const auto &row : rows) {
        SkinDescription d;
        d.gfx = "untouched";
        std::string why;
        EXPECT_FALSE(ParseSkin(row.document, "/d", &d, &why)) << row.name;
        EXPECT_FALSE(why.empty()) << row.name;
        EXPECT_EQ(d.gfx, "untouched") << row.name;
    }
}

// Corners a file can hold whose difference is no size: the sum overflows 32 bits, runs
// backwards, or passes the largest image the loader takes. Such a piece is emptied and reads as
// one the file never gave; the largest image's own size is still a piece.
TEST(SkinDescription, PiecesWithoutAUsableSizeAreEmptied) {
    const std::string huge = "99999999999999999999";  // read as the int range's edge
    const struct {
        std::string text;
        bool ok;
        std::vector<int> box;
    } rows[] = {
        {Rect(INT32_MIN, 0, INT32_MAX, 5), false, {0, 0, 0, 0, 0, 0}},
        {Rect(0, INT32_MIN, 5, INT32_MAX), false, {0, 0, 0, 0, 0, 0}},
        {"<x>-" + huge + "</x><y>0</y><x1>" + huge + "</x1><y1>5</y1>", false, {0, 0, 0, 0, 0, 0}},
        {"<x>" + huge + "</x><y>0</y><x1>-" + huge + "</x1><y1>5</y1>", false, {0, 0, 0, 0, 0, 0}},
        {Rect(INT32_MAX, 0, INT32_MIN, 5), false, {0, 0, 0, 0, 0, 0}},
        {Rect(9, 0, 1, 5), false, {0, 0, 0, 0, 0, 0}},
        {Rect(0, 9, 5, 1), false, {0, 0, 0, 0, 0, 0}},
        {Rect(-1, 0, kMaxImageDimension, 5), false, {0, 0, 0, 0, 0, 0}},
        {Rect(0, 0, kMaxImageDimension, kMaxImageDimension),
         true,
         {0, 0, kMaxImageDimension, kMaxImageDimension, kMaxImageDimension, kMaxImageDimension}},
    };
    for (const auto &row : rows) {
        SkinRect rect;
        EXPECT_EQ(ReadSkinRect(&rect, row.text), row.ok) << row.text;
        EXPECT_EQ(Box(rect), row.box) << row.text;
    }
    // Any other piece is emptied and the rest of the skin loads.
    SkinDescription d;
    std::string document = SkinDocument();
    const std::string tab = Rect(80, 0, 90, 32);
    document.replace(document.find(tab), tab.size(), Rect(90, INT32_MAX, 80, INT32_MIN));
    ASSERT_TRUE(ParseSkin(document, "/d", &d));
    EXPECT_EQ(Box(d.Rect(SkinPiece::Tab)), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Box(d.Rect(SkinPiece::CloseButton)), (std::vector<int>{60, 6, 76, 22, 16, 16}));
}

TEST(SkinDescription, ColourTexts) {
    const struct {
        const char *text;
        std::vector<int> rgba;
    } rows[] = {
        {"FF800040", {255, 128, 0, 64}},
        {"c5d8ffff", {197, 216, 255, 255}},
        {"  0x12345678", {0x12, 0x34, 0x56, 0x78}},
        {"1FF800040", {255, 128, 0, 64}},  // longer texts keep their last 32 bits
        {"80zz", {0, 0, 0, 128}},          // digits up to the first other character
        {"zz", {0, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        uint8_t c[4] = {9, 9, 9, 9};
        EXPECT_TRUE(ReadSkinColour(row.text, c)) << row.text;
        EXPECT_EQ(Bytes(c), row.rgba) << row.text;
    }
    // An empty colour leaves the one that was there.
    SkinRect rect;
    ReadSkinColours(&rect, "<color1>01020304</color1><color2>05060708</color2>");
    ReadSkinColours(&rect, "<color1>0A0B0C0D</color1><color2></color2>");
    EXPECT_EQ(Bytes(rect.colour1), (std::vector<int>{10, 11, 12, 13}));
    EXPECT_EQ(Bytes(rect.colour2), (std::vector<int>{5, 6, 7, 8}));
}

TEST(SkinDescription, TextureCoordinatesOfAPaddedImage) {
    // 300 x 100 pixels in a 512 x 128 texture: the image fills the bottom rows, 28 rows of
    // padding above it.
    TexCoords tc = ImageRectTexCoords({0, 0, 40, 20}, 512, 128, 100);
    EXPECT_FLOAT_EQ(tc.leftS, 0.0f);
    EXPECT_FLOAT_EQ(tc.rightS, 0.078125f);
    EXPECT_FLOAT_EQ(tc.bottomT, 0.625f);
    EXPECT_FLOAT_EQ(tc.topT, 0.78125f);
    // Unpadded (non-power-of-two textures), the image's top row is the texture's top.
    tc = ImageRectTexCoords({30, 10, 60, 30}, 300, 100, 100);
    EXPECT_FLOAT_EQ(tc.leftS, 0.1f);
    EXPECT_FLOAT_EQ(tc.rightS, 0.2f);
    EXPECT_FLOAT_EQ(tc.bottomT, 0.7f);
    EXPECT_FLOAT_EQ(tc.topT, 0.9f);
    // A texture of no size gives nothing rather than infinities.
    tc = ImageRectTexCoords({0, 0, 40, 20}, 0, 0, 0);
    EXPECT_EQ(tc.rightS, 0.0f);
    EXPECT_EQ(tc.topT, 0.0f);
}

TEST(SkinDescription, DefaultsBeforeAnySkin) {
    EXPECT_FALSE(IsSkinLoaded());
    EXPECT_EQ(ZCheckBox::GetSkinBoxHeight(), 22);
    EXPECT_EQ(GetSkinComboButtonHeight(), 22);
    EXPECT_EQ(GetSkinTabHeight(), 32);
    EXPECT_EQ(GetSkinFontSize(), 12);
    uint8_t colour[4];
    GetSkinFontColour(colour);
    EXPECT_EQ(Bytes(colour), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(ZProgressBar::GetSkinSize(), (std::pair{0, 0}));
    EXPECT_EQ(ZScrollBar::GetSkinSize(), (std::pair{0, 0}));
}

// ---- text placement ----

TEST(WidgetTextPlacement, LabelByAlignment) {
    const struct {
        int w, h, tw, font, alignment;
        float x, y;
    } rows[] = {
        {200, 20, 50, 12, ZLabel::kAlignLeft, -7.5f, 1.0f / 7},  // left edge on the window's
        {200, 20, 50, 12, ZLabel::kAlignRight, 7.5f, 1.0f / 7},  // right edge on the window's
        {200, 20, 50, 12, ZLabel::kAlignCentre, 0.0f, 1.0f / 7},
        {200, 20, 51, 12, ZLabel::kAlignCentre, 0.0f, 1.0f / 7},
        {200, 20, 50, 12, 7, 0.0f, 1.0f / 7},
        {200, 20, 51, 12, 7, 0.05f, 1.0f / 7},  // odd width: half a pixel right
        {200, 21, 50, 12, ZLabel::kAlignLeft, -0.75f * 200 / 21, 1.0f / 8},
        {200, 4, 50, 12, ZLabel::kAlignLeft, -37.5f, 0.0f},  // too low for the formula
        {0, 20, 50, 12, ZLabel::kAlignLeft, 0.0f, 1.0f / 7},
    };
    for (const auto &r : rows) {
        const float a = r.h > 0 ? static_cast<float>(r.w) / static_cast<float>(r.h) : 1.0f;
        const ScreenPos p = LabelTextPosition(r.w, r.h, a, r.tw, r.font, r.alignment);
        EXPECT_NEAR(p.x, r.x, 1e-5) << r.w << "x" << r.h << " tw " << r.tw << " al " << r.alignment;
        EXPECT_NEAR(p.y, r.y, 1e-6) << r.w << "x" << r.h;
        EXPECT_TRUE(std::isfinite(p.y));
    }
}

TEST(WidgetTextPlacement, CheckBoxCaptionStartsSixPixelsRightOfTheBox) {
    for (const auto &[w, h, box, tw] : {std::tuple{168, 22, 22, 50}, std::tuple{300, 40, 16, 9}}) {
        const float a = static_cast<float>(w) / static_cast<float>(h);
        const ScreenPos p = CheckBoxCaptionPosition(w, h, a, box, tw, 13);
        // The caption is drawn centred on p.x: its left edge in pixels from the window's left.
        const float left = (p.x - a * static_cast<float>(tw) / static_cast<float>(w) + a) *
                           static_cast<float>(w) / (2 * a);
        EXPECT_NEAR(left, box + 6, 1e-3) << w;
        EXPECT_FLOAT_EQ(p.y, 6.0f / static_cast<float>(h));
    }
}

// ---- progress strips ----

// The strip's x positions in pixels from the bar's left edge.
std::vector<float> PixelColumns(const VertexT2fV3f *v, int w, float a) {
    std::vector<float> out;
    for (int i = 0; i < 8; i += 2) {
        EXPECT_EQ(v[i].x, v[i + 1].x);
        EXPECT_EQ(v[i].y, 1.0f);
        EXPECT_EQ(v[i + 1].y, -1.0f);
        out.push_back((v[i].x + a) * static_cast<float>(w) / (2 * a));
    }
    return out;
}

SkinRect Piece(int width, TexCoords tex) {
    SkinRect r;
    r.x1 = r.width = width;
    r.y1 = r.height = 12;
    r.tex = tex;
    return r;
}

TEST(ProgressStrips, FillCapsShareShortLengthsAndNeverOverlap) {
    const int w = 100, h = 12;
    const float a = static_cast<float>(w) / h;
    const TexCoords tex{0.5f, 0.25f, 0.75f, 0.75f};
    const SkinRect fwd = Piece(6, tex);
    const float texels = 256;
    const struct {
        float f;
        std::vector<float> columns;  // left, after the left cap, after the middle, end
        float innerS;
    } rows[] = {
        {0.0f, {0, 0, 0, 0}, 0.5f},    {0.05f, {0, 2.5f, 2.5f, 5}, 0.5f + 5 * 0.5f / texels},
        {0.12f, {0, 6, 6, 12}, 0.75f},  // exactly two caps long
        {0.5f, {0, 6, 44, 50}, 0.75f}, {1.0f, {0, 6, 94, 100}, 0.75f},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.f);
        VertexT2fV3f v[8];
        BuildProgressFill(v, w, a, fwd, texels, row.f);
        const std::vector<float> columns = PixelColumns(v, w, a);
        for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(columns[i], row.columns[i], 1e-3) << i;
        for (size_t i = 1; i < 4; ++i) EXPECT_GE(columns[i] + 1e-4f, columns[i - 1]);
        EXPECT_FLOAT_EQ(v[0].u, tex.leftS);
        EXPECT_FLOAT_EQ(v[2].u, row.innerS);
        EXPECT_FLOAT_EQ(v[4].u, row.innerS);
        EXPECT_FLOAT_EQ(v[6].u, tex.leftS);
        EXPECT_FLOAT_EQ(v[0].v, tex.topT);
        EXPECT_FLOAT_EQ(v[1].v, tex.bottomT);
    }
}

TEST(ProgressStrips, BackIsCapStretchedColumnAndMirroredCap) {
    const int w = 100, h = 12;
    const float a = static_cast<float>(w) / h;
    const TexCoords tex{0.1f, 0.2f, 0.3f, 0.4f};
    VertexT2fV3f v[8];
    BuildProgressBack(v, w, a, Piece(8, tex));
    const std::vector<float> columns = PixelColumns(v, w, a);
    const std::vector<float> want{0, 8, 92, 100};
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(columns[i], want[i], 1e-3);
    EXPECT_EQ((std::vector<float>{v[0].u, v[2].u, v[4].u, v[6].u}),
              (std::vector<float>{tex.leftS, tex.rightS, tex.rightS, tex.leftS}));
}

TEST(ProgressStrips, TintRamp) {
    const uint32_t red = PackRgba(255, 0, 0, 255), green = PackRgba(0, 255, 0, 255);
    EXPECT_EQ(ProgressFillTint(red, green, 0.5f), PackRgba(127, 127, 0, 255));
    EXPECT_EQ(ProgressFillTint(red, green, 0.0f), red);
    EXPECT_EQ(ProgressFillTint(red, green, 1.0f), green);
    // Past full (bounds moved under the value) stays within a byte.
    EXPECT_EQ(ProgressFillTint(red, green, 2.0f), PackRgba(0, 255, 0, 255));
}

using ProgressValue = HeadlessScreen;

TEST_F(ProgressValue, ClampedAndGuarded) {
    auto *bar = new ZProgressBar(0, 0, 100, 12, nullptr);
    const struct {
        float min, max, value, stored, fraction;
    } rows[] = {
        {0, 1, 1.5f, 1, 1},
        {0, 1, -0.2f, 0, 0},
        {0, 1, 0.25f, 0.25f, 0.25f},
        {0, 1, std::numeric_limits<float>::quiet_NaN(), 0, 0},  // a length not known yet
        {0, 0, 0.5f, 0, 0},                                     // no range: nothing filled
        {0, 10, 5, 5, 0.5f},
        {2, 1, 5, 2, 2},  // bounds the wrong way round still clamp
    };
    for (const auto &r : rows) {
        bar->SetMin(r.min);
        bar->SetMax(r.max);
        bar->SetValue(r.value);
        EXPECT_FLOAT_EQ(bar->GetValue(), r.stored) << r.value;
        EXPECT_FLOAT_EQ(bar->GetFraction(), r.fraction) << r.value;
    }
    // A new bound recomputes the fraction without clamping the value.
    bar->SetMin(0);
    bar->SetMax(4);
    EXPECT_FLOAT_EQ(bar->GetValue(), 2);
    EXPECT_FLOAT_EQ(bar->GetFraction(), 0.5f);
}

// ---- the pointer ----

using WidgetPointer = HeadlessScreen;

TEST_F(WidgetPointer, SimpleButtonColourFollowsThePointer) {
    ZSimpleGfxButton *button = nullptr;
    {
        GLWindowManager::Guard hold;
        button = new ZSimpleGfxButton(100, 100, 16, 16, nullptr);
        button->SetNormalColour(1, 1, 1, 255);
        button->SetHoverColour(2, 2, 2, 255);
        button->SetPressedColour(3, 3, 3, 255);
    }
    Pass();
    const uint32_t normal = PackRgba(1, 1, 1, 255), hover = PackRgba(2, 2, 2, 255),
                   pressed = PackRgba(3, 3, 3, 255);
    EXPECT_EQ(button->GetCurrentColour(), normal);
    const struct {
        const char *step;
        std::function<void()> act;
        uint32_t colour;
    } steps[] = {
        {"enter", [&] { test::MoveOnto(button); }, hover},
        {"left down", [&] { test::PressOn(button); }, pressed},
        {"dragged off", [&] { test::MovePointer(test::kOutside); }, normal},
        {"back over", [&] { test::MoveOnto(button); }, pressed},
        {"up", [&] { test::ReleaseOn(button); }, hover},
        {"right down", [&] { test::PressOn(button, kInputButtonRight); }, hover},
        {"right up", [&] { test::ReleaseOn(button, kInputButtonRight); }, hover},
        {"leave", [&] { test::MovePointer(test::kOutside); }, normal},
        {"second pointer down", [&] { test::AltPressOn(button, kInputButtonRight); }, pressed},
        {"second pointer up", [&] { test::AltReleaseOn(button, kInputButtonRight); }, normal},
    };
    for (const auto &step : steps) {
        step.act();
        EXPECT_EQ(button->GetCurrentColour(), step.colour) << step.step;
    }
}

TEST_F(WidgetPointer, CheckBoxTogglesOnClicksWithAnyButton) {
    RecordingWindow *panel = Make("panel", 400, 200, nullptr, 0, 0);
    ZCheckBox *box = nullptr;
    test::ClickCounter counter;
    bool checkedInCallback = false;
    struct Seen {
        static void OnClick(GLWindow *w, int button, const Point *p, int m, void *user) {
            auto *self = static_cast<std::pair<test::ClickCounter *, bool *> *>(user);
            test::ClickCounter::OnClick(w, button, p, m, self->first);
            *self->second = static_cast<ZCheckBox *>(w)->IsChecked();
        }
    };
    std::pair<test::ClickCounter *, bool *> user{&counter, &checkedInCallback};
    {
        GLWindowManager::Guard hold;
        box = new ZCheckBox(10, 10, 168, 22, "Remux when possible", panel);
        box->SetClickCallback(Seen::OnClick, &user);
    }
    Pass();
    log_.Take();

    // Left click: toggled before the owner hears of it; the box is tinted while held.
    test::PressOn(box);
    EXPECT_EQ(box->GetBoxTint(), PackRgba(ZCheckBox::kPressTint));
    test::ReleaseOn(box);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_TRUE(checkedInCallback);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(box->GetBoxTint(), test::kOpaqueWhite);

    // Right click: toggles too, without the tint.
    test::PressOn(box, kInputButtonRight);
    EXPECT_EQ(box->GetBoxTint(), test::kOpaqueWhite);
    test::ReleaseOn(box, kInputButtonRight);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_FALSE(checkedInCallback);
    EXPECT_EQ(counter.lastButton, kInputButtonRight);

    // Pressed, dragged off and back, then released elsewhere: tinted exactly while a release
    // would toggle it; no toggle, no click.
    test::PressOn(box);
    test::MovePointer(test::kOutside);
    EXPECT_EQ(box->GetBoxTint(), test::kOpaqueWhite);
    test::MoveOnto(box);
    EXPECT_EQ(box->GetBoxTint(), PackRgba(ZCheckBox::kPressTint));
    test::MovePointer(test::kOutside);
    test::ReleaseAt(test::kOutside);
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(counter.clicks, 2);
    EXPECT_EQ(box->GetBoxTint(), test::kOpaqueWhite);

    // Set by the program: no event.
    box->SetChecked(true);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(counter.clicks, 2);

    // Disabled: half alpha, and the press reaches the panel behind it.
    box->SetEnabled(false);
    EXPECT_EQ(box->GetBoxTint(), PackRgba(255, 255, 255, 128));
    log_.Take();
    test::Click(box);
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(counter.clicks, 2);
    const Events events = log_.Take();
    EXPECT_NE(std::find(events.begin(), events.end(), "panel.Click"), events.end());
}

// A widget built without arguments is registered but not in the tree; Create and Move make it
// an ordinary one of its kind.
TEST_F(WidgetPointer, ArgumentFreeWidgetsJoinTheTreeOnceCreated) {
    const Point inside{60, 30};
    const struct {
        const char *name;
        std::function<GLWindow *()> make;
        std::function<void(GLWindow *)> use;  // once set up: what the widget is for works
    } rows[] = {
        {"label", [] { return new ZLabel(); },
         [](GLWindow *w) {
             auto *label = static_cast<ZLabel *>(w);
             EXPECT_EQ(label->GetText(), "");
             EXPECT_EQ(label->GetAlignment(), ZLabel::kAlignCentre);
             label->SetText("Ready");
             EXPECT_EQ(label->GetText(), "Ready");
         }},
        {"check box", [] { return new ZCheckBox(); },
         [](GLWindow *w) {
             test::Click(w);
             EXPECT_TRUE(static_cast<ZCheckBox *>(w)->IsChecked());
         }},
        {"tab strip", [] { return new ZTabPanel(); },
         [&](GLWindow *w) {
             auto *strip = static_cast<ZTabPanel *>(w);
             {
                 GLWindowManager::Guard hold;
                 EXPECT_EQ(strip->AddTab("Phones", 80), 0);
             }
             Pass();
             EXPECT_EQ(GLWindowManager::WindowAt(inside), strip->GetTab(0));
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        GLWindow *w = nullptr;
        {
            GLWindowManager::Guard hold;
            w = row.make();
        }
        Pass();
        EXPECT_TRUE(GLWindowManager::IsAlive(w));
        EXPECT_FALSE(w->WasSetUp());
        EXPECT_EQ(GLWindowManager::WindowAt(inside), nullptr);
        {
            GLWindowManager::Guard hold;
            w->Create(GL_RGBA, 100, 40, false, true, true, nullptr);
            w->Move(10, 10);
        }
        Pass();
        EXPECT_TRUE(w->WasSetUp());
        EXPECT_EQ(GLWindowManager::WindowAt(inside), w);
        row.use(w);
        w->Destroy();
        Pass();
    }
}

TEST_F(WidgetPointer, InertImageButtonIsNeverSetUp) {
    GLTex empty;  // no image loaded: no size
    const ImageRect normal{0, 0, 10, 10};
    ZGfxButton *noImage = nullptr, *noRect = nullptr, *noSize = nullptr;
    {
        GLWindowManager::Guard hold;
        noImage = new ZGfxButton(nullptr, &normal, 0, 0, 20, 20, nullptr);
        noRect = new ZGfxButton(&empty, nullptr, 0, 0, 20, 20, nullptr);
        noSize = new ZGfxButton(&empty, &normal, 0, 0, 20, 20, nullptr);
    }
    Pass();
    for (ZGfxButton *button : {noImage, noRect, noSize}) {
        EXPECT_TRUE(button->IsInert());
        // Still alive for its owner to call, and never in the tree.
        EXPECT_TRUE(GLWindowManager::IsAlive(button));
        EXPECT_FALSE(button->WasSetUp());
        button->SetEnabled(false);
        button->SetVisible(true);
    }
    EXPECT_EQ(GLWindowManager::WindowAt({10, 10}), nullptr);
}

}  // namespace
