// The widget skin (skin_gfx.zpg) and the application skin (mogfx.zpg).

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "assets/generator/art_style.h"

namespace art {

namespace {

// Paints the two skin atlases, one for widgets and one for the application. Each piece function
// draws one named rectangle of a RectMap in that rectangle's own coordinates. DrawPiece clips to
// the rectangle and moves the origin there, so a piece can build paths larger than itself and only
// its visible part lands in the atlas. DrawWidgetSkin and DrawAppSkin size the canvas from all the
// rectangles with kAtlasMargin, paint each piece by name, convert the canvas to an Image and pass
// it to FinishAtlas with the same rectangles.
constexpr int kAtlasMargin = 2;

using PieceFn = std::function<void(cairo_t *, double w, double h)>;

// Runs a piece's drawing with the origin at the piece's top-left and everything outside it clipped.
void DrawPiece(cairo_t *cr, const Rect &r, const PieceFn &draw) {
    // The save/restore pair scopes the clip, the translation and whatever colour, line or
    // fill-rule state a piece sets, so none of it leaks into the next piece; SettingsButton's
    // even-odd fill rule, for example, ends here.
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.Width(), r.Height());
    cairo_clip(cr);
    cairo_translate(cr, r.x, r.y);
    draw(cr, r.Width(), r.Height());
    cairo_restore(cr);
}

// Draws an open three-point stroke. With size 4 and down, dy is 2, so the points are (cx-4, cy-2),
// (cx, cy+2) and (cx+4, cy-2), a V whose tip points down; with down false the signs flip and the
// tip points up.
void Chevron(cairo_t *cr, double cx, double cy, double size, bool down, Rgba colour) {
    const double dy = down ? size / 2 : -size / 2;
    cairo_move_to(cr, cx - size, cy - dy);
    cairo_line_to(cr, cx, cy + dy);
    cairo_line_to(cr, cx + size, cy - dy);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColour(cr, colour);
    cairo_stroke(cr);
}

// The two diagonals are separate subpaths, started by move_to, so one stroke draws both without a
// joining line.
void Cross(cairo_t *cr, double cx, double cy, double half, double width, Rgba colour) {
    cairo_move_to(cr, cx - half, cy - half);
    cairo_line_to(cr, cx + half, cy + half);
    cairo_move_to(cr, cx + half, cy - half);
    cairo_line_to(cr, cx - half, cy + half);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    SetColour(cr, colour);
    cairo_stroke(cr);
}

// ---- widget pieces ----

// Left cap of an 80 px tab: the top rows carry the accent, which only the selected tab shows
// (the others sit 8 px higher, with those rows off-screen); below it a translucent white body
// lifts the tab off the dark band so the white caption reads on it.
void Tab(cairo_t *cr, double w, double h) {
    // The body stops 6 rows above the bottom, so those rows stay transparent.
    const double kAccentRows = 5;
    const double kBodyEnd = h - 6;
    // The path is 8 px wider than the piece, so its right-hand corners fall outside DrawPiece's
    // clip; only the left side of the rounding can show.
    RoundedRectCorners(cr, 0, 0, w + 8, kBodyEnd, 6, false, false, false, true);
    cairo_clip(cr);
    // The body starts below the accent rows so the white tint and the accent never overlap.
    cairo_rectangle(cr, 0, kAccentRows, w, kBodyEnd - kAccentRows);
    SetColour(cr, Rgba{1, 1, 1, 0.16});
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, w, kAccentRows);
    SetColour(cr, Hex(kAccent));
    cairo_fill(cr);
    // A faint edge on the left keeps neighbouring tabs apart.
    cairo_rectangle(cr, 0, kAccentRows, 1, kBodyEnd - kAccentRows);
    SetColour(cr, Rgba{1, 1, 1, 0.10});
    cairo_fill(cr);
}

// Left cap of the combo field (its last column is the stretched middle): a dark field that
// carries white text on the dark toolbar and on the light popups alike.
void ComboBack(cairo_t *cr, double w, double h) {
    // The 0.5 offsets put the 1 px border on pixel centres. The path runs 8 px past the right
    // edge, so the last column holds only field and top and bottom border, which is what the
    // stretched middle repeats.
    RoundedRectCorners(cr, 0.5, 0.5, w + 8, h - 1, 4, true, false, false, true);
    SetColour(cr, Hex(kField));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(kFieldBorder));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// open picks the accent colours and passes down as false, so the chevron points up; "btn_up" is
