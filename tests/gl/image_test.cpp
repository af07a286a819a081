#include "gl/image_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"

namespace {

// The decoded rows of a top-down pattern, bottom row first (PNG and JPEG order).
std::vector<uint8_t> BottomUp(const std::vector<uint8_t> &topDown, int width, int height,
                              int channels) {
    std::vector<uint8_t> out(topDown.size());
    const size_t row = static_cast<size_t>(width) * channels;
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[y * row], &topDown[(height - 1 - y) * row], row);
    return out;
}

std::vector<uint8_t> Bytes(const ImageData &image) {
    return std::vector<uint8_t>(image.data.get(), image.data.get() + image.size);
}

TEST(ImageFileTest, DecodesValidFilesExactlyInTheirDocumentedLayout) {
    test::TempFolder dir;
    const std::vector<uint8_t> rgb = test::Pattern(3, 2, 3);
    const std::vector<uint8_t> rgba = test::Pattern(5, 4, 4);
    ASSERT_TRUE(test::WritePng(dir.File("rgb.png"), 3, 2, 3, rgb));
    ASSERT_TRUE(test::WritePng(dir.File("rgba.PNG"), 5, 4, 4, rgba));
    ASSERT_TRUE(test::WritePng(dir.File("skin.zpg"), 5, 4, 4, rgba));
    ASSERT_TRUE(test::WriteFile(dir.File("a.bmp"), test::BmpBytes(3, 2, 24, rgb)));
    ASSERT_TRUE(test::WriteFile(dir.File("gap.bmp"), test::BmpBytes(3, 2, 24, rgb, 14)));
    ASSERT_TRUE(test::WriteFile(dir.File("b.bmp"), test::BmpBytes(3, 2, 32, rgb)));
    // Ancillary chunks the loader skips do not change the picture.
    std::string withText = test::ReadFile(dir.File("rgb.png"));
    withText.insert(test::kPngAfterHeader,
                    test::PngChunk("tEXt", std::string("Title\0Skin", 10)) +
                        test::PngChunk("gAMA", std::string("\0\0\xB1\x8F", 4)));
    ASSERT_TRUE(test::WriteFile(dir.File("text.png"), withText));
    std::vector<uint8_t> rgb32;
    for (size_t i = 0; i < rgb.size(); i += 3)
        rgb32.insert(rgb32.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});

    struct Case {
        const char *file;
        int width, height, bits;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"rgb.png", 3, 2, 24, BottomUp(rgb, 3, 2, 3)},
        {"text.png", 3, 2, 24, BottomUp(rgb, 3, 2, 3)},
        {"rgba.PNG", 5, 4, 32, BottomUp(rgba, 5, 4, 4)},
        {"skin.zpg", 5, 4, 32, BottomUp(rgba, 5, 4, 4)},
        // BMP rows come top row first, without the file's row padding.
        {"a.bmp", 3, 2, 24, rgb},
        {"gap.bmp", 3, 2, 24, rgb},
        {"b.bmp", 3, 2, 32, rgb32},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        ImageData image;
        ASSERT_TRUE(LoadImageFile(&image, dir.File(c.file).c_str()));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.bitsPerPixel, c.bits);
        EXPECT_EQ(Bytes(image), c.expected);
    }
}

