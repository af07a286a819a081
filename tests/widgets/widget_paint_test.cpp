// The widgets drawn under the virtual display with the project's own skin and font, on both
// drawing paths: each piece's texels where its rectangle says, the tints of the pointer states,
// half alpha while disabled, text placed by alignment, and the pointer driven through the
// window manager's dispatchers.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "gl/text.h"
#include "platform/tag_text.h"
#include "tests/gl/font_fixtures.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"
#include "tests/widgets/widget_test_support.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/check_box.h"
#include "widgets/combo_box.h"
#include "widgets/gfx_button.h"
#include "widgets/label.h"
#include "widgets/progress_bar.h"
#include "widgets/scroll_bar.h"
#include "widgets/tab_panel.h"

namespace {

using test::ClickCounter;
using test::Over;
using test::Rgba;

// The colour read wherever nothing is drawn; it is InkIn's default background and the base under
// pieces composed with Over.
const Rgba kBlack{0, 0, 0, 255};

// Pixels brighter than the background inside a screen block.
struct Ink {
    // The bounds start past any real column or row, so the first ink pixel sets all four; right
    // stays -1 while nothing is found, which is what Empty checks. All four are screen
    // coordinates, not offsets inside the block.
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    // The ink pixel that differs most from the background; over a white background that is the
    // darkest one. It keeps its default when no ink is found.
    Rgba brightest;
    bool Empty() const { return right < 0; }
};

// The skinned screen with two probes for text: the width a string should take in the skin's font,
// and where ink actually landed in a block of the screen.
class SkinnedWidgetGl : public test::SkinnedScreen {
protected:
    // The width a text takes in the skin's font file at a pixel size.
    static int Measure(const std::wstring &text, int size) {
        // A fresh GLText per call, so each size asked for is measured from the font file itself; a
        // failed SetFont is recorded as a test failure, but a width is still returned.
        GLText measure;
        EXPECT_TRUE(measure.SetFont(GetSkinFontName().c_str(), size, 0));
        return measure.TextWidthW(text);
    }
    // Scans the block row by row; a pixel counts as ink unless test::Near puts it within 24 of the
    // background, and the alpha read back is replaced by 255. The summed channel difference picks
    // the brightest: over black, (200, 0, 0) scores 200 and beats (90, 90, 0) at 180.
    Ink InkIn(int x, int y, int w, int h, const Rgba &background = kBlack) {
        Ink ink;
        const std::vector<uint8_t> px = harness_.ReadPixels(x, y, w, h);
        int best = -1;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                // Each row is w pixels of four bytes; the offset is formed in size_t so it is not
                // computed in int.
                const uint8_t *p = &px[(static_cast<size_t>(j) * w + i) * 4];
                const Rgba c{p[0], p[1], p[2], 255};
                if (test::Near(c, background, 24)) continue;
                ink.left = std::min(ink.left, x + i);
                ink.right = std::max(ink.right, x + i);
                ink.top = std::min(ink.top, y + j);
                ink.bottom = std::max(ink.bottom, y + j);
                const int sum = std::abs(c.r - background.r) + std::abs(c.g - background.g) +
                                std::abs(c.b - background.b);
                if (sum > best) {
                    best = sum;
                    ink.brightest = c;
                }
            }
        }
        return ink;
    }
};

TEST_F(SkinnedWidgetGl, CheckBoxShowsBoxMarkPressTintAndHalfAlpha) {
    const SkinRect &box = ZCheckBox::GetSkinBoxRect();
    const SkinRect &mark = ZCheckBox::GetSkinCheckRect();
    ASSERT_EQ(ZCheckBox::GetSkinBoxHeight(), box.height);
    ZCheckBox *check = Make<ZCheckBox>(100, 100, 168, box.height, "Force audio sync", nullptr);
    Frame();
    const Point o = Origin(check);
    ExpectPiece(box, o.x, o.y, test::kOpaqueWhite);
    // The caption starts 6 pixels right of the box.
    const Ink caption = InkIn(o.x + box.width, o.y, 168 - box.width, box.height);
    ASSERT_FALSE(caption.Empty());
    EXPECT_NEAR(caption.left - o.x, box.width + 6, 2);
    EXPECT_GT(caption.brightest.r, 200);

    // Builds the expected backdrop under the mark: each box texel under the given tint, over
    // black. The mark is then checked against this instead of against the plain background.
    auto boxUnder = [&](uint32_t tint) {
        return [this, &box, tint](int i, int j) { return Over(Texel(box, i, j), tint, kBlack); };
    };
    check->SetChecked(true);
    Frame();
    ExpectPiece(mark, o.x, o.y, test::kOpaqueWhite, boxUnder(test::kOpaqueWhite));

    // Held by the left button: the box (not the mark) takes the press tint.
    test::PressOn(check);
    Frame();
    // kPressTint is packed into the form ExpectPiece takes.
    const uint32_t pressTint = PackRgba(ZCheckBox::kPressTint);
    ExpectPiece(mark, o.x, o.y, test::kOpaqueWhite, boxUnder(pressTint));
    test::ReleaseOn(check);
    // The left press and release on the box is a click, which turns the mark off; it is set again
    // so the disabled frame still shows box and mark.
    EXPECT_FALSE(check->IsChecked());
    check->SetChecked(true);

    check->SetEnabled(false);
    Frame();
    const uint32_t half = PackRgba(255, 255, 255, 128);
    ExpectPiece(mark, o.x, o.y, half, boxUnder(half));
    const Ink dim = InkIn(o.x + box.width, o.y, 168 - box.width, box.height);
    // Half alpha over black scales the caption's red by 128 / 255: a caption at 255 should read
    // about 128, with 12 of slack.
    EXPECT_NEAR(dim.brightest.r, caption.brightest.r * 128 / 255, 12);
}

