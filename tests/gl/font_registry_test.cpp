// The font registry and on-demand fonts, without a display: an environment without a context
// supplies the viewport height that on-demand glyphs are measured against.

#include "gl/font_registry.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>

#include "gl/gl_env.h"
#include "platform/files.h"
#include "tests/gl/font_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// Every normalised expectation divides by this height, which SetUp writes into env_. A glyph 10
// pixels wide, for example, has widthNorm 10 / 485.
constexpr int kViewportHeight = 485;

// SetUp asserts that the member env_ is the current GLEnv before giving it the height, then finds
// the font and initialises the registry. TearDown's Shutdown pairs with that Init in every test.
class FontRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GLEnv::Current(), &env_);
        env_.height = kViewportHeight;
        font_ = test::SkinFontPath();
        // SkinFontPath gives an empty string when neither the data font nor the system font
        // exists, and the test then stops here.
        ASSERT_FALSE(font_.empty());
        FontRegistry::Init();
    }
    void TearDown() override { FontRegistry::Shutdown(); }

    // Face index 0 in the on-demand mode. Each call adds one reference, which Release must drop.
    GLFontFace *OnDemand(unsigned size) {
        return FontRegistry::Acquire(font_.c_str(), size, 0, true);
    }

    GLEnv env_;
    std::string font_;
};

// Two acquisitions of one key give one object with refCount 2. Find looks the font up without
// adding a reference.
TEST_F(FontRegistryTest, SharesOneFontPerKeyAndFreesItAtTheLastRelease) {
    GLFontFace *a = OnDemand(16);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(OnDemand(16), a);
    EXPECT_EQ(a->refCount, 2);
    EXPECT_EQ(FontRegistry::Find(font_.c_str(), 16, 0, true), a);
    EXPECT_EQ(a->refCount, 2);

    // Any part of the key that differs gives a font of its own; file names compare exactly.
    test::TempFolder folder;
    // These two names differ only in case. On a case-sensitive filesystem they are two files, and
    // each must get a separate font.
    ASSERT_TRUE(FileCopy(font_, folder.File("font.ttf"), false));
    ASSERT_TRUE(FileCopy(font_, folder.File("Font.ttf"), false));
    GLFontFace *other = OnDemand(17);
    GLFontFace *lower = FontRegistry::Acquire(folder.File("font.ttf").c_str(), 16, 0, true);
    GLFontFace *upper = FontRegistry::Acquire(folder.File("Font.ttf").c_str(), 16, 0, true);
    for (GLFontFace *f : {other, lower, upper}) {
        ASSERT_NE(f, nullptr);
        EXPECT_NE(f, a);
        EXPECT_EQ(f->refCount, 1);
    }
    EXPECT_NE(lower, upper);
    // a, the size-17 font and the two copies make 4.
    EXPECT_EQ(FontRegistry::Count(), 4);

    // The first Release leaves one reference, so the font can still be found. The second frees it
    // and drops the count to 3. The other three fonts are left for TearDown.
    FontRegistry::Release(a);
    EXPECT_EQ(FontRegistry::Find(font_.c_str(), 16, 0, true), a);
    FontRegistry::Release(a);
    EXPECT_EQ(FontRegistry::Find(font_.c_str(), 16, 0, true), nullptr);
    EXPECT_EQ(FontRegistry::Count(), 3);
}

// SetCurrent accepts only fonts the registry handed out: a stack object and nullptr are refused,
// while setting the same font twice succeeds.
TEST_F(FontRegistryTest, CurrentFontFollowsRegistration) {
    GLFontFace *a = OnDemand(16);
    ASSERT_NE(a, nullptr);
    GLFontFace stranger;
    EXPECT_FALSE(FontRegistry::SetCurrent(&stranger));
    EXPECT_FALSE(FontRegistry::SetCurrent(nullptr));
    EXPECT_TRUE(FontRegistry::SetCurrent(a));
    EXPECT_TRUE(FontRegistry::SetCurrent(a));
    EXPECT_EQ(FontRegistry::CurrentSize(), 16u);
    EXPECT_EQ(std::string(FontRegistry::CurrentFileName()), font_);

    // Releasing a font the registry never handed out changes nothing.
    FontRegistry::Release(&stranger);
    FontRegistry::Release(nullptr);
    EXPECT_EQ(a->refCount, 1);
    EXPECT_EQ(FontRegistry::Current(), a);

    // Releasing the last reference to the current font clears the current font. Every current-font
    // query then gives zero or nullptr, and GlyphSize writes 0 into outputs that started at -1.
    FontRegistry::Release(a);
    EXPECT_EQ(FontRegistry::Current(), nullptr);
    EXPECT_EQ(FontRegistry::CurrentSize(), 0u);
    EXPECT_EQ(FontRegistry::CurrentFileName(), nullptr);
    EXPECT_EQ(FontRegistry::GlyphAdvancePixels('A'), 0);
    EXPECT_EQ(FontRegistry::GlyphPixels('A'), nullptr);
    int w = -1, rows = -1;
    EXPECT_FALSE(FontRegistry::GlyphSize('A', &w, &rows));
    EXPECT_EQ(w, 0);
    EXPECT_EQ(rows, 0);
}

