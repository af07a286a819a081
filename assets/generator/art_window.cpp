// Whole pictures: the window background, the folder-text field, the Info button, the player
// strip, the window icon and the Info banner.

#include <cmath>

#include "assets/generator/art_style.h"

namespace art {

namespace {

constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 485;
constexpr int kToolbarTop = 238;
constexpr int kToolbarBottom = 272;
// The queue panel the program places at (43, 284), 714 x 159.
constexpr Rect kQueueBox{43, 284, 757, 443};

}  // namespace

Image DrawDesk(const Fonts &fonts) {
    Canvas canvas(kWindowWidth, kWindowHeight);
    cairo_t *cr = canvas.cr();
    // Tabs and device strip.
    cairo_rectangle(cr, 0, 0, kWindowWidth, kToolbarTop);
    FillVertical(cr, 0, kToolbarTop, Hex(kBandTop), Hex(kBandBottom));
    // A soft light pool behind the device strip.
    cairo_pattern_t *glow = cairo_pattern_create_radial(400, 120, 20, 400, 120, 420);
    cairo_pattern_add_color_stop_rgba(glow, 0, 1, 1, 1, 0.05);
    cairo_pattern_add_color_stop_rgba(glow, 1, 1, 1, 1, 0);
    cairo_rectangle(cr, 0, 0, kWindowWidth, kToolbarTop);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
    // Toolbar band under "Save to:", the destination box and Preferences.
    cairo_rectangle(cr, 0, kToolbarTop, kWindowWidth, kToolbarBottom - kToolbarTop);
    FillVertical(cr, kToolbarTop, kToolbarBottom, Hex(kToolbarLight), Hex(kToolbar));
    cairo_rectangle(cr, 0, kToolbarTop, kWindowWidth, 1);
    SetColour(cr, Hex(0x4A5A6B));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, kToolbarBottom - 1, kWindowWidth, 1);
    SetColour(cr, Hex(kToolbarDark));
    cairo_fill(cr);
    // Light work area with the queue panel.
    cairo_rectangle(cr, 0, kToolbarBottom, kWindowWidth, kWindowHeight - kToolbarBottom);
    FillVertical(cr, kToolbarBottom, kWindowHeight, Hex(kBody), Hex(0xD9E0E7));
    cairo_rectangle(cr, 0, kToolbarBottom, kWindowWidth, 6);
    FillVertical(cr, kToolbarBottom, kToolbarBottom + 6, Rgba{0, 0, 0, 0.12}, Rgba{0, 0, 0, 0});
    const Rect &q = kQueueBox;
    SoftShadow(cr, q.x, q.y, q.Width(), q.Height(), 5, 5, 0.35);
    RoundedRect(cr, q.x - 0.5, q.y - 0.5, q.Width() + 1, q.Height() + 1, 5);
    SetColour(cr, Hex(kPanel));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(kPanelBorder));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The small print under the panel stays clear of the centred Start button and the Info button.
    Text(cr, fonts, Face::kRegular, 10, Hex(0x8593A1), q.x, 470, Align::kLeft,
         "Morvane video converter");
    Image image = canvas.ToImage();
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

// Stretched by the program onto (255,244)-(588,266): drawn at exactly that size.
Image DrawPathBackground() {
    const int w = 333, h = 22;
    Canvas canvas(w, h);
    cairo_t *cr = canvas.cr();
    // Opaque: the corners carry the toolbar colour behind them.
    cairo_rectangle(cr, 0, 0, w, h);
    FillVertical(cr, 0, h, Hex(0x35434F), Hex(0x2E3B48));
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    SetColour(cr, Hex(kField));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(kFieldBorder));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Image image = canvas.ToImage();
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

// [normal | pressed], each 24 x 24, on the light bottom band.
Image DrawHelpButton(const Fonts &fonts) {
    const int s = 24;
    Canvas canvas(2 * s, s);
    cairo_t *cr = canvas.cr();
    for (int half = 0; half < 2; ++half) {
        const double cx = half * s + s / 2.0;
        cairo_arc(cr, cx, s / 2.0, s / 2.0 - 1.5, 0, 2 * M_PI);
        SetColour(cr, half == 0 ? Hex(kSlateMid) : Hex(kAccent));
        cairo_fill(cr);
        Text(cr, fonts, Face::kBold, 15, Hex(0xFFFFFF), cx, s / 2.0 + 5.5, Align::kCentre, "i");
    }
    Image image = canvas.ToImage();
    BleedTransparent(image, 2);
    return image;
}

