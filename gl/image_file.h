#pragma once
// Decodes BMP, PNG (also named ".zpg") and JPEG files into raw pixels for textures.
// Any thread; no OpenGL calls and no state between calls.

#include <cstdint>
#include <memory>

struct ImageData {
    std::unique_ptr<uint8_t[]> data;  // rows packed without padding
    int32_t size = 0;                 // bytes of pixel data: rowBytes * height
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;  // 24/32 for BMP, the PNG's pixel depth, 8 per JPEG component

    void Clear() { *this = ImageData(); }
    int32_t GetWidth() const { return width; }
    int32_t GetBitsPerPixel() const { return bitsPerPixel; }
};

// Largest width or height accepted from a file, and largest pixel buffer: both far above
// any texture the toolkit draws and far below what a hostile header could ask for.
constexpr int32_t kMaxImageDimension = 32768;
constexpr int64_t kMaxImageBytes = 256ll * 1024 * 1024;

// The decoder is chosen by the extension, compared in lower case: "bmp"; "png" or "zpg";
// "jpg", "jpeg" or "jpe". Row order: BMP top row first, PNG and JPEG bottom row first.
// On any failure the record is left empty and false is returned.
bool LoadImageFile(ImageData *image, const char *path);