// drawn with open false and "btn_down" with open true.
void ComboButton(cairo_t *cr, double w, double h, bool open) {
    RoundedRectCorners(cr, 0.5, 0.5, w - 1, h - 1, 4, true, false, false, true);
    SetColour(cr, open ? Hex(kAccent) : Hex(kSlate));
    cairo_fill_preserve(cr);
    SetColour(cr, open ? Hex(kAccentDark) : Hex(kFieldBorder));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Chevron(cr, w / 2, h / 2, 4, !open, Hex(0xFFFFFF));
}

void CheckBox(cairo_t *cr, double w, double h) {
    // The 1.5 px stroke spreads 0.75 px each side of the path, so its outer edge sits at 2.75 -
    // 0.75 = 2 px, the same inset as CheckMark's filled square.
    RoundedRect(cr, 2.75, 2.75, w - 5.5, h - 5.5, 4);
    SetColour(cr, Hex(0xFFFFFF));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(kSlateMid));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void CheckMark(cairo_t *cr, double w, double h) {
    RoundedRect(cr, 2, 2, w - 4, h - 4, 4);
    SetColour(cr, Hex(kAccent));
    cairo_fill(cr);
    // The tick's points are fractions of the piece size, so the mark scales with the rectangle.
    cairo_move_to(cr, w * 0.28, h * 0.52);
    cairo_line_to(cr, w * 0.44, h * 0.68);
    cairo_line_to(cr, w * 0.73, h * 0.34);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    SetColour(cr, Hex(0xFFFFFF));
    cairo_stroke(cr);
}

// The row's close button: light so the hover and pressed tints show, with a darker cross that
// reads on the white queue panel.
void CloseButton(cairo_t *cr, double w, double h) {
    // The radius is half the width less 0.5 px, which keeps the antialiased rim inside the piece.
    cairo_arc(cr, w / 2, h / 2, w / 2 - 0.5, 0, 2 * M_PI);
    SetColour(cr, Hex(0xE6EBF0));
    cairo_fill(cr);
    Cross(cr, w / 2, h / 2, 3.2, 1.6, Hex(0x5E6E7F));
}

void ProgressBack(cairo_t *cr, double w, double h) {
    // The track path is w + h wide with radius h/2. The left end is a full half-circle, while the
    // right cap lies beyond the clip, so the last columns stay straight for stretching. With h =
    // 10 the radius is 5 and the right cap starts at w + 5, already outside.
    RoundedRect(cr, 0, 0, w + h, h, h / 2);
    SetColour(cr, Hex(0xDCE2E8));
    cairo_fill(cr);
    // Inner shade along the top edge gives the track some depth.
    RoundedRect(cr, 0, 0, w + h, h, h / 2);
    cairo_clip(cr);
    cairo_rectangle(cr, 0, 0, w, 2);
    SetColour(cr, Hex(0xC6CFD8));
    cairo_fill(cr);
}

// The fill's cap is white; the row tints it along its colour ramp.
void ProgressFill(cairo_t *cr, double w, double h) {
    RoundedRect(cr, 0, 0, w + h, h, h / 2);
    FillVertical(cr, 0, h, Hex(0xFFFFFF), Hex(0xE4E8EC));
}

void ScrollTrack(cairo_t *cr, double w, double h) {
    // The track is inset 4 px on each side, and a radius of half its width rounds the top. The
    // extra 8 px of height push the bottom end below the clip.
    RoundedRect(cr, 4, 1, w - 8, h + 8, (w - 8) / 2);
    SetColour(cr, Hex(0xE3E8ED));
    cairo_fill(cr);
}

void ScrollThumb(cairo_t *cr, double w, double h) {
    RoundedRect(cr, 4, 0, w - 8, h + 8, (w - 8) / 2);
    SetColour(cr, Hex(0xB3BEC9));
    cairo_fill(cr);
}

// ---- application pieces ----

