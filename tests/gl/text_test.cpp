// Text objects: colour rules without a display, then pixels drawn on both drawing paths.

#include "gl/text.h"
#include "gl/text_static.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/font_registry.h"
#include "gl/gl_state.h"
#include "platform/files.h"
#include "tests/gl/font_fixtures.h"
#include "tests/gl/gl_harness.h"

namespace {

using test::GLHarness;

TEST(TextColourTest, ColourIsPremultipliedFromTheColourAsSet) {
    GLText text;
    text.SetColorRGBA(255, 128, 0, 128);
    const uint8_t *drawn = text.GetDrawnColor();
    EXPECT_EQ(std::vector<int>(drawn, drawn + 4), (std::vector<int>{128, 64, 0, 128}));
    EXPECT_EQ(text.GetAlpha(), 128);

    // A new alpha rescales the colour as set, not the premultiplied one.
    text.SetAlpha(64);
    EXPECT_EQ(std::vector<int>(drawn, drawn + 4), (std::vector<int>{64, 32, 0, 64}));
    text.SetAlpha(255);
    EXPECT_EQ(std::vector<int>(drawn, drawn + 4), (std::vector<int>{255, 128, 0, 255}));

    const uint8_t packed[4] = {10, 20, 30, 255};
    uint32_t word;
    std::memcpy(&word, packed, 4);
    text.SetColor(&word);
    EXPECT_EQ(text.GetColor(), word);
    text.SetColor(nullptr);
    EXPECT_EQ(text.GetColor(), word);

    // Without a font nothing is measured.
    EXPECT_EQ(text.TextWidth("AV"), 0);
    EXPECT_EQ(text.TextWidthNormW(L"AV"), 0.0f);
    EXPECT_EQ(text.GetFontSize(), 0);
    EXPECT_EQ(text.GetFontName(), "");
}

// Pixels covered by the text (white on black), in window coordinates from the top-left.
struct Coverage {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    long sum = 0;
    bool Empty() const { return right < 0; }
    int Width() const { return Empty() ? 0 : right - left + 1; }
    int Height() const { return Empty() ? 0 : bottom - top + 1; }
    float CentreX() const { return (left + right + 1) / 2.0f; }
};

constexpr int kWidth = 400;
constexpr int kHeight = 200;
constexpr float kPixelsPerUnit = kHeight / 2.0f;

enum class Kind { Atlas, PerGlyph, Static };
const char *Name(Kind k) {
    return k == Kind::Atlas ? "atlas" : k == Kind::PerGlyph ? "per glyph" : "static";
}

class TextGl : public ::testing::Test {
protected:
    TextGl() : gl_(Options()) {}
    static test::GLHarnessOptions Options() {
        test::GLHarnessOptions o;
        o.width = kWidth;
        o.height = kHeight;
        return o;
    }
    void SetUp() override {
        ASSERT_TRUE(gl_.Ok());
        ASSERT_EQ(gl_.Env().height, kHeight);
        // Both drawing paths are covered: the second run hides the shader extensions.
        ASSERT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
        font_ = test::SkinFontPath();
        ASSERT_FALSE(font_.empty());
        FontRegistry::Init();
        gl_.Env().DefaultCamera().Apply();
        gl_.Clear(0, 0, 0);
    }
    void TearDown() override {
        FontRegistry::Shutdown();
        GLFontFace::SetMaxTextureSizeOverride(0);
        GLTextSetGlobalScale(1, 1, 1);
    }

    std::unique_ptr<GLTextBase> Make(Kind kind, int size) {
        GLFontFace::SetMaxTextureSizeOverride(kind == Kind::PerGlyph ? 64 : 0);
        std::unique_ptr<GLTextBase> text;
        if (kind == Kind::Static)
            text = std::make_unique<GLTextStatic>();
        else
            text = std::make_unique<GLText>();
        EXPECT_TRUE(text->SetFont(font_, size, 0));
        GLFontFace::SetMaxTextureSizeOverride(0);
        if (text->GetFont()) {
            EXPECT_EQ(text->GetFont()->textureCount, kind == Kind::Atlas      ? 1
                                                     : kind == Kind::PerGlyph ? 256
                                                                              : 0);
        }
        return text;
    }

