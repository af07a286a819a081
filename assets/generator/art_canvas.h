#pragma once
// Drawing surface, colours, fonts and PNG output of the art generator (single-threaded build tool).

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace art {

struct Rgba {
    double r = 0, g = 0, b = 0, a = 1;
};

// 0xRRGGBB with an alpha from 0 to 1.
constexpr Rgba Hex(uint32_t rgb, double alpha = 1.0) {
    return Rgba{((rgb >> 16) & 255) / 255.0, ((rgb >> 8) & 255) / 255.0, (rgb & 255) / 255.0,
                alpha};
}

struct Rect {
    int x = 0, y = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x; }
    int Height() const { return y1 - y; }
};

// Straight (not premultiplied) 8-bit RGBA pixels, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    uint8_t *At(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t *At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// A cairo ARGB32 surface with its context.
class Canvas {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;

    cairo_t *cr() const { return cr_; }
    cairo_surface_t *surface() const { return surface_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Image ToImage() const;

private:
    int width_;
    int height_;
    cairo_surface_t *surface_;
    cairo_t *cr_;
};

// DejaVu faces through cairo-ft. Text is laid out the way the toolkit does it: the pixel size is
// the FreeType size, and positions are baselines.
enum class Face { kRegular, kBold };

class Fonts {
public:
    Fonts(const std::string &regularPath, const std::string &boldPath);
    ~Fonts();
    Fonts(const Fonts &) = delete;
    Fonts &operator=(const Fonts &) = delete;

    bool ok() const { return ok_; }
    void Use(cairo_t *cr, Face face, double size) const;
    double Width(cairo_t *cr, Face face, double size, const std::string &text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool ok_ = false;
};

enum class Align { kLeft, kCentre, kRight };

void SetColour(cairo_t *cr, Rgba c);
void RoundedRect(cairo_t *cr, double x, double y, double w, double h, double r);
// Rounded only on the chosen corners (top-left, top-right, bottom-right, bottom-left).
void RoundedRectCorners(cairo_t *cr, double x, double y, double w, double h, double r, bool tl,
                        bool tr, bool br, bool bl);
void FillVertical(cairo_t *cr, double y0, double y1, Rgba top, Rgba bottom);
void Text(cairo_t *cr, const Fonts &fonts, Face face, double size, Rgba colour, double x,
          double baseline, Align align, const std::string &text);
// Soft shadow: a few widening translucent outlines of a rounded rectangle.
void SoftShadow(cairo_t *cr, double x, double y, double w, double h, double r, int spread,
                double alpha);

// Atlas finishing: gives fully transparent texels the colour of their nearest visible neighbours
// (linear filtering then blends towards the right colour instead of black) and copies each piece's
// edge texels one texel outward, so stretched and filtered edges sample the piece itself.
void FinishAtlas(Image &image, const std::vector<Rect> &pieces);
void BleedTransparent(Image &image, int passes);

// Writes an 8-bit PNG: colour type 6 (RGBA), or 2 (RGB) when `opaque` is set.
bool WritePng(const Image &image, const std::string &path, bool opaque, std::string *error);
bool ReadPng(const std::string &path, Image *image, std::string *error);

}  // namespace art
