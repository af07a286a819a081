// The data folder as the program reads it: encoded skin and device files, the pictures they
// name, the font and the tool links.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tag_text.h"

namespace {

// The data folder path with a trailing slash, so file names can be appended directly.
const std::string kData = std::string(MORVANE_TEST_DATA_DIR) + "/";

// Half-open box: x1 and y1 lie just past the last column and row, so Width and Height are plain
// differences and loops stop before x1 and y1.
struct Rect {
    int x = 0, y = 0, x1 = 0, y1 = 0;
    int Width() const { return x1 - x; }
    int Height() const { return y1 - y; }
};

struct Picture {
    int width = 0, height = 0;
    int bitDepth = 0, colourType = -1;
    std::vector<uint8_t> rgba;  // straight RGBA, top row first
    // Points at the four bytes of one texel; there is no bounds check, so callers keep x and y
    // inside the picture.
    const uint8_t *At(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

// Reads the header as stored (bit depth, colour type) and the pixels as RGBA.
bool LoadPicture(const std::string &path, Picture *out) {
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports read errors by jumping back here; both structs and the file are released and
    // false is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out->width = static_cast<int>(png_get_image_width(png, info));
    out->height = static_cast<int>(png_get_image_height(png, info));
    // Depth and colour type are read before any transform, so the checks see the file as stored
    // and not as expanded.
    out->bitDepth = png_get_bit_depth(png, info);
    out->colourType = png_get_color_type(png, info);
    // The transforms bring every stored form to 8-bit RGBA: palettes and low-depth grey are
    // expanded, 16-bit samples cut to 8, grey copied into three channels, and an opaque alpha
    // added where the file has none.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Updating the info applies the transforms, so the rows read below have the four-byte layout
    // the buffer is sized for.
    png_read_update_info(png, info);
    out->rgba.assign(static_cast<size_t>(out->width) * out->height * 4, 0);
    std::vector<png_bytep> rows(out->height);
    // Each row pointer aims into the single buffer, top row first.
    for (int y = 0; y < out->height; ++y)
        rows[y] = &out->rgba[static_cast<size_t>(y) * out->width * 4];
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(file);
    return true;
}

// Base-10 parse; text with no leading digits, an empty string included, gives 0.
int Number(const std::string &text) {
    return static_cast<int>(strtol(text.c_str(), nullptr, 10));
}

// Reads a rect element's x, y, x1, y1 the way the skin loaders do.
Rect RectOf(const std::string &element) {
    TagText doc;
    doc.SetText(element);
    Rect r;
    r.x = Number(doc.GetValue("x"));
    r.y = Number(doc.GetValue("y"));
    r.x1 = Number(doc.GetValue("x1"));
    r.y1 = Number(doc.GetValue("y1"));
    return r;
}

// Value of the named element inside the text, read with the same tag reader the program uses.
std::string Child(const std::string &text, const char *name) {
    TagText doc;
    doc.SetText(text);
    return doc.GetValue(name);
}

struct Skin {
    std::string gfx;
    std::map<std::string, Rect> rects;
    std::string text;  // the "skin" element's text
};

// Loads an encoded skin file and reads every named piece ("parent/child" or a lone element).
Skin LoadSkinFile(const std::string &name, const std::vector<std::string> &pieces) {
    Skin skin;
    TagText doc;
    EXPECT_TRUE(doc.LoadEncoded(kData + name)) << name;
    skin.text = doc.GetValue("skin");
    EXPECT_FALSE(skin.text.empty()) << name;
    skin.gfx = Child(skin.text, "gfx");
    for (const std::string &piece : pieces) {
        // A piece without a slash reads the element itself; with one, the part after it is looked
        // up inside the first element.
        const size_t slash = piece.find('/');
        std::string element = Child(skin.text, piece.substr(0, slash).c_str());
        if (slash != std::string::npos) element = Child(element, piece.substr(slash + 1).c_str());
        // Rects are keyed by the piece string, so the map's key order, not the list order, is the
        // order the atlas checks see.
        skin.rects[piece] = RectOf(element);
    }
    return skin;
}

// Every element the widget skin must define, as "parent/child" or as a lone element name.
const std::vector<std::string> kWidgetPieces = {
    "progress_bar/back",  "progress_bar/fwd", "scroll_bar/back", "scroll_bar/fwd",
    "xclose_button",      "tab_button",       "combo_box/back",  "combo_box/btn_up",
    "combo_box/btn_down", "check_box/box",    "check_box/check"};
// Every element the application skin must define; buttons name their up and down states as
// children.
const std::vector<std::string> kAppPieces = {"background",
                                             "info_text",
                                             "bg_desc",
                                             "btn_close/up",
                                             "btn_close/down",
                                             "btn_settings/up",
                                             "btn_settings/down",
                                             "btn_video_settings/up",
                                             "btn_video_settings/down",
                                             "btn_start_conversion/up",
                                             "btn_start_conversion/down",
                                             "btn_pause_conversion/up",
                                             "btn_pause_conversion/down",
                                             "btn_play/up",
                                             "btn_play/down"};

struct Icon {
    int device = 0, category = 0;
    std::string categoryName;
    Rect rect;
};

// The file is decoded with the tag reader, then parsed as XML so its repeated icon elements can be
// walked in order.
bool LoadIcons(std::string *gfx, std::vector<Icon> *icons) {
    TagText doc;
    if (!doc.LoadEncoded(kData + "icons_device.xml")) return false;
    TiXmlDocument xml;
    xml.Parse(doc.GetText().c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (xml.Error()) return false;
    const TiXmlElement *root = xml.FirstChildElement("root");
    if (root == nullptr || root->FirstChildElement("gfx") == nullptr) return false;
    *gfx = root->FirstChildElement("gfx")->GetText();
    int category = 0;
    // Categories are numbered by the order of the icons groups in the document, empty groups
    // counted too.
    for (const TiXmlElement *group = root->FirstChildElement("icons"); group != nullptr;
         group = group->NextSiblingElement("icons"), ++category) {
        for (const TiXmlElement *e = group->FirstChildElement("icon"); e != nullptr;
             e = e->NextSiblingElement("icon")) {
            Icon icon;
            icon.category = category;
            icon.categoryName = group->Attribute("item") != nullptr ? group->Attribute("item") : "";
            // The attributes x1, y1, x2, y2 map to the rect's x, y, x1, y1; any missing one leaves
            // 0.
            e->QueryIntAttribute("dev", &icon.device);
            e->QueryIntAttribute("x1", &icon.rect.x);
            e->QueryIntAttribute("y1", &icon.rect.y);
            e->QueryIntAttribute("x2", &icon.rect.x1);
            e->QueryIntAttribute("y2", &icon.rect.y1);
            icons->push_back(icon);
        }
    }
    return true;
}

// Every piece lies inside its image; outside the pieces and their 1-texel extrusion ring the
// atlas is fully transparent (at least 2 texels of clear gutter between pieces); the ring repeats
// the piece's edge texels.
void ExpectAtlasRules(const std::string &name, const Picture &image,
                      const std::vector<std::pair<std::string, Rect>> &pieces) {
    // One flag per texel, set for each piece texel and ring texel, so overlaps and stray visible
    // texels can be found.
    std::vector<uint8_t> covered(static_cast<size_t>(image.width) * image.height, 0);
    for (const auto &[piece, r] : pieces) {
        SCOPED_TRACE(name + " " + piece);
        ASSERT_GT(r.Width(), 0);
        ASSERT_GT(r.Height(), 0);
        // The piece must leave at least one texel on every side for its ring; x1 plus one within
        // the width leaves room for the ring column at x1.
        ASSERT_GE(r.x, 1);
        ASSERT_GE(r.y, 1);
        ASSERT_LE(r.x1 + 1, image.width);
        ASSERT_LE(r.y1 + 1, image.height);
        // Loops run from one before the piece up to x1 and y1 inclusive, which covers the piece
        // and its one-texel ring.
        for (int y = r.y - 1; y <= r.y1; ++y) {
            for (int x = r.x - 1; x <= r.x1; ++x) {
                uint8_t &cell = covered[static_cast<size_t>(y) * image.width + x];
                // A texel already flagged belongs to another piece or ring.
                EXPECT_EQ(cell, 0) << "pieces too close at " << x << "," << y;
                cell = 1;
                // Clamping gives the nearest texel inside the piece: for a piece spanning columns
                // 5 to 9, the ring texel at 4 is compared with 5, the one at 10 with 9, and a
                // corner with the corner texel.
                const int ex = std::clamp(x, r.x, r.x1 - 1), ey = std::clamp(y, r.y, r.y1 - 1);
                // Texels inside the piece have nothing to repeat.
                if (ex == x && ey == y) continue;
                EXPECT_TRUE(std::equal(image.At(x, y), image.At(x, y) + 4, image.At(ex, ey)))
                    << "edge texel not extruded at " << x << "," << y;
            }
        }
    }
    int stray = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            // Any texel outside all pieces and rings must have alpha 0.
            if (covered[static_cast<size_t>(y) * image.width + x] == 0 && image.At(x, y)[3] != 0)
                ++stray;
        }
    }
    EXPECT_EQ(stray, 0) << name << ": visible texels outside the pieces";
    // Rings are 1 texel and pieces at least 4 apart, so the gutter keeps 2 clear texels.
    for (size_t i = 0; i < pieces.size(); ++i) {
        for (size_t j = i + 1; j < pieces.size(); ++j) {
            const Rect &a = pieces[i].second, &b = pieces[j].second;
            // Positive along an axis only when the pieces are apart on it; with exclusive bounds a
            // gap of 4, say a.x1 = 20 and b.x = 24, puts the rings at 20 and 23 and leaves 21 and
            // 22 clear.
            const int gapX = std::max(b.x - a.x1, a.x - b.x1);
            const int gapY = std::max(b.y - a.y1, a.y - b.y1);
            EXPECT_GE(std::max(gapX, gapY), 4) << pieces[i].first << " / " << pieces[j].first;
        }
    }
}

// Relative luminance of an sRGB colour as the WCAG contrast formula defines it: each channel is
// linearised, then the three are weighted, green most.
double Luminance(const double rgb[3]) {
    double l[3];
    for (int c = 0; c < 3; ++c) {
        const double v = rgb[c] / 255.0;
        l[c] = v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * l[0] + 0.7152 * l[1] + 0.0722 * l[2];
}

// Contrast ratio from 1 for equal luminance up to 21 for black on white; the order of the two
// colours does not matter.
double Contrast(const double a[3], const double b[3]) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Mean colour of a region of an opaque picture, or of a piece composited over a backdrop colour.
void MeanColour(const Picture &p, const Rect &r, const double *backdrop, double out[3]) {
    double sum[3] = {0, 0, 0};
    for (int y = r.y; y < r.y1; ++y) {
        for (int x = r.x; x < r.x1; ++x) {
            const uint8_t *px = p.At(x, y);
            const double a = px[3] / 255.0;
            for (int c = 0; c < 3; ++c) {
                // Each texel is weighted by its alpha; with a backdrop the rest of its share comes
                // from the backdrop, and without one a transparent texel counts as black, which is
                // why the region must then be opaque.
                sum[c] += px[c] * a + (backdrop != nullptr ? backdrop[c] * (1 - a) : 0);
            }
        }
    }
    // The divisor is the full area, skipped texels included.
    const double n = static_cast<double>(r.Width()) * r.Height();
    for (int c = 0; c < 3; ++c) out[c] = sum[c] / n;
}

Picture MustLoad(const std::string &name) {
    Picture p;
    EXPECT_TRUE(LoadPicture(kData + name, &p)) << name;
    return p;
}

// Base-16 parse of colour text; the colour checks take the top byte as red, the next two as green
// and blue, and ignore the lowest.
uint32_t Hex32(const std::string &text) {
    return static_cast<uint32_t>(strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

// Textures take 24 or 32 bits as stored: every picture must be 8-bit truecolour, with the sizes
// the window layout draws them at.
TEST(DataFolderPictures, AreEightBitTruecolourPngsOfTheirSizes) {
    struct Case {
        const char *name;
        int width, height;  // 0: any
        bool opaque;
    };
    // Pictures drawn without transparency must be stored as RGB without alpha, while the atlases
    // may carry alpha.
    const Case cases[] = {
        {"desk.zpg", 800, 485, true},      {"bg_path.zpg", 333, 22, true},
        {"btnhelp.zpg", 48, 24, false},    {"vp_gfx.zpg", 0, 0, false},
        {"skin_gfx.zpg", 0, 0, false},     {"mogfx.zpg", 0, 0, false},
        {"icons_device.zpg", 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Picture p;
        ASSERT_TRUE(LoadPicture(kData + c.name, &p));
        EXPECT_EQ(p.bitDepth, 8);
        // Palette and grey files fail here even though LoadPicture would expand them.
        EXPECT_TRUE(p.colourType == PNG_COLOR_TYPE_RGB || p.colourType == PNG_COLOR_TYPE_RGB_ALPHA);
        if (c.opaque) {
            EXPECT_EQ(p.colourType, PNG_COLOR_TYPE_RGB);
        }
        if (c.width != 0) {
            EXPECT_EQ(p.width, c.width);
            EXPECT_EQ(p.height, c.height);
        }
    }
}

TEST(DataFolderPictures, PlayerStripHoldsTheFixedPieces) {
    const Picture p = MustLoad("vp_gfx.zpg");
    // close and its pressed form are fixed by the player; the others are ours, read by the player.
    const std::pair<const char *, Rect> pieces[] = {
        {"close", {0, 0, 30, 26}},       {"close pressed", {0, 26, 30, 52}},
        {"play", {30, 0, 60, 26}},       {"play pressed", {30, 26, 60, 52}},
        {"pause", {60, 0, 90, 26}},      {"pause pressed", {60, 26, 90, 52}},
        {"seek knob", {90, 0, 106, 16}}, {"tooltip", {0, 52, 64, 76}}};
    // Each fixed piece must lie within the strip and hold more than 20 texels with alpha above
    // 128.
    for (const auto &[name, r] : pieces) {
        SCOPED_TRACE(name);
        ASSERT_LE(r.x1, p.width);
        ASSERT_LE(r.y1, p.height);
        int visible = 0;
        for (int y = r.y; y < r.y1; ++y)
            for (int x = r.x; x < r.x1; ++x) visible += p.At(x, y)[3] > 128 ? 1 : 0;
        EXPECT_GT(visible, 20) << "piece is empty";
    }
}

TEST(WidgetSkin, LoadsEncodedWithEveryEntryAndValidAtlas) {
    const Skin skin = LoadSkinFile("skin_gfx.xml", kWidgetPieces);
    EXPECT_EQ(skin.gfx, "skin_gfx.zpg");
    const std::string font = Child(skin.text, "font");
    // The skin names its font file, a size of 13 and a colour of eight hex digits.
    EXPECT_EQ(Child(font, "name"), "font.ttf");
    EXPECT_EQ(Number(Child(font, "size")), 13);
    EXPECT_EQ(Child(font, "color").size(), 8u);
    for (const char *family :
         {"progress_bar", "scroll_bar", "xclose_button", "tab_button", "combo_box", "check_box"}) {
        const std::string element = Child(skin.text, family);
        // Every widget family carries two colours of eight hex digits each.
        EXPECT_EQ(Child(element, "color1").size(), 8u) << family;
        EXPECT_EQ(Child(element, "color2").size(), 8u) << family;
    }
    const Picture atlas = MustLoad(skin.gfx);
    // The map's pieces, in key order, go through the atlas checks.
    ExpectAtlasRules("skin_gfx", atlas, {skin.rects.begin(), skin.rects.end()});

    const auto &r = skin.rects;
    // Sizes the widgets rely on.
    EXPECT_EQ(r.at("combo_box/btn_up").Height(), r.at("combo_box/back").Height());
    EXPECT_EQ(r.at("combo_box/btn_down").Width(), r.at("combo_box/btn_up").Width());
    EXPECT_EQ(r.at("check_box/box").Width(), r.at("check_box/check").Width());
    EXPECT_EQ(r.at("check_box/box").Height(), r.at("check_box/check").Height());
    EXPECT_EQ(r.at("progress_bar/back").Height(), r.at("progress_bar/fwd").Height());
    EXPECT_LE(r.at("progress_bar/back").Height(), 38);
    EXPECT_EQ(r.at("scroll_bar/back").Width(), r.at("scroll_bar/fwd").Width());
    // Two tab pieces side by side must fit in 80 pixels.
    EXPECT_LE(r.at("tab_button").Width() * 2, 80);
    // The combo sits in the toolbar band (244..272) at the folder field's height.
    EXPECT_EQ(r.at("combo_box/back").Height(), 22);
}

// The pieces the code tints must be light so the tints show.
TEST(WidgetSkin, TintedPiecesAreLight) {
    const Skin skin = LoadSkinFile("skin_gfx.xml", kWidgetPieces);
    const Picture atlas = MustLoad(skin.gfx);
    for (const char *piece : {"progress_bar/fwd", "scroll_bar/fwd", "xclose_button"}) {
        const Rect &r = skin.rects.at(piece);
        double sum = 0;
        int n = 0;
        for (int y = r.y; y < r.y1; ++y) {
            for (int x = r.x; x < r.x1; ++x) {
                const uint8_t *p = atlas.At(x, y);
                // Texels with alpha under 200 are left out so soft edges do not pull the mean
                // down; the mean of R, G and B over the rest must exceed 170.
                if (p[3] < 200) continue;
                sum += (p[0] + p[1] + p[2]) / 3.0;
                ++n;
            }
        }
        // A piece with no such texel fails here instead of dividing by zero.
        ASSERT_GT(n, 0) << piece;
        EXPECT_GT(sum / n, 170) << piece;
    }
}

TEST(AppSkin, LoadsEncodedWithEveryEntryAndFitsTheWindow) {
    const Skin skin = LoadSkinFile("mogfx.xml", kAppPieces);
    EXPECT_EQ(skin.gfx, "mogfx.zpg");
    const Picture atlas = MustLoad(skin.gfx);
    ExpectAtlasRules("mogfx", atlas, {skin.rects.begin(), skin.rects.end()});

    const auto &r = skin.rects;
    const Rect &bg = r.at("background");
    // The popup at (40,281) must cover the whole queue panel (43..757 x 284..443).
    EXPECT_GE(40 + bg.Width(), 757);
    EXPECT_LE(40 + bg.Width(), 800);
    EXPECT_GE(281 + bg.Height(), 443);
    EXPECT_LE(281 + bg.Height(), 485);
    // The info text piece has exactly the background's size.
    EXPECT_EQ(r.at("info_text").Width(), bg.Width());
    EXPECT_EQ(r.at("info_text").Height(), bg.Height());
    // Popups must stop every click to the rows under them: the background is opaque.
    for (int y = bg.y; y < bg.y1; ++y)
        for (int x = bg.x; x < bg.x1; ++x) ASSERT_EQ(atlas.At(x, y)[3], 255) << x << "," << y;
    // Start and Pause stand below the queue panel: 485 - height - 10 >= 443.
    for (const char *button : {"btn_start_conversion/up", "btn_pause_conversion/up"}) {
        // At 32 pixels high a button with its 10-pixel margin starts at 485 - 32 - 10 = 443, the
        // bottom of the queue panel.
        EXPECT_LE(r.at(button).Height(), 32) << button;
    }
    for (const char *button : {"btn_close", "btn_settings", "btn_video_settings",
                               "btn_start_conversion", "btn_pause_conversion", "btn_play"}) {
        const std::string b = button;
        EXPECT_EQ(r.at(b + "/up").Width(), r.at(b + "/down").Width()) << button;
        EXPECT_EQ(r.at(b + "/up").Height(), r.at(b + "/down").Height()) << button;
    }
    // 272 minus 245 allows a height of at most 27.
    EXPECT_LE(r.at("btn_settings/up").Height(), 272 - 245) << "Preferences leaves the toolbar";
    EXPECT_LE(r.at("btn_video_settings/up").Height(), 38) << "taller than a queue row";
    // The status text ends at 511, so bg_desc must be at least 319 wide once the 4-pixel margin is
    // added.
    EXPECT_LE(201 + 310, 188 + r.at("bg_desc").Width() + 4) << "status text runs off its field";
}

TEST(DeviceList, LoadsEncodedAsXmlWithNineCategoriesInTabOrder) {
    std::string gfx;
    std::vector<Icon> icons;
    ASSERT_TRUE(LoadIcons(&gfx, &icons));
    EXPECT_EQ(gfx, "icons_device.zpg");

    // Device numbers per tab, in document order within each group.
    const std::vector<std::vector<int>> expected = {
        {38, 39, 40, 49, 50},     {16, 17, 47},
        {18, 19, 45, 46},         {9, 10, 11, 12, 13, 14, 15, 55, 56},
        {20, 21, 22, 23, 24, 48}, {27, 28, 29, 30, 31},
        {26, 32, 33, 34, 35, 36}, {5, 6, 41, 42, 43, 44},
        {51, 52, 53, 54}};
    std::vector<std::vector<int>> actual(expected.size());
    std::set<std::string> names;
    for (const Icon &icon : icons) {
        // An icon in a tenth group fails here before it can index past the expected list.
        ASSERT_LT(icon.category, static_cast<int>(expected.size()));
        actual[icon.category].push_back(icon.device);
        names.insert(icon.categoryName);
    }
    EXPECT_EQ(actual, expected);
    // Equal captions would merge in the set and lower its size.
    EXPECT_EQ(names.size(), expected.size()) << "tab captions must differ";
    // These device numbers must appear in no tab.
    for (int absent : {7, 8, 25, 37}) {
        for (const Icon &icon : icons) EXPECT_NE(icon.device, absent);
    }
    // Each tab's default device lies in that tab.
    const int defaults[] = {39, 16, 18, 10, 22, 29, 35, 42, 52};
    for (int tab = 0; tab < 9; ++tab) {
        EXPECT_NE(std::find(actual[tab].begin(), actual[tab].end(), defaults[tab]),
                  actual[tab].end())
            << "tab " << tab;
    }

    // A category's icons share its first icon's size and fit the 800 px page and the strip
    // (y 31 up to the toolbar at 238).
    for (size_t c = 0; c < expected.size(); ++c) {
        // Each category's first icon sets the width and height that every later icon in it must
        // match.
        const Icon *first = nullptr;
        for (const Icon &icon : icons) {
            if (icon.category != static_cast<int>(c)) continue;
            if (first == nullptr) first = &icon;
            EXPECT_EQ(icon.rect.Width(), first->rect.Width()) << icon.device;
            EXPECT_EQ(icon.rect.Height(), first->rect.Height()) << icon.device;
        }
        ASSERT_NE(first, nullptr);
        // The icon width times the number of icons in the tab must not pass 800.
        EXPECT_LE(first->rect.Width() * static_cast<int>(expected[c].size()), 800) << "tab " << c;
        // Since the strip starts at 31, the icon height may be at most 207.
        EXPECT_LE(31 + first->rect.Height(), 238) << "tab " << c;
    }

    // All icons share one atlas, so every icon rect goes through the same spacing and ring checks.
    const Picture atlas = MustLoad(gfx);
    std::vector<std::pair<std::string, Rect>> pieces;
    // Pieces are named by device number so a failure points to its icon.
    for (const Icon &icon : icons) pieces.push_back({std::to_string(icon.device), icon.rect});
    ExpectAtlasRules("icons_device", atlas, pieces);
}

// Texts the code draws in fixed colours must read on the art behind them.
TEST(DataFolderPictures, FixedTextColoursReadOnTheirGround) {
    const Picture desk = MustLoad("desk.zpg");
    const Picture path = MustLoad("bg_path.zpg");
    const Skin app = LoadSkinFile("mogfx.xml", kAppPieces);
    const Picture appAtlas = MustLoad(app.gfx);
    const Skin widget = LoadSkinFile("skin_gfx.xml", kWidgetPieces);
    const Picture widgetAtlas = MustLoad(widget.gfx);
    // The widget skin's font colour, split from its hex form into red, green and blue.
    const uint32_t font = Hex32(Child(Child(widget.text, "font"), "color"));
    const double fontColour[3] = {static_cast<double>(font >> 24),
                                  static_cast<double>((font >> 16) & 255),
                                  static_cast<double>((font >> 8) & 255)};
    const uint32_t list = Hex32(Child(Child(widget.text, "combo_box"), "color1"));
    const double listColour[3] = {static_cast<double>(list >> 24),
                                  static_cast<double>((list >> 16) & 255),
                                  static_cast<double>((list >> 8) & 255)};
    // Colours the code draws text in without reading them from a skin.
    const double white[3] = {255, 255, 255}, black[3] = {0, 0, 0}, hint[3] = {0, 0, 80},
                 rowState[3] = {40, 40, 180}, fileName[3] = {16, 37, 80};

    const Rect &bg = app.rects.at("background");
    const Rect &desc = app.rects.at("bg_desc");
    const Rect &combo = widget.rects.at("combo_box/back");
    const Rect &tab = widget.rects.at("tab_button");
    double ground[3];
    struct Case {
        const char *what;
        const double *text;
        double ground[3];
    };
    std::vector<Case> cases;
    // Each case keeps its own copy of the ground colour, since the shared array is overwritten by
    // the next call.
    auto add = [&](const char *what, const double *text, const Picture &p, const Rect &r,
                   const double *backdrop) {
        MeanColour(p, r, backdrop, ground);
        cases.push_back({what, text, {ground[0], ground[1], ground[2]}});
    };
    // Regions of the window background under text drawn in fixed colours; these pictures are
    // opaque, so no backdrop is passed.
    add("Save to: on the toolbar", white, desk, {40, 246, 105, 264}, nullptr);
    add("Preferences on the toolbar", white, desk, {654, 248, 730, 266}, nullptr);
    add("row names in the queue panel", black, desk, {60, 300, 700, 430}, nullptr);
    add("row state in the queue panel", rowState, desk, {560, 300, 700, 430}, nullptr);
    add("drop hint in the queue panel", hint, desk, {300, 350, 500, 380}, nullptr);
    add("folder text on its field", white, path, {4, 4, 329, 18}, nullptr);
    add("status lines on their field", white, appAtlas,
        {desc.x + 4, desc.y + 4, desc.x1 - 4, desc.y1 - 4}, nullptr);
    add("popup labels", black, appAtlas, {bg.x + 30, bg.y + 32, bg.x1 - 30, bg.y1 - 10}, nullptr);
    add("file name in the popup header", fileName, appAtlas,
        {bg.x + 40, bg.y + 2, bg.x + 300, bg.y + 24}, nullptr);
    // Only the field's last column is sampled, one texel wide and inset two rows at top and
    // bottom.
    add("combo text on its field", fontColour, widgetAtlas,
        {combo.x1 - 1, combo.y + 2, combo.x1, combo.y1 - 2}, nullptr);
    // Tabs are drawn over the dark band at the top of the window.
    double band[3];
    // Mean colour of the top 30 rows of the window background, used as the backdrop for the partly
    // transparent tab piece.
    MeanColour(desk, {0, 0, 800, 30}, nullptr, band);
    add("tab captions on the tabs", fontColour, widgetAtlas,
        {tab.x + tab.Width() - 2, tab.y + 10, tab.x1, tab.y + 22}, band);
    // The list rows are filled with the combo's first colour, so that colour itself is the ground.
    cases.push_back({"combo list rows", fontColour, {listColour[0], listColour[1], listColour[2]}});
    for (const Case &c : cases) {
        // 4.5 is the WCAG minimum for normal-size text.
        EXPECT_GE(Contrast(c.text, c.ground), 4.5) << c.what;
    }
}

TEST(DataFolderFont, IsDejaVuWithLatin1CoverageAndItsLicence) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, (kData + "font.ttf").c_str(), 0, &face), 0);
    EXPECT_STREQ(face->family_name, "DejaVu Sans");
    // Every printable code from 0x20 to 0xFF must map to a glyph; 0x7F to 0x9F are control codes
    // and are skipped.
    for (unsigned code = 0x20; code <= 0xFF; ++code) {
        if (code >= 0x7F && code < 0xA0) continue;
        EXPECT_NE(FT_Get_Char_Index(face, code), 0u) << "U+" << std::hex << code;
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // The licence file must sit next to the font and contain an expected name.
    std::ifstream licence(kData + "font-licence.txt");
    std::stringstream text;
    text << licence.rdbuf();
    EXPECT_NE(text.str().find("Bitstream"), std::string::npos);
}

TEST(DataFolderTools, LinkToRunnablePrograms) {
    for (const char *tool : {"ffmpeg", "mkvextract", "curl"}) {
        const std::string path = kData + tool;
        // X_OK passes only if the link resolves to a file this process may execute.
        EXPECT_EQ(access(path.c_str(), X_OK), 0) << path;
    }
}

// The pictures are a pure function of the sources: a second run gives the same bytes.
TEST(ArtGenerator, IsDeterministic) {
    // The generator writes into a fresh folder under the work directory, apart from the data
    // folder it is compared against.
    const std::string out = std::string(MORVANE_TEST_WORK_DIR) + "/artgen";
    const std::string art = out + "/art";
    // Earlier output is cleared first so stale pictures cannot pass the comparison.
    ASSERT_EQ(system(("rm -rf '" + out + "' && mkdir -p '" + art + "'").c_str()), 0);
    // Each path is wrapped in single quotes for the shell.
    const std::string command = std::string("'") + MORVANE_ARTGEN + "' --sources '" +
                                MORVANE_TEST_SOURCE_DIR + "/assets/src' --font '" + MORVANE_FONT +
                                "' --bold '" + MORVANE_FONT_BOLD + "' --data '" + out +
                                "' --art '" + art + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    for (const char *name : {"skin_gfx.zpg", "mogfx.zpg", "icons_device.zpg", "desk.zpg",
                             "bg_path.zpg", "btnhelp.zpg", "vp_gfx.zpg"}) {
        std::ifstream a(kData + name, std::ios::binary), b(out + "/" + name, std::ios::binary);
        std::stringstream sa, sb;
        sa << a.rdbuf();
        sb << b.rdbuf();
        // Without this, a missing data picture would compare equal to a missing generated one.
        EXPECT_FALSE(sa.str().empty()) << name;
        EXPECT_TRUE(sa.str() == sb.str()) << name;
    }
}