TEST_F(SkinnedWidgetGl, CaptionSetBeforeSetUpAndOwnColourKept) {
    const int h = ZCheckBox::GetSkinBoxHeight();
    ZCheckBox *black = Make<ZCheckBox>(100, 100, 200, h, L"Send to iTunes", nullptr);
    black->SetCaptionBlack();
    ZCheckBox *skin = Make<ZCheckBox>(100, 150, 200, h, std::string("Advanced mode"), nullptr);
    // The screen is cleared white and one pass is run directly, so the black caption can be told
    // apart from its background.
    harness_.Clear(255, 255, 255);
    GLWindowManager::FramePass();
    // One column past the box; the block then reaches x = 299, the box's right edge. With a
    // 20-pixel box that is 179 columns starting at 121.
    const int captionX = 100 + ZCheckBox::GetSkinBoxRect().width + 1;
    const Ink dark = InkIn(captionX, 100, 200 - captionX + 100, h, {255, 255, 255, 255});
    ASSERT_FALSE(dark.Empty());
    EXPECT_LT(dark.brightest.r, 60);  // the darkest ink: black text on white
    // The second box is read after Frame against the default black background, where the skin's
    // white caption shows.
    Frame();
    const Ink light = InkIn(captionX, 150, 200 - captionX + 100, h);
    ASSERT_FALSE(light.Empty());
    EXPECT_GT(light.brightest.g, 200);  // the skin's white
    EXPECT_EQ(skin->GetText(), "Advanced mode");
}

// Every way of giving a check box its caption and its font: the caption stands 6 pixels right
// of the box in the size asked for, also after the box was resized; a null caption, and a font
// too small to read, change nothing.
TEST_F(SkinnedWidgetGl, CheckBoxCaptionAndFontInEveryForm) {
    const std::string font = test::SkinFontPath();
    const int skinSize = GetSkinFontSize();
    const int boxWidth = ZCheckBox::GetSkinBoxRect().width;
    const int h = ZCheckBox::GetSkinBoxHeight();
    // Each row: the caption given at construction, a change made after the first frame, and the
    // caption and pixel size expected afterwards. Size 5 is refused, so that row still expects the
    // skin size.
    const struct {
        const char *name;
        std::wstring made;
        std::function<void(ZCheckBox *)> change;
        std::wstring caption;
        int size;
    } rows[] = {
        {"wide caption given at construction", L"Force audio sync", [](ZCheckBox *) {},
         L"Force audio sync", skinSize},
        {"caption set as a UTF-8 string", L"Remux",
         [](ZCheckBox *c) { c->SetText(std::string("Advanced mode")); }, L"Advanced mode",
         skinSize},
        {"caption set as a wide pointer", L"Remux", [](ZCheckBox *c) { c->SetText(L"Mode"); },
         L"Mode", skinSize},
        {"null wide pointer", L"Remux",
         [](ZCheckBox *c) { c->SetText(static_cast<const wchar_t *>(nullptr)); }, L"Remux",
         skinSize},
        {"font as a string", L"Remux", [&](ZCheckBox *c) { c->SetFont(font, 20); }, L"Remux", 20},
        {"font as a pointer", L"Remux", [&](ZCheckBox *c) { c->SetFont(font.c_str(), 18); },
         L"Remux", 18},
        {"font too small to read", L"Remux", [&](ZCheckBox *c) { c->SetFont(font.c_str(), 5); },
         L"Remux", skinSize},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZCheckBox *check = Make<ZCheckBox>(100, 100, 200, h, row.made, nullptr);
        Frame();
        row.change(check);
        EXPECT_EQ(check->GetTextW(), row.caption);
        // Each row is read at the made width and again after a resize to 300, so the caption must
        // keep its 6-pixel offset once layout is redone.
        for (const int w : {200, 300}) {
            if (w != 200) check->Resize(w, h);
            Frame();
            const int from = 100 + boxWidth + 1;
            // From one column past the box to the box's right edge at 100 + w - 1.
            const Ink ink = InkIn(from, 100, 100 + w - from, h);
            ASSERT_FALSE(ink.Empty()) << w;
            EXPECT_NEAR(ink.left - 100, boxWidth + 6, 2) << w;
            // The ink width must be within 3 pixels of the caption measured at the row's size.
            EXPECT_NEAR(ink.right - ink.left + 1, Measure(row.caption, row.size), 3) << w;
        }
        // A frame passes after each Destroy before the next row makes its box at the same place.
        check->Destroy();
        Frame();
    }
}