    template <typename S>
    Coverage DrawAndRead(GLTextBase &text, const S &s) {
        gl_.Clear(0, 0, 0);
        text.Draw(s);
        return Read();
    }

    Coverage Read() {
        Coverage c;
        const std::vector<uint8_t> px = gl_.ReadPixels(0, 0, kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t v = px[(static_cast<size_t>(y) * kWidth + x) * 4];
                if (!v) continue;
                c.left = std::min(c.left, x);
                c.right = std::max(c.right, x);
                c.top = std::min(c.top, y);
                c.bottom = std::max(c.bottom, y);
                c.sum += v;
            }
        }
        return c;
    }

    GLHarness gl_;
    std::string font_;
};

// "H" sits centred on the origin with its baseline half the size below it, whichever way it
// is drawn, and all three ways agree.
TEST_F(TextGl, KnownGlyphCoversTheExpectedBoxInEveryForm) {
    for (int size : {16, 24}) {
        std::vector<Coverage> boxes;
        for (Kind kind : {Kind::Atlas, Kind::PerGlyph, Kind::Static}) {
            SCOPED_TRACE(std::string(Name(kind)) + " " + std::to_string(size));
            std::unique_ptr<GLTextBase> text = Make(kind, size);
            const Coverage c = DrawAndRead(*text, "H");
            ASSERT_FALSE(c.Empty());
            EXPECT_NEAR(c.CentreX(), kWidth / 2.0f, 1.5f);
            EXPECT_NEAR(c.bottom + 1, kHeight / 2 + size / 2, 1);
            // Cap height of the skin font: about 0.73 of the size.
            EXPECT_NEAR(c.Height(), 0.73f * size, 1.5f);
            boxes.push_back(c);
        }
        // The atlas and the per-glyph textures hold the same bitmaps on the same quads.
        EXPECT_EQ(boxes[1].left, boxes[0].left);
        EXPECT_EQ(boxes[1].right, boxes[0].right);
        EXPECT_EQ(boxes[1].top, boxes[0].top);
        EXPECT_EQ(boxes[1].sum, boxes[0].sum);
        // The static image puts each bitmap at its pen position and centres the whole image,
        // so its glyph may sit up to a pixel and a half to the left, smoothed by the filter.
        const Coverage &s = boxes[2];
        EXPECT_NEAR(s.left, boxes[0].left, 2);
        EXPECT_NEAR(s.right, boxes[0].right, 2);
        EXPECT_EQ(s.top, boxes[0].top);
        EXPECT_EQ(s.bottom, boxes[0].bottom);
        EXPECT_NEAR(static_cast<double>(s.sum), static_cast<double>(boxes[0].sum),
                    0.1 * boxes[0].sum);
    }
}

// The pen moves by exactly the measured width per character, so layout that measures a
// string gets what is drawn.
TEST_F(TextGl, MeasuredWidthEqualsDrawnWidth) {
    for (Kind kind : {Kind::Atlas, Kind::PerGlyph, Kind::Static}) {
        SCOPED_TRACE(Name(kind));
        std::unique_ptr<GLTextBase> text = Make(kind, 16);
        for (int spacing : {0, 3}) {
            text->SetSpacing(spacing);
            const Coverage one = DrawAndRead(*text, "H");
            const Coverage four = DrawAndRead(*text, "HHHH");
            EXPECT_NEAR(four.Width() - one.Width(), 3 * text->TextWidth("H"), 1);
            EXPECT_EQ(text->TextWidthW(L"HHHH"), text->TextWidth("HHHH"));
        }
    }
}

