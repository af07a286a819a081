#include "gl/glyph_raster.h"

#include <cstring>

namespace {

// No glyph of a font capped at 1024 pixels comes near this; it only keeps a broken font from
// sizing an absurd allocation.
constexpr unsigned kMaxBitmapSide = 16384;

// Row r (0 = top) of a bitmap: FreeType stores the bottom row first when the pitch is negative.
const uint8_t *BitmapRow(const FT_Bitmap &bitmap, unsigned r) {
    const int pitch = bitmap.pitch;
    if (pitch >= 0) return bitmap.buffer + static_cast<size_t>(r) * static_cast<size_t>(pitch);
    const size_t stride = static_cast<size_t>(-static_cast<long>(pitch));
    return bitmap.buffer + static_cast<size_t>(bitmap.rows - 1 - r) * stride;
}

// Copies an 8-bit bitmap whose values run from 0 to levels - 1, scaling them to 0..255.
void CopyGrayRows(const FT_Bitmap &bitmap, unsigned levels, std::vector<uint8_t> *out) {
    const unsigned w = bitmap.width;
    const unsigned maxValue = levels > 1 ? levels - 1 : 1;
    for (unsigned r = 0; r < bitmap.rows; ++r) {
        const uint8_t *src = BitmapRow(bitmap, r);
        uint8_t *dst = out->data() + static_cast<size_t>(r) * w;
        if (maxValue == 255) {
            std::memcpy(dst, src, w);
            continue;
        }
        for (unsigned x = 0; x < w; ++x) {
            const unsigned v = src[x] > maxValue ? maxValue : src[x];
            dst[x] = static_cast<uint8_t>(v * 255u / maxValue);
        }
    }
}

}  // namespace

bool CoverageFromBitmap(FT_Library library, const FT_Bitmap &bitmap, std::vector<uint8_t> *out) {
    out->clear();
    if (bitmap.width > kMaxBitmapSide || bitmap.rows > kMaxBitmapSide) return false;
    const size_t w = bitmap.width;
    const size_t rows = bitmap.rows;
    if (w == 0 || rows == 0) return true;
    if (!bitmap.buffer) return false;
    const size_t stride = static_cast<size_t>(bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch);

    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        if (stride < w) return false;
        out->resize(w * rows);
        CopyGrayRows(bitmap, bitmap.num_grays, out);
        return true;
    }
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO && bitmap.pixel_mode != FT_PIXEL_MODE_GRAY2 &&
        bitmap.pixel_mode != FT_PIXEL_MODE_GRAY4 && bitmap.pixel_mode != FT_PIXEL_MODE_BGRA)
        return false;
    if (!library) return false;

    // Packed and colour bitmaps (embedded strikes, colour glyphs) become one byte per pixel;
    // the converted values run from 0 to num_grays - 1.
    FT_Bitmap converted;
    FT_Bitmap_Init(&converted);
    const bool ok =
        FT_Bitmap_Convert(library, &bitmap, &converted, 1) == 0 &&
        converted.width == bitmap.width && converted.rows == bitmap.rows &&
        converted.buffer != nullptr &&
        static_cast<size_t>(converted.pitch < 0 ? -converted.pitch : converted.pitch) >= w;
    if (ok) {
        out->resize(w * rows);
        CopyGrayRows(converted, converted.num_grays, out);
    }
    FT_Bitmap_Done(library, &converted);
    return ok;
}

FreeTypeFace::~FreeTypeFace() {
    Close();
}

void FreeTypeFace::Close() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
    face_ = nullptr;
    library_ = nullptr;
}

bool FreeTypeFace::Open(const std::string &fileName, int faceIndex, unsigned pixelSize) {
    Close();
    if (fileName.empty() || pixelSize == 0 || faceIndex < 0) return false;
    if (FT_Init_FreeType(&library_) != 0) {
        library_ = nullptr;
        return false;
    }
    const FT_F26Dot6 size = static_cast<FT_F26Dot6>(pixelSize) * 64;
    if (FT_New_Face(library_, fileName.c_str(), faceIndex, &face_) != 0) {
        face_ = nullptr;
        Close();
        return false;
    }
    if (FT_Set_Char_Size(face_, size, size, 72, 72) != 0) {
        Close();
        return false;
    }
    return true;
}

bool FreeTypeFace::Rasterize(uint32_t charCode, FT_Int32 loadFlags, RasterGlyph *out) const {
    *out = RasterGlyph();
    if (!face_) return false;
    const FT_UInt index = FT_Get_Char_Index(face_, charCode);
    if (FT_Load_Glyph(face_, index, loadFlags) != 0) return false;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(face_->glyph, &glyph) != 0) return false;
    // With destroy = 1 FreeType frees the outline glyph and hands back the bitmap glyph in
    // its place; that one is ours to free, whatever happens next.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) != 0 ||
        glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        return false;
    }
    const FT_BitmapGlyph bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const bool ok = CoverageFromBitmap(library_, bitmapGlyph->bitmap, &out->coverage);
    if (ok) {
        out->width = static_cast<int>(bitmapGlyph->bitmap.width);
        out->rows = static_cast<int>(bitmapGlyph->bitmap.rows);
        out->left = bitmapGlyph->left;
        out->top = bitmapGlyph->top;
        out->advanceX = face_->glyph->advance.x;
    }
    FT_Done_Glyph(glyph);
    if (!ok) *out = RasterGlyph();
    return ok;
}