// Every way of giving a label its text: the constructors (with and without a font of its own)
// and SetText, wide and UTF-8, with and without an alignment. A null or ill-formed text changes
// nothing.
TEST_F(SkinnedWidgetGl, LabelTextInEveryForm) {
    const std::string font = test::SkinFontPath();
    const int skinSize = GetSkinFontSize();
    const int w = 200, h = 24;
    const std::wstring before = L"Converting";
    // Each row either constructs the label a different way or changes it with SetText after the
    // first frame; text, alignment and size are what the label should then hold and draw.
    const struct {
        const char *name;
        // The make lambdas capture before, font, w and h by reference; all of them outlive the
        // loop.
        std::function<ZLabel *()> make;
        std::function<void(ZLabel *)> change;
        std::wstring text;
        int alignment;
        int size;
    } rows[] = {
        {"wide string",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignLeft, nullptr); },
         [](ZLabel *) {}, before, ZLabel::kAlignLeft, skinSize},
        {"UTF-8 string and a font",
         [&] {
             return Make<ZLabel>(100, 300, w, h, std::string("Converting"), ZLabel::kAlignRight,
                                 nullptr, font, 16);
         },
         [](ZLabel *) {}, before, ZLabel::kAlignRight, 16},
        {"wide pointer and a font",
         [&] {
             return Make<ZLabel>(100, 300, w, h, L"Converting", ZLabel::kAlignCentre, nullptr, font,
                                 16);
         },
         [](ZLabel *) {}, before, ZLabel::kAlignCentre, 16},
        {"set as a wide string",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignRight, nullptr); },
         [](ZLabel *l) { l->SetText(std::wstring(L"Done")); }, L"Done", ZLabel::kAlignRight,
         skinSize},
        {"set as a wide pointer",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignRight, nullptr); },
         [](ZLabel *l) { l->SetText(L"Done"); }, L"Done", ZLabel::kAlignRight, skinSize},
        {"set as a UTF-8 pointer",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignRight, nullptr); },
         [](ZLabel *l) { l->SetText("Fertig \xc3\xbc"); }, L"Fertig \u00fc", ZLabel::kAlignRight,
         skinSize},
        {"set as a wide pointer with an alignment",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignLeft, nullptr); },
         [](ZLabel *l) { l->SetText(L"Done", ZLabel::kAlignRight); }, L"Done", ZLabel::kAlignRight,
         skinSize},
        {"null wide pointer",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignLeft, nullptr); },
         [](ZLabel *l) { l->SetText(static_cast<const wchar_t *>(nullptr), ZLabel::kAlignRight); },
         before, ZLabel::kAlignLeft, skinSize},
        {"ill-formed UTF-8",
         [&] { return Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignLeft, nullptr); },
         [](ZLabel *l) { l->SetText("Don\xff"); }, before, ZLabel::kAlignLeft, skinSize},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ZLabel *label = row.make();
        Frame();
        row.change(label);
        // The null wide pointer and ill-formed UTF-8 rows keep the construction text and its left
        // alignment, so an alignment passed with a refused text is dropped as well.
        EXPECT_EQ(label->GetTextW(), row.text);
        EXPECT_EQ(label->GetAlignment(), row.alignment);
        Frame();
        const Ink ink = InkIn(100, 300, w, h);
        ASSERT_FALSE(ink.Empty());
        EXPECT_NEAR(ink.right - ink.left + 1, Measure(row.text, row.size), 3);
        // Left-aligned ink starts at the label's first column; right-aligned ink ends at its last,
        // 100 + 199.
        if (row.alignment == ZLabel::kAlignLeft) {
            EXPECT_NEAR(ink.left, 100, 2);
        } else if (row.alignment == ZLabel::kAlignRight) {
            EXPECT_NEAR(ink.right, 100 + w - 1, 2);
        } else {
            // Compares the ink's midpoint with the label's: ink over 180..219 gives (180 + 219 +
            // 1) / 2 = 200, which is 100 + 200 / 2.
            EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, 100 + w / 2.0, 1.5);
        }
        label->Destroy();
        Frame();
    }

    // Layout places a new text at once, on the render thread, without waiting for a paint.
    ZLabel *label = Make<ZLabel>(100, 300, w, h, before, ZLabel::kAlignLeft, nullptr);
    Frame();
    // The label's width over its height, 200 / 24, in the form LabelTextPosition takes.
    const float a = static_cast<float>(w) / h;
    label->SetText("Done", ZLabel::kAlignRight);
    label->Layout();
    const ScreenPos placed = label->GetTextPosition();
    // The expected position comes from the same formula, fed the width of "Done" measured in the
    // skin font.
    const ScreenPos right =
        LabelTextPosition(w, h, a, Measure(L"Done", skinSize), skinSize, ZLabel::kAlignRight);
    EXPECT_FLOAT_EQ(placed.x, right.x);
    EXPECT_FLOAT_EQ(placed.y, right.y);
}

