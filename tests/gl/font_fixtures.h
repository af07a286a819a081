#pragma once
// The skin font for the font and text tests: the build's data/font.ttf when the build has
// placed it there, else the system's DejaVu Sans it is copied from.

#include <string>

#include "platform/files.h"

namespace test {

inline std::string SkinFontPath() {
    const std::string dataFont = std::string(MORVANE_TEST_DATA_DIR) + "/font.ttf";
    if (FileExists(dataFont)) return dataFont;
    const std::string systemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return FileExists(systemFont) ? systemFont : std::string();
}

}  // namespace test
