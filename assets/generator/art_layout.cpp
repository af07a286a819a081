/*
 * Builds the rectangle tables for the skin atlases from three files in one source folder. The two
 * flat skin files are searched as plain text: each piece name is split at slashes, looked up step
 * by step inside the file's skin element, and its x, y, x1 and y1 values become a Rect. The device
 * icon file is parsed with TinyXML instead, its icons elements numbered as categories.
 * LoadSkinSources runs the loaders in a fixed order and stops at the first failure, leaving its
 * message in error.
 */
#include "assets/generator/art_layout.h"

#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace art {

namespace {

bool ReadFile(const std::string &path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    *text = buffer.str();
    return true;
}

// First <name>value</name> of the text: the same plain search the program's reader does.
std::string Value(const std::string &text, const std::string &name) {
    // Matching the whole "<x>" tag keeps a search for x from stopping at "<x1>". Example: in
    // "<x>12</x>" the tag starts at 0 and the close at 5, so the value is substr(3, 2), "12". A
    // missing open or close tag gives an empty string.
    const std::string open = "<" + name + ">";
    const size_t start = text.find(open);
    if (start == std::string::npos) return {};
    const size_t end = text.find("</" + name + ">", start);
    if (end == std::string::npos) return {};
    return text.substr(start + open.size(), end - start - open.size());
}

// The text of a slash-separated element path, each step searched inside the previous value.
std::string PathValue(std::string text, const std::string &path) {
    std::stringstream steps(path);
    std::string step;
    while (std::getline(steps, step, '/')) text = Value(text, step);
    return text;
}

// Empty, invalid or out-of-range text reads as 0 because std::stoi throws; leading digits such as
// "12px" still parse as 12.
int Number(const std::string &text) {
    try {
        return std::stoi(text);
    } catch (...) {
        return 0;
    }
}

Rect RectFrom(const std::string &text) {
    return Rect{Number(Value(text, "x")), Number(Value(text, "y")), Number(Value(text, "x1")),
                Number(Value(text, "y1"))};
}

bool LoadRects(const std::string &path, const std::vector<std::string> &names, RectMap *out,
               std::string *error) {
    std::string text;
    if (!ReadFile(path, &text)) {
        *error = path + ": cannot read";
        return false;
    }
    const std::string skin = Value(text, "skin");
    for (const std::string &name : names) {
        const Rect r = RectFrom(PathValue(skin, name));
        // An absent or unparsable piece reads as all zeros and fails here; the loop stops at the
        // first bad name, so out may keep the names before it.
        if (r.Width() <= 0 || r.Height() <= 0 || r.x < 0 || r.y < 0) {
            *error = path + ": piece " + name + " has no usable rectangle";
            return false;
        }
        (*out)[name] = r;
    }
    return true;
}

bool LoadIcons(const std::string &path, std::vector<DeviceIcon> *out, std::string *error) {
    TiXmlDocument doc;
    if (!doc.LoadFile(path.c_str(), TIXML_ENCODING_UTF8)) {
        *error = path + ": " + doc.ErrorDesc();
        return false;
    }
    const TiXmlElement *root = doc.FirstChildElement("root");
    if (root == nullptr) {
        *error = path + ": no root element";
        return false;
    }
    // Each icons element is a category numbered from 0 in document order, counted even when it
    // holds no icon.
    int category = 0;
    for (const TiXmlElement *icons = root->FirstChildElement("icons"); icons != nullptr;
         icons = icons->NextSiblingElement("icons"), ++category) {
        const char *item = icons->Attribute("item");
        for (const TiXmlElement *icon = icons->FirstChildElement("icon"); icon != nullptr;
             icon = icon->NextSiblingElement("icon")) {
            DeviceIcon d;
            d.category = category;
            d.categoryName = item != nullptr ? item : "";
            // TinyXML leaves a field at its default of 0 when the attribute is missing; the
            // attributes x1, y1, x2, y2 fill the Rect's x, y, x1, y1.
            icon->QueryIntAttribute("dev", &d.device);
            icon->QueryIntAttribute("x1", &d.rect.x);
            icon->QueryIntAttribute("y1", &d.rect.y);
            icon->QueryIntAttribute("x2", &d.rect.x1);
            icon->QueryIntAttribute("y2", &d.rect.y1);
            if (d.rect.Width() <= 0 || d.rect.Height() <= 0) {
                *error = path + ": icon " + std::to_string(d.device) + " has no usable rectangle";
                return false;
            }
            out->push_back(d);
        }
    }
    if (out->empty()) {
        *error = path + ": no icons";
        return false;
    }
    return true;
}

}  // namespace

const std::vector<std::string> &WidgetPieceNames() {
    static const std::vector<std::string> names = {
        "progress_bar/back",  "progress_bar/fwd", "scroll_bar/back", "scroll_bar/fwd",
        "xclose_button",      "tab_button",       "combo_box/back",  "combo_box/btn_up",
        "combo_box/btn_down", "check_box/box",    "check_box/check"};
    return names;
}

const std::vector<std::string> &AppPieceNames() {
    static const std::vector<std::string> names = {"background",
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
    return names;
}

bool LoadSkinSources(const std::string &sourceFolder, SkinSources *out, std::string *error) {
    // The && chain runs the loaders in this order and stops at the first failure, so error names
    // only that file and the later tables stay untouched.
    return LoadRects(sourceFolder + "/skin_gfx.xml", WidgetPieceNames(), &out->widget, error) &&
           LoadRects(sourceFolder + "/mogfx.xml", AppPieceNames(), &out->app, error) &&
           LoadIcons(sourceFolder + "/icons_device.xml", &out->icons, error);
}

// Only far corners count, so pieces are taken as laid out from the origin. Example: pieces ending
// at x1 64 and 100 with margin 2 give width 102; an empty list gives margin by margin.
void AtlasSize(const std::vector<Rect> &pieces, int margin, int *width, int *height) {
    int w = 0, h = 0;
    for (const Rect &r : pieces) {
        w = std::max(w, r.x1);
        h = std::max(h, r.y1);
    }
    *width = w + margin;
    *height = h + margin;
}

}  // namespace art