TEST_F(SkinnedWidgetGl, ProgressBarStripsAndRampTint) {
    const SkinRect &back = ZProgressBar::GetSkinBackRect();
    const SkinRect &fwd = ZProgressBar::GetSkinFwdRect();
    // The bar is as tall as the skin's progress pieces.
    const int w = 100, h = ZProgressBar::GetSkinSize().second;
    ZProgressBar *bar = Make<ZProgressBar>(100, 200, w, h, nullptr);
    bar->SetColour1(190, 203, 213, 255);
    bar->SetColour2(101, 185, 255, 255);
    bar->SetValue(0.5f);
    Frame();
    const Point o = Origin(bar);
    // The fill's expected tint at half value, mixed from the two colours by ProgressFillTint.
    const uint32_t tint =
        ProgressFillTint(PackRgba(190, 203, 213, 255), PackRgba(101, 185, 255, 255), 0.5f);
    // Maps a bar column to a back-piece column. With back.width 4 and w 100: column 2 reads texel
    // 2, column 97 reads texel 100 - 1 - 97 = 2 (the right cap mirrors the left), and column 50
    // reads the last texel 3, stretched across the middle.
    auto backAt = [&](int x, int j) {
        // Left cap, stretched last column, mirrored right cap.
        const int i = x < back.width ? x : x >= w - back.width ? w - 1 - x : back.width - 1;
        return Over(Texel(back, i, j), test::kOpaqueWhite, kBlack);
    };
    // The fill ends at column 50, half of 100 at value 0.5; it is mapped like the back over its
    // own span, then laid under its tint over the back.
    auto fillAt = [&](int x, int j) {
        const int end = 50;
        const int i = x < fwd.width ? x : x >= end - fwd.width ? end - 1 - x : fwd.width - 1;
        return Over(Texel(fwd, i, j), tint, backAt(x, j));
    };
    // Rows inside the pieces; columns away from the joints, where filtering mixes neighbours.
    for (int x : {1, 3, 20, 40, 46, 48}) {
        // The block starts one row down, so block row j is piece row j + 1; the top and bottom
        // rows are left out.
        ExpectBlock(o.x + x, o.y + 1, 1, h - 2, [&](int, int j) { return fillAt(x, j + 1); });
    }
    // Columns past the fill's end at 50 show the back alone.
    for (int x : {51, 53, 70, 91, 94, 98}) {
        ExpectBlock(o.x + x, o.y + 1, 1, h - 2, [&](int, int j) { return backAt(x, j + 1); });
    }

    // The fill is rebuilt once per new fraction, not per frame.
    const int builds = bar->GetFillBuildCount();
    Frame();
    // A frame with an unchanged value builds nothing.
    EXPECT_EQ(bar->GetFillBuildCount(), builds);
    bar->SetValue(0.75f);
    Frame();
    Frame();
    // Two frames after one new value add exactly one build.
    EXPECT_EQ(bar->GetFillBuildCount(), builds + 1);
    // At 0.75 the fill ends at 75, so column 70 now lies in its stretched middle: the last fwd
    // column under the 0.75 tint, over the back.
    ExpectBlock(o.x + 70, o.y + 1, 1, h - 2, [&](int, int j) {
        const Rgba under = backAt(70, j + 1);
        return Over(
            Texel(fwd, fwd.width - 1, j + 1),
            ProgressFillTint(PackRgba(190, 203, 213, 255), PackRgba(101, 185, 255, 255), 0.75f),
            under);
    });

    // The back's tint from two bytes: red and alpha stay full.
    bar->SetBackColour(128, 64);
    Frame();
    // The two bytes become green and blue: (255, 128, 64, 255).
    const uint32_t backTint = PackRgba(255, 128, 64, 255);
    // Columns 91 to 98 lie past the fill's end at 75, so only the back shows; each is either the
    // mirrored right cap or the stretched middle, depending on back.width.
    for (int x : {91, 94, 98}) {
        ExpectBlock(o.x + x, o.y + 1, 1, h - 2, [&](int, int j) {
            const int i = x >= w - back.width ? w - 1 - x : back.width - 1;
            return Over(Texel(back, i, j + 1), backTint, kBlack);
        });
    }
}