TEST_F(FontRegistryTest, RefusedRequestsLeaveNothingBehind) {
    test::TempFolder folder;
    const std::string notAFont = folder.File("font.ttf");
    ASSERT_TRUE(test::WriteFile(notAFont, std::string(4096, 'x')));
    const std::string missing = folder.File("missing.ttf");
    // static_cast<unsigned>(-16) wraps to a value far above kMaxPixelSize, so it must be refused
    // like any absurd size. Every case is tried in both modes, and after each one the registry
    // must still be empty.
    struct Case {
        const char *what;
        const char *file;
        unsigned size;
        int faceIndex;
    } cases[] = {
        {"null name", nullptr, 16, 0},
        {"empty name", "", 16, 0},
        {"size 0", font_.c_str(), 0, 0},
        {"size from a negative int", font_.c_str(), static_cast<unsigned>(-16), 0},
        {"absurd size", font_.c_str(), GLFontFace::kMaxPixelSize + 1, 0},
        {"face the file lacks", font_.c_str(), 16, 3},
        {"missing file", missing.c_str(), 16, 0},
        {"not a font", notAFont.c_str(), 16, 0},
    };
    for (const Case &c : cases) {
        for (bool mode1 : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (mode1 ? " (on demand)" : " (eager)"));
            EXPECT_EQ(FontRegistry::Acquire(c.file, c.size, c.faceIndex, mode1), nullptr);
            EXPECT_EQ(FontRegistry::Count(), 0);
        }
    }
    // The largest size allowed still loads.
    GLFontFace *big = OnDemand(GLFontFace::kMaxPixelSize);
    ASSERT_NE(big, nullptr);
    // An advance this large shows the face really renders at the maximum size.
    EXPECT_GT(big->AdvancePixels('W'), 500);
}

// Every code past the table, and everything beyond the BMP, is outside the font: zeros, never
// an index into the glyph cache.
TEST_F(FontRegistryTest, OnDemandCodesOutsideTheFontGiveZeros) {
    GLFontFace *font = OnDemand(16);
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(FontRegistry::SetCurrent(font));
    // 65534 is the highest code that still has a record and renders. The loop covers 65535 and up.
    ASSERT_NE(font->Glyph(65534), nullptr);
    EXPECT_NE(font->GlyphPixels(65534), nullptr);
    for (uint32_t code : {65535u, 65536u, 0x1F600u, 0x10FFFFu, 0xFFFFFFFFu}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(font->Glyph(code), nullptr);
        EXPECT_EQ(font->GlyphPixels(code), nullptr);
        int a = -1, b = -1;
        // On failure the outputs are set to 0, not left at -1.
        EXPECT_FALSE(font->GlyphPlacement(code, &a, &b));
        EXPECT_EQ(a, 0);
        EXPECT_EQ(b, 0);
        float x = -1, y = -1;
        EXPECT_FALSE(font->GlyphExtentNorm(code, &x, &y));
        EXPECT_EQ(x, 0.0f);
        EXPECT_FALSE(FontRegistry::GlyphMetrics(code, &a, &b));
        EXPECT_EQ(FontRegistry::GlyphAdvanceNorm(code), 0.0f);
        EXPECT_EQ(FontRegistry::GlyphOffsetNorm(code), 0.0f);
        EXPECT_EQ(FontRegistry::GlyphPixels(code), nullptr);
        EXPECT_EQ(FontRegistry::GlyphTexture(code), nullptr);
        EXPECT_EQ(FontRegistry::FontWidth(font, code), 0);
    }
}