// White glyphs on transparent for the black player band; pressed forms in the accent colour.
Image DrawPlayerStrip() {
    using S = PlayerStrip;
    Canvas canvas(S::kWidth, S::kHeight);
    cairo_t *cr = canvas.cr();
    auto centre = [](const Rect &r, double *cx, double *cy) {
        *cx = r.x + r.Width() / 2.0;
        *cy = r.y + r.Height() / 2.0;
    };
    const Rgba white = Hex(0xFFFFFF);
    const Rgba pressed = Hex(0x6CB6FF);
    double cx, cy;
    for (int p = 0; p < 2; ++p) {
        const Rgba ink = p == 0 ? white : pressed;
        centre(p == 0 ? S::kClose : S::kClosePressed, &cx, &cy);
        cairo_arc(cr, cx, cy, 10.5, 0, 2 * M_PI);
        SetColour(cr, ink);
        cairo_set_line_width(cr, 1.6);
        cairo_stroke(cr);
        cairo_move_to(cr, cx - 4.5, cy - 4.5);
        cairo_line_to(cr, cx + 4.5, cy + 4.5);
        cairo_move_to(cr, cx + 4.5, cy - 4.5);
        cairo_line_to(cr, cx - 4.5, cy + 4.5);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);

        centre(p == 0 ? S::kPlay : S::kPlayPressed, &cx, &cy);
        cairo_move_to(cr, cx - 5, cy - 8);
        cairo_line_to(cr, cx + 8, cy);
        cairo_line_to(cr, cx - 5, cy + 8);
        cairo_close_path(cr);
        SetColour(cr, ink);
        cairo_fill(cr);

        centre(p == 0 ? S::kPause : S::kPausePressed, &cx, &cy);
        RoundedRect(cr, cx - 6.5, cy - 8, 4.5, 16, 1);
        RoundedRect(cr, cx + 2, cy - 8, 4.5, 16, 1);
        SetColour(cr, ink);
        cairo_fill(cr);
    }
    centre(S::kSeekKnob, &cx, &cy);
    cairo_arc(cr, cx, cy, 6.5, 0, 2 * M_PI);
    SetColour(cr, white);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 3, 0, 2 * M_PI);
    SetColour(cr, Hex(kAccent));
    cairo_fill(cr);
    const Rect &t = S::kTooltip;
    RoundedRect(cr, t.x + 1.5, t.y + 1.5, t.Width() - 3, t.Height() - 3, 5);
    SetColour(cr, Rgba{0.07, 0.09, 0.12, 0.88});
    cairo_fill_preserve(cr);
    SetColour(cr, Rgba{1, 1, 1, 0.35});
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Image image = canvas.ToImage();
    BleedTransparent(image, 2);
    return image;
}

// Our own mark: a play arrow leaving a frame, on an accent tile.
Image DrawWindowIcon(int size) {
    Canvas canvas(size, size);
    cairo_t *cr = canvas.cr();
    const double s = size;
    const double inset = s / 32.0;
    RoundedRect(cr, inset, inset, s - 2 * inset, s - 2 * inset, s * 0.22);
    FillVertical(cr, 0, s, Hex(kAccentTop), Hex(kAccentDark));
    RoundedRect(cr, s * 0.2, s * 0.26, s * 0.44, s * 0.48, s * 0.07);
    SetColour(cr, Rgba{1, 1, 1, 0.35});
    cairo_fill(cr);
    cairo_move_to(cr, s * 0.40, s * 0.27);
    cairo_line_to(cr, s * 0.82, s * 0.50);
    cairo_line_to(cr, s * 0.40, s * 0.73);
    cairo_close_path(cr);
    SetColour(cr, Hex(0xFFFFFF));
    cairo_fill(cr);
    Image image = canvas.ToImage();
    BleedTransparent(image, 2);
    return image;
}

// Info dialog banner, 640 x 100, opaque.
Image DrawInfoBanner(const Fonts &fonts) {
    const int w = 640, h = 100;
    Canvas canvas(w, h);
    cairo_t *cr = canvas.cr();
    cairo_rectangle(cr, 0, 0, w, h);
    FillVertical(cr, 0, h, Hex(kBandTop), Hex(kToolbar));
    // A few translucent accent bands sweeping across the right side.
    for (int i = 0; i < 4; ++i) {
        cairo_move_to(cr, 380 + i * 50, h);
        cairo_curve_to(cr, 450 + i * 40, 60, 520 + i * 30, 30, w, 10 + i * 18);
        cairo_line_to(cr, w, 30 + i * 18);
        cairo_curve_to(cr, 540 + i * 30, 50, 470 + i * 40, 80, 420 + i * 50, h);
        cairo_close_path(cr);
        SetColour(cr, Hex(kAccent, 0.10 + 0.05 * i));
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 28, 22);
    RoundedRect(cr, 0, 0, 56, 56, 12);
    FillVertical(cr, 0, 56, Hex(kAccentTop), Hex(kAccentDark));
    cairo_move_to(cr, 22, 15);
    cairo_line_to(cr, 46, 28);
    cairo_line_to(cr, 22, 41);
    cairo_close_path(cr);
    SetColour(cr, Hex(0xFFFFFF));
    cairo_fill(cr);
    cairo_restore(cr);
    Text(cr, fonts, Face::kBold, 34, Hex(0xFFFFFF), 102, 58, Align::kLeft, "Morvane");
    Text(cr, fonts, Face::kRegular, 14, Hex(kCaptionSub), 104, 80, Align::kLeft,
         "Video converter for your devices");
    Image image = canvas.ToImage();
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

}  // namespace art
