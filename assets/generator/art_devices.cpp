// Device icon atlas (icons_device.zpg): plain silhouettes of the kind of device with our own
// short caption under each. No maker's shapes, logos or names.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "assets/generator/art_style.h"

namespace art {

namespace {

// One kind per silhouette function; Silhouette switches on it, and several table entries share a
// kind with different captions.
enum class Kind {
    kPhone,
    kKeypadPhone,
    kTablet,
    kTvBox,
    kPlayer,
    kConsole,
    kHandheld,
    kTelevision,
    kMonitor,
    kNote,
    kWave
};

// title is drawn bold at size 12 and detail regular at 11 under the silhouette.
struct DeviceArt {
    Kind kind;
    const char *title;
    const char *detail;
};

// Captions describe the output the device gets, so two devices of one kind stay apart.
const std::map<int, DeviceArt> &Devices() {
    // Built once on first use. Keys are the numbers that DeviceIcon::device is looked up by; a
    // number missing here gets no art and HasDeviceArt reports false.
    static const std::map<int, DeviceArt> table = {
        {38, {Kind::kPhone, "Phone", "480×320"}},
        {39, {Kind::kPhone, "Phone", "960×640"}},
        {40, {Kind::kPhone, "Phone", "720p"}},
        {49, {Kind::kPhone, "Phone", "1136×640"}},
        {50, {Kind::kPhone, "Phone", "1080p"}},
        {16, {Kind::kTablet, "Tablet", "1024×768"}},
        {17, {Kind::kTablet, "Tablet", "720p"}},
        {47, {Kind::kTablet, "Tablet", "1080p"}},
        {18, {Kind::kTvBox, "TV box", "480p"}},
        {19, {Kind::kTvBox, "TV box 1", "720p"}},
        {45, {Kind::kTvBox, "TV box 2", "720p"}},
        {46, {Kind::kTvBox, "TV box 3", "1080p"}},
        {9, {Kind::kPlayer, "Player 2", "480×320"}},
        {10, {Kind::kPlayer, "Player 3", "480×320"}},
        {11, {Kind::kPlayer, "Player 4", "960×640"}},
        {12, {Kind::kPlayer, "Player 4", "720p"}},
        {13, {Kind::kPlayer, "Player", "320×240"}},
        {14, {Kind::kPlayer, "Mini", "320×240"}},
        {15, {Kind::kPlayer, "Mini 5", "376×240"}},
        {55, {Kind::kPlayer, "Player", "1136×640"}},
        {56, {Kind::kPlayer, "Player", "432×240"}},
        {20, {Kind::kConsole, "Console", "480p"}},
        {21, {Kind::kConsole, "Console", "720p"}},
        {22, {Kind::kConsole, "Console", "1080p"}},
        {23, {Kind::kHandheld, "Handheld", "368×208"}},
        {24, {Kind::kHandheld, "Handheld", "480×272"}},
        {48, {Kind::kHandheld, "Handheld 2", "960×544"}},
        {27, {Kind::kPhone, "Phone", "WMV 800×480"}},
        {28, {Kind::kConsole, "Console", "WMV 480p"}},
        {29, {Kind::kConsole, "Console", "WMV 720p"}},
        {30, {Kind::kConsole, "Console", "1080p"}},
        {31, {Kind::kConsole, "Console", "MJPEG 480p"}},
        {26, {Kind::kPhone, "Mobile", "MP4 640×480"}},
        {32, {Kind::kKeypadPhone, "Mobile", "3GP 320×240"}},
        {33, {Kind::kKeypadPhone, "Mobile", "3GP 480×320"}},
        {34, {Kind::kKeypadPhone, "Mobile", "3GP 640×480"}},
        {35, {Kind::kKeypadPhone, "Mobile", "3GP 640×360"}},
        {36, {Kind::kKeypadPhone, "Smartphone", "3GP 480×360"}},
        {5, {Kind::kTelevision, "AVI PAL", "720×576"}},
        {6, {Kind::kTelevision, "AVI NTSC", "720×480"}},
        {41, {Kind::kMonitor, "AVI", "640×480"}},
        {42, {Kind::kMonitor, "MOV", "480p"}},
        {43, {Kind::kMonitor, "MOV", "720p"}},
        {44, {Kind::kMonitor, "MOV", "1080p"}},
        {51, {Kind::kNote, "MP3", "128 kbit/s"}},
        {52, {Kind::kNote, "MP3", "256 kbit/s"}},
        {53, {Kind::kWave, "AAC", "128 kbit/s"}},
        {54, {Kind::kWave, "AAC", "256 kbit/s"}},
    };
    return table;
}

// Gradient fill, then a 1-pixel outline inset by half a pixel so it covers whole pixels: for x = 0
// and w = 50 the line is centred from 0.5 to 49.5, filling pixels 0 through 49.
void Body(cairo_t *cr, double x, double y, double w, double h, double r) {
    RoundedRect(cr, x, y, w, h, r);
    FillVertical(cr, y, y + h, Hex(0xF4F7FA), Hex(kDeviceBody));
    RoundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, r);
    SetColour(cr, Hex(kDeviceEdge));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

void Screen(cairo_t *cr, double x, double y, double w, double h, double r, bool playMark) {
    RoundedRect(cr, x, y, w, h, r);
    FillVertical(cr, y, y + h, Hex(kScreenTop), Hex(kScreenBottom));
    if (!playMark) return;
    // The triangle scales with the shorter side: the Phone screen, 40 by 76, gives s = 12.8, so it
    // runs from cx - 5.12 to the tip at cx + 6.4.
    const double s = std::min(w, h) * 0.32;
    const double cx = x + w / 2, cy = y + h / 2;
    cairo_move_to(cr, cx - s * 0.4, cy - s / 2);
    cairo_line_to(cr, cx + s * 0.5, cy);
    cairo_line_to(cr, cx - s * 0.4, cy + s / 2);
    cairo_close_path(cr);
    SetColour(cr, Hex(0x8FC3F7));
    cairo_fill(cr);
}

void Dot(cairo_t *cr, double x, double y, double r, Rgba colour) {
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    SetColour(cr, colour);
    cairo_fill(cr);
}

// Two crossing bars, size long and size/3 thick, in one colour so their overlap does not show.
void DPad(cairo_t *cr, double cx, double cy, double size, Rgba colour) {
    SetColour(cr, colour);
    RoundedRect(cr, cx - size / 2, cy - size / 6, size, size / 3, 1);
    cairo_fill(cr);
    RoundedRect(cr, cx - size / 6, cy - size / 2, size / 3, size, 1);
    cairo_fill(cr);
}

// Each silhouette is drawn around the centre (cx, cy) of the picture area.
void Phone(cairo_t *cr, double cx, double cy) {
    // A 50 by 100 body centred on (cx, cy); the slot at cy - 45.5 sits in the bezel above the
    // screen.
    Body(cr, cx - 25, cy - 50, 50, 100, 9);
    Screen(cr, cx - 20, cy - 39, 40, 76, 3, true);
    RoundedRect(cr, cx - 7, cy - 45.5, 14, 2.5, 1.25);
    SetColour(cr, Hex(kDeviceEdge));
    cairo_fill(cr);
}

// A plain phone with keys: the small-screen mobiles that take 3GP files.
void KeypadPhone(cairo_t *cr, double cx, double cy) {
    Body(cr, cx - 23, cy - 50, 46, 100, 10);
    Screen(cr, cx - 17, cy - 40, 34, 36, 3, true);
    // A 4 by 3 key grid, 11.5 across and 10 down: keys span cx - 16 to cx + 16 and cy + 2 to cy +
    // 39, below the screen ending at cy - 4; one top-row key is the accent.
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 3; ++col) {
            RoundedRect(cr, cx - 16 + col * 11.5, cy + 2 + row * 10, 9, 7, 2.5);
            SetColour(cr, (row == 0 && col == 1) ? Hex(kAccent) : Hex(kSlateLight));
            cairo_fill(cr);
        }
    }
}

