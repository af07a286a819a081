#pragma once
// Reads the piece rectangles from the plain sources of the three skin files, so those sources are
// the one place where the atlas layout lives (single-threaded build tool).

#include <map>
#include <string>
#include <vector>

#include "assets/generator/art_canvas.h"

namespace art {

// Rectangles keyed by element path: "progress_bar/back", "xclose_button", "btn_play/down", ...
using RectMap = std::map<std::string, Rect>;

struct DeviceIcon {
    int device = 0;
    int category = 0;
    std::string categoryName;
    Rect rect;
};

struct SkinSources {
    RectMap widget;                 // skin_gfx.xml
    RectMap app;                    // mogfx.xml
    std::vector<DeviceIcon> icons;  // icons_device.xml
};

// The piece names each file must hold, in file order.
const std::vector<std::string> &WidgetPieceNames();
const std::vector<std::string> &AppPieceNames();

bool LoadSkinSources(const std::string &sourceFolder, SkinSources *out, std::string *error);

// Bounding size of a set of pieces plus a transparent margin.
void AtlasSize(const std::vector<Rect> &pieces, int margin, int *width, int *height);

}  // namespace art
