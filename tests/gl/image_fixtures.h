#pragma once
// Writes small image files with known pixels for the image and texture tests. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Pixels are given top row first, `channels` bytes each.
bool WritePng(const std::string &path, int width, int height, int channels,
              const std::vector<uint8_t> &topDown);
// A palette PNG of one-byte indices into a two-colour palette.
bool WritePalettePng(const std::string &path, int width, int height);
bool WriteJpeg(const std::string &path, int width, int height, int channels,
               const std::vector<uint8_t> &topDown, bool progressive);
// The bytes of a BMP file (24 or 32 bits, bottom-up rows); `gap` extra bytes between the
// headers and the pixels, named by the header's data offset.
std::string BmpBytes(int width, int height, int bits, const std::vector<uint8_t> &topDownRgb,
                     int gap = 0);

// width x height pixels of `channels` bytes, each pixel's bytes derived from x and y.
std::vector<uint8_t> Pattern(int width, int height, int channels);

}  // namespace test
