/*
 * Loads a FreeType face in one of two modes. Eager loading rasterizes the fixed glyph set up
 * front. The glyphs go into one atlas texture of kAtlasColumns square cells when the maximum
 * texture size allows it, and otherwise into one power-of-two texture per glyph. Each glyph gets a
 * GLTex quad that borrows those texture names, with metrics normalised against the viewport
 * height. On-demand loading keeps the face open and fills a GlyphRecord cache with coverage pixels
 * the first time a glyph is asked for, under the font registry lock. Destroy is the single
 * teardown path, and Load runs it before every attempt and after any failure.
 */
#include "gl/font_face.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "gl/font_registry.h"
#include "gl/gl_env.h"
#include "gl/gl_state.h"
#include "gl/gl_tex.h"
#include "platform/small_helpers.h"

namespace {

// A positive value replaces the driver query in MaxTextureSize; 0 means query the driver.
std::atomic<int> g_maxTextureSizeOverride{0};
// Incremented before use, so the first successful load gets 1 and 0 only marks an unloaded face; a
// face reloaded in place always gets a new, larger serial.
std::atomic<uint64_t> g_loadSerial{0};

constexpr int kLuminanceAlphaBytes = 2;
// Two texture coordinates followed by three position values.
constexpr int kFloatsPerVertex = 5;  // GL_T2F_V3F
// An atlas quad is two separate triangles; a per-glyph quad is a four-vertex strip.
constexpr int kAtlasVertices = 6;
constexpr int kStripVertices = 4;

// The viewport height glyphs are measured against: 0 when there is no environment.
int CurrentViewportHeight() {
    const GLEnv *env = GLEnv::Current();
    return env ? env->height : 0;
}

// Without an override this queries the current GL context, so a context must be current.
int MaxTextureSize() {
    const int forced = g_maxTextureSizeOverride.load();
    if (forced > 0) return forced;
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// The smallest power of two not below n (1 for n below 2).
uint32_t PowerOfTwoAtLeast(uint32_t n) {
    uint32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Writes coverage rows into a luminance-alpha image (luminance = alpha = coverage), clipped to
// the destination rectangle [0, clipWidth) x [0, clipRows) relative to (x, y).
void PutCoverage(const RasterGlyph &glyph, uint8_t *image, int imageWidth, int x, int y,
                 int clipWidth, int clipRows) {
    // Source rows are packed at glyph.width bytes each, and each destination pixel takes two
    // bytes. A glyph 40 wide placed in a 32-pixel cell copies only its first 32 columns. The
    // caller must make sure that x plus the clipped width and y plus the clipped rows fit inside
    // the image.
    const int w = std::min(glyph.width, clipWidth);
    const int rows = std::min(glyph.rows, clipRows);
    for (int r = 0; r < rows; ++r) {
        const uint8_t *src = glyph.coverage.data() + static_cast<size_t>(r) * glyph.width;
        uint8_t *dst = image + (static_cast<size_t>(y + r) * imageWidth + x) * kLuminanceAlphaBytes;
        for (int c = 0; c < w; ++c) {
            dst[2 * c] = src[c];
            dst[2 * c + 1] = src[c];
        }
    }
}

// Writes s, t, x, y, z in GL_T2F_V3F order, with z always 0.
void SetVertex(float *v, float s, float t, float x, float y) {
    v[0] = s;
    v[1] = t;
    v[2] = x;
    v[3] = y;
    v[4] = 0.0f;
}

}  // namespace

// Zero or a negative size clears the override.
void GLFontFace::SetMaxTextureSizeOverride(int size) {
    g_maxTextureSizeOverride = size > 0 ? size : 0;
}

GLFontFace::~GLFontFace() {
    Destroy();
}

// Resets only the plain fields; Destroy frees the textures, quads, cache and face before calling
// this.
void GLFontFace::ResetFields() {
    refCount = 0;
    pixelSize = 0;
    fileName.clear();
    faceIndex = 0;
    onDemand = false;
    glyphCount = 0;
    textureCount = 0;
    loadSerial = 0;
    glyphSizes = {};
    glyphMetrics = {};
    glyphOffsets = {};
    glyphExtents = {};
}

// Texture names are dropped from the GLState cache before deletion so the cache does not keep
// tracking a deleted name.
void GLFontFace::Destroy() {
    // The quads only borrow the texture names, so they go first.
    glyphQuads.clear();
    if (!textureNames.empty()) {
        for (unsigned name : textureNames) GLStateForgetTexture(name);
        glDeleteTextures(static_cast<GLsizei>(textureNames.size()), textureNames.data());
        textureNames.clear();
    }
    freeType.Close();
    if (glyphCache) {
        // Each cached block came from AlignedAlloc in RenderGlyph, so it is returned with
        // AlignedFree.
        for (uint32_t c = 0; c < kOnDemandGlyphCount; ++c) AlignedFree(glyphCache[c].pixels);
        glyphCache.reset();
    }
    ResetFields();
}

// mode1 selects on-demand loading. The first Destroy means a rejected or failed load leaves an
// empty face, not the previous font. The second Destroy clears whatever a partial load created,
// including texture names already generated.
bool GLFontFace::Load(unsigned size, const char *name, int index, bool mode1) {
    Destroy();
    if (!name || !*name || size == 0 || size > kMaxPixelSize || index < 0) return false;
    const bool ok = mode1 ? LoadOnDemand(size, name, index) : LoadEager(size, name, index);
    if (!ok) {
        Destroy();
        return false;
    }
    // Only a successful load gets a serial.
    loadSerial = ++g_loadSerial;
    return true;
}

bool GLFontFace::LoadOnDemand(unsigned size, const char *name, int index) {
    if (!freeType.Open(name, index, size)) return false;
    // Value-initialised: every record starts empty.
    glyphCache.reset(new (std::nothrow) GlyphRecord[kOnDemandGlyphCount]());
    // The nothrow allocation turns an out-of-memory condition into a false return instead of an
    // exception.
    if (!glyphCache) return false;
    fileName = name;
    faceIndex = index;
    pixelSize = size;
    onDemand = true;
    refCount = 1;
    return true;
}

// For example, size 20 gives 32-pixel cells, and the atlas path is taken only when the maximum
// texture size is at least kAtlasColumns times 32. The product is computed in 64 bits so it cannot
// overflow.
bool GLFontFace::LoadEager(unsigned size, const char *name, int index) {
    const uint32_t cell = PowerOfTwoAtLeast(size);
    const int maxSize = MaxTextureSize();
    const bool atlas =
        maxSize > 0 && static_cast<uint64_t>(maxSize) >= uint64_t{kAtlasColumns} * cell;

    glyphCount = kEagerGlyphCount;
    fileName = name;
    faceIndex = index;
    pixelSize = size;
    refCount = 1;
    textureCount = atlas ? 1 : static_cast<int32_t>(kEagerGlyphCount);
    textureNames.assign(static_cast<size_t>(textureCount), 0u);
    glGenTextures(textureCount, textureNames.data());
    for (unsigned n : textureNames)
        if (n == 0) return false;
    glyphQuads.clear();
    // Each glyph gets its own quad in both modes; only the textures behind the quads differ.
    for (uint32_t i = 0; i < kEagerGlyphCount; ++i) glyphQuads.push_back(std::make_unique<GLTex>());

    FreeTypeFace face;
    if (!face.Open(name, index, size)) return false;
    const GLEnv *env = GLEnv::Current();
    // With no environment, kDefaultViewportHeight is used. A non-positive height fails the load
    // because every normalised value is divided by it.
    const int h = env ? env->height : kDefaultViewportHeight;
    if (h <= 0) return false;
    const float viewportHeight = static_cast<float>(h);
    return atlas ? LoadAtlas(face, static_cast<int>(cell), viewportHeight)
                 : LoadPerGlyph(face, viewportHeight);
}

// advanceX is in 1/64-pixel units. For example, with advanceX 640 and height 600 the advance is 10
// pixels and 10/600*2 ≈ 0.033 normalised; the factor 2 suits a span of 2 across the viewport
// height. Extents are halves, since quads span -w to w. For the y offset, pixelSize/2 is integer
// division: with top 12, rows 14, pixelSize 16 and height 600 the offset is (5 - 8)/600*2 = -0.01.
void GLFontFace::StoreEagerMetrics(uint32_t i, const RasterGlyph &glyph, float viewportHeight) {
    const float advance = static_cast<float>(glyph.advanceX) / 64.0f;
    glyphMetrics[i] = {static_cast<int32_t>(glyph.advanceX >> 6), glyph.top};
    glyphOffsets[i] = {advance / viewportHeight * 2.0f,
                       (static_cast<float>(glyph.top) - static_cast<float>(glyph.rows) * 0.5f) /
                               viewportHeight * 2.0f -
                           static_cast<float>(pixelSize / 2) / viewportHeight * 2.0f};
    glyphSizes[i] = {glyph.width, glyph.rows};
    glyphExtents[i] = {static_cast<float>(glyph.width) / viewportHeight,
                       static_cast<float>(glyph.rows) / viewportHeight};
}

bool GLFontFace::LoadAtlas(const FreeTypeFace &face, int cell, float viewportHeight) {
    // Light hinting is used below kLightHintingBelow and LCD flags above it; the per-glyph path
    // always uses LCD flags.
    const FT_Int32 flags = pixelSize < kLightHintingBelow ? kGlyphLoadLight : kGlyphLoadLcd;
    const int side = kAtlasColumns * cell;
    // Zero-filled so that cell padding has no coverage.
    std::vector<uint8_t> atlas(static_cast<size_t>(side) * side * kLuminanceAlphaBytes, 0);
    const float sideF = static_cast<float>(side);

    RasterGlyph glyph;
    for (uint32_t i = 0; i < kEagerGlyphCount; ++i) {
        if (!face.Rasterize(EagerCharCode(i), flags, &glyph)) return false;
        StoreEagerMetrics(i, glyph, viewportHeight);
        const int column = static_cast<int>(i % kAtlasColumns);
        const int row = static_cast<int>(i / kAtlasColumns);
        PutCoverage(glyph, atlas.data(), side, column * cell, row * cell, cell, cell);

        // A glyph larger than its cell shows only the part that was copied; its quad shrinks
        // to match from the top-left corner, so it never samples the neighbouring cell and
        // the visible part stays where the whole glyph would have been.
        const int shownWidth = std::min(glyph.width, cell);
        const int shownRows = std::min(glyph.rows, cell);
        const float s0 = static_cast<float>(column * cell) / sideF;
        const float t0 = static_cast<float>(row * cell) / sideF;
        const float s1 = s0 + static_cast<float>(shownWidth) / sideF;
        const float t1 = t0 + static_cast<float>(shownRows) / sideF;
        const float w = glyphExtents[i].widthNorm;
        const float h = glyphExtents[i].heightNorm;
        // For example, with a glyph 40 wide, a cell of 32 and height 600: w = 40/600, and the
        // right edge becomes -40/600 + 64/600 = 24/600 instead of 40/600.
        const float right = -w + 2.0f * static_cast<float>(shownWidth) / viewportHeight;
        const float bottom = h - 2.0f * static_cast<float>(shownRows) / viewportHeight;
        float v[kAtlasVertices * kFloatsPerVertex];
        // Two triangles: top-left, bottom-left, top-right, then bottom-left, top-right,
        // bottom-right.
        SetVertex(v + 0, s0, t0, -w, h);
        SetVertex(v + 5, s0, t1, -w, bottom);
        SetVertex(v + 10, s1, t0, right, h);
        SetVertex(v + 15, s0, t1, -w, bottom);
        SetVertex(v + 20, s1, t0, right, h);
        SetVertex(v + 25, s1, t1, right, bottom);
        if (!glyphQuads[i]->SetVertexData(v, kAtlasVertices, GL_TRIANGLES, GL_T2F_V3F))
            return false;
        // Every quad borrows the same single atlas name.
        glyphQuads[i]->AdoptTextureId(textureNames[0]);
    }

    // The atlas is uploaded once, after all glyphs are copied in; an earlier rasterize failure
    // returns before any upload.
    GLStateBindTexture(textureNames[0]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, side, side, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, atlas.data());
    return true;
}

bool GLFontFace::LoadPerGlyph(const FreeTypeFace &face, float viewportHeight) {
    RasterGlyph glyph;
    std::vector<uint8_t> image;
    for (uint32_t i = 0; i < kEagerGlyphCount; ++i) {
        if (!face.Rasterize(EagerCharCode(i), kGlyphLoadLcd, &glyph)) return false;
        StoreEagerMetrics(i, glyph, viewportHeight);
        // For example, a 20x13 glyph gets a 32x16 texture, with su = 0.625 and tv = 0.8125. A
        // zero-width glyph gets a 1-pixel side.
        const int tw = static_cast<int>(PowerOfTwoAtLeast(static_cast<uint32_t>(glyph.width)));
        const int th = static_cast<int>(PowerOfTwoAtLeast(static_cast<uint32_t>(glyph.rows)));
        image.assign(static_cast<size_t>(tw) * th * kLuminanceAlphaBytes, 0);
        // The clip equals the texture size, which is never smaller than the glyph, so the whole
        // glyph is copied.
        PutCoverage(glyph, image.data(), tw, 0, 0, tw, th);

        GLStateBindTexture(textureNames[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE_ALPHA, tw, th, 0, GL_LUMINANCE_ALPHA,
                     GL_UNSIGNED_BYTE, image.data());

        const float su = static_cast<float>(glyph.width) / static_cast<float>(tw);
        const float tv = static_cast<float>(glyph.rows) / static_cast<float>(th);
        const float w = glyphExtents[i].widthNorm;
        const float h = glyphExtents[i].heightNorm;
        float v[kStripVertices * kFloatsPerVertex];
        // Strip order is top-left, bottom-left, top-right, bottom-right, spanning -w to w and h to
        // -h.
        SetVertex(v + 0, 0, 0, -w, h);
        SetVertex(v + 5, 0, tv, -w, -h);
        SetVertex(v + 10, su, 0, w, h);
        SetVertex(v + 15, su, tv, w, -h);
        if (!glyphQuads[i]->SetVertexData(v, kStripVertices, GL_TRIANGLE_STRIP, GL_T2F_V3F))
            return false;
        glyphQuads[i]->AdoptTextureId(textureNames[i]);
    }
    return true;
}

// advanceAfter subtracts the left bearing and adds 1: advanceX 640 with left 2 gives 9. topOffset
// is pixelSize minus top: 16 and 12 give 4. The record is reset even if allocation then fails, so
// its metrics are filled while its pixels stay null.
bool GLFontFace::RenderGlyph(uint32_t code, GlyphRecord *record) {
    if (!record || !onDemand || !freeType.IsOpen() || code >= kOnDemandGlyphCount) return false;
    // A height of 0 would make every normalised value infinite.
    const int viewportHeight = CurrentViewportHeight();
    if (viewportHeight <= 0) return false;
    // Rasterizing through the shared face happens under the font registry lock.
    ZLockGuard guard(FontRegistry::Lock());
    RasterGlyph glyph;
    if (!freeType.Rasterize(code, kGlyphLoadLcd, &glyph)) return false;

    const float h = static_cast<float>(viewportHeight);
    const size_t bytes = static_cast<size_t>(glyph.width) * glyph.rows * kLuminanceAlphaBytes;
    uint8_t *pixels = static_cast<uint8_t *>(AlignedAlloc(bytes));
    // The old block is freed before the record is overwritten, so a re-render does not lose it.
    AlignedFree(record->pixels);
    *record = GlyphRecord();
    record->width = glyph.width;
    record->rows = glyph.rows;
    record->advanceAfter = static_cast<int32_t>(glyph.advanceX >> 6) - glyph.left + 1;
    record->topOffset = static_cast<int32_t>(pixelSize) - glyph.top;
    record->widthNorm = static_cast<float>(glyph.width) / h;
    record->heightNorm = static_cast<float>(glyph.rows) / h;
    record->advanceNorm = static_cast<float>(glyph.advanceX) / 64.0f / h * 2.0f;
    record->yOffsetNorm =
        (static_cast<float>(glyph.top) - static_cast<float>(glyph.rows) * 0.5f) / h * 2.0f -
        static_cast<float>(pixelSize / 2) / h * 2.0f;
    // Without its block the glyph counts as not rendered and is tried again next time.
    if (!pixels) return false;
    std::memset(pixels, 0, bytes);
    // The image is exactly glyph.width wide, with no power-of-two padding, unlike the eager
    // textures.
    PutCoverage(glyph, pixels, glyph.width, 0, 0, glyph.width, glyph.rows);
    record->pixels = pixels;
    return true;
}

// Returns null only for an eager face, a missing cache or a code out of range. A glyph that failed
// to render still returns its record with null pixels, and rendering is tried again on the next
// call.
const GlyphRecord *GLFontFace::Glyph(uint32_t code) {
    if (!onDemand || !glyphCache || code >= kOnDemandGlyphCount) return nullptr;
    ZLockGuard guard(FontRegistry::Lock());
    GlyphRecord *record = &glyphCache[code];
    if (!record->pixels) RenderGlyph(code, record);
    return record;
}

// This and the accessors below always write both outputs, using zeros when there is no record, so
// the output pointers must be non-null.
bool GLFontFace::GlyphPlacement(uint32_t code, int *advanceAfter, int *topOffset) {
    const GlyphRecord *r = Glyph(code);
    *advanceAfter = r ? r->advanceAfter : 0;
    *topOffset = r ? r->topOffset : 0;
    return r != nullptr;
}

bool GLFontFace::GlyphBitmapSize(uint32_t code, int *width, int *rows) {
    const GlyphRecord *r = Glyph(code);
    *width = r ? r->width : 0;
    *rows = r ? r->rows : 0;
    return r != nullptr;
}

bool GLFontFace::GlyphAdvanceOffsetNorm(uint32_t code, float *advanceNorm, float *yOffsetNorm) {
    const GlyphRecord *r = Glyph(code);
    *advanceNorm = r ? r->advanceNorm : 0.0f;
    *yOffsetNorm = r ? r->yOffsetNorm : 0.0f;
    return r != nullptr;
}

bool GLFontFace::GlyphExtentNorm(uint32_t code, float *widthNorm, float *heightNorm) {
    const GlyphRecord *r = Glyph(code);
    *widthNorm = r ? r->widthNorm : 0.0f;
    *heightNorm = r ? r->heightNorm : 0.0f;
    return r != nullptr;
}

const uint8_t *GLFontFace::GlyphPixels(uint32_t code) {
    const GlyphRecord *r = Glyph(code);
    return r ? r->pixels : nullptr;
}

// The two modes differ for the same glyph: eager faces return the whole-pixel advance, while
// on-demand faces return advanceAfter, which also subtracts the left bearing and adds 1.
int GLFontFace::AdvancePixels(uint32_t code) {
    if (!HasCode(code)) return 0;
    if (!onDemand) return glyphMetrics[code].advance;
    const GlyphRecord *r = Glyph(code);
    return r ? r->advanceAfter : 0;
}

// Both modes give advanceX/64 divided by the viewport height, times 2.
float GLFontFace::AdvanceNorm(uint32_t code) {
    if (!HasCode(code)) return 0.0f;
    if (!onDemand) return glyphOffsets[code].advanceNorm;
    const GlyphRecord *r = Glyph(code);
    return r ? r->advanceNorm : 0.0f;
}