TEST_F(SkinnedWidgetGl, CloseButtonTintFollowsThePointer) {
    const SkinRect &piece = ZSimpleGfxButton::GetSkinRect();
    // The button is sized exactly to its skin piece.
    const auto [w, h] = ZSimpleGfxButton::GetSkinSize();
    ZSimpleGfxButton *button = Make<ZSimpleGfxButton>(300, 100, w, h, nullptr);
    const uint32_t hover = PackRgba(152, 195, 255, 255), pressed = PackRgba(90, 120, 200, 255);
    button->SetHoverColour(&hover);
    button->SetPressedColour(&pressed);
    Frame();
    const Point o = Origin(button);
    // Setting only the hover and pressed colours leaves the resting piece untinted.
    ExpectPiece(piece, o.x, o.y, test::kOpaqueWhite);
    const uint32_t normal = PackRgba(220, 200, 180, 255);
    button->SetNormalColour(&normal);
    // A null colour leaves the normal colour just set in place, as the next check shows.
    button->SetNormalColour(static_cast<const uint32_t *>(nullptr));
    Frame();
    ExpectPiece(piece, o.x, o.y, normal);
    // Over the button: hover tint; held: pressed tint; released and moved off: the normal tint
    // again.
    test::MoveOnto(button);
    Frame();
    ExpectPiece(piece, o.x, o.y, hover);
    test::PressOn(button);
    Frame();
    ExpectPiece(piece, o.x, o.y, pressed);
    test::ReleaseOn(button);
    test::MovePointer(test::kOutside);
    Frame();
    ExpectPiece(piece, o.x, o.y, normal);
}

TEST_F(SkinnedWidgetGl, ImageButtonShowsItsPressedPictureOnlyWhileHeldByTheLeftButton) {
    // A picture of its own, 60 x 30: red on the left half, green on the right; padded to
    // 64 x 32 on the power-of-two path.
    test::TempFolder folder;
    // Rows of 60 RGBA pixels, top row first.
    std::vector<uint8_t> pixels;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const bool left = x < 30;
            pixels.insert(pixels.end(), {static_cast<uint8_t>(left ? 255 : 0),
                                         static_cast<uint8_t>(left ? 0 : 255), 0, 255});
        }
    ASSERT_TRUE(test::WritePng(folder.File("buttons.png"), 60, 30, 4, pixels));
    GLTex image;
    ASSERT_TRUE(image.LoadFromFile(folder.File("buttons.png")));
    // The two halves of the picture: columns 0 to 30 are red, 30 to 60 green.
    const ImageRect normal{0, 0, 30, 30}, pressedRect{30, 0, 60, 30};

    test::EventLog log;
    test::RecordingWindow *panel = nullptr;
    ZGfxButton *button = nullptr;
    ClickCounter counter;
    {
        // Built under a Guard: the panel at (350, 100), the 40-pixel button at (20, 20) inside it.
        GLWindowManager::Guard hold;
        panel = new test::RecordingWindow("panel", &log);
        panel->Create(GL_RGBA, 300, 200, false, true, true, nullptr);
        panel->Move(350, 100);
        button = new ZGfxButton(&image, &normal, 20, 20, 40, 40, panel, &pressedRect);
        button->SetClickCallback(ClickCounter::OnClick, &counter);
    }
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    // Draws a frame, then reads the pixel at the button's centre, so each check sees the state
    // just set.
    auto centre = [&] {
        Frame();
        return At(test::CentreOf(button).x, test::CentreOf(button).y);
    };
    EXPECT_EQ(centre(), red);

    test::PressOn(button);
    EXPECT_EQ(centre(), green);
    test::ReleaseOn(button);
    EXPECT_EQ(centre(), red);
    EXPECT_EQ(counter.clicks, 1);
    EXPECT_EQ(counter.lastUser, &counter);

    // A right press shows no pressed picture, yet its release still counts as a click.
    test::PressOn(button, kInputButtonRight);
    EXPECT_EQ(centre(), red);
    test::ReleaseOn(button, kInputButtonRight);
    EXPECT_EQ(counter.clicks, 2);

    // Dragged off and back: the pressed picture shows exactly while a release would click.
    // Released elsewhere: no click.
    test::PressOn(button);
    test::MovePointer(test::kOutside);
    EXPECT_EQ(centre(), red);
    test::MoveOnto(button);
    EXPECT_EQ(centre(), green);
    test::MovePointer(test::kOutside);
    // Released outside the button, so the count stays 2.
    test::ReleaseAt(test::kOutside);
    EXPECT_EQ(centre(), red);
    EXPECT_EQ(counter.clicks, 2);

    // Disabled: half alpha over the (unpainted, black) background; presses reach the panel.
    button->SetEnabled(false);
    // Red 255 at half alpha over black reads about 128.
    EXPECT_TRUE(test::Near(centre(), Rgba{128, 0, 0, 255}, 3));
    // Empties the log so only the events of the next click are searched.
    log.Take();
    test::Click(button);
    EXPECT_EQ(counter.clicks, 2);
    const test::Events events = log.Take();
    // The disabled button's press arrives at its parent panel instead.
    EXPECT_NE(std::find(events.begin(), events.end(), "panel.Click"), events.end());
    GLWindowManager::DestroyAll();  // before the image goes
}

