/*
 * Draws art into a cairo ARGB32 surface owned by Canvas; the free helpers build a path on its
 * context and fill it, and Fonts binds two FreeType faces to cairo for text. ToImage turns the
 * premultiplied surface into straight RGBA, FinishAtlas bleeds colour into transparent texels and
 * pads each piece, and WritePng stores the result.
 */
#include "assets/generator/art_canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace art {

// Members initialise in declaration order, so surface_ exists before cairo_create receives it.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

Image Canvas::ToImage() const {
    cairo_surface_flush(surface_);
    Image image;
    image.width = width_;
    image.height = height_;
    image.rgba.resize(static_cast<size_t>(width_) * height_ * 4);
    const unsigned char *data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    for (int y = 0; y < height_; ++y) {
        const uint32_t *row =
            reinterpret_cast<const uint32_t *>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width_; ++x) {
            // Each pixel is a native-endian word with alpha in the top byte; the shift 16 - 8*c
            // picks red, green and blue for c = 0, 1, 2.
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint8_t *out = image.At(x, y);
            out[3] = static_cast<uint8_t>(a);
            // Fully transparent pixels become zero black, which BleedTransparent treats as having
            // no colour.
            if (a == 0) {
                out[0] = out[1] = out[2] = 0;
                continue;
            }
            // Cairo stores premultiplied colour; PNG and the textures want straight colour.
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (p >> (16 - 8 * c)) & 255;
                // Rounded division by alpha: a = 128 with a stored 64 gives (16320 + 64) / 128 =
                // 128; min caps the result at 255.
                out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (v * 255 + a / 2) / a));
            }
        }
    }
    return image;
}

struct Fonts::Impl {
    FT_Library library = nullptr;
    FT_Face faces[2] = {nullptr, nullptr};
    cairo_font_face_t *cairoFaces[2] = {nullptr, nullptr};
};

Fonts::Fonts(const std::string &regularPath, const std::string &boldPath) : impl_(new Impl) {
    // Any failure returns with ok_ still false and the later slots null; the destructor skips null
    // entries, so a partly built Fonts is still released.
    if (FT_Init_FreeType(&impl_->library) != 0) return;
    const std::string paths[2] = {regularPath, boldPath};
    for (int i = 0; i < 2; ++i) {
        if (FT_New_Face(impl_->library, paths[i].c_str(), 0, &impl_->faces[i]) != 0) return;
        impl_->cairoFaces[i] = cairo_ft_font_face_create_for_ft_face(impl_->faces[i], 0);
    }
    ok_ = true;
}

Fonts::~Fonts() {
    for (cairo_font_face_t *face : impl_->cairoFaces) {
        if (face != nullptr) cairo_font_face_destroy(face);
    }
    // Cairo caches scaled fonts that point at the FreeType faces; drop them before the faces go.
    cairo_debug_reset_static_data();
    for (FT_Face face : impl_->faces) {
        if (face != nullptr) FT_Done_Face(face);
    }
    if (impl_->library != nullptr) FT_Done_FreeType(impl_->library);
}

void Fonts::Use(cairo_t *cr, Face face, double size) const {
    cairo_set_font_face(cr, impl_->cairoFaces[face == Face::kBold ? 1 : 0]);
    cairo_set_font_size(cr, size);
    cairo_font_options_t *options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double Fonts::Width(cairo_t *cr, Face face, double size, const std::string &text) const {
    Use(cr, face, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The advance, not the ink box, is how far cairo_show_text moves the pen; Text places centred
    // and right-aligned strings by it.
    return extents.x_advance;
}

void SetColour(cairo_t *cr, Rgba c) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void RoundedRectCorners(cairo_t *cr, double x, double y, double w, double h, double r, bool tl,
                        bool tr, bool br, bool bl) {
    // Capped at half the width and height so the arcs never overlap: w = 20, h = 10, r = 8 gives
    // 5.
    r = std::min({r, w / 2, h / 2});
    const double kQuarter = M_PI / 2;
    // The new sub-path keeps the first arc from joining an earlier current point; corners then go
    // clockwise from top-left.
    cairo_new_sub_path(cr);
    if (tl) {
        cairo_arc(cr, x + r, y + r, r, 2 * kQuarter, 3 * kQuarter);
    } else {
        cairo_move_to(cr, x, y);
    }
    if (tr) {
        cairo_arc(cr, x + w - r, y + r, r, 3 * kQuarter, 4 * kQuarter);
    } else {
        cairo_line_to(cr, x + w, y);
    }
    if (br) {
        cairo_arc(cr, x + w - r, y + h - r, r, 0, kQuarter);
    } else {
        cairo_line_to(cr, x + w, y + h);
    }
    if (bl) {
        cairo_arc(cr, x + r, y + h - r, r, kQuarter, 2 * kQuarter);
    } else {
        cairo_line_to(cr, x, y + h);
    }
    cairo_close_path(cr);
}

void RoundedRect(cairo_t *cr, double x, double y, double w, double h, double r) {
    RoundedRectCorners(cr, x, y, w, h, r, true, true, true, true);
}

void FillVertical(cairo_t *cr, double y0, double y1, Rgba top, Rgba bottom) {
    // The gradient varies along y only, top colour at y0, and fills the current path, which
    // cairo_fill consumes.
    cairo_pattern_t *pattern = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgba(pattern, 0, top.r, top.g, top.b, top.a);
    cairo_pattern_add_color_stop_rgba(pattern, 1, bottom.r, bottom.g, bottom.b, bottom.a);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void Text(cairo_t *cr, const Fonts &fonts, Face face, double size, Rgba colour, double x,
          double baseline, Align align, const std::string &text) {
    // Width also sets the face and size on cr for show_text. For x = 100 and a 40-wide string,
    // centred text starts at 80, right-aligned at 60.
    const double width = fonts.Width(cr, face, size, text);
    double left = x;
    if (align == Align::kCentre) left = x - width / 2;
    if (align == Align::kRight) left = x - width;
    SetColour(cr, colour);
    cairo_move_to(cr, left, baseline);
    cairo_show_text(cr, text.c_str());
    // show_text leaves a current point at the end of the text; clearing it keeps the next shape
    // from joining it.
    cairo_new_path(cr);
}

void SoftShadow(cairo_t *cr, double x, double y, double w, double h, double r, int spread,
                double alpha) {
    // Widest outline first; the overlapping outlines add up, darkest near the rectangle. For
    // spread = 3, i = 3 gives k = 0.25 and i = 1 gives k = 0.75, nine times the alpha. The +1
    // moves the shadow one pixel down.
    for (int i = spread; i >= 1; --i) {
        const double k = 1.0 - static_cast<double>(i) / (spread + 1);
        RoundedRect(cr, x - i, y - i + 1, w + 2 * i, h + 2 * i, r + i);
        SetColour(cr, Rgba{0, 0, 0, alpha * k * k / spread});
        cairo_fill(cr);
    }
}

void BleedTransparent(Image &image, int passes) {
    for (int pass = 0; pass < passes; ++pass) {
        // Each pass reads a copy of the last result, so colour spreads one texel per pass; three
        // passes reach three texels out.
        Image source = image;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                uint8_t *p = image.At(x, y);
                if (p[3] != 0) continue;
                int sum[3] = {0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                        const uint8_t *n = source.At(nx, ny);
                        // Only texels that carry a colour: visible ones, or ones filled by an
                        // earlier pass.
                        if (n[3] == 0 && n[0] == 0 && n[1] == 0 && n[2] == 0) continue;
                        for (int c = 0; c < 3; ++c) sum[c] += n[c];
                        ++count;
                    }
                }
                if (count == 0) continue;
                // Integer mean over the coloured texels of the 3x3 block, the texel itself
                // included once an earlier pass coloured it; alpha stays 0.
                for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(sum[c] / count);
            }
        }
    }
}

