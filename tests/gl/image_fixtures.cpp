/*
 * Builds image files for decoder tests: a repeatable pixel Pattern, PNGs through libpng (plain,
 * interlaced or palette), JPEGs through libjpeg and BMPs assembled byte by byte. Pattern's
 * top-down buffers feed every writer. PngChunk, WithPngCrcsFixed and WithJpegSize let tests craft
 * or edit encoded bytes and still keep chunk CRCs and frame sizes consistent. Each writer's FILE
 * is closed by FileCloser when the writer returns.
 */
#include "tests/gl/image_fixtures.h"

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstdio>
#include <memory>

namespace test {

namespace {

// unique_ptr calls this only for a non-null FILE.
struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};

// Little-endian, as BMP headers use. PutBig32 and GetBig32 are the big-endian forms PNG uses.
void Put32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutBig32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

uint32_t GetBig32(const std::string &s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
    return v;
}

// crc32(0, nullptr, 0) gives zlib's starting value.
uint32_t Crc(const char *bytes, size_t length) {
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes), length));
}

}  // namespace

// Each byte is x * 37 + y * 11 + c * 71 + 5, modulo 256. At x 1, y 0, c 0 the byte is 42.
std::vector<uint8_t> Pattern(int width, int height, int channels) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * channels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                p[(static_cast<size_t>(y) * width + x) * channels + c] =
                    static_cast<uint8_t>(x * 37 + y * 11 + c * 71 + 5);
    return p;
}

bool WritePng(const std::string &path, int width, int height, int channels,
              const std::vector<uint8_t> &topDown, bool interlaced) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    // Made before libpng may jump out of this frame.
    std::vector<png_bytep> rows(height);
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(topDown.data() + static_cast<size_t>(y) * width * channels);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    // Any channel count other than 2, 3 or 4 is written as grey.
    const int type = channels == 4   ? PNG_COLOR_TYPE_RGBA
                     : channels == 3 ? PNG_COLOR_TYPE_RGB
                     : channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                                     : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, width, height, 8, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePalettePng(const std::string &path, int width, int height) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Two palette entries. Each row alternates indices 0 and 1, shifted by one on every row, which
    // makes a checkerboard.
    png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    std::vector<uint8_t> row(width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) row[x] = static_cast<uint8_t>((x + y) & 1);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteJpeg(const std::string &path, int width, int height, int channels,
               const std::vector<uint8_t> &topDown, bool progressive) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = width;
    info.image_height = height;
    info.input_components = channels;
    // A single channel is written as greyscale and anything else as RGB, at quality 95.
    info.in_color_space = channels == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which ends the loop.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(
            topDown.data() + static_cast<size_t>(info.next_scanline) * width * channels);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::string BmpBytes(int width, int height, int bits, const std::vector<uint8_t> &topDownRgb,
                     int gap) {
    const int bytesPerPixel = bits / 8;
    // Rows are padded to a multiple of 4 bytes: width 3 at 24 bits needs 9 bytes and gets 12.
    const int stride = (width * bytesPerPixel + 3) & ~3;
    // 54 is the 14-byte file header plus the 40-byte info header. The pixel-data offset written at
    // byte 10 points past the gap.
    const uint32_t offset = 54 + gap;
    std::string s(offset + static_cast<size_t>(stride) * height, '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, static_cast<uint32_t>(s.size()));
    Put32(s, 10, offset);
    Put32(s, 14, 40);
    Put32(s, 18, static_cast<uint32_t>(width));
    Put32(s, 22, static_cast<uint32_t>(height));
    // Byte 26 holds the plane count and byte 28 the bits per pixel.
    s[26] = 1;
    s[28] = static_cast<char>(bits);
    for (int i = 54; i < static_cast<int>(offset); ++i) s[i] = '\x5A';  // junk a reader must skip
    for (int y = 0; y < height; ++y) {
        // A positive height stores the bottom row first, so top-down row y goes to file row height
        // - 1 - y.
        const size_t fileRow = offset + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const uint8_t *rgb = &topDownRgb[(static_cast<size_t>(y) * width + x) * 3];
            char *dst = &s[fileRow + x * bytesPerPixel];
            // BMP stores pixels as blue, green, red.
            dst[0] = static_cast<char>(rgb[2]);
            dst[1] = static_cast<char>(rgb[1]);
            dst[2] = static_cast<char>(rgb[0]);
            if (bytesPerPixel == 4) dst[3] = 7;  // the reader makes every alpha 255
        }
    }
    return s;
}

// A chunk is its length, type, data and a CRC over type and data. Empty data gives 12 bytes.
std::string PngChunk(const std::string &type, const std::string &data) {
    std::string chunk(4, '\0');
    PutBig32(chunk, 0, static_cast<uint32_t>(data.size()));
    chunk += type + data + std::string(4, '\0');
    PutBig32(chunk, chunk.size() - 4, Crc(chunk.data() + 4, type.size() + data.size()));
    return chunk;
}

// Walks the chunks after the 8-byte signature and rewrites each CRC. It stops at the first chunk
// whose declared length runs past the end.
std::string WithPngCrcsFixed(std::string png) {
    constexpr size_t kSignature = 8, kFraming = 12;
    for (size_t at = kSignature; at + kFraming <= png.size();) {
        const uint32_t length = GetBig32(png, at);
        // The loop condition keeps at + 12 within the size, so this subtraction cannot underflow,
        // and comparing this way avoids adding to length.
        if (length > png.size() - at - kFraming) break;
        PutBig32(png, at + 8 + length, Crc(png.data() + at + 4, 4 + length));
        at += kFraming + length;
    }
    return png;
}

// Patches only the first FF C0 or FF C2 marker found. The height is written big-endian at offsets
// 5 and 6 and the width at 7 and 8. A stream without such a marker comes back unchanged.
std::string WithJpegSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Frame header: FF C0 (baseline) or FF C2 (progressive), length, precision, height, width.
    for (size_t at = 0; at + 9 <= jpeg.size(); ++at) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        if (static_cast<uint8_t>(jpeg[at]) != 0xFF || (marker != 0xC0 && marker != 0xC2)) continue;
        jpeg[at + 5] = static_cast<char>(height >> 8);
        jpeg[at + 6] = static_cast<char>(height & 0xFF);
        jpeg[at + 7] = static_cast<char>(width >> 8);
        jpeg[at + 8] = static_cast<char>(width & 0xFF);
        break;
    }
    return jpeg;
}

}  // namespace test