// Record fields follow FreeType's own numbers, and code 128 is U+0080 here (only eager fonts
// take the euro sign for it).
TEST_F(FontRegistryTest, OnDemandRecordsFollowFreeType) {
    const unsigned size = 16;
    GLFontFace *font = OnDemand(size);
    ASSERT_NE(font, nullptr);
    // A separate FreeTypeFace on the same file, face and size supplies the expected values.
    FreeTypeFace reference;
    ASSERT_TRUE(reference.Open(font_, 0, size));
    const float h = kViewportHeight;
    // Each accessor renders a glyph that was never asked for, and gives the record's values;
    // so do the queries on a font a text object holds.
    using Accessor = void (*)(GLFontFace *, uint32_t, const RasterGlyph &);
    // Each lambda captures nothing, so it converts to a plain function pointer.
    const Accessor accessors[] = {
        [](GLFontFace *f, uint32_t code, const RasterGlyph &glyph) {
            int width = -1, rows = -1;
            EXPECT_TRUE(f->GlyphBitmapSize(code, &width, &rows));
            EXPECT_EQ(width, glyph.width);
            EXPECT_EQ(rows, glyph.rows);
            EXPECT_EQ(FontRegistry::FontWidth(f, code), glyph.width);
        },
        [](GLFontFace *f, uint32_t code, const RasterGlyph &glyph) {
            float advance = -1, offset = -1;
            EXPECT_TRUE(f->GlyphAdvanceOffsetNorm(code, &advance, &offset));
            // advanceX is in 26.6 fixed point: /64 gives pixels, which are divided by the height
            // and doubled. With advanceX 640 that is 10 / 485 * 2.
            EXPECT_FLOAT_EQ(advance, glyph.advanceX / 64.0f / kViewportHeight * 2.0f);
            float holderAdvance = -1, holderOffset = -1;
            EXPECT_TRUE(
                FontRegistry::FontAdvanceOffsetNorm(f, code, &holderAdvance, &holderOffset));
            EXPECT_EQ(holderAdvance, advance);
            EXPECT_EQ(holderOffset, offset);
        },
        [](GLFontFace *f, uint32_t code, const RasterGlyph &glyph) {
            int advanceAfter = -1, topOffset = -1;
            EXPECT_TRUE(f->GlyphPlacement(code, &advanceAfter, &topOffset));
            // With size 16 and a bitmap top of 12, topOffset is 4.
            EXPECT_EQ(topOffset, 16 - glyph.top);
            EXPECT_EQ(FontRegistry::FontTop(f, code), topOffset);
        },
        [](GLFontFace *f, uint32_t code, const RasterGlyph &glyph) {
            float width = -1, height = -1;
            EXPECT_TRUE(FontRegistry::FontExtentNorm(f, code, &width, &height));
            EXPECT_FLOAT_EQ(width, glyph.width / static_cast<float>(kViewportHeight));
            EXPECT_FLOAT_EQ(height, glyph.rows / static_cast<float>(kViewportHeight));
            EXPECT_EQ(FontRegistry::FontWidthNorm(f, code), width);
        },
    };
    // Five codes take the four accessors in turn: 'A' the first, 'g' the second, 0xE9 the third,
    // 0x80 the fourth, and 0x20AC the first again.
    int next = 0;
    for (uint32_t code :
         {uint32_t{'A'}, uint32_t{'g'}, uint32_t{0xE9}, uint32_t{0x80}, uint32_t{0x20AC}}) {
        SCOPED_TRACE(code);
        RasterGlyph glyph;
        ASSERT_TRUE(reference.Rasterize(code, kGlyphLoadLcd, &glyph));
        // The cache is indexed by code and must not yet hold this glyph, so the accessor itself
        // has to render it.
        ASSERT_EQ(font->glyphCache[code].pixels, nullptr);
        accessors[next++ % std::size(accessors)](font, code, glyph);
        EXPECT_NE(font->glyphCache[code].pixels, nullptr);
        const GlyphRecord *r = font->Glyph(code);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->pixels, nullptr);
        EXPECT_EQ(r->width, glyph.width);
        EXPECT_EQ(r->rows, glyph.rows);
        // The whole-pixel advance (advanceX >> 6 rounds down) minus the left bearing plus one.
        // advanceX 704 with left 1 gives 11 - 1 + 1 = 11.
        EXPECT_EQ(r->advanceAfter, (glyph.advanceX >> 6) - glyph.left + 1);
        EXPECT_EQ(r->topOffset, static_cast<int>(size) - glyph.top);
        EXPECT_FLOAT_EQ(r->widthNorm, glyph.width / h);
        EXPECT_FLOAT_EQ(r->heightNorm, glyph.rows / h);
        EXPECT_FLOAT_EQ(r->advanceNorm, glyph.advanceX / 64.0f / h * 2.0f);
        // The bitmap's vertical centre (top - rows / 2) is normalised and doubled, then half the
        // size (8 for 16) is taken off the same way. Top 12 with 12 rows gives (6 - 8) / 485 * 2.
        EXPECT_FLOAT_EQ(r->yOffsetNorm,
                        (glyph.top - glyph.rows * 0.5f) / h * 2.0f - 8.0f / h * 2.0f);
        // Each pixel holds two bytes, and both equal FreeType's coverage.
        for (int i = 0; i < glyph.width * glyph.rows; ++i) {
            ASSERT_EQ(r->pixels[2 * i], glyph.coverage[i]);
            ASSERT_EQ(r->pixels[2 * i + 1], glyph.coverage[i]);
        }
    }
    const GlyphRecord *control = font->Glyph(0x80);
    const GlyphRecord *euro = font->Glyph(0x20AC);
    // Both fields go into one number, so the check fails only when both width and advanceAfter
    // match.
    EXPECT_NE(control->width * 1000 + control->advanceAfter,
              euro->width * 1000 + euro->advanceAfter);
}