TEST_F(SkinnedWidgetGl, LabelAlignmentColoursAndBackground) {
    const int w = 200, h = 20;
    ZLabel *left = Make<ZLabel>(100, 300, w, h, "Converting", ZLabel::kAlignLeft, nullptr);
    ZLabel *centre = Make<ZLabel>(100, 330, w, h, "Converting", ZLabel::kAlignCentre, nullptr);
    Make<ZLabel>(100, 360, w, h, L"Converting", ZLabel::kAlignRight, nullptr);
    ZLabel *red = Make<ZLabel>(400, 300, w, h, "Converting", ZLabel::kAlignLeft, nullptr);
    red->SetTextColour(255, 0, 0);
    // An empty label, so only the background band shows at its centre.
    ZLabel *band = Make<ZLabel>(400, 330, w, h, "", ZLabel::kAlignLeft, nullptr);
    // The three values are taken as green, blue and alpha, with red 0: over black, 120 * 180 / 255
    // ≈ 85 and 200 * 180 / 255 ≈ 141.
    band->SetBackground(120, 200, 180);
    Frame();

    const Ink l = InkIn(100, 300, w, h), c = InkIn(100, 330, w, h), r = InkIn(100, 360, w, h);
    ASSERT_FALSE(l.Empty() || c.Empty() || r.Empty());
    EXPECT_NEAR(l.left, 100, 2);
    EXPECT_NEAR(r.right, 100 + w - 1, 2);
    EXPECT_NEAR((c.left + c.right + 1) / 2.0, 100 + w / 2.0, 1.5);
    // The same text at the same size gives the same ink width, left or right aligned.
    EXPECT_EQ(l.right - l.left, r.right - r.left);
    // Inside the label's rows, in the skin's white.
    EXPECT_GE(l.top, 300);
    EXPECT_LE(l.bottom, 300 + h - 1);
    EXPECT_GT(l.brightest.g, 200);
    EXPECT_EQ(l.brightest.r, l.brightest.b);

    // A colour set before set-up stays.
    const Ink redInk = InkIn(400, 300, w, h);
    EXPECT_GT(redInk.brightest.r, 200);
    EXPECT_LT(redInk.brightest.g, 10);

    // The background's red stays 0: (0, 120, 200) at alpha 180 over black.
    EXPECT_TRUE(test::Near(At(500, 340), Rgba{0, 85, 141, 255}, 2));

    // A text set later (from any thread) is laid out by the next paint.
    left->SetText("Done", ZLabel::kAlignRight);
    // The text set after set-up now shows against the right edge.
    Frame();
    const Ink done = InkIn(100, 300, w, h);
    EXPECT_NEAR(done.right, 100 + w - 1, 2);
    EXPECT_EQ(left->GetText(), "Done");
    EXPECT_EQ(centre->GetAlignment(), ZLabel::kAlignCentre);
}

TEST_F(SkinnedWidgetGl, OwnFontOnlyForUsableSizesAndFromTheNextFrame) {
    const std::string font = test::SkinFontPath();
    ZLabel *label = Make<ZLabel>(100, 100, 300, 60, "Hg", ZLabel::kAlignLeft, nullptr);
    Frame();
    const int skinSize = GetSkinFontSize();
    EXPECT_EQ(label->GetFontSize(), skinSize);
    // The height of "Hg" from the top of H to the foot of g at the skin size; the block is scanned
    // twice.
    const int before = InkIn(100, 100, 300, 60).bottom - InkIn(100, 100, 300, 60).top;

    // A size too small, an empty name and a null name are each refused.
    label->SetFont(font, 5);
    label->SetFont("", 30);
    label->SetFont(nullptr, 30);
    Frame();
    EXPECT_EQ(label->GetFontSize(), skinSize);

    label->SetFont(font, 30);
    EXPECT_EQ(label->GetFontSize(), skinSize) << "not before the next frame";
    Frame();
    EXPECT_EQ(label->GetFontSize(), 30);
    const Ink big = InkIn(100, 100, 300, 60);
    // At 30 the glyphs stand more than 8 rows taller than at the skin size.
    EXPECT_GT(big.bottom - big.top, before + 8);
    EXPECT_NEAR(big.left, 100, 3);  // laid out again for the new width

    // A font given at construction is taken at set-up.
    ZLabel *own = Make<ZLabel>(100, 200, 300, 60, "Hg", ZLabel::kAlignLeft, nullptr, font, 24);
    Frame();
    // Set-up takes the font given to the constructor.
    EXPECT_EQ(own->GetFontSize(), 24);
}

