#include "gl/image_file.h"

#include <jpeglib.h>
#include <png.h>
#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files.h"

namespace {

struct FileCloser {
    void operator()(FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenRead(const char *path) {
    return File(std::fopen(path, "rb"));
}

int64_t FileLength(FILE *f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0) return -1;
    return st.st_size;
}

std::string LowerExtension(const char *path) {
    std::string text(path);
    const size_t dot = text.rfind('.');
    std::string extension = dot == std::string::npos ? text : text.substr(dot + 1);
    for (char &c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

// Bytes of `height` rows of `rowBytes`, or -1 when the sizes are out of bounds.
int64_t CheckedImageBytes(int64_t width, int64_t height, int64_t rowBytes) {
    if (width <= 0 || height <= 0 || width > kMaxImageDimension || height > kMaxImageDimension)
        return -1;
    const int64_t total = rowBytes * height;
    if (rowBytes <= 0 || total > kMaxImageBytes) return -1;
    return total;
}

bool Allocate(ImageData *image, int64_t bytes) {
    image->data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
    if (!image->data) return false;
    image->size = static_cast<int32_t>(bytes);
    return true;
}

uint32_t Read32(const uint8_t *p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Read16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// ---- BMP ----

bool LoadBmp(ImageData *image, const char *path) {
    File file = OpenRead(path);
    if (!file) return false;
    uint8_t header[54];
    if (std::fread(header, 1, sizeof(header), file.get()) != sizeof(header)) return false;
    if (header[0] != 'B' || header[1] != 'M') return false;
    const uint32_t dataOffset = Read32(header + 10);
    const int32_t width = static_cast<int32_t>(Read32(header + 18));
    const int32_t height = static_cast<int32_t>(Read32(header + 22));
    const int bitCount = Read16(header + 28);
    if (bitCount != 24 && bitCount != 32) return false;
    // Top-down files (negative height) are not read.
    if (height <= 0) return false;

    const int bytesPerPixel = bitCount / 8;
    const int64_t rowBytes = static_cast<int64_t>(width) * bytesPerPixel;
    const int64_t total = CheckedImageBytes(width, height, rowBytes);
    if (total < 0) return false;
    // 24-bit rows are padded to four bytes in the file; 32-bit rows already are.
    const int64_t stride = (rowBytes + 3) & ~int64_t{3};
    const int64_t fileBytes = stride * height;
    // A header that promises more than the file holds is refused before anything is sized.
    if (dataOffset < sizeof(header) || dataOffset + fileBytes > FileLength(file.get()))
        return false;
    if (std::fseek(file.get(), static_cast<long>(dataOffset), SEEK_SET) != 0) return false;

    std::unique_ptr<uint8_t[]> pixels(new (std::nothrow) uint8_t[static_cast<size_t>(fileBytes)]);
    if (!pixels) return false;
    if (std::fread(pixels.get(), 1, static_cast<size_t>(fileBytes), file.get()) !=
        static_cast<size_t>(fileBytes))
        return false;
    if (!Allocate(image, total)) return false;

    // File rows run bottom-up; the picture's top row goes first.
    for (int32_t i = 0; i < height; ++i) {
        const uint8_t *src = pixels.get() + (height - 1 - i) * stride;
        uint8_t *dst = image->data.get() + i * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            if (bytesPerPixel == 4) dst[3] = 255;
            src += bytesPerPixel;
            dst += bytesPerPixel;
        }
    }
    image->width = width;
    image->height = height;
    image->bitsPerPixel = bitCount;
    return true;
}

// ---- PNG ----

// png_set_keep_unknown_chunks: a negative count means every ancillary chunk libpng knows
// besides tRNS, and every unknown chunk.
constexpr int kIgnoreAllAncillaryChunks = -1;

struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_bytep> rows;
    ~PngReader() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void QuietPngWarning(png_structp, png_const_charp) {}
void PngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

// libpng reports errors by longjmp to here; everything with a destructor lives in the
// caller's records, none in this frame. The header is checked before any pixel buffer is
// sized, so a small file cannot make us allocate gigabytes.
bool ReadPng(PngReader *reader, FILE *file, ImageData *image) {
    png_structp png = reader->png;
    png_infop info = reader->info;
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_user_limits(png, kMaxImageDimension, kMaxImageDimension);
    // Only the picture is used. Text, profiles and every other ancillary chunk are skipped
    // unread, so the length such a chunk claims never sizes an allocation: libpng would
    // otherwise reserve the 2 GB a 90-byte file can claim for its text.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, kIgnoreAllAncillaryChunks);
    png_init_io(png, file);
    png_set_sig_bytes(png, 4);
    png_read_info(png, info);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int64_t rowBytes = static_cast<int64_t>(png_get_rowbytes(png, info));
    const int64_t total = CheckedImageBytes(width, height, rowBytes);
    if (total < 0 || !Allocate(image, total)) return false;
    // Bottom row first, as the texture code expects of PNG images.
    reader->rows.resize(height);
    for (png_uint_32 i = 0; i < height; ++i)
        reader->rows[i] = image->data.get() + total - (i + 1) * rowBytes;
    png_read_image(png, reader->rows.data());
    png_read_end(png, nullptr);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->bitsPerPixel = png_get_channels(png, info) * png_get_bit_depth(png, info);
    return true;
}

bool LoadPng(ImageData *image, const char *path) {
    File file = OpenRead(path);
    if (!file) return false;
    png_byte signature[4];
    if (std::fread(signature, 1, 4, file.get()) != 4) return false;
    if (png_sig_cmp(signature, 0, 4) != 0) return false;

    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, QuietPngWarning);
    if (!reader.png) return false;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info) return false;
    return ReadPng(&reader, file.get(), image);
}

// ---- JPEG ----

// libjpeg's own buffers for one file stay within the pixel budget; past it decoding fails
// instead of growing (its memory manager has no backing store to fall back on).
constexpr long kMaxJpegDecoderBytes = kMaxImageBytes;

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void JpegErrorExit(j_common_ptr info) {
    JpegError *error = reinterpret_cast<JpegError *>(info->err);
    std::longjmp(error->jump, 1);
}

void JpegQuietMessage(j_common_ptr) {}

struct JpegReader {
    jpeg_decompress_struct info;
    JpegError error;
    bool created = false;
    ~JpegReader() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// libjpeg reports errors by longjmp to here; the image's buffer lives in the caller's record,
// so nothing with a destructor is skipped.
bool ReadJpeg(JpegReader *reader, FILE *file, ImageData *image) {
    jpeg_decompress_struct *info = &reader->info;
    if (setjmp(reader->error.jump)) return false;
    jpeg_create_decompress(info);
    reader->created = true;
    info->mem->max_memory_to_use = kMaxJpegDecoderBytes;
    jpeg_stdio_src(info, file);
    jpeg_read_header(info, TRUE);
    // The size is judged from the header, before jpeg_start_decompress: for a progressive file
    // that call already sizes buffers for every coefficient of the picture, gigabytes for a
    // few hundred bytes that claim 32768 x 32768 pixels.
    jpeg_calc_output_dimensions(info);
    const int64_t rowBytes = static_cast<int64_t>(info->output_width) * info->output_components;
    const int64_t total = CheckedImageBytes(info->output_width, info->output_height, rowBytes);
    if (total < 0) return false;
    jpeg_start_decompress(info);
    if (!Allocate(image, total)) return false;
    JSAMPARRAY buffer = (*info->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE, static_cast<JDIMENSION>(rowBytes), 1);
    while (info->output_scanline < info->output_height) {
        const JDIMENSION row = info->output_scanline;
        if (jpeg_read_scanlines(info, buffer, 1) != 1) return false;
        std::memcpy(image->data.get() + (info->output_height - 1 - row) * rowBytes, buffer[0],
                    static_cast<size_t>(rowBytes));
    }
    image->width = static_cast<int32_t>(info->output_width);
    image->height = static_cast<int32_t>(info->output_height);
    image->bitsPerPixel = info->out_color_components * 8;
    // The pixels are complete; a complaint while finishing does not undo them.
    if (setjmp(reader->error.jump)) return true;
    jpeg_finish_decompress(info);
    return true;
}

bool LoadJpeg(ImageData *image, const char *path) {
    File file = OpenRead(path);
    if (!file) return false;
    JpegReader reader;
    std::memset(&reader.info, 0, sizeof(reader.info));
    reader.info.err = jpeg_std_error(&reader.error.manager);
    reader.error.manager.error_exit = JpegErrorExit;
    reader.error.manager.output_message = JpegQuietMessage;
    return ReadJpeg(&reader, file.get(), image);
}

}  // namespace

bool LoadImageFile(ImageData *image, const char *path) {
    if (!image) return false;
    image->Clear();
    if (!path) return false;
    const std::string extension = LowerExtension(path);
    bool ok = false;
    if (extension == "bmp")
        ok = LoadBmp(image, path);
    else if (extension == "png" || extension == "zpg")
        ok = LoadPng(image, path);
    else if (extension == "jpg" || extension == "jpeg" || extension == "jpe")
        ok = LoadJpeg(image, path);
    if (!ok) image->Clear();
    return ok;
}
