#include "gl/text.h"

#include <cstring>
#include <cwchar>
#include <string_view>
#include <type_traits>
#include <vector>

#include "gl/text_layout.h"

namespace {

constexpr int kAtlasVertices = 6;
constexpr int kFloatsPerVertex = 5;  // GL_T2F_V3F

}  // namespace

void GLText::Draw(const wchar_t *text) {
    DrawCodes(text, text ? std::wcslen(text) : 0);
}

void GLText::Draw(const char *text) {
    DrawCodes(text, text ? std::strlen(text) : 0);
}

template <typename Char>
void GLText::DrawCodes(const Char *text, size_t length) {
    if (!BeginFrame(length == 0)) return;
    // Only eager fonts carry glyph quads.
    if (!font_->onDemand && font_->glyphQuads.size() == GLFontFace::kEagerGlyphCount) {
        if (font_->textureCount == 1)
            DrawFromAtlas(text, length);
        else
            DrawPerGlyph(text, length);
    }
    EndFrame();
}

template <typename Char>
void GLText::DrawPerGlyph(const Char *text, size_t length) {
    // The quads are the font's, shared by every text: the translation given here is used up
    // by this draw.
    ForEachPlacedGlyph(font_, text, length, spacingNorm_, [&](uint32_t code, float x, float y) {
        const GlyphSizePair size = font_->glyphSizes[code];
        if (size.width == 0 || size.rows == 0) return;
        GLTex &quad = *font_->glyphQuads[code];
        quad.AddTranslation(x, y, 0);
        ApplyTransforms(quad);
        quad.DrawBound();
    });
}

template <typename Char>
void GLText::DrawFromAtlas(const Char *text, size_t length) {
    using String = std::basic_string<Char>;
    std::optional<String> &last = [this]() -> std::optional<String> & {
        if constexpr (std::is_same_v<Char, char>)
            return lastText_;
        else
            return lastTextW_;
    }();
    const std::basic_string_view<Char> view(text, length);
    if (!BuiltWithCurrentFont() || !last || *last != view) {
        std::vector<float> mesh;
        size_t glyphs = 0;
        ForEachPlacedGlyph(font_, text, length, spacingNorm_, [&](uint32_t code, float x, float y) {
            if (glyphs == kMaxMeshGlyphs) return;
            const GLVertexRecord *quad = font_->glyphQuads[code]->GetVertexRecord();
            const float *v = static_cast<const float *>(quad->vertices);
            if (!v || quad->vertexCount != kAtlasVertices) return;
            for (int k = 0; k < kAtlasVertices; ++k, v += kFloatsPerVertex)
                mesh.insert(mesh.end(), {v[0], v[1], v[2] + x, v[3] + y, v[4]});
            ++glyphs;
        });
        if (glyphs == 0 ||
            !texture_.SetVertexDataIndexed(mesh.data(), static_cast<int>(glyphs * kAtlasVertices),
                                           GL_TRIANGLES, GL_T2F_V3F))
            texture_.Release();  // nothing to draw: no stale mesh either
        texture_.AdoptTextureId(font_->textureNames[0]);
        // One stored copy at a time: the other form no longer describes the mesh.
        ForgetBuiltText();
        last.emplace(view);
        builtSerial_ = font_->loadSerial;
    }
    // A mesh that was not drawn would keep the transforms for the next draw.
    if (!texture_.GetVertexRecord()->vertices) return;
    ApplyTransforms(texture_);
    texture_.DrawBound();
}