void Tablet(cairo_t *cr, double cx, double cy) {
    Body(cr, cx - 40, cy - 52, 80, 104, 9);
    Screen(cr, cx - 34, cy - 44, 68, 88, 3, true);
    // Camera dot at cy - 48, midway between the body top at cy - 52 and the screen top at cy - 44.
    Dot(cr, cx, cy - 48, 1.6, Hex(kDeviceEdge));
}

void TvBox(cairo_t *cr, double cx, double cy) {
    // The box, seen a little from above, and a remote control in front of it.
    Body(cr, cx - 38, cy - 26, 76, 30, 6);
    // Dark slot and accent light on the box, whose body spans cy - 26 to cy + 4.
    RoundedRect(cr, cx - 30, cy - 13, 36, 4, 2);
    SetColour(cr, Hex(kDeviceEdge));
    cairo_fill(cr);
    Dot(cr, cx + 26, cy - 11, 2.4, Hex(kAccent));
    // The remote, 18 by 44 from cy + 12: a large button above a 2 by 2 block of small keys.
    Body(cr, cx - 9, cy + 12, 18, 44, 7);
    Dot(cr, cx, cy + 22, 4.5, Hex(kSlateLight));
    Dot(cr, cx - 3.5, cy + 36, 1.8, Hex(kSlateMid));
    Dot(cr, cx + 3.5, cy + 36, 1.8, Hex(kSlateMid));
    Dot(cr, cx - 3.5, cy + 44, 1.8, Hex(kSlateMid));
    Dot(cr, cx + 3.5, cy + 44, 1.8, Hex(kSlateMid));
}

