// The image loaders against thousands of generated and damaged BMP, PNG and JPEG files (fixed
// seeds): no crash, no sanitizer report, and a load either fails with an empty record or gives a
// record whose size matches its width, height and depth and whose every byte can be read.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gl/image_file.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_support.h"

namespace {

constexpr size_t kRunsPerFormat = 2000;
constexpr size_t kMaxInputBytes = 16384;

struct Format {
    const char *extension;
    std::vector<std::string> seeds;
    std::vector<std::string> tokens;
};

std::string Big32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// A PNG built chunk by chunk with valid checksums: a header with any size, depth and colour
// type, chunks of any kind whose lengths may lie, and picture data compressed from noise.
std::string GeneratedPng(test::InputMutator &m) {
    static const std::vector<std::string> types = {"PLTE", "tRNS", "tEXt", "zTXt", "iTXt", "iCCP",
                                                   "sPLT", "gAMA", "bKGD", "prVt", "IDAT"};
    const uint32_t width = m.OneIn(8) ? static_cast<uint32_t>(m.Below(1u << 31)) : 1 + m.Below(64);
    const uint32_t height = m.OneIn(8) ? static_cast<uint32_t>(m.Below(1u << 31)) : 1 + m.Below(64);
    static const uint8_t depths[] = {1, 2, 4, 8, 16, 3};
    static const uint8_t colourTypes[] = {0, 2, 3, 4, 6, 5};
    std::string header = Big32(width) + Big32(height);
    header += static_cast<char>(depths[m.Below(std::size(depths))]);
    header += static_cast<char>(colourTypes[m.Below(std::size(colourTypes))]);
    header += std::string(2, '\0');
    header += static_cast<char>(m.OneIn(3));  // interlace
    std::string png = "\x89PNG\r\n\x1a\n" + test::PngChunk("IHDR", header);

    for (size_t chunks = m.Below(5); chunks > 0; --chunks) {
        std::string data(m.Below(64), '\0');
        for (char &c : data) c = static_cast<char>(m.Below(256));
        std::string chunk = test::PngChunk(m.Pick(types), data);
        if (m.OneIn(4)) chunk.replace(0, 4, Big32(static_cast<uint32_t>(m.Below(1u << 31))));
        png += chunk;
    }
    std::string noise(m.Below(4096), '\0');
    for (char &c : noise) c = static_cast<char>(m.OneIn(4) ? m.Below(256) : 0);
    uLongf packedSize = compressBound(noise.size());
    std::string packed(packedSize, '\0');
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize,
             reinterpret_cast<const Bytef *>(noise.data()), noise.size());
    packed.resize(packedSize);
    png += test::PngChunk("IDAT", packed) + test::PngChunk("IEND", "");
    return png;
}

// A seed JPEG claiming another size: mostly small pictures, sometimes far beyond the budget.
std::string ResizedJpeg(test::InputMutator &m, const std::vector<std::string> &seeds) {
    const bool huge = m.OneIn(4);
    const auto side = [&] {
        return static_cast<uint16_t>(huge ? 16384 + m.Below(49152) : 1 + m.Below(1024));
    };
    return test::WithJpegSize(m.Pick(seeds), side(), side());
}

void CheckRecord(const ImageData &image, bool loaded) {
    if (!loaded) {
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.size, 0);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        return;
    }
    ASSERT_NE(image.data, nullptr);
    ASSERT_GT(image.width, 0);
    ASSERT_GT(image.height, 0);
    EXPECT_LE(image.width, kMaxImageDimension);
    EXPECT_LE(image.height, kMaxImageDimension);
    const int64_t rowBytes = (static_cast<int64_t>(image.width) * image.bitsPerPixel + 7) / 8;
    ASSERT_EQ(image.size, rowBytes * image.height);
    EXPECT_LE(image.size, kMaxImageBytes);
    // Every byte is read, so the sanitizer sees a buffer shorter than the record says.
    volatile unsigned sink = 0;
    for (int32_t i = 0; i < image.size; ++i) sink = sink + image.data[i];
}

TEST(ImageFileFuzz, DamagedFilesFailCleanlyOrGiveWholeRecords) {
    test::TempFolder dir;
    std::vector<std::string> pngs, jpegs;
    const struct {
        int channels;
        bool interlaced;
    } pngKinds[] = {{1, false}, {2, false}, {3, false}, {4, false}, {4, true}};
    for (const auto &kind : pngKinds) {
        ASSERT_TRUE(test::WritePng(dir.File("seed.png"), 5, 4, kind.channels,
                                   test::Pattern(5, 4, kind.channels), kind.interlaced));
        pngs.push_back(test::ReadFile(dir.File("seed.png")));
    }
    ASSERT_TRUE(test::WritePalettePng(dir.File("seed.png"), 4, 3));
    pngs.push_back(test::ReadFile(dir.File("seed.png")));
    for (int channels : {1, 3}) {
        for (bool progressive : {false, true}) {
            ASSERT_TRUE(test::WriteJpeg(dir.File("seed.jpg"), 12, 10, channels,
                                        test::Pattern(12, 10, channels), progressive));
            jpegs.push_back(test::ReadFile(dir.File("seed.jpg")));
        }
    }
    const std::vector<uint8_t> rgb = test::Pattern(3, 2, 3);
    const std::vector<std::string> bmps = {test::BmpBytes(3, 2, 24, rgb),
                                           test::BmpBytes(3, 2, 32, rgb, 6)};

    const Format formats[] = {
        {"png", pngs, {"IHDR", "IDAT", "IEND", "PLTE", "tRNS", "tEXt", "zTXt", "iCCP", "\x78\x9c"}},
        {"jpg",
         jpegs,
         {"\xFF\xD8", "\xFF\xC0", "\xFF\xC2", "\xFF\xC4", "\xFF\xDA", "\xFF\xDB", "\xFF\xDD",
          "\xFF\xD9", "\xFF\xE0", "\xFF"}},
        {"bmp", bmps, {"BM", std::string("\x18\0", 2), std::string("\x20\0", 2), "\xFF\xFF"}},
    };
    test::InputMutator m(0x1a9e5);
    for (const Format &format : formats) {
        const std::string path = dir.File(std::string("fuzz.") + format.extension);
        for (test::FuzzBudget budget(kRunsPerFormat); budget.Next();) {
            const size_t run = budget.Done() - 1;
            std::string input;
            const bool isPng = format.extension == std::string("png");
            if (isPng && m.OneIn(4)) {
                input = GeneratedPng(m);
            } else if (!isPng && format.extension == std::string("jpg") && m.OneIn(8)) {
                input = ResizedJpeg(m, format.seeds);
            } else {
                input = m.Mutate(m.Pick(format.seeds), format.tokens, kMaxInputBytes);
                // Most damage would only break a checksum; repairing it lets the damage through.
                if (isPng && m.OneIn(2)) input = test::WithPngCrcsFixed(input);
            }
            SCOPED_TRACE(std::string(format.extension) + " run " + std::to_string(run));
            // A new file each time: rewriting a truncated file makes ext4 flush it to disk.
            std::remove(path.c_str());
            ASSERT_TRUE(test::WriteFile(path, input));
            ImageData image;
            CheckRecord(image, LoadImageFile(&image, path.c_str()));
            if (HasFailure()) return;
        }
    }
}

}  // namespace