TEST(ImageFileTest, GreyPaletteAndJpegFilesKeepTheirOwnDepths) {
    test::TempFolder dir;
    const std::vector<uint8_t> grey = test::Pattern(4, 3, 1);
    ASSERT_TRUE(test::WritePng(dir.File("grey.png"), 4, 3, 1, grey));
    ASSERT_TRUE(test::WritePalettePng(dir.File("pal.png"), 4, 3));
    // Flat colours survive JPEG almost exactly; the top half red, the bottom half blue.
    std::vector<uint8_t> flat(16 * 16 * 3);
    for (int i = 0; i < 16 * 16; ++i) {
        const bool top = i < 16 * 8;
        flat[i * 3] = top ? 250 : 0;
        flat[i * 3 + 2] = top ? 0 : 250;
    }
    ASSERT_TRUE(test::WriteJpeg(dir.File("a.jpg"), 16, 16, 3, flat, false));
    ASSERT_TRUE(test::WriteJpeg(dir.File("p.jpeg"), 16, 16, 3, flat, true));
    ASSERT_TRUE(
        test::WriteJpeg(dir.File("g.jpe"), 16, 16, 1, std::vector<uint8_t>(256, 90), false));

    ImageData image;
    ASSERT_TRUE(LoadImageFile(&image, dir.File("grey.png").c_str()));
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_EQ(Bytes(image), BottomUp(grey, 4, 3, 1));
    // A palette image gives its indices; textures refuse anything but 24 and 32 bits.
    ASSERT_TRUE(LoadImageFile(&image, dir.File("pal.png").c_str()));
    EXPECT_EQ(image.bitsPerPixel, 8);
    // The bottom row of the 3-row checkerboard comes first.
    EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1}));

    for (const char *name : {"a.jpg", "p.jpeg"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(LoadImageFile(&image, dir.File(name).c_str()));
        ASSERT_EQ(image.bitsPerPixel, 24);
        ASSERT_EQ(image.size, 16 * 16 * 3);
        // First bytes: the bottom row, blue; last bytes: the top row, red.
        EXPECT_NEAR(image.data[2], 250, 6);
        EXPECT_NEAR(image.data[0], 0, 6);
        EXPECT_NEAR(image.data[image.size - 3], 250, 6);
        EXPECT_NEAR(image.data[image.size - 1], 0, 6);
    }
    ASSERT_TRUE(LoadImageFile(&image, dir.File("g.jpe").c_str()));
    EXPECT_EQ(image.bitsPerPixel, 8);
    EXPECT_NEAR(image.data[100], 90, 2);
}

TEST(ImageFileTest, BrokenAndHostileFilesFailCleanly) {
    test::TempFolder dir;
    const std::vector<uint8_t> rgba = test::Pattern(32, 32, 4);
    ASSERT_TRUE(test::WritePng(dir.File("good.png"), 32, 32, 4, rgba));
    const std::string png = test::ReadFile(dir.File("good.png"));
    std::vector<uint8_t> flat(32 * 32 * 3, 128);
    ASSERT_TRUE(test::WriteJpeg(dir.File("good.jpg"), 32, 32, 3, flat, true));
    const std::string jpeg = test::ReadFile(dir.File("good.jpg"));
    const std::string bmp = test::BmpBytes(4, 4, 24, test::Pattern(4, 4, 3));

    // A PNG whose header claims 30000 x 30000 pixels but holds a few bytes of data.
    std::string hugePng = png;
    for (int i = 0; i < 2; ++i) {
        hugePng[16 + 4 * i] = 0;
        hugePng[17 + 4 * i] = 0;
        hugePng[18 + 4 * i] = 0x75;
        hugePng[19 + 4 * i] = 0x30;
    }
    std::string corruptPng = png;
    for (size_t i = 60; i < 90 && i < corruptPng.size(); ++i) corruptPng[i] ^= 0x5A;
    std::string hugeBmp = bmp;
    hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\xFF';
    hugeBmp[21] = 0x7F;
    std::string negativeBmp = bmp;
    negativeBmp[25] = '\xFF';
    negativeBmp[24] = negativeBmp[23] = negativeBmp[22] = '\xFF';
    std::string bmp16 = bmp;
    bmp16[28] = 16;
    std::string badOffset = bmp;
    badOffset[10] = '\xF0';
    badOffset[11] = '\xFF';

    const struct {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"trunc.png", png.substr(0, png.size() / 2)},
        {"short.png", png.substr(0, 3)},
        {"magic.png", "JFIF" + png.substr(4)},
        {"corrupt.png", corruptPng},
        {"huge.png", hugePng},
        {"png.jpg", png},
        {"trunc.jpg", jpeg.substr(0, 20)},
        {"magic.jpg", "GIF89a" + jpeg.substr(6)},
        {"trunc.bmp", bmp.substr(0, bmp.size() - 5)},
        {"magic.bmp", "MB" + bmp.substr(2)},
        {"huge.bmp", hugeBmp},
        {"negative.bmp", negativeBmp},
        {"sixteen.bmp", bmp16},
        {"offset.bmp", badOffset},
        {"empty.bmp", ""},
        {"image.gif", png},
        {"good.png.bak", png},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::WriteFile(dir.File(c.name), c.bytes));
        ImageData image;
        EXPECT_FALSE(LoadImageFile(&image, dir.File(c.name).c_str()));
        EXPECT_EQ(image.data, nullptr);
        EXPECT_EQ(image.size, 0);
        EXPECT_EQ(image.width, 0);
    }
    ImageData image;
    EXPECT_FALSE(LoadImageFile(&image, nullptr));
    EXPECT_FALSE(LoadImageFile(&image, dir.File("missing.png").c_str()));

    // A JPEG cut in its scan data decodes with libjpeg's grey filler rather than failing;
    // whatever it returns must be whole.
    ASSERT_TRUE(test::WriteFile(dir.File("cut.jpg"), jpeg.substr(0, jpeg.size() * 2 / 3)));
    if (LoadImageFile(&image, dir.File("cut.jpg").c_str())) {
        EXPECT_EQ(image.size, 32 * 32 * 3);
    }
}

