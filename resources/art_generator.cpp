// Draws the program's icons and the Info banner as PNG files into the folder given as the only
// argument. Build-time tool: the pictures are our own art, made from code, so the repository
// holds no binary images.

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The icon: a rounded teal square with a white "play" triangle and an orange conversion arrow.
void DrawIcon(cairo_t *cr, double size) {
    // The corner radius is a fifth of the size, so at 48 px r is 9.6. Each arc is a quarter circle
    // centred r in from a corner, drawn clockwise from the top right, and cairo joins the arcs
    // with the straight edges.
    const double r = size * 0.2;
    cairo_new_sub_path(cr);
    cairo_arc(cr, size - r, r, r, -M_PI / 2, 0);
    cairo_arc(cr, size - r, size - r, r, 0, M_PI / 2);
    cairo_arc(cr, r, size - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    // A vertical gradient runs from light teal at the top to dark at the bottom. The pattern can
    // be destroyed after the fill because cairo holds its own reference while it is the source.
    cairo_pattern_t *fill = cairo_pattern_create_linear(0, 0, 0, size);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.10, 0.62, 0.66);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.04, 0.30, 0.40);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    cairo_set_source_rgb(cr, 1, 1, 1);
    // The left edge is vertical at 0.30, from 0.24 to 0.66. The apex sits at 0.45, halfway down
    // that edge.
    cairo_move_to(cr, size * 0.30, size * 0.24);
    cairo_line_to(cr, size * 0.30, size * 0.66);
    cairo_line_to(cr, size * 0.64, size * 0.45);
    cairo_close_path(cr);
    cairo_fill(cr);

    cairo_set_source_rgb(cr, 0.98, 0.58, 0.16);
    // The width has a floor of 1.5 px. At 16 px, 0.08 × 16 is 1.28, so 1.5 is used; at 48 px the
    // width is 3.84.
    cairo_set_line_width(cr, std::max(1.5, size * 0.08));
    cairo_move_to(cr, size * 0.22, size * 0.80);
    cairo_line_to(cr, size * 0.70, size * 0.80);
    cairo_stroke(cr);
    // The head spans x 0.66 to 0.82, so it covers the shaft's end at 0.70.
    cairo_move_to(cr, size * 0.66, size * 0.70);
    cairo_line_to(cr, size * 0.82, size * 0.80);
    cairo_line_to(cr, size * 0.66, size * 0.90);
    cairo_close_path(cr);
    cairo_fill(cr);
}

bool WriteIcon(const std::string &folder, int size) {
    // ARGB32 starts fully transparent, so the area outside the rounded corners stays see-through
    // in the PNG.
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t *cr = cairo_create(surface);
    DrawIcon(cr, size);
    cairo_destroy(cr);
    // For folder "out" and size 32 the file is "out/icon32.png".
    const std::string path = folder + "/icon" + std::to_string(size) + ".png";
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

bool WriteBanner(const std::string &folder) {
    const int width = 640, height = 100;
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t *cr = cairo_create(surface);
    // The gradient uses the icon's two colours in reverse, dark at the left to light at the right.
    cairo_pattern_t *fill = cairo_pattern_create_linear(0, 0, width, 0);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.04, 0.30, 0.40);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.10, 0.62, 0.66);
    cairo_set_source(cr, fill);
    cairo_paint(cr);
    cairo_pattern_destroy(fill);
    // Soft bands suggesting film frames.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
    // This draws bands at x = 360, 406, … 636, seven in all. The last one runs past the 640 px
    // edge and is cut off.
    for (int x = 360; x < width; x += 46) {
        cairo_rectangle(cr, x, 18, 34, 64);
        cairo_fill(cr);
    }
    // save/restore limits the translation to the icon. At 72 px from y 14 it leaves 14 px below
    // it, so it is centred in the 100 px height.
    cairo_save(cr);
    cairo_translate(cr, 18, 14);
    DrawIcon(cr, 72);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 40);
    cairo_move_to(cr, 108, 62);
    cairo_show_text(cr, "Morvane");
    cairo_set_font_size(cr, 14);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_move_to(cr, 112, 84);
    cairo_show_text(cr, "video converter");
    cairo_destroy(cr);
    const std::string path = folder + "/banner.png";
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // && stops at the first file that fails to write, so the banner is tried only once all three
    // icons are written.
    bool ok = WriteIcon(folder, 16) && WriteIcon(folder, 32) && WriteIcon(folder, 48);
    ok = ok && WriteBanner(folder);
    // This frees cairo's static caches so a leak checker run on the tool reports none.
    cairo_debug_reset_static_data();
    return ok ? 0 : 1;
}
