#include "gl/text_static.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string_view>
#include <type_traits>

#include "gl/font_registry.h"
#include "gl/gl_env.h"
#include "gl/text_layout.h"
#include "platform/small_helpers.h"

namespace {

constexpr int kLuminanceAlphaBytes = 2;

struct AlignedDeleter {
    void operator()(uint8_t *p) const { AlignedFree(p); }
};
using AlignedImage = std::unique_ptr<uint8_t, AlignedDeleter>;

// Copies a glyph's luminance-alpha rows into the image with its top-left corner at (x, y),
// dropping whatever falls outside: accents above the line, deep descenders, overhangs past the
// last advance and glyphs pulled left by negative spacing.
void CopyClipped(uint8_t *image, int width, int height, const GlyphRecord &glyph, int64_t x,
                 int64_t y) {
    const int64_t firstColumn = std::max<int64_t>(0, -x);
    const int64_t lastColumn = std::min<int64_t>(glyph.width, width - x);
    if (firstColumn >= lastColumn) return;
    const size_t bytes = static_cast<size_t>(lastColumn - firstColumn) * kLuminanceAlphaBytes;
    for (int64_t r = 0; r < glyph.rows; ++r) {
        const int64_t row = y + r;
        if (row < 0 || row >= height) continue;
        const uint8_t *src = glyph.pixels + (static_cast<size_t>(r) * glyph.width + firstColumn) *
                                                kLuminanceAlphaBytes;
        uint8_t *dst =
            image + (static_cast<size_t>(row) * width + (x + firstColumn)) * kLuminanceAlphaBytes;
        std::memcpy(dst, src, bytes);
    }
}

int MaxTextureSide() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

}  // namespace

void GLTextStatic::Draw(const wchar_t *text) {
    DrawCodes(text, text ? std::wcslen(text) : 0);
}

void GLTextStatic::Draw(const char *text) {
    DrawCodes(text, text ? std::strlen(text) : 0);
}

template <typename Char>
void GLTextStatic::DrawCodes(const Char *text, size_t length) {
    if (length == 0 || !FontRegistry::IsRegistered(font_) || !font_->onDemand) {
        BeginFrame(true);  // nothing to draw; drops the transforms
        return;
    }
    using String = std::basic_string<Char>;
    std::optional<String> &last = [this]() -> std::optional<String> & {
        if constexpr (std::is_same_v<Char, char>)
            return lastText_;
        else
            return lastTextW_;
    }();
    const std::basic_string_view<Char> view(text, length);
    if (!BuiltWithCurrentFont() || !last || *last != view) {
        ForgetBuiltText();
        RenderText(text, length);
        last.emplace(view);
        builtSerial_ = font_->loadSerial;
    }
    if (!BeginFrame(false)) return;
    DrawQuad();
    EndFrame();
}

template <typename Char>
void GLTextStatic::RenderText(const Char *text, size_t length) {
    ++renderCount_;
    // Until a new image exists nothing of the old string may show.
    texture_.Release();
    const GLEnv *env = GLEnv::Current();
    if (!env || env->height <= 0) return;
    const float viewportHeight = static_cast<float>(env->height);

    // The glyph records are shared with threads that measure.
    ZLockGuard guard(FontRegistry::Lock());
    const int size = static_cast<int>(font_->pixelSize);
    int64_t width = 0;
    for (size_t i = 0; i < length; ++i)
        width += font_->AdvancePixels(TextCode(text[i])) + static_cast<int64_t>(spacingPx_);
    // An empty or negative layout has nothing to show; a string wider than the largest
    // texture is cut at its right end.
    if (width <= 0) return;
    const int maxSide = MaxTextureSide();
    if (maxSide > 0) width = std::min<int64_t>(width, maxSide);
    const int imageWidth = static_cast<int>(width);
    const int imageHeight = 2 * size;
    const size_t bytes = static_cast<size_t>(imageWidth) * imageHeight * kLuminanceAlphaBytes;
    AlignedImage image(static_cast<uint8_t *>(AlignedAlloc(bytes)));
    if (!image) return;
    std::memset(image.get(), 0, bytes);

    int64_t pen = 0;
    for (size_t i = 0; i < length; ++i) {
        const GlyphRecord *glyph = font_->Glyph(TextCode(text[i]));
        if (glyph && glyph->pixels)
            CopyClipped(image.get(), imageWidth, imageHeight, *glyph, pen, glyph->topOffset);
        pen += (glyph ? glyph->advanceAfter : 0) + static_cast<int64_t>(spacingPx_);
    }

    if (!texture_.CreateFromPixels(GL_LUMINANCE_ALPHA, imageWidth, imageHeight, GL_LUMINANCE_ALPHA,
                                   image.get(), GL_UNSIGNED_BYTE, 0)) {
        texture_.Release();
        return;
    }
    const float a = static_cast<float>(imageWidth) / viewportHeight;
    const float b = static_cast<float>(size) / viewportHeight;
    const float u = texture_.GetUScale();
    const float v = texture_.GetVScale();
    // t = 0 is the image's top row: the quad runs from half the size above the origin to one
    // and a half sizes below it, so the baseline (row P) lies half the size below the origin.
    const float quad[] = {0, v, -a, -3 * b, 0, 0, 0, -a, b, 0, u, v, a, -3 * b, 0, u, 0, a, b, 0};
    if (!texture_.SetVertexData(quad, 4, GL_TRIANGLE_STRIP, GL_T2F_V3F)) texture_.Release();
}

void GLTextStatic::DrawQuad() {
    // A texture without a quad would keep the transforms for the next draw.
    if (!texture_.GetVertexRecord()->vertices || !texture_.GetTextureId()) return;
    ApplyTransforms(texture_);
    texture_.DrawBound();
}
