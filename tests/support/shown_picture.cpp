/*
 * Builds ffmpeg arguments for a marked test clip and for writing its first shown picture as a
 * binary PPM, then reads that PPM back. ReadShownPicture parses the header, finds the box around
 * every pixel that is not near black, and probes one point near each corner of that box for red.
 * TurnToCorner turns the red corner into degrees of rotation.
 */
#include "tests/support/shown_picture.h"

#include <cctype>
#include <cstdint>

#include "tests/support/test_support.h"

namespace test {

namespace {

// Black bars come out of the decoder as values near 0; the clip's grey is far above this.
constexpr int kBlackLimit = 48;
// The marker sits well inside this share of the picture from its corner.
constexpr double kMarkerInset = 0.1;

// One number of a PPM header, skipping the white space before it.
bool HeaderNumber(const std::string &bytes, size_t &at, int &value) {
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at]))) ++at;
    if (at >= bytes.size() || !std::isdigit(static_cast<unsigned char>(bytes[at]))) return false;
    value = 0;
    // Stops adding digits once the value reaches 100000, so a long run of digits cannot overflow
    // the int.
    while (at < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[at])) &&
           value < 100000)
        value = value * 10 + (bytes[at++] - '0');
    return true;
}

struct Rgb {
    int r, g, b;
};

}  // namespace

// clang-format off
std::vector<std::string> MarkedClipArgs() {
    // The red square is 60 by 60 at the origin of a 320x180 picture: the 10% inset puts the
    // top-left probe at (32, 18), inside it, and after a quarter turn at (18, 32), still inside.
    return {"-f", "lavfi", "-i",
            "color=c=gray:s=320x180:r=10:d=1,drawbox=x=0:y=0:w=60:h=60:color=red:t=fill",
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1",
            "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
            "-c:a", "aac", "-ac", "2", "-shortest"};
}

std::vector<std::string> ShowFirstPictureArgs(const std::string &media, const std::string &ppm) {
    // The turn comes before the filter chain, so "sar" is that of the upright picture.
    return {"-v", "error", "-y", "-i", media, "-frames:v", "1",
            "-vf", "scale=trunc(iw*sar):ih,setsar=1", "-f", "image2", "-c:v", "ppm", ppm};
}
// clang-format on

ShownPicture ReadShownPicture(const std::string &ppm) {
    ShownPicture shown;
    const std::string bytes = ReadFile(ppm);
    if (bytes.rfind("P6", 0) != 0) return shown;
    size_t at = 2;
    int width = 0, height = 0, maxValue = 0;
    // Only a maximum of 255 is accepted, so each channel is exactly one byte.
    if (!HeaderNumber(bytes, at, width) || !HeaderNumber(bytes, at, height) ||
        !HeaderNumber(bytes, at, maxValue) || maxValue != 255 || width <= 0 || height <= 0)
        return shown;
    ++at;  // the single white space after the header
    // The pixel lambda reads without bounds checks, so all width*height*3 bytes must be present:
    // 172800 for 320x180.
    if (bytes.size() - at < static_cast<size_t>(width) * height * 3) return shown;
    auto pixel = [&](int x, int y) {
        const size_t i = at + (static_cast<size_t>(y) * width + x) * 3;
        return Rgb{static_cast<uint8_t>(bytes[i]), static_cast<uint8_t>(bytes[i + 1]),
                   static_cast<uint8_t>(bytes[i + 2])};
    };
    shown.width = width;
    shown.height = height;
    // The box starts inverted, so the first pixel that is not black sets all four edges.
    shown.left = width;
    shown.top = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgb p = pixel(x, y);
            // A pixel counts as black only when all three channels are at most 48.
            if (p.r <= kBlackLimit && p.g <= kBlackLimit && p.b <= kBlackLimit) continue;
            if (x < shown.left) shown.left = x;
            if (y < shown.top) shown.top = y;
            if (x >= shown.right) shown.right = x + 1;
            if (y >= shown.bottom) shown.bottom = y + 1;
        }
    }
    // With no pixel that is not black the box stays inverted; it is reported as all zeros with no
    // marker.
    if (shown.right <= shown.left || shown.bottom <= shown.top) {
        shown.left = shown.top = shown.right = shown.bottom = 0;
        return shown;
    }
    const int dx = static_cast<int>(shown.PictureWidth() * kMarkerInset);
    const int dy = static_cast<int>(shown.PictureHeight() * kMarkerInset);
    const struct {
        Corner corner;
        int x, y;
    } corners[] = {{Corner::TopLeft, shown.left + dx, shown.top + dy},
                   {Corner::TopRight, shown.right - 1 - dx, shown.top + dy},
                   {Corner::BottomRight, shown.right - 1 - dx, shown.bottom - 1 - dy},
                   {Corner::BottomLeft, shown.left + dx, shown.bottom - 1 - dy}};
    int red = 0;
    for (const auto &c : corners) {
        const Rgb p = pixel(c.x, c.y);
        if (p.r > 160 && p.g < 96 && p.b < 96) {
            shown.marker = c.corner;
            ++red;
        }
    }
    // No red corner, or several, gives None.
    if (red != 1) shown.marker = Corner::None;
    return shown;
}

int TurnToCorner(Corner corner) {
    switch (corner) {
        case Corner::TopLeft:
            return 0;
        case Corner::TopRight:
            return 90;
        case Corner::BottomRight:
            return 180;
        case Corner::BottomLeft:
            return 270;
        case Corner::None:
            break;
    }
    return -1;
}

}  // namespace test