// Popup ground: opaque, so the queue rows underneath neither show nor take clicks.
void PopupBackground(cairo_t *cr, double w, double h) {
    // A 27-row header band and a 1 px divider at row 27 are painted over the ground, then a
    // half-pixel-aligned 1 px frame goes round the whole piece.
    cairo_rectangle(cr, 0, 0, w, h);
    SetColour(cr, Hex(kPopup));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 0, w, 27);
    SetColour(cr, Hex(kPopupHeader));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, 27, w, 1);
    SetColour(cr, Hex(0xCDD5DE));
    cairo_fill(cr);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    SetColour(cr, Hex(kSlateLight));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// Holds the left edge and the first line's baseline, in the info_text piece's coordinates, plus
// the text to wrap.
struct Explanation {
    double x, y;
    const char *text;
};

// Wraps text into lines no wider than `width`.
std::vector<std::string> Wrap(cairo_t *cr, const Fonts &fonts, double size, double width,
                              const std::string &text) {
    // Greedy wrap: each space-separated word joins the current line unless the joined line is too
    // wide, and then the line is pushed and the word starts a new one. A single word wider than
    // width still gets a line of its own and is never split. An empty text yields no lines.
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string candidate = line.empty() ? word : line + " " + word;
        if (!line.empty() && fonts.Width(cr, Face::kRegular, size, candidate) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        // Stepping past the space makes start exceed text.size() after the last word, which ends
        // the loop.
        start = end + 1;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Our explanations under the four preference check boxes (boxes at (20,30), (362,30), (20,91),
// (362,91); their captions start 28 px right of the box).
void InfoText(cairo_t *cr, double w, double h, const Fonts &fonts) {
    // Each x is the box x plus 28 (20 + 28 = 48, 362 + 28 = 390), and each y is the first line's
    // baseline below its box row.
    static const Explanation kTexts[] = {
        {48, 67, "Adds each finished file to your music and video library."},
        {390, 67, "Copies streams that already suit the device instead of encoding them again."},
        {48, 128, "Keeps the sound in step with the picture. Try it when a converted file drifts."},
        {390, 128,
         "Shows the Start button and the settings of each file, so you choose tracks "
         "and start the queue yourself."},
    };
    const double kSize = 11;
    const double kLineHeight = 14;
    const double kWidth = 300;
    for (const Explanation &e : kTexts) {
        double baseline = e.y;
        const std::vector<std::string> lines = Wrap(cr, fonts, kSize, kWidth, e.text);
        // Two lines is all the room there is above the next row of check boxes.
        if (lines.size() > 2) {
            fprintf(stderr, "morvane-artgen: explanation too long: %s\n", e.text);
            exit(1);
        }
        for (const std::string &line : lines) {
            Text(cr, fonts, Face::kRegular, kSize, Hex(kInkSoft), e.x, baseline, Align::kLeft,
                 line);
            // The second line sits 14 px lower, for example at 67 + 14 = 81.
            baseline += kLineHeight;
        }
    }
    (void)w;
    (void)h;
}

// Behind the white status lines of the per-file window.
void StatusBackground(cairo_t *cr, double w, double h) {
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
    SetColour(cr, Hex(kToolbar));
    cairo_fill_preserve(cr);
    SetColour(cr, Hex(kToolbarDark));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void PopupClose(cairo_t *cr, double w, double h, bool down) {
    RoundedRect(cr, 3, 3, w - 6, h - 6, 4);
    SetColour(cr, down ? Hex(kAccent) : Hex(0xCBD3DC));
    cairo_fill(cr);
    Cross(cr, w / 2, h / 2, 4, 1.8, down ? Hex(0xFFFFFF) : Hex(kSlate));
}

// Walks 2 × teeth arcs that alternate between the outer and inner radius, each spanning π/teeth.
// cairo_arc adds a straight line from the previous arc's end to the next start, and these lines
// form the tooth flanks. With 8 teeth, 16 arcs of 22.5° cover the full turn, and the -0.5 offset
// centres tooth 0 on angle 0.
void Gear(cairo_t *cr, double cx, double cy, double outer, double inner, int teeth) {
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? outer : inner;
        // The move_to on the first arc only keeps the path from starting with a line from some
        // earlier current point.
        if (i == 0) cairo_move_to(cr, cx + r * cos(a0), cy + r * sin(a0));
        cairo_arc(cr, cx, cy, r, a0, a1);
    }
    cairo_close_path(cr);
}

// Preferences: a white gear on the dark toolbar.
void SettingsButton(cairo_t *cr, double w, double h, bool down) {
    // The even-odd rule turns the centre circle into a hole. new_sub_path keeps the circle from
    // being joined to the gear outline by a line.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    Gear(cr, w / 2, h / 2, w * 0.42, w * 0.31, 8);
    cairo_new_sub_path(cr);
    cairo_arc(cr, w / 2, h / 2, w * 0.14, 0, 2 * M_PI);
    SetColour(cr, down ? Hex(0x7CC0FF) : Hex(0xFFFFFF));
    cairo_fill(cr);
}

// The row's settings button: sliders on a light square.
void RowSettingsButton(cairo_t *cr, double w, double h, bool down) {
    RoundedRect(cr, 1, 1, w - 2, h - 2, 4);
    SetColour(cr, down ? Hex(kAccent) : Hex(0xE3E8ED));
    cairo_fill(cr);
    const Rgba ink = down ? Hex(0xFFFFFF) : Hex(kSlate);
    // Three slider lines at 32%, 50% and 68% of the height, each with its knob at a different
    // position along it.
    const double rows[3] = {h * 0.32, h * 0.5, h * 0.68};
    const double knobs[3] = {w * 0.62, w * 0.38, w * 0.55};
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr, w * 0.25, rows[i]);
        cairo_line_to(cr, w * 0.75, rows[i]);
        cairo_set_line_width(cr, 1.4);
        SetColour(cr, ink);
        cairo_stroke(cr);
        // The knob is filled in the ink colour that is still set from the stroke.
        cairo_arc(cr, knobs[i], rows[i], 1.9, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

void PlayGlyph(cairo_t *cr, double x, double cy, double size, Rgba colour) {
    cairo_move_to(cr, x, cy - size / 2);
    // A tip at 0.87 × size gives a nearly equilateral triangle of height size (√3/2 ≈ 0.866).
    cairo_line_to(cr, x + size * 0.87, cy);
    cairo_line_to(cr, x, cy + size / 2);
    cairo_close_path(cr);
    SetColour(cr, colour);
    cairo_fill(cr);
}

void PauseGlyph(cairo_t *cr, double x, double cy, double size, Rgba colour) {
    SetColour(cr, colour);
    RoundedRect(cr, x, cy - size / 2, size * 0.32, size, 1);
    cairo_fill(cr);
    // The second bar starts at 0.56 × size, leaving a 0.24 gap after the first 0.32-wide bar, so
    // the glyph spans 0.88 × size.
    RoundedRect(cr, x + size * 0.56, cy - size / 2, size * 0.32, size, 1);
    cairo_fill(cr);
}

// A captioned push button with a glyph; `pressed` darkens it and moves the content down a pixel.
void CaptionButton(cairo_t *cr, double w, double h, const Fonts &fonts, double textSize,
                   uint32_t top, uint32_t bottom, uint32_t edge, bool pressed, bool pauseGlyph,
                   const char *caption) {
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    FillVertical(cr, 0, h, Hex(top), Hex(bottom));
    // The path is built again for the 1 px edge stroke.
    RoundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    SetColour(cr, Hex(edge));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The highlight line appears only when the button is not pressed, which helps the pressed
    // state look sunk.
    if (!pressed) {
        cairo_move_to(cr, 6, 1.5);
        cairo_line_to(cr, w - 6, 1.5);
        SetColour(cr, Rgba{1, 1, 1, 0.25});
        cairo_stroke(cr);
    }
    const double shift = pressed ? 1 : 0;
    // Glyph, gap and caption are centred as one group. With w = 100, h = 40 and a 40 px caption,
    // glyph = round(14.4) = 14, total = 61 and left = round(19.5) = 20.
    const double glyph = std::round(h * 0.36);
    const double gap = 7;
    const double textWidth = fonts.Width(cr, Face::kBold, textSize, caption);
    const double total = glyph + gap + textWidth;
    const double left = std::round((w - total) / 2);
    const double cy = h / 2 + shift;
    if (pauseGlyph) {
        PauseGlyph(cr, left, cy, glyph, Hex(0xFFFFFF));
    } else {
        PlayGlyph(cr, left, cy, glyph, Hex(0xFFFFFF));
    }
    // The baseline is rounded to a whole pixel. With textSize 14 and cy 20 it is round(25.04) =
    // 25, about a third of the text size below the centre line.
    Text(cr, fonts, Face::kBold, textSize, Hex(0xFFFFFF), left + glyph + gap,
         std::round(cy + textSize * 0.36), Align::kLeft, caption);
}

// Copies the rectangles in the map's iteration order; both AtlasSize and FinishAtlas get this
// list.
std::vector<Rect> Values(const RectMap &rects) {
    std::vector<Rect> out;
    for (const auto &entry : rects) out.push_back(entry.second);
    return out;
}

}  // namespace

// fonts is not used, since no widget piece draws text.
Image DrawWidgetSkin(const RectMap &rects, const Fonts &fonts) {
    int width = 0, height = 0;
    AtlasSize(Values(rects), kAtlasMargin, &width, &height);
    Canvas canvas(width, height);
    cairo_t *cr = canvas.cr();
    DrawPiece(cr, rects.at("progress_bar/back"), ProgressBack);
    DrawPiece(cr, rects.at("progress_bar/fwd"), ProgressFill);
    DrawPiece(cr, rects.at("scroll_bar/back"), ScrollTrack);
    DrawPiece(cr, rects.at("scroll_bar/fwd"), ScrollThumb);
    DrawPiece(cr, rects.at("xclose_button"), CloseButton);
    DrawPiece(cr, rects.at("tab_button"), Tab);
    DrawPiece(cr, rects.at("combo_box/back"), ComboBack);
    DrawPiece(cr, rects.at("combo_box/btn_up"),
              [](cairo_t *c, double w, double h) { ComboButton(c, w, h, false); });
    DrawPiece(cr, rects.at("combo_box/btn_down"),
              [](cairo_t *c, double w, double h) { ComboButton(c, w, h, true); });
    DrawPiece(cr, rects.at("check_box/box"), CheckBox);
    DrawPiece(cr, rects.at("check_box/check"), CheckMark);
    (void)fonts;
    Image image = canvas.ToImage();
    FinishAtlas(image, Values(rects));
    return image;
}

Image DrawAppSkin(const RectMap &rects, const Fonts &fonts) {
    int width = 0, height = 0;
    AtlasSize(Values(rects), kAtlasMargin, &width, &height);
    Canvas canvas(width, height);
    cairo_t *cr = canvas.cr();
    DrawPiece(cr, rects.at("background"), PopupBackground);
    DrawPiece(cr, rects.at("info_text"),
              [&](cairo_t *c, double w, double h) { InfoText(c, w, h, fonts); });
    DrawPiece(cr, rects.at("bg_desc"), StatusBackground);
    // Each button is drawn twice, under its "/up" and "/down" names. down selects the pressed
    // colours and the one-pixel content shift.
    for (bool down : {false, true}) {
        const std::string state = down ? "/down" : "/up";
        DrawPiece(cr, rects.at("btn_close" + state),
                  [down](cairo_t *c, double w, double h) { PopupClose(c, w, h, down); });
        DrawPiece(cr, rects.at("btn_settings" + state),
                  [down](cairo_t *c, double w, double h) { SettingsButton(c, w, h, down); });
        DrawPiece(cr, rects.at("btn_video_settings" + state),
                  [down](cairo_t *c, double w, double h) { RowSettingsButton(c, w, h, down); });
        DrawPiece(cr, rects.at("btn_start_conversion" + state),
                  [&](cairo_t *c, double w, double h) {
                      // Start and Preview share the accent ramp and edge, while Pause uses slate
                      // tones; Preview's caption is 12 px against 14 px for the others.
                      CaptionButton(c, w, h, fonts, 14, down ? kAccentDark : kAccentTop,
                                    down ? 0x175BAE : kAccentDark, 0x14519B, down, false, "Start");
                  });
        DrawPiece(cr, rects.at("btn_pause_conversion" + state),
                  [&](cairo_t *c, double w, double h) {
                      CaptionButton(c, w, h, fonts, 14, down ? 0x3A4856 : 0x566879,
                                    down ? 0x2E3A46 : 0x3E4D5C, 0x27323D, down, true, "Pause");
                  });
        DrawPiece(cr, rects.at("btn_play" + state), [&](cairo_t *c, double w, double h) {
            CaptionButton(c, w, h, fonts, 12, down ? kAccentDark : kAccentTop,
                          down ? 0x175BAE : kAccentDark, 0x14519B, down, false, "Preview");
        });
    }
    Image image = canvas.ToImage();
    FinishAtlas(image, Values(rects));
    return image;
}

}  // namespace art