// A skin whose image does not load is refused whole, so the widgets draw as they do when no
// skin was ever loaded: nothing, and nothing fails.
TEST_F(SkinnedWidgetGl, WithoutALoadedSkinWidgetsDrawNothingAndDoNotFail) {
    TagText project;
    // The project's encoded description is the base each row edits.
    ASSERT_TRUE(project.LoadEncoded(test::ProjectSkinFile()));
    const std::string picture =
        test::ReadFile(std::string(MORVANE_TEST_DATA_DIR) + "/skin_gfx.zpg");
    ASSERT_GT(picture.size(), 64u);
    test::TempFolder folder;
    const struct {
        const char *name;
        const char *image;  // none: no load is tried
        std::string bytes;  // empty: the image is missing
    } rows[] = {
        {"never loaded", nullptr, ""},
        {"image missing", "gone.zpg", ""},
        {"image cut short", "half.zpg", picture.substr(0, picture.size() / 2)},
        {"not an image", "note.zpg", "a note, not a picture\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts with no skin loaded.
        ResetSkinForTests();
        if (row.image) {
            // Empty bytes leave the file unwritten, which is the missing-image case.
            if (!row.bytes.empty()) {
                ASSERT_TRUE(test::WriteFile(folder.File(row.image), row.bytes));
            }
            std::string text = project.GetText();
            // "<gfx>" has 5 characters, so gfx is the first character of the image name;
            // everything up to "</gfx>" is replaced by the row's file name.
            const size_t gfx = text.find("<gfx>") + 5;
            text.replace(gfx, text.find("</gfx>") - gfx, row.image);
            TagText skin;
            skin.SetText(text);
            const std::string path = folder.File(std::string(row.image) + ".xml");
            // Saved encoded; SkinLoadGl's plain-text row shows that an unencoded description is
            // refused.
            ASSERT_TRUE(skin.SaveEncoded(path));
            std::string why;
            EXPECT_FALSE(LoadSkin(path, &why));
            EXPECT_EQ(why, "the skin image does not load");
        }
        // This also holds for the row that never tried to load.
        ASSERT_FALSE(IsSkinLoaded());
        // One widget of each kind, with sizes given by hand, since an unloaded skin reports zero
        // sizes.
        Make<ZSimpleGfxButton>(100, 100, 16, 16, nullptr);
        Make<ZProgressBar>(100, 150, 100, 12, nullptr)->SetValue(0.5f);
        Make<ZCheckBox>(100, 200, 100, 22, "x", nullptr)->SetChecked(true);
        Make<ZScrollBar>(300, 100, 16, 200, 10, 3);
        Make<ZTabPanel>(400, 160, 32)->AddTab("Tab", 80);
        Make<ZComboBox>(400, 200, 140, 22, "", nullptr)->AddItem("Movies");
        // Two frames, so anything drawn only on a later frame would also show.
        Frame();
        Frame();
        // No pixel in the block differs from black.
        EXPECT_TRUE(InkIn(0, 0, 800, 485).Empty());
        // Removes the widgets so the next row starts from none.
        GLWindowManager::DestroyAll();
    }
}

// ---- loading the skin ----

// The skin loader over files of its own: a 30 x 10 image and descriptions that fail in each
// way the loader checks.
class SkinLoadGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ok());
        ResetSkinForTests();
        // A 30 x 10 image of all 255 bytes: opaque white.
        std::vector<uint8_t> pixels(30 * 10 * 4, 255);
        ASSERT_TRUE(test::WritePng(folder_.File("art.png"), 30, 10, 4, pixels));
    }
    // Clears the skin so later tests also start with none loaded.
    void TearDown() override { ResetSkinForTests(); }

    // A description of every family; `change` edits its plain text first.
    std::string Write(const std::string &name, const std::string &replace = "",
                      const std::string &with = "", bool encoded = true) {
        // The check box piece runs from x 8 to x1 0, so it has no width; the load still succeeds
        // with it.
        std::string text =
            "<skin><gfx>art.png</gfx><font><name>font.ttf</name><size>13</size>"
            "<color>FFFFFFFF</color></font>"
            "<progress_bar><back><x>0</x><y>0</y><x1>4</x1><y1>2</y1></back>"
            "<fwd><x>4</x><y>0</y><x1>8</x1><y1>2</y1></fwd></progress_bar>"
            "<check_box><box><x>8</x><y>0</y><x1>0</x1><y1>2</y1></box></check_box></skin>";
        // Only the first match is replaced; text that is not there fails the test, and the
        // description is then written unchanged.
        if (!replace.empty()) {
            const size_t at = text.find(replace);
            EXPECT_NE(at, std::string::npos) << replace;
            if (at != std::string::npos) text.replace(at, replace.size(), with);
        }
        const std::string path = folder_.File(name);
        // Plain text goes straight to the file, for the row that checks an unencoded description
        // is refused.
        if (!encoded) {
            EXPECT_TRUE(test::WriteFile(path, text));
            return path;
        }
        TagText doc;
        doc.SetText(text);
        EXPECT_TRUE(doc.SaveEncoded(path));
        return path;
    }

    test::GLHarness harness_;
    test::TempFolder folder_;
};