TEST_F(TextGl, MeasuringFollowsAdvancesSpacingAndTheFontsTable) {
    std::unique_ptr<GLTextBase> text = Make(Kind::Atlas, 16);
    GLFontFace *font = text->GetFont();
    ASSERT_NE(font, nullptr);
    text->SetSpacing(2);
    const int a = font->glyphMetrics['A'].advance, v = font->glyphMetrics['V'].advance;
    EXPECT_EQ(text->TextWidth("AV"), a + v + 4);
    EXPECT_EQ(text->TextWidthW(std::wstring(L"A\u0100V")), a + v + 6);
    EXPECT_EQ(text->CharWidth('A'), a + 2);
    EXPECT_EQ(text->CharWidth(L'\u0100'), 2);
    // One character in screen units: its advance and the spacing, or the spacing alone for a
    // code past the font's table.
    const float spacingNorm = 2.0f / kHeight * 2.0f;
    EXPECT_FLOAT_EQ(text->CharWidthNorm('A'), font->glyphOffsets['A'].advanceNorm + spacingNorm);
    EXPECT_FLOAT_EQ(text->CharWidthNorm(L'A'), text->CharWidthNorm('A'));
    EXPECT_FLOAT_EQ(text->CharWidthNorm(L'\u0100'), spacingNorm);
    EXPECT_FLOAT_EQ(text->CharWidthNorm('A') + text->CharWidthNorm('V'), text->TextWidthNorm("AV"));
    EXPECT_NEAR(text->TextWidthNorm("AV"), text->TextWidth("AV") * 2.0f / kHeight, 1e-5);
    EXPECT_EQ(text->TextWidth(static_cast<const char *>(nullptr)), 0);
    EXPECT_EQ(text->TextWidth(""), 0);
    EXPECT_EQ(text->GetFontSize(), 16);

    // The size forms: a fraction of the viewport, a truncated float, and refused sizes that
    // leave the object without a font.
    EXPECT_TRUE(text->SetFontRelative(font_.c_str(), 0.08f, 0));
    EXPECT_EQ(text->GetFontSize(), 16);
    EXPECT_TRUE(text->SetFont(font_, 20.9f, 0));
    EXPECT_EQ(text->GetFontSize(), 20);
    for (float bad : {-3.0f, 0.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        EXPECT_FALSE(text->SetFont(font_, bad, 0));
        EXPECT_EQ(text->GetFontSize(), 0);
        EXPECT_EQ(text->TextWidth("AV"), 0);
    }
    EXPECT_FALSE(text->SetFont(font_, -16, 0));
    EXPECT_FALSE(text->SetFont("/nonexistent.ttf", 16, 0));
    EXPECT_EQ(FontRegistry::Count(), 0);
}

// A per-glyph string draws the same pixels from the atlas, and a character outside the font
// (an emoji, or anything past 255 in an eager font) is skipped without disturbing the rest.
TEST_F(TextGl, AtlasAndPerGlyphAgreeAndOutsideCodesAreSkipped) {
    // One eager font per key: the atlas text goes before the per-glyph one loads.
    const std::string latin1 = "Vid\xE9o Bokm\xE5l";
    const Coverage a = DrawAndRead(*Make(Kind::Atlas, 16), latin1);
    std::unique_ptr<GLTextBase> perGlyph = Make(Kind::PerGlyph, 16);
    std::unique_ptr<GLTextBase> stat = Make(Kind::Static, 16);
    const Coverage p = DrawAndRead(*perGlyph, latin1);
    EXPECT_EQ(a.left, p.left);
    EXPECT_EQ(a.right, p.right);
    EXPECT_EQ(a.top, p.top);
    EXPECT_EQ(a.bottom, p.bottom);
    EXPECT_NEAR(static_cast<double>(a.sum), static_cast<double>(p.sum), 0.02 * p.sum);
    EXPECT_GT(a.Width(), 80);

    const std::wstring wide = L"Vid\u00E9o Bokm\u00E5l";
    for (GLTextBase *text : {perGlyph.get(), stat.get()}) {
        const Coverage plain = DrawAndRead(*text, std::wstring(L"AB"));
        const Coverage withEmoji = DrawAndRead(*text, std::wstring(L"A\U0001F600B"));
        EXPECT_EQ(withEmoji.left, plain.left);
        EXPECT_EQ(withEmoji.right, plain.right);
        EXPECT_EQ(withEmoji.sum, plain.sum);
        const Coverage accents = DrawAndRead(*text, wide);
        EXPECT_FALSE(accents.Empty());
    }
    // The static form draws the wide string exactly as the 8-bit one.
    const Coverage s8 = DrawAndRead(*stat, latin1);
    const Coverage sw = DrawAndRead(*stat, wide);
    EXPECT_EQ(s8.sum, sw.sum);
    EXPECT_EQ(s8.left, sw.left);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Rendering happens once per string; colour alone changes the pixels without rendering, and a
// font change (which unloads the only holder's old font) rebuilds from the new one.
TEST_F(TextGl, BuiltTextIsReusedUntilStringOrFontChanges) {
    GLTextStatic stat;
    ASSERT_TRUE(stat.SetFont(font_, 16, 0));
    const Coverage first = DrawAndRead(stat, "Hello");
    const Coverage again = DrawAndRead(stat, "Hello");
    EXPECT_EQ(stat.RenderCount(), 1);
    EXPECT_EQ(first.sum, again.sum);
    DrawAndRead(stat, "World");
    EXPECT_EQ(stat.RenderCount(), 2);

    stat.SetColorRGBA(255, 0, 0, 255);
    gl_.Clear(0, 0, 0);
    stat.Draw("World");
    EXPECT_EQ(stat.RenderCount(), 2);
    const Coverage red = Read();
    EXPECT_FALSE(red.Empty());
    const std::vector<uint8_t> px = gl_.ReadPixels(0, 0, kWidth, kHeight);
    long green = 0;
    for (size_t i = 0; i < px.size(); i += 4) green += px[i + 1];
    EXPECT_EQ(green, 0);
    stat.SetColorRGBA(255, 255, 255, 255);

    for (Kind kind : {Kind::Atlas, Kind::PerGlyph, Kind::Static}) {
        SCOPED_TRACE(Name(kind));
        std::unique_ptr<GLTextBase> text = Make(kind, 16);
        const Coverage small = DrawAndRead(*text, "Hello");
        GLFontFace::SetMaxTextureSizeOverride(kind == Kind::PerGlyph ? 64 : 0);
        ASSERT_TRUE(text->SetFont(font_, 24, 0));
        GLFontFace::SetMaxTextureSizeOverride(0);
        const Coverage large = DrawAndRead(*text, "Hello");
        EXPECT_NEAR(large.Height(), small.Height() * 1.5f, 2);
        EXPECT_NEAR(large.Width(), small.Width() * 1.5f, 3);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With a text scale of (1, 2, 1) the text is twice as tall, and a translation of 0.5 units
// still moves it by 0.5 units, on both drawing paths.
TEST_F(TextGl, GlobalTextScaleKeepsTranslationsInScreenUnits) {
    for (Kind kind : {Kind::Atlas, Kind::PerGlyph, Kind::Static}) {
        SCOPED_TRACE(Name(kind));
        std::unique_ptr<GLTextBase> text = Make(kind, 16);
        GLTextSetGlobalScale(1, 1, 1);
        const Coverage plain = DrawAndRead(*text, "H");
        GLTextSetGlobalScale(1, 2, 1);
        gl_.Clear(0, 0, 0);
        text->AddTranslation(0, 0.5f, 0);
        text->Draw("H");
        const Coverage scaled = Read();
        GLTextSetGlobalScale(1, 1, 1);
        // The baseline, 8 px below the origin unscaled, is 16 px below it scaled, and the
        // whole text is 0.5 units (50 px) higher.
        EXPECT_NEAR(scaled.bottom + 1, kHeight / 2 + 16 - 0.5f * kPixelsPerUnit, 1);
        EXPECT_NEAR(scaled.Height(), 2 * plain.Height(), 2);
        EXPECT_NEAR(scaled.CentreX(), plain.CentreX(), 1);
        const float *global = GetGlobalScale();
        EXPECT_EQ(global[0], 1.0f);
        EXPECT_EQ(global[1], 1.0f);
        // The translation was used up by that draw.
        const Coverage next = DrawAndRead(*text, "H");
        EXPECT_EQ(next.bottom, plain.bottom);
    }
}

// Strings and settings that would write outside the static image or past a table: nothing
// may fault (the sanitizer build watches), and the static image keeps its documented size.
TEST_F(TextGl, HostileStringsAndSpacingDrawWithoutFault) {
    std::wstring boundaries;
    for (uint32_t code : {0x1u, 0x7Fu, 0x80u, 0xFFu, 0x100u, 0xD800u, 0xFFFEu, 0xFFFFu, 0x10000u,
                          0x1F600u, 0x10FFFFu, 0x110000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        boundaries.push_back(static_cast<wchar_t>(code));
    const std::wstring longWide(12000, L'W');
    const std::string longNarrow(12000, 'W');
    const std::string accents =
        "\xC9\xC5gjpq\xC7"
        "f";
    std::string allBytes;
    for (int c = 1; c < 256; ++c) allBytes.push_back(static_cast<char>(c));
    std::vector<std::string> fonts = {font_};
    const std::string oblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";
    if (FileExists(oblique)) fonts.push_back(oblique);

    for (const std::string &file : fonts) {
        for (Kind kind : {Kind::Atlas, Kind::PerGlyph, Kind::Static}) {
            SCOPED_TRACE(std::string(Name(kind)) + " " + file);
            std::unique_ptr<GLTextBase> text;
            GLFontFace::SetMaxTextureSizeOverride(kind == Kind::PerGlyph ? 64 : 0);
            text = kind == Kind::Static ? std::unique_ptr<GLTextBase>(new GLTextStatic)
                                        : std::unique_ptr<GLTextBase>(new GLText);
            ASSERT_TRUE(text->SetFont(file, 16, 0));
            GLFontFace::SetMaxTextureSizeOverride(0);
            for (int spacing : {0, -20, 40}) {
                text->SetSpacing(spacing);
                text->Draw("");
                text->Draw(static_cast<const char *>(nullptr));
                text->Draw(static_cast<const wchar_t *>(nullptr));
                text->Draw(boundaries);
                text->Draw(accents);
                text->Draw(allBytes);
                if (spacing == 0) {
                    text->Draw(longNarrow);
                    text->Draw(longWide);
                }
                text->AddRotationRad(0, 0, 0.3f);
                // U+01D7 stands a pixel above the line at 16 px; an oblique 'f' overhangs.
                text->Draw(L"\u01D7\u00C9\u00C5gjpq\u00C7f");
                if (kind == Kind::Static && spacing == 0) {
                    text->Draw(accents);
                    const int width = text->TextWidth(accents);
                    EXPECT_EQ(static_cast<int>(text->GetTexture().GetImageWidth()), width);
                    EXPECT_EQ(text->GetTexture().GetImageHeight(), 32u);
                }
            }
            // Negative spacing that pulls the second glyph left of the image's first column
            // while the string as a whole keeps a positive width.
            ASSERT_TRUE(text->SetFont(file, 64, 0));
            text->SetSpacing(-20);
            ASSERT_GT(text->TextWidthW(L"i\u01D7WWW"), 0);
            text->Draw(L"i\u01D7WWW");
            text->SetSpacingNorm(1e12f);
            text->Draw("AV");
            text->SetSpacingNorm(-1e12f);
            text->Draw("AV");
        }
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
