#pragma once
// Writes small image files with known pixels for the image and texture tests. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace test {

// Pixels are given top row first, `channels` bytes each.
bool WritePng(const std::string &path, int width, int height, int channels,
              const std::vector<uint8_t> &topDown, bool interlaced = false);
// A palette PNG of one-byte indices into a two-colour palette.
bool WritePalettePng(const std::string &path, int width, int height);
bool WriteJpeg(const std::string &path, int width, int height, int channels,
               const std::vector<uint8_t> &topDown, bool progressive);
// The bytes of a BMP file (24 or 32 bits, bottom-up rows); `gap` extra bytes between the
// headers and the pixels, named by the header's data offset.
std::string BmpBytes(int width, int height, int bits, const std::vector<uint8_t> &topDownRgb,
                     int gap = 0);

// One PNG chunk: big-endian length, type, data and CRC.
std::string PngChunk(const std::string &type, const std::string &data);
// Where the first chunk after the header chunk starts in a PNG file.
inline constexpr size_t kPngAfterHeader = 8 + 25;
// `png` with the CRC of every whole chunk recomputed, so that damage inside a chunk reaches the
// decoder instead of failing the checksum.
std::string WithPngCrcsFixed(std::string png);
// `jpeg` with the size in its frame header (baseline or progressive) replaced; the file is
// returned unchanged when it has no frame header.
std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height);

// width x height pixels of `channels` bytes, each pixel's bytes derived from x and y.
std::vector<uint8_t> Pattern(int width, int height, int channels);

}  // namespace test