void Player(cairo_t *cr, double cx, double cy) {
    Body(cr, cx - 22, cy - 42, 44, 84, 8);
    Screen(cr, cx - 17, cy - 36, 34, 40, 3, true);
    // Three plain buttons: back, play, forward.
    const Rgba key = Hex(kSlateLight);
    Dot(cr, cx - 11, cy + 20, 4, key);
    Dot(cr, cx, cy + 20, 5, Hex(kAccent));
    Dot(cr, cx + 11, cy + 20, 4, key);
    RoundedRect(cr, cx - 12, cy + 31, 24, 3, 1.5);
    SetColour(cr, Hex(kDeviceEdge));
    cairo_fill(cr);
}

void Gamepad(cairo_t *cr, double cx, double cy, double w) {
    // A capsule with half-circles of radius h/2 at both ends: the left arc runs from bottom
    // through left to top, the right one from top through right to bottom, and the path closes
    // with straight edges.
    const double h = w * 0.46;
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx - w / 2 + h / 2, cy, h / 2, M_PI / 2, 3 * M_PI / 2);
    cairo_arc(cr, cx + w / 2 - h / 2, cy, h / 2, 3 * M_PI / 2, M_PI / 2);
    cairo_close_path(cr);
    // Filled with the body gradient but, unlike Body, not outlined.
    FillVertical(cr, cy - h / 2, cy + h / 2, Hex(0xF4F7FA), Hex(kDeviceBody));
    DPad(cr, cx - w / 2 + h / 2 + 2, cy, h * 0.55, Hex(kSlate));
    Dot(cr, cx + w / 2 - h / 2 - 4, cy - 4, 2.6, Hex(kAccent));
    Dot(cr, cx + w / 2 - h / 2 + 3, cy + 3, 2.6, Hex(kSlateMid));
}

void Console(cairo_t *cr, double cx, double cy) {
    // The box spans cy - 40 to cy - 10; the gamepad at cy + 24 with w = 70 has h = 32.2 and spans
    // cy + 7.9 to cy + 40.1 below it.
    Body(cr, cx - 40, cy - 40, 80, 30, 6);
    RoundedRect(cr, cx - 32, cy - 27, 40, 3, 1.5);
    SetColour(cr, Hex(kDeviceEdge));
    cairo_fill(cr);
    Dot(cr, cx + 28, cy - 25, 2.4, Hex(kAccent));
    Gamepad(cr, cx, cy + 24, 70);
}