// A chunk header that claims 2 GB of data, followed by a few bytes.
std::string ClaimingChunk(const char *type) {
    return std::string("\x7F\xFF\xFF\xFF", 4) + type + std::string(40, 'x');
}

// Files of a few hundred bytes that claim gigabytes are refused before anything is sized for
// them. Peak resident memory shows buffers that were filled, peak address space also those
// that were only reserved; both must stay small. The same bounds hold under the address
// sanitizer: nothing large is allocated at all, so its shadow memory stays small too.
TEST(ImageFileTest, HostileSizesAreRefusedWithoutTakingMemory) {
    constexpr long kResidentSlackKb = 64 * 1024;
    constexpr long kAddressSpaceSlackKb = 512 * 1024;
    test::TempFolder dir;
    ASSERT_TRUE(test::WriteJpeg(dir.File("rgb.jpg"), 16, 16, 3,
                                std::vector<uint8_t>(16 * 16 * 3, 128), true));
    ASSERT_TRUE(
        test::WriteJpeg(dir.File("grey.jpg"), 16, 16, 1, std::vector<uint8_t>(256, 90), true));
    ASSERT_TRUE(test::WritePng(dir.File("one.png"), 1, 1, 3, {1, 2, 3}));
    const std::string rgbJpeg = test::ReadFile(dir.File("rgb.jpg"));
    const std::string greyJpeg = test::ReadFile(dir.File("grey.jpg"));
    const std::string png = test::ReadFile(dir.File("one.png"));
    const std::string header = png.substr(0, test::kPngAfterHeader);
    const std::string beforeEnd = png.substr(0, png.size() - 12);

    std::vector<std::pair<std::string, std::string>> cases = {
        // Far over the pixel budget: refused from the header, before libjpeg would have sized
        // 800 MB of coefficients for the progressive scans.
        {"huge.jpg", test::WithJpegSize(rgbJpeg, 16384, 16384)},
        // Within the pixel budget, but its coefficients (two bytes a pixel) are not within the
        // decoder's own cap.
        {"deep.jpg", test::WithJpegSize(greyJpeg, 12000, 12000)},
        // A text chunk after the picture data is met only at the end of the file.
        {"late.png", beforeEnd + ClaimingChunk("tEXt")},
    };
    for (const char *type :
         {"tEXt", "zTXt", "iTXt", "sPLT", "eXIf", "pCAL", "sCAL", "iCCP", "prVt"})
        cases.emplace_back(std::string(type) + ".png", header + ClaimingChunk(type));

    const test::MemoryPeak before = test::PeakMemory();
    for (const auto &[name, bytes] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(test::WriteFile(dir.File(name), bytes));
        EXPECT_LT(bytes.size(), 1000u);
        ImageData image;
        EXPECT_FALSE(LoadImageFile(&image, dir.File(name).c_str()));
        EXPECT_EQ(image.data, nullptr);
    }
    const test::MemoryPeak after = test::PeakMemory();
    EXPECT_LT(after.residentKb - before.residentKb, kResidentSlackKb);
    EXPECT_LT(after.addressSpaceKb - before.addressSpaceKb, kAddressSpaceSlackKb);
}

}  // namespace