void FinishAtlas(Image &image, const std::vector<Rect> &pieces) {
    // Bleeding first lets the edge copies below overwrite the bled texels next to each piece.
    BleedTransparent(image, 3);
    for (const Rect &r : pieces) {
        auto copy = [&](int fromX, int fromY, int toX, int toY) {
            if (toX < 0 || toY < 0 || toX >= image.width || toY >= image.height) return;
            std::copy_n(image.At(fromX, fromY), 4, image.At(toX, toY));
        };
        // x1 and y1 are exclusive: for a piece from (10,5) to (20,15), row 4 copies row 5 and row
        // 15 copies row 14; targets off the image are skipped.
        for (int x = r.x; x < r.x1; ++x) {
            copy(x, r.y, x, r.y - 1);
            copy(x, r.y1 - 1, x, r.y1);
        }
        // The rows run one beyond each end with the source row clamped, so corner (9,4) takes the
        // piece's corner (10,5).
        for (int y = r.y - 1; y <= r.y1; ++y) {
            const int sy = std::clamp(y, r.y, r.y1 - 1);
            copy(r.x, sy, r.x - 1, y);
            copy(r.x1 - 1, sy, r.x1, y);
        }
    }
}

namespace {

// Frees the libpng structures and closes the file on every return from WritePng.
struct PngWriteCloser {
    png_structp png = nullptr;
    png_infop info = nullptr;
    FILE *file = nullptr;
    ~PngWriteCloser() {
        if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        if (file != nullptr) fclose(file);
    }
};

}  // namespace

bool WritePng(const Image &image, const std::string &path, bool opaque, std::string *error) {
    const int channels = opaque ? 3 : 4;
    // Pixels are packed into one buffer first, so the opacity check fails before any file is
    // created.
    std::vector<uint8_t> rows(static_cast<size_t>(image.width) * image.height * channels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t *p = image.At(x, y);
            if (opaque && p[3] != 255) {
                *error = path + ": pixel " + std::to_string(x) + "," + std::to_string(y) +
                         " is not opaque";
                return false;
            }
            std::copy_n(p, channels, &rows[(static_cast<size_t>(y) * image.width + x) * channels]);
        }
    }
    PngWriteCloser w;
    w.file = fopen(path.c_str(), "wb");
    if (w.file == nullptr) {
        *error = path + ": cannot open for writing";
        return false;
    }
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (w.png == nullptr) return false;
    w.info = png_create_info_struct(w.png);
    if (w.info == nullptr) return false;
    if (setjmp(png_jmpbuf(w.png))) {
        *error = path + ": libpng write error";
        return false;
    }
    png_init_io(w.png, w.file);
    png_set_IHDR(w.png, w.info, image.width, image.height, 8,
                 opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(w.png, &rows[static_cast<size_t>(y) * image.width * channels]);
    }
    png_write_end(w.png, nullptr);
    // Buffered bytes can still fail to reach the file; fclose then happens in the closer.
    if (fflush(w.file) != 0) {
        *error = path + ": write failed";
        return false;
    }
    return true;
}

bool ReadPng(const std::string &path, Image *image, std::string *error) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        *error = path + ": " + png.message;
        return false;
    }
    // Set after the header is read and before PNG_IMAGE_SIZE, which depends on it; libpng converts
    // any input to 8-bit RGBA.
    png.format = PNG_FORMAT_RGBA;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgba.assign(PNG_IMAGE_SIZE(png), 0);
    // A row stride of 0 means packed rows of width * 4 bytes.
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(), 0, nullptr)) {
        *error = path + ": " + png.message;
        png_image_free(&png);
        return false;
    }
    return true;
}

}  // namespace art
