// The review sheet: mocks of the main window, the preferences popup and the per-file window,
// composed from the finished data files the way the widgets place them, then every atlas with its
// rectangles outlined and named.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "assets/generator/art_style.h"

namespace art {

namespace {

// Every widget position in the mocks below is an absolute pixel offset within this fixed screen
// size.
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 485;
constexpr double kFont = kSkinFontSize;
const Rgba kSkinFontColour = Hex(0xFFFFFF);

// A per-channel multiplier from 0 to 255; the default of all 255 leaves pixels unchanged.
struct Tint {
    int r = 255, g = 255, b = 255, a = 255;
};

// A piece of an image as a premultiplied cairo surface, multiplied by a tint the way
// GL_MODULATE does it.
cairo_surface_t *PieceSurface(const Image &image, const Rect &src, Tint tint) {
    // Each pixel is tinted, then premultiplied by its tinted alpha with integer division, and
    // stored as a native-endian word with alpha in the top byte as cairo's ARGB32 expects.
    // Example: pixel (200, 100, 50, 128) with no tint gives a 128, r 200 * 128 / 255 = 100, g 50,
    // b 25. The caller owns the surface.
    cairo_surface_t *surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, src.Width(), src.Height());
    unsigned char *data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < src.Height(); ++y) {
        uint32_t *row = reinterpret_cast<uint32_t *>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < src.Width(); ++x) {
            const uint8_t *p = image.At(src.x + x, src.y + y);
            const uint32_t a = p[3] * tint.a / 255;
            const uint32_t r = p[0] * tint.r / 255 * a / 255;
            const uint32_t g = p[1] * tint.g / 255 * a / 255;
            const uint32_t b = p[2] * tint.b / 255 * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Required after writing the pixel data directly, before cairo reads it.
    cairo_surface_mark_dirty(surface);
    return surface;
}

void Blit(cairo_t *cr, const Image &image, const Rect &src, double x, double y, double w, double h,
          Tint tint = {}, bool mirrorX = false, bool mirrorY = false) {
    // Zero-sized requests are skipped, which lets HSlice and VSlice drop a middle part that has no
    // room.
    if (w <= 0 || h <= 0 || src.Width() <= 0 || src.Height() <= 0) return;
    cairo_surface_t *surface = PieceSurface(image, src, tint);
    cairo_save(cr);
    // Mirroring moves the origin to the far edge and flips the scale's sign. Example: a 10-wide
    // piece drawn 30 wide and mirrored is translated to x + 30 and scaled by -3, so source column
    // 0 lands at the right.
    cairo_translate(cr, x + (mirrorX ? w : 0), y + (mirrorY ? h : 0));
    cairo_scale(cr, (mirrorX ? -w : w) / src.Width(), (mirrorY ? -h : h) / src.Height());
    cairo_set_source_surface(cr, surface, 0, 0);
    // Padding repeats the edge pixels, so bilinear sampling at the border does not fade to
    // transparent.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // Unscaled pieces use nearest sampling to stay pixel-exact; any stretch over 0.01 px switches
    // to bilinear.
    const bool stretched = std::fabs(w - src.Width()) > 0.01 || std::fabs(h - src.Height()) > 0.01;
    cairo_pattern_set_filter(cairo_get_source(cr),
                             stretched ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, src.Width(), src.Height());
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
}

// Horizontal 3-slice: the piece is the left cap, its last column the middle, the right cap the
// piece mirrored.
void HSlice(cairo_t *cr, const Image &image, const Rect &piece, double x, double y, double w,
            double h, Tint tint = {}) {
    // Example: a 6-wide piece over 80 px puts the cap at 0 to 6, its last column stretched over 6
    // to 74, and the mirrored cap at 74 to 80; at 12 px or less the middle is skipped, and below
    // 12 the caps overlap.
    const double cap = piece.Width();
    const Rect column{piece.x1 - 1, piece.y, piece.x1, piece.y1};
    Blit(cr, image, piece, x, y, cap, h, tint);
    Blit(cr, image, column, x + cap, y, w - 2 * cap, h, tint);
    Blit(cr, image, piece, x + w - cap, y, cap, h, tint, true);
}

void VSlice(cairo_t *cr, const Image &image, const Rect &piece, double x, double y, double w,
            double h, Tint tint = {}) {
    // The same scheme turned vertical: the piece is the top cap, its last row is the middle, and
    // the bottom cap is flipped vertically.
    const double cap = piece.Height();
    const Rect row{piece.x, piece.y1 - 1, piece.x1, piece.y1};
    Blit(cr, image, piece, x, y, w, cap, tint);
    Blit(cr, image, row, x, y + cap, w, h - 2 * cap, tint);
    Blit(cr, image, piece, x, y + h - cap, w, cap, tint, false, true);
}

// The toolkit centres a text horizontally on its position with the baseline half the pixel size
// below it.
void CentredText(cairo_t *cr, const Fonts &fonts, double size, Rgba colour, double cx, double cy,
                 const std::string &text) {
    Text(cr, fonts, Face::kRegular, size, colour, cx, cy + size / 2, Align::kCentre, text);
}

// A text whose box (its width by the pixel size) has its top-left corner at (x, y).
void BoxText(cairo_t *cr, const Fonts &fonts, double size, Rgba colour, double x, double y,
             const std::string &text) {
    Text(cr, fonts, Face::kRegular, size, colour, x, y + size, Align::kLeft, text);
}

Rgba Rgb(int r, int g, int b) {
    return Rgba{r / 255.0, g / 255.0, b / 255.0, 1};
}

// Holds the decoded data images plus pointers to the loaded tables and fonts, all set by
// DrawPreview before any drawing. W and A look up widget and app rectangles with map::at, which
// throws std::out_of_range for a name not in the table.
struct Data {
    Image widget, app, icons, desk, path, help, player;
    const SkinSources *sources = nullptr;
    const Fonts *fonts = nullptr;
    const Rect &W(const char *name) const { return sources->widget.at(name); }
    const Rect &A(const char *name) const { return sources->app.at(name); }
};

void Combo(cairo_t *cr, const Data &d, double x, double y, double w, const std::string &text) {
    const Rect &back = d.W("combo_box/back");
    const Rect &button = d.W("combo_box/btn_up");
    // The back piece's height sets the box height; the button covers the left end at its own
    // width, and the label starts 4 px past it with its baseline half the font size below the
    // middle.
    const double h = back.Height();
    HSlice(cr, d.widget, back, x, y, w, h);
    Blit(cr, d.widget, button, x, y, button.Width(), h);
    Text(cr, *d.fonts, Face::kRegular, kFont, kSkinFontColour, x + button.Width() + 4,
         y + h / 2 + kFont / 2, Align::kLeft, text);
}

void CheckBox(cairo_t *cr, const Data &d, double x, double y, bool checked,
              const std::string &caption) {
    const Rect &box = d.W("check_box/box");
    const double h = box.Height();
    Blit(cr, d.widget, box, x, y, box.Width(), h);
    if (checked) Blit(cr, d.widget, d.W("check_box/check"), x, y, box.Width(), h);
    // half is kFont halved with truncation; the caption's centre point sits 6 px plus half its
    // width right of the box, so the text starts 6 px after the box, and half / 2 px above the
    // box's middle.
    const int half = static_cast<int>(kFont) >> 1;
    CentredText(cr, *d.fonts, kFont, Rgb(0, 0, 0),
                x + box.Width() + 6 + d.fonts->Width(cr, Face::kRegular, kFont, caption) / 2,
                y + h / 2 - half / 2.0, caption);
}

void ProgressBar(cairo_t *cr, const Data &d, double x, double y, double w, double value, Tint ramp0,
                 Tint ramp1, bool failed) {
    const Rect &back = d.W("progress_bar/back");
    const Rect &fwd = d.W("progress_bar/fwd");
    const double h = back.Height();
    HSlice(cr, d.widget, back, x, y, w, h);
    if (value <= 0) return;
    Tint tint;
    // Each channel runs linearly from ramp0 at 0 to ramp1 at 1, truncated. Example: at 0.5 with
    // the queue's ramps (190, 203, 213) and (101, 185, 255) the tint is (145, 194, 234); alpha
    // stays 255.
    tint.r = static_cast<int>((ramp1.r - ramp0.r) * value + ramp0.r);
    tint.g = static_cast<int>((ramp1.g - ramp0.g) * value + ramp0.g);
    tint.b = static_cast<int>((ramp1.b - ramp0.b) * value + ramp0.b);
    if (failed) tint = Tint{255, 0, 0, 255};
    const double filled = w * value;
    // The fill is 3-sliced only when it is at least two caps wide; narrower fills split into two
    // halves, the right one mirrored, so the caps shrink instead of overlapping.
    if (filled >= 2 * fwd.Width()) {
        HSlice(cr, d.widget, fwd, x, y, filled, h, tint);
    } else {
        Blit(cr, d.widget, fwd, x, y, filled / 2, h, tint);
        Blit(cr, d.widget, fwd, x + filled / 2, y, filled / 2, h, tint, true);
    }
}

// One sample queue entry: progress is the bar value from 0 to 1, and an empty status or time
// string is not drawn.
struct Row {
    const char *name;
    double progress;
    const char *state;
    const char *status;
    const char *time;
};

// One queue row of 667 x 38 at (x, y), advanced mode (with its settings button).
void QueueRow(cairo_t *cr, const Data &d, double x, double y, const Row &row) {
    const double W = 667, H = 38;
    const Rect &close = d.W("xclose_button");
    const Rect &settings = d.A("btn_video_settings/up");
    const double sw = settings.Width();
    const double barHeight = d.W("progress_bar/back").Height();
    const Rgba blue = Rgb(40, 40, 180);
    CentredText(cr, *d.fonts, kFont, Rgb(0, 0, 0),
                x + d.fonts->Width(cr, Face::kRegular, kFont, row.name) / 2, y + H / 2 - 2,
                row.name);
    // The bar starts 339 px into the row, is centred vertically, and narrows by the settings
    // button's width so the state label and buttons fit to its right.
    ProgressBar(cr, d, x + 339, y + (H - barHeight) / 2, 237 - 10 - sw, row.progress,
                Tint{190, 203, 213, 255}, Tint{101, 185, 255, 255}, false);
    // State label: right-aligned in its box, which is the font size + 7 high.
    const double labelHeight = kFont + 7;
    const double labelX = x + 578 - sw - 2;
    const double labelWidth = W - close.Width() - sw - 568;
    // Rounds the whole part of the label height up to even. Example: were kFont 12, labelHeight is
    // 19, evenHeight 20, and lift is 9.5 / ((20 - 6) >> 1) = 9.5 / 7, about 1.36 px.
    const int evenHeight = static_cast<int>(labelHeight) + (static_cast<int>(labelHeight) & 1);
    const double lift = (labelHeight / 2) / ((evenHeight - (static_cast<int>(kFont) >> 1)) >> 1);
    // The baseline reduces to the row's middle minus lift plus half the font size; the text's
    // right end meets the label box's right edge.
    Text(cr, *d.fonts, Face::kRegular, kFont, blue, labelX + labelWidth,
         y + (H - labelHeight) / 2 + labelHeight / 2 - lift + kFont / 2, Align::kRight, row.state);
    // Status and time use a size of kFont / 1.5 truncated, placed so their text boxes end 3 px
    // above the bar's top.
    const double small = static_cast<int>(kFont / 1.5);
    const double statusY = y + (H - barHeight) / 2 - 3 - small;
    if (row.status[0] != 0)
        BoxText(cr, *d.fonts, small, Rgb(0, 0, 0), x + 343, statusY, row.status);
    if (row.time[0] != 0) BoxText(cr, *d.fonts, small, blue, x + 501, statusY, row.time);
    // The close button is flush with the row's right edge; the settings button sits 3 px to its
    // left and 1 px lower than centred.
    Blit(cr, d.widget, close, x + W - close.Width(), y + (H - close.Height()) / 2, close.Width(),
         close.Height());
    Blit(cr, d.app, settings, x + W - 3 - close.Width() - sw, y + (H - settings.Height()) / 2 + 1,
         sw, settings.Height());
}

void MainWindow(cairo_t *cr, const Data &d) {
    const Fonts &fonts = *d.fonts;
    Blit(cr, d.desk, Rect{0, 0, d.desk.width, d.desk.height}, 0, 0, kScreenWidth, kScreenHeight);

    // Device strip: the first category's page, its first icon selected and the third hovered.
    int count = 0;
    // Only category 0 is drawn, every icon at the first icon's size; front() needs a non-empty
    // icon list, which LoadIcons ensures.
    for (const DeviceIcon &icon : d.sources->icons) count += icon.category == 0 ? 1 : 0;
    const Rect &first = d.sources->icons.front().rect;
    // The centring uses integer division before the result becomes double. Example: 5 icons 48
    // wide give (800 - 240) / 2 = 280.
    double x = (kScreenWidth - first.Width() * count) / 2;
    int index = 0;
    for (const DeviceIcon &icon : d.sources->icons) {
        if (icon.category != 0) continue;
        // Alpha 255 for the selected icon, 180 for the hovered one, 80 for the rest.
        const int alpha = index == 0 ? 255 : (index == 2 ? 180 : 80);
        Blit(cr, d.icons, icon.rect, x, 31, first.Width(), first.Height(),
             Tint{255, 255, 255, alpha});
        x += first.Width();
        ++index;
    }

    // Category tabs, 80 px each, centred; the first one selected.
    std::vector<std::string> names;
    int previous = -1;
    // A name is taken at each change of category; icons arrive grouped by category in file order,
    // so each category that has icons adds one tab.
    for (const DeviceIcon &icon : d.sources->icons) {
        if (icon.category != previous) names.push_back(icon.categoryName);
        previous = icon.category;
    }
    const Rect &tab = d.W("tab_button");
    const double tabHeight = tab.Height();
    const double tabsX = (kScreenWidth - 80 * static_cast<int>(names.size())) / 2;
    for (size_t i = 0; i < names.size(); ++i) {
        const double tx = tabsX + 80 * i;
        // Unselected tabs sit 8 px higher, partly above the screen top, where the block's clip
        // cuts them.
        const double ty = i == 0 ? 0 : -8;
        HSlice(cr, d.widget, tab, tx, ty, 80, tabHeight);
        const int tw =
            static_cast<int>(std::ceil(fonts.Width(cr, Face::kRegular, kFont, names[i])));
        const double lift =
            (tabHeight / 2) / ((static_cast<int>(tabHeight) - (static_cast<int>(kFont) >> 1)) >> 1);
        // An odd text width is offset by half a pixel so the centred text starts on a whole pixel;
        // lift follows a formula like the queue row's state label.
        CentredText(cr, fonts, kFont, kSkinFontColour, tx + 40 + ((tw & 1) ? 0.5 : 0),
                    ty + tabHeight / 2 - lift, names[i]);
    }

    // Toolbar: "Save to:", destination box, folder text, Preferences.
    const std::string saveTo = "Save to:";
    CentredText(cr, fonts, kFont, Hex(0xFFFFFF),
                45 + fonts.Width(cr, Face::kRegular, kFont, saveTo) / 2, 255, saveTo);
    Combo(cr, d, 108, 244, 140, "Choose folder");
    Blit(cr, d.path, Rect{0, 0, d.path.width, d.path.height}, 255, 244, 333, 22);
    const std::string folder = "/home/ana/Videos/Converted/";
    CentredText(cr, fonts, kFont, Hex(0xFFFFFF),
                264 + fonts.Width(cr, Face::kRegular, kFont, folder) / 2, 253, folder);
    const Rect &gear = d.A("btn_settings/up");
    const double prefHeight = gear.Height();
    // The gear's right edge is at 654 + 104 = 758 while the Preferences label starts at 654;
    // prefHeight equals the gear's height, so the vertical offset is zero.
    Blit(cr, d.app, gear, 654 + 104 - gear.Width(), 245 + (prefHeight - gear.Height()) / 2,
         gear.Width(), gear.Height());
    CentredText(cr, fonts, kFont, Hex(0xFFFFFF),
                654 + fonts.Width(cr, Face::kRegular, kFont, "Preferences") / 2,
                245 + (prefHeight - kFont) / 2 - 3 + kFont / 2, "Preferences");

    // Queue panel with three rows in their states and its always-present scroll bar.
    const Row rows[] = {
        {"interview_final.mkv", 1.0, "100.00%", "Done", ""},
        {"holiday_clip_2024.mp4", 0.4567, "45.67%", "Converting ...", "00:01:30"},
        {"concert recording.avi", 0.0, "queued", "", ""},
    };
    // Rows are 38 px apart, matching QueueRow's height, starting at (55, 288).
    for (int i = 0; i < 3; ++i) QueueRow(cr, d, 43 + 12, 284 + 4 + i * 38, rows[i]);
    const Rect &track = d.W("scroll_bar/back");
    // The track is 159 px tall with its right edge at x 757.
    VSlice(cr, d.widget, track, 757 - track.Width(), 284, track.Width(), 159);

    // Start centred 10 px above the bottom; Info at the bottom right.
    const Rect &start = d.A("btn_start_conversion/up");
    Blit(cr, d.app, start, (kScreenWidth - start.Width()) / 2, kScreenHeight - start.Height() - 10,
         start.Width(), start.Height());
    // Only the left half of the help image is drawn, its width halved with integer division.
    const int hw = d.help.width / 2;
    Blit(cr, d.help, Rect{0, 0, hw, d.help.height}, kScreenWidth - hw - 4,
         kScreenHeight - d.help.height - 2, hw, d.help.height);
}

void PopupFrame(cairo_t *cr, const Data &d) {
    const Rect &bg = d.A("background");
    // The background and the close button share the popup's top-left corner at (40, 281).
    Blit(cr, d.app, bg, 40, 281, bg.Width(), bg.Height());
    const Rect &close = d.A("btn_close/up");
    Blit(cr, d.app, close, 40, 281, close.Width(), close.Height());
}

void PreferencesWindow(cairo_t *cr, const Data &d) {
    // Each popup is drawn over a full main window, so that mock is repeated in each block.
    MainWindow(cr, d);
    PopupFrame(cr, d);
    const Rect &info = d.A("info_text");
    const Rect &bg = d.A("background");
    Blit(cr, d.app, info, 40, 281, bg.Width(), bg.Height());
    // The checkboxes form two columns 342 px apart and two rows 61 px apart inside the popup.
    CheckBox(cr, d, 40 + 20, 281 + 30, false, "Send to iTunes");
    CheckBox(cr, d, 40 + 362, 281 + 30, true, "Remux when possible");
    CheckBox(cr, d, 40 + 20, 281 + 91, false, "Force audio sync");
    CheckBox(cr, d, 40 + 362, 281 + 91, true, "Advanced mode");
}

void FileWindow(cairo_t *cr, const Data &d) {
    MainWindow(cr, d);
    PopupFrame(cr, d);
    const Fonts &fonts = *d.fonts;
    const double ox = 40, oy = 281;
    const Rect &bg = d.A("background");
    const Rect &close = d.A("btn_close/up");
    BoxText(cr, fonts, kFont, Rgb(16, 37, 80), ox + 20 + close.Width(), oy + 5,
            "holiday_clip_2024.mp4");
    BoxText(cr, fonts, kFont, Rgb(0, 0, 0), ox + 44, oy + 38, "Audio tracks:");
    BoxText(cr, fonts, kFont, Rgb(0, 0, 0), ox + 44, oy + 94, "Subtitle tracks:");
    BoxText(cr, fonts, kFont, Rgb(0, 0, 0), ox + 526, oy + 94, "Language tag:");
    const Rect &desc = d.A("bg_desc");
    Blit(cr, d.app, desc, ox + 188, oy + 54, desc.Width(), desc.Height());
    Blit(cr, d.app, desc, ox + 188, oy + 110, desc.Width(), desc.Height());
    // The description texts sit 13 px right of and 3 px below the bg_desc boxes drawn just above.
    BoxText(cr, fonts, kFont, Hex(0xFFFFFF), ox + 201, oy + 57,
            "Stereo commentary - Language: eng");
    BoxText(cr, fonts, kFont, Hex(0xFFFFFF), ox + 201, oy + 113, "None");
    const Rect &deco = d.A("btn_video_settings/up");
    Blit(cr, d.app, deco, ox + bg.Width() - 5 - deco.Width(), oy + 5, deco.Width(), deco.Height());
    Combo(cr, d, ox + 41, oy + 54, 140, "Track 1 - eng");
    Combo(cr, d, ox + 41, oy + 110, 140, "None");
    Combo(cr, d, ox + 522, oy + 110, 158, "English");
    const Rect &play = d.A("btn_play/up");
    Blit(cr, d.app, play, ox + 522, oy + 54, play.Width(), play.Height());
}

void Checker(cairo_t *cr, double x, double y, double w, double h) {
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // Clipping trims the last row and column of cells when the size is not a multiple of 8.
    cairo_clip(cr);
    const int kCell = 8;
    for (int cy = 0; cy * kCell < h; ++cy) {
        for (int cx = 0; cx * kCell < w; ++cx) {
            cairo_rectangle(cr, x + cx * kCell, y + cy * kCell, kCell, kCell);
            SetColour(cr, ((cx + cy) & 1) ? Hex(0x9AA3AD) : Hex(0x7E8893));
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// One item on the sheet: width and height reserve its space in the layout, and draw paints it with
// its top-left corner at the given point.
struct Block {
    std::string title;
    double width, height;
    std::function<void(cairo_t *, double x, double y)> draw;
};

constexpr int kColumns = 3;
constexpr double kLegendColumn = 240;
constexpr double kLegendLine = 14;

// An atlas with its pieces outlined. With `legend`, pieces carry numbers and their names are
// listed under the image (small atlases have no room for names on the pieces).
Block Atlas(const std::string &title, const Image &image, double scale,
            const std::vector<std::pair<std::string, Rect>> &pieces, const Fonts &fonts,
            bool legend) {
    // The legend adds one 14 px line per three names, rounded up, plus 6 px. Example: 11 pieces
    // need 4 lines, 62 px; with a legend the block is at least 720 px wide so its three columns
    // fit.
    const double legendHeight =
        legend ? kLegendLine * ((pieces.size() + kColumns - 1) / kColumns) + 6 : 0;
    const double width = std::max(image.width * scale, legend ? kColumns * kLegendColumn : 0.0);
    return Block{
        title, width, image.height * scale + legendHeight,
        [&image, scale, pieces, &fonts, legend](cairo_t *cr, double x, double y) {
            Checker(cr, x, y, image.width * scale, image.height * scale);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, scale, scale);
            Blit(cr, image, Rect{0, 0, image.width, image.height}, 0, 0, image.width, image.height);
            cairo_restore(cr);
            for (size_t i = 0; i < pieces.size(); ++i) {
                const Rect &r = pieces[i].second;
                // The half-pixel offset and one-pixel shrink put the 1 px outline on the piece's
                // own outermost pixels.
                cairo_rectangle(cr, x + r.x * scale + 0.5, y + r.y * scale + 0.5,
                                r.Width() * scale - 1, r.Height() * scale - 1);
                SetColour(cr, Hex(0xFF3FD2));
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
                const std::string label = legend ? std::to_string(i + 1) : pieces[i].first;
                const double tw = fonts.Width(cr, Face::kRegular, 9, label);
                // The 11 px tag starts 1 px inside the piece's corner and is 4 px wider than the 9
                // px label text.
                cairo_rectangle(cr, x + r.x * scale + 1, y + r.y * scale + 1, tw + 4, 11);
                SetColour(cr, Rgba{0, 0, 0, 0.7});
                cairo_fill(cr);
                Text(cr, fonts, Face::kRegular, 9, Hex(0xFFFFFF), x + r.x * scale + 3,
                     y + r.y * scale + 10, Align::kLeft, label);
                if (!legend) continue;
                const double lx = x + (i % kColumns) * kLegendColumn;
                // Line i / 3 of the legend in column i % 3; the baseline is 3 px above the bottom
                // of its 14 px line, which starts 6 px below the image.
                const double ly =
                    y + image.height * scale + 6 + (i / kColumns + 1) * kLegendLine - 3;
                Text(cr, fonts, Face::kRegular, 11, Hex(0xE8ECF0), lx, ly, Align::kLeft,
                     std::to_string(i + 1) + "  " + pieces[i].first);
            }
        }};
}

// A finished picture shown as it is, on the checker board.
Block Picture(const std::string &title, const Image &image, double scale, const Fonts &fonts) {
    return Atlas(title, image, scale, {}, fonts, false);
}

std::vector<std::pair<std::string, Rect>> Named(const RectMap &rects) {
    // A std::map iterates in key order, so pieces are numbered alphabetically, not in file order.
    return {rects.begin(), rects.end()};
}

}  // namespace

bool DrawPreview(const SkinSources &sources, const std::string &dataFolder,
                 const std::string &artFolder, const Fonts &fonts, const std::string &outPath,
                 std::string *error) {
    Data d;
    d.sources = &sources;
    d.fonts = &fonts;
    const std::string folder = dataFolder + "/";
    // Every data image must load; the first failure returns with its message in error.
    const std::pair<const char *, Image *> files[] = {
        {"skin_gfx.zpg", &d.widget}, {"mogfx.zpg", &d.app},    {"icons_device.zpg", &d.icons},
        {"desk.zpg", &d.desk},       {"bg_path.zpg", &d.path}, {"btnhelp.zpg", &d.help},
        {"vp_gfx.zpg", &d.player}};
    for (const auto &file : files) {
        if (!ReadPng(folder + file.first, file.second, error)) return false;
    }

    // The window icons side by side, then the banner, both from the generator's art folder.
    Image banner, icons;
    if (!ReadPng(artFolder + "/info_banner.png", &banner, error)) return false;
    {
        int width = 0, height = 0;
        std::vector<Image> sizes;
        // Each icon is followed by an 8 px gap, the last one included, and the strip is as tall as
        // the tallest icon.
        for (int size : {16, 32, 48, 128}) {
            Image icon;
            if (!ReadPng(artFolder + "/window_icon_" + std::to_string(size) + ".png", &icon,
                         error)) {
                return false;
            }
            width += icon.width + 8;
            height = std::max(height, icon.height);
            sizes.push_back(std::move(icon));
        }
        icons.width = width;
        icons.height = height;
        // Starts fully transparent, so shorter icons leave empty space below them.
        icons.rgba.assign(static_cast<size_t>(width) * height * 4, 0);
        int left = 0;
        for (const Image &icon : sizes) {
            for (int y = 0; y < icon.height; ++y) {
                // Copies one row of 4-byte pixels at a time into the icon's column of the strip.
                std::copy_n(icon.At(0, y), icon.width * 4, icons.At(left, y));
            }
            left += icon.width + 8;
        }
    }

    std::vector<std::pair<std::string, Rect>> iconPieces;
    for (const DeviceIcon &icon : sources.icons) {
        iconPieces.push_back({std::to_string(icon.device), icon.rect});
    }
    using S = PlayerStrip;
    const std::vector<std::pair<std::string, Rect>> playerPieces = {
        {"close", S::kClose},   {"close down", S::kClosePressed},
        {"play", S::kPlay},     {"play dn", S::kPlayPressed},
        {"pause", S::kPause},   {"pause dn", S::kPausePressed},
        {"knob", S::kSeekKnob}, {"tooltip", S::kTooltip}};

    std::vector<Block> blocks = {
        {"Main window (advanced mode, converting)", kScreenWidth, kScreenHeight,
         [&d](cairo_t *cr, double x, double y) {
             // Each mock is translated to its place and clipped to the screen size, so drawing
             // outside the screen stays inside its block.
             cairo_save(cr);
             cairo_translate(cr, x, y);
             cairo_rectangle(cr, 0, 0, kScreenWidth, kScreenHeight);
             cairo_clip(cr);
             MainWindow(cr, d);
             cairo_restore(cr);
         }},
        {"Preferences popup", kScreenWidth, kScreenHeight,
         [&d](cairo_t *cr, double x, double y) {
             cairo_save(cr);
             cairo_translate(cr, x, y);
             cairo_rectangle(cr, 0, 0, kScreenWidth, kScreenHeight);
             cairo_clip(cr);
             PreferencesWindow(cr, d);
             cairo_restore(cr);
         }},
        {"Per-file settings popup", kScreenWidth, kScreenHeight,
         [&d](cairo_t *cr, double x, double y) {
             cairo_save(cr);
             cairo_translate(cr, x, y);
             cairo_rectangle(cr, 0, 0, kScreenWidth, kScreenHeight);
             cairo_clip(cr);
             FileWindow(cr, d);
             cairo_restore(cr);
         }},
        Atlas("skin_gfx.zpg (x4)", d.widget, 4, Named(sources.widget), fonts, true),
        Atlas("vp_gfx.zpg (x3)", d.player, 3, playerPieces, fonts, true),
        Picture("bg_path.zpg", d.path, 1, fonts),
        Picture("btnhelp.zpg (x3)", d.help, 3, fonts),
        Atlas("mogfx.zpg", d.app, 1, Named(sources.app), fonts, true),
        Picture("window icons", icons, 1, fonts),
        Picture("Info banner", banner, 1, fonts),
        Atlas("icons_device.zpg", d.icons, 1, iconPieces, fonts, false),
    };

    // Flow layout: blocks left to right, wrapping at the sheet width.
    const double kGap = 24, kTitle = 22, kSheetWidth = 2 * kScreenWidth + 3 * kGap;
    std::vector<std::pair<double, double>> places;
    // Example: the sheet is 2 * 800 + 3 * 24 = 1672 wide, so two screen mocks fill a row (24 + 800
    // + 24 + 800 + 24) and the third wraps.
    double x = kGap, y = kGap, rowHeight = 0;
    for (const Block &b : blocks) {
        // x > kGap keeps a block wider than the sheet at the start of a row instead of wrapping it
        // again.
        if (x > kGap && x + b.width + kGap > kSheetWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        // Each place is the block's top-left, kTitle below the row top to leave room for its
        // title, whose baseline is drawn 7 px above the block.
        places.push_back({x, y + kTitle});
        x += b.width + kGap;
        rowHeight = std::max(rowHeight, b.height + kTitle);
    }
    const int sheetHeight = static_cast<int>(y + rowHeight + kGap);
    Canvas canvas(static_cast<int>(kSheetWidth), sheetHeight);
    cairo_t *cr = canvas.cr();
    cairo_rectangle(cr, 0, 0, kSheetWidth, sheetHeight);
    SetColour(cr, Hex(0x3B434C));
    cairo_fill(cr);
    for (size_t i = 0; i < blocks.size(); ++i) {
        Text(cr, fonts, Face::kBold, 13, Hex(0xE8ECF0), places[i].first, places[i].second - 7,
             Align::kLeft, blocks[i].title);
        blocks[i].draw(cr, places[i].first, places[i].second);
    }
    Image sheet = canvas.ToImage();
    return WritePng(sheet, outPath, false, error);
}

}  // namespace art