void Handheld(cairo_t *cr, double cx, double cy) {
    const double w = 86, h = 42;
    // A corner radius of h/2 rounds the ends fully, giving a pill shape.
    Body(cr, cx - w / 2, cy - h / 2, w, h, h / 2);
    Screen(cr, cx - 21, cy - 15, 42, 30, 2, true);
    DPad(cr, cx - 32, cy, 12, Hex(kSlate));
    Dot(cr, cx + 30, cy - 4, 2.6, Hex(kAccent));
    Dot(cr, cx + 35, cy + 3, 2.6, Hex(kSlateMid));
}

void Television(cairo_t *cr, double cx, double cy) {
    Body(cr, cx - 42, cy - 34, 84, 58, 5);
    Screen(cr, cx - 37, cy - 29, 74, 48, 2, true);
    SetColour(cr, Hex(kDeviceBody));
    // A trapezoid stand from the body's bottom edge at cy + 24 down to cy + 36.
    cairo_move_to(cr, cx - 16, cy + 36);
    cairo_line_to(cr, cx - 8, cy + 24);
    cairo_line_to(cr, cx + 8, cy + 24);
    cairo_line_to(cr, cx + 16, cy + 36);
    cairo_close_path(cr);
    cairo_fill(cr);
}

void Monitor(cairo_t *cr, double cx, double cy) {
    Body(cr, cx - 42, cy - 36, 84, 56, 4);
    // No play mark: a film frame is drawn on the screen instead.
    Screen(cr, cx - 38, cy - 32, 76, 44, 2, false);
    // A film frame on the screen: the generic sign for a video file.
    RoundedRect(cr, cx - 17, cy - 22, 34, 24, 2);
    SetColour(cr, Hex(0x8FC3F7));
    cairo_fill(cr);
    SetColour(cr, Hex(kScreenBottom));
    // Four holes along the top and bottom of the frame, all filled in one call.
    for (int i = 0; i < 4; ++i) {
        cairo_rectangle(cr, cx - 14 + i * 8, cy - 20, 4, 3);
        cairo_rectangle(cr, cx - 14 + i * 8, cy - 3, 4, 3);
    }
    cairo_fill(cr);
    SetColour(cr, Hex(kDeviceBody));
    // Neck from the body bottom at cy + 20 to cy + 32; the base from cy + 31 overlaps it by one
    // pixel.
    cairo_rectangle(cr, cx - 5, cy + 20, 10, 12);
    cairo_fill(cr);
    RoundedRect(cr, cx - 22, cy + 31, 44, 5, 2.5);
    cairo_fill(cr);
}