// A viewport of height 0 would make every normalised value infinite: the glyph stays
// unrendered until there is a height.
TEST_F(FontRegistryTest, NoGlyphIsRenderedWithoutAViewportHeight) {
    GLFontFace *font = OnDemand(16);
    ASSERT_NE(font, nullptr);
    // With height 0, a record still exists but stays unrendered. Once the height returns, the next
    // access renders it, so the empty record is not kept as final.
    env_.height = 0;
    const GlyphRecord *r = font->Glyph('A');
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->pixels, nullptr);
    EXPECT_EQ(r->advanceNorm, 0.0f);
    EXPECT_EQ(FontRegistry::MeasureW(font, L"AA", 2, 0, 0).norm, 0.0f);
    env_.height = kViewportHeight;
    EXPECT_NE(font->GlyphPixels('A'), nullptr);
    EXPECT_GT(font->AdvanceNorm('A'), 0.0f);
}

TEST_F(FontRegistryTest, MeasuringSumsAdvancesAndSpacing) {
    GLFontFace *font = OnDemand(16);
    ASSERT_NE(font, nullptr);
    const int a = font->AdvancePixels('A'), v = font->AdvancePixels('V');
    ASSERT_GT(a, 0);
    ASSERT_GT(v, 0);
    // The fourth argument adds pixels per character: a + v + 2 * 2. In the norm case, 0.5 per
    // character adds 1.0.
    EXPECT_EQ(FontRegistry::Measure(font, "AV", 2, 2, 0).pixels, a + v + 4);
    EXPECT_EQ(FontRegistry::MeasureW(font, L"AV", 2, 2, 0).pixels, a + v + 4);
    const TextMeasure norm = FontRegistry::MeasureW(font, L"AV", 2, 0, 0.5f);
    EXPECT_FLOAT_EQ(norm.norm, font->AdvanceNorm('A') + font->AdvanceNorm('V') + 1.0f);

    // Codes outside the font, negative wide units included, add only the spacing.
    const wchar_t hostile[] = {L'A', static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(-1),
                               static_cast<wchar_t>(0xFFFF), L'V'};
    // Five units with spacing 3 add 15, and only 'A' and 'V' add advances.
    // static_cast<wchar_t>(-1) is negative where wchar_t is signed.
    EXPECT_EQ(FontRegistry::MeasureW(font, hostile, 5, 3, 0).pixels, a + v + 15);

    GLFontFace stranger;
    // An unregistered font, null text or a length of 0 each give 0.
    EXPECT_EQ(FontRegistry::Measure(&stranger, "AV", 2, 2, 0).pixels, 0);
    EXPECT_EQ(FontRegistry::Measure(font, nullptr, 2, 2, 0).pixels, 0);
    EXPECT_EQ(FontRegistry::Measure(font, "AV", 0, 2, 0).pixels, 0);
    // Measuring never changes the current font.
    EXPECT_EQ(FontRegistry::Current(), nullptr);
}

// Another thread may measure while the render thread renders glyphs of the same font.
TEST_F(FontRegistryTest, MeasuringFromAnotherThreadSharesTheGlyphCache) {
    GLFontFace *font = OnDemand(14);
    ASSERT_NE(font, nullptr);
    std::wstring first, second;
    // 0x100 to 0x2FF splits into 256 odd and 256 even codes, so the two threads render different
    // glyphs into the same cache at the same time.
    for (wchar_t c = 0x100; c < 0x300; ++c) (c % 2 ? first : second).push_back(c);
    int workerWidth = 0;
    std::thread worker([&] {
        // The repeated passes read glyphs that an earlier pass rendered.
        for (int i = 0; i < 3; ++i)
            workerWidth = FontRegistry::MeasureW(font, first.c_str(), first.size(), 1, 0).pixels;
    });
    int mainWidth = 0;
    for (int i = 0; i < 3; ++i)
        mainWidth = FontRegistry::MeasureW(font, second.c_str(), second.size(), 1, 0).pixels;
    worker.join();
    int expectedFirst = 0, expectedSecond = 0;
    // The expected widths are summed after join, with spacing 1 per character.
    for (wchar_t c : first) expectedFirst += font->AdvancePixels(static_cast<uint32_t>(c)) + 1;
    for (wchar_t c : second) expectedSecond += font->AdvancePixels(static_cast<uint32_t>(c)) + 1;
    EXPECT_EQ(workerWidth, expectedFirst);
    EXPECT_EQ(mainWidth, expectedSecond);
}

}  // namespace