TEST_F(SkinLoadGl, FailuresLeaveNothingLoadedAndARetrySucceeds) {
    // "empty skin" puts an empty skin element first, leaving every family outside it; "empty
    // progress back" edits the first x1, the back's, so the back spans 0 to 0.
    const struct {
        const char *name;
        std::string path;
    } rows[] = {
        {"no file", folder_.File("missing.xml")},
        {"not encoded", Write("plain.xml", "", "", false)},
        {"empty skin", Write("empty.xml", "<skin>", "<skin></skin><x>")},
        {"no image name", Write("nogfx.xml", "art.png", "")},
        {"no font name", Write("nofont.xml", "font.ttf", "")},
        {"empty progress back", Write("noback.xml", "<x1>4</x1>", "<x1>0</x1>")},
        {"progress back wider than the image", Write("wide.xml", "<x1>4</x1>", "<x1>31</x1>")},
        {"image missing", Write("noimage.xml", "art.png", "gone.png")},
    };
    for (const auto &row : rows) {
        std::string why;
        EXPECT_FALSE(LoadSkin(row.path, &why)) << row.name;
        // Every failure gives a reason.
        EXPECT_FALSE(why.empty()) << row.name;
        EXPECT_FALSE(IsSkinLoaded()) << row.name;
        // No family keeps sizes it read before the failure.
        EXPECT_EQ(ZProgressBar::GetSkinSize(), (std::pair{0, 0})) << row.name;
    }

    EXPECT_FALSE(LoadSkin(static_cast<const char *>(nullptr)));
    EXPECT_FALSE(IsSkinLoaded());

    // The box without x1 does not stop the load.
    ASSERT_TRUE(LoadSkin(Write("good.xml").c_str()));
    EXPECT_TRUE(IsSkinLoaded());
    // The font name is resolved against the description's folder.
    EXPECT_EQ(GetSkinFontName(), folder_.File("font.ttf"));
    EXPECT_EQ(ZCheckBox::GetSkinBoxRect().width, 0);
    // The back piece, 0..4 by 0..2.
    EXPECT_EQ(ZProgressBar::GetSkinSize(), (std::pair{4, 2}));

    // The image's rows sit at the bottom of a power-of-two texture (32 x 16, 6 rows above),
    // or fill an even-sized one exactly.
    const TexCoords tc = ZProgressBar::GetSkinBackRect().tex;
    // The fixed-function run pads the image to powers of two.
    const bool padded = test::GLHarness::FixedFunctionRun();
    // rightS is x1 over the texture width: 4 / 32 = 0.125 padded, 4 / 30 otherwise.
    EXPECT_FLOAT_EQ(tc.rightS, padded ? 4.0f / 32 : 4.0f / 30);
    // T counts up from the texture's bottom, so image row y sits at (10 - y) / height: the piece's
    // lower edge y1 2 gives 8 / 16 = 0.5 padded or 8 / 10 = 0.8, its top row 0 gives 10 / 16 =
    // 0.625 or 1.0.
    EXPECT_FLOAT_EQ(tc.bottomT, padded ? 0.5f : 0.8f);
    EXPECT_FLOAT_EQ(tc.topT, padded ? 0.625f : 1.0f);

    // Loaded once: another description changes nothing.
    EXPECT_TRUE(LoadSkin(Write("other.xml", "<x1>4</x1>", "<x1>3</x1>")));
    // The second load returns true, yet the back stays 4 wide although this description gives x1
    // 3.
    EXPECT_EQ(ZProgressBar::GetSkinSize(), (std::pair{4, 2}));
}

// Pieces are cut from the 30 x 10 image: one a pixel wider or taller is emptied, one as large
// as the image is kept.
TEST_F(SkinLoadGl, PiecesLargerThanTheImageAreEmptied) {
    // The box spans 31 columns of the 30-wide image, the check exactly the image, and the tab 11
    // rows from y -1.
    const std::string pieces =
        "<check_box><box><x>0</x><y>0</y><x1>31</x1><y1>2</y1></box>"
        "<check><x>0</x><y>0</y><x1>30</x1><y1>10</y1></check></check_box>"
        "<tab_button><x>5</x><y>-1</y><x1>6</x1><y1>10</y1></tab_button>";
    const std::string box =
        "<check_box><box><x>8</x><y>0</y><x1>0</x1><y1>2</y1></box></check_box>";
    std::string why;
    ASSERT_TRUE(LoadSkin(Write("large.xml", box, pieces), &why)) << why;
    const auto corners = [](const SkinRect &r) {
        return std::vector<int>{r.x, r.y, r.x1, r.y1, r.width, r.height};
    };
    // An emptied piece reads zero in every field, its position included.
    EXPECT_EQ(corners(ZCheckBox::GetSkinBoxRect()), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(corners(GetSkinRect(SkinPiece::Tab)), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // The tab height follows its emptied piece.
    EXPECT_EQ(GetSkinTabHeight(), 0);
    EXPECT_EQ(corners(ZCheckBox::GetSkinCheckRect()), (std::vector<int>{0, 0, 30, 10, 30, 10}));
    // The base description's progress pieces are untouched by the edit.
    EXPECT_EQ(ZProgressBar::GetSkinSize(), (std::pair{4, 2}));
}

}  // namespace