void Note(cairo_t *cr, double cx, double cy) {
    const Rgba ink = Hex(kDeviceBody);
    SetColour(cr, ink);
    // Two beamed notes.
    cairo_save(cr);
    // The scale applies only while the circle is added, making a head 26 wide and 20 tall; restore
    // resets the matrix but keeps the path for the fill.
    cairo_translate(cr, cx - 18, cy + 26);
    cairo_scale(cr, 1.3, 1);
    cairo_arc(cr, 0, 0, 10, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, cx + 22, cy + 18);
    cairo_scale(cr, 1.3, 1);
    cairo_arc(cr, 0, 0, 10, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    // Stems 5 wide and 64 tall, each ending at its head's centre height, the right one 8 higher
    // like its head.
    cairo_rectangle(cr, cx - 9, cy - 38, 5, 64);
    cairo_rectangle(cr, cx + 31, cy - 46, 5, 64);
    cairo_fill(cr);
    // A slanted beam, 12 thick, joins the stem tops and is painted in the accent.
    cairo_move_to(cr, cx - 9, cy - 38);
    cairo_line_to(cr, cx + 36, cy - 46);
    cairo_line_to(cr, cx + 36, cy - 34);
    cairo_line_to(cr, cx - 9, cy - 26);
    cairo_close_path(cr);
    SetColour(cr, Hex(kAccent));
    cairo_fill(cr);
}

void Wave(cairo_t *cr, double cx, double cy) {
    // Eleven bars 7 apart, each centred on cy, span cx - 35 to cx + 35; the sixth, the tallest at
    // 88, is the accent.
    static const double kHeights[] = {14, 30, 52, 76, 46, 88, 60, 34, 50, 22, 12};
    const int n = sizeof(kHeights) / sizeof(kHeights[0]);
    const double step = 7;
    double x = cx - step * (n - 1) / 2;
    for (int i = 0; i < n; ++i, x += step) {
        RoundedRect(cr, x - 2.5, cy - kHeights[i] / 2, 5, kHeights[i], 2.5);
        SetColour(cr, (i == 5) ? Hex(kAccent) : Hex(kDeviceBody));
        cairo_fill(cr);
    }
}

void Silhouette(cairo_t *cr, Kind kind, double cx, double cy) {
    switch (kind) {
        case Kind::kKeypadPhone:
            KeypadPhone(cr, cx, cy);
            break;
        case Kind::kPhone:
            Phone(cr, cx, cy);
            break;
        case Kind::kTablet:
            Tablet(cr, cx, cy);
            break;
        case Kind::kTvBox:
            TvBox(cr, cx, cy);
            break;
        case Kind::kPlayer:
            Player(cr, cx, cy);
            break;
        case Kind::kConsole:
            Console(cr, cx, cy);
            break;
        case Kind::kHandheld:
            Handheld(cr, cx, cy);
            break;
        case Kind::kTelevision:
            Television(cr, cx, cy);
            break;
        case Kind::kMonitor:
            Monitor(cr, cx, cy);
            break;
        case Kind::kNote:
            Note(cr, cx, cy);
            break;
        case Kind::kWave:
            Wave(cr, cx, cy);
            break;
    }
}

}  // namespace

// True only for numbers listed in Devices.
bool HasDeviceArt(int device) {
    return Devices().count(device) != 0;
}

Image DrawDeviceIcons(const std::vector<DeviceIcon> &icons, const Fonts &fonts) {
    std::vector<Rect> rects;
    for (const DeviceIcon &icon : icons) rects.push_back(icon.rect);
    int width = 0, height = 0;
    AtlasSize(rects, 2, &width, &height);
    Canvas canvas(width, height);
    cairo_t *cr = canvas.cr();
    for (const DeviceIcon &icon : icons) {
        const auto found = Devices().find(icon.device);
        // A device without art leaves its rect transparent, but the rect still goes to
        // FinishAtlas.
        if (found == Devices().end()) continue;
        const DeviceArt &art = found->second;
        const Rect &r = icon.rect;
        cairo_save(cr);
        // The clip keeps every drawing of this icon inside its rect.
        cairo_rectangle(cr, r.x, r.y, r.Width(), r.Height());
        cairo_clip(cr);
        const double cx = r.x + r.Width() / 2.0;
        for (const char *caption : {art.title, art.detail}) {
            const Face face = caption == art.title ? Face::kBold : Face::kRegular;
            // Both captions are measured at size 12 with 2 pixels of margin per side; one too wide
            // stops the whole generator with exit status 1.
            if (fonts.Width(cr, face, 12, caption) > r.Width() - 4) {
                fprintf(stderr, "morvane-artgen: caption \"%s\" is wider than its icon\n", caption);
                exit(1);
            }
        }
        // Picture in the upper part, two caption lines under it.
        Silhouette(cr, art.kind, cx, r.y + r.Height() * 0.44);
        Text(cr, fonts, Face::kBold, 12, Hex(0xFFFFFF), cx, r.y + r.Height() - 28, Align::kCentre,
             art.title);
        Text(cr, fonts, Face::kRegular, 11, Hex(kCaptionSub), cx, r.y + r.Height() - 12,
             Align::kCentre, art.detail);
        cairo_restore(cr);
    }
    Image image = canvas.ToImage();
    // The finished atlas is bled and padded around every rect.
    FinishAtlas(image, rects);
    return image;
}

}  // namespace art
