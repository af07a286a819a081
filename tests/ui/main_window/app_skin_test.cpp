// The application skin: the project's own "mogfx.xml" as the program reads it, the files that
// are refused, rectangles that are empty, the image found beside the skin file, and a second
// load that reads nothing.

#include "ui/main_window/app_skin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/tag_text.h"
#include "tests/gl/gl_harness.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"

namespace {

class AppSkinGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness_.Ok()); }
    void TearDown() override { ResetAppSkinForTests(); }

    // A skin file in the temporary folder, rotated form.
    std::string WriteSkin(const std::string &text, const std::string &name = "mogfx.xml") {
        TagText doc;
        doc.SetText(text);
        const std::string path = folder_.File(name);
        EXPECT_TRUE(doc.SaveEncoded(path));
        return path;
    }
    // A 4 x 4 image beside the skin file.
    std::string WriteImage(const std::string &name) {
        const std::string path = folder_.File(name);
        EXPECT_TRUE(test::WritePng(path, 4, 4, 4, std::vector<uint8_t>(64, 200)));
        return path;
    }

    test::GLHarness harness_;
    test::TempFolder folder_;
};

TEST_F(AppSkinGl, TheProjectSkinLoadsEveryPicture) {
    const std::string path = std::string(MORVANE_TEST_DATA_DIR) + "/" + kAppSkinFileName;
    std::string why;
    ASSERT_TRUE(LoadApplicationSkin(path, &why)) << why;
    const AppSkin &skin = GetAppSkin();
    // The popups are as large as the background: the queue area of the window.
    EXPECT_EQ(AppSkinRectWidth(skin.background), 720);
    EXPECT_EQ(AppSkinRectHeight(skin.background), 162);
    for (const AppSkinRect *rect :
         {&skin.infoText, &skin.bgDesc, &skin.closeUp, &skin.closeDown, &skin.settingsUp,
          &skin.settingsDown, &skin.videoSettingsUp, &skin.videoSettingsDown, &skin.startUp,
          &skin.startDown, &skin.pauseUp, &skin.pauseDown, &skin.playUp, &skin.playDown}) {
        EXPECT_GT(AppSkinRectWidth(*rect), 0);
        EXPECT_GT(AppSkinRectHeight(*rect), 0);
        const TexCoords tc = AppSkinTexCoords(*rect);
        EXPECT_LT(tc.leftS, tc.rightS);
        EXPECT_LT(tc.bottomT, tc.topT);
    }
    EXPECT_GT(GetAppSkinTexture()->GetTextureId(), 0u);
}

TEST_F(AppSkinGl, UnusableFilesAreRefusedAndChangeNothing) {
    WriteImage("art.zpg");
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
        {"no skin element", "<gfx>art.zpg</gfx>"},
        {"empty gfx", "<skin><gfx></gfx><background><x>1</x></background></skin>"},
        {"an image that does not load", "<skin><gfx>missing.zpg</gfx></skin>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(LoadApplicationSkin(WriteSkin(c.text), &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(IsAppSkinLoaded());
    }
    EXPECT_FALSE(LoadApplicationSkin(folder_.File("none.xml")));
    EXPECT_FALSE(LoadApplicationSkin(nullptr));
    EXPECT_EQ(AppSkinRectWidth(GetAppSkin().background), 0);
}

TEST_F(AppSkinGl, ImageBesideTheFileEmptyRectsKeptAndLoadedOnce) {
    WriteImage("art.zpg");
    const std::string path = WriteSkin(
        "<skin><gfx>art.zpg</gfx>"
        "<background><x>1</x><y>2</y><x1>3</x1><y1>4</y1></background>"
        "<info_text><x>2</x><y>1</y><x1>0</x1><y1>4</y1></info_text>"
        "<btn_close><up><x>0</x><y>0</y><x1>2</x1><y1>2</y1></up></btn_close>"
        "</skin>");
    std::string why;
    ASSERT_TRUE(LoadApplicationSkin(path, &why)) << why;
    const AppSkin &skin = GetAppSkin();
    EXPECT_EQ(skin.gfx, folder_.File("art.zpg"));
    EXPECT_EQ(skin.background.x, 1);
    EXPECT_EQ(skin.background.y1, 4);
    // An empty rectangle is kept as written, no failure.
    EXPECT_EQ(skin.infoText.x, 2);
    EXPECT_EQ(skin.infoText.x1, 0);
    EXPECT_EQ(skin.closeUp.x1, 2);
    EXPECT_EQ(skin.closeDown.x1, 0);
    EXPECT_EQ(GetAppSkinTexture()->GetImageWidth(), 4u);

    // Loaded once: a later call reads nothing.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    EXPECT_TRUE(LoadApplicationSkin(path));
    EXPECT_EQ(GetAppSkin().background.x, 1);
}

// Pictures are cut from the 4 x 4 image: one a pixel wider or taller is stored as all zeros,
// so no button is sized from it; one as large as the image is kept.
TEST_F(AppSkinGl, RectanglesLargerThanTheImageAreNoPictures) {
    WriteImage("art.zpg");
    const std::string path = WriteSkin(
        "<skin><gfx>art.zpg</gfx>"
        "<background><x>0</x><y>0</y><x1>4</x1><y1>4</y1></background>"
        "<info_text><x>0</x><y>0</y><x1>5</x1><y1>4</y1></info_text>"
        "<btn_start_conversion><up><x>1</x><y>-1</y><x1>2</x1><y1>4</y1></up>"
        "<down><x>0</x><y>0</y><x1>1</x1><y1>1</y1></down></btn_start_conversion>"
        "</skin>");
    std::string why;
    ASSERT_TRUE(LoadApplicationSkin(path, &why)) << why;
    const AppSkin &skin = GetAppSkin();
    const auto corners = [](const AppSkinRect &r) {
        return std::vector<int>{r.x, r.y, r.x1, r.y1};
    };
    EXPECT_EQ(corners(skin.background), (std::vector<int>{0, 0, 4, 4}));
    EXPECT_EQ(corners(skin.infoText), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(corners(skin.startUp), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(AppSkinRectHeight(skin.startUp), 0);
    EXPECT_EQ(corners(skin.startDown), (std::vector<int>{0, 0, 1, 1}));
}

TEST(AppSkinTest, ReadAppSkinRectStoresWhatItReads) {
    struct Case {
        std::string text;
        bool ok;
        AppSkinRect want;
    };
    const std::string huge = "99999999999999999999";  // read as the int range's edge
    const Case cases[] = {
        {"<x>2</x><y>3</y><x1>12</x1><y1>23</y1>", true, {2, 3, 12, 23}},
        {"<x>2</x><y>3</y><x1>0</x1><y1>23</y1>", false, {2, 3, 0, 23}},
        {"<x>2</x><y>3</y><x1>9</x1>", false, {2, 3, 9, 0}},
        {"", false, {0, 0, 0, 0}},
        // No size: stored as all zeros.
        {"<x>12</x><y>3</y><x1>2</x1><y1>23</y1>", false, {0, 0, 0, 0}},
        {"<x>-" + huge + "</x><y>3</y><x1>" + huge + "</x1><y1>23</y1>", false, {0, 0, 0, 0}},
        {"<x>2</x><y>-2147483648</y><x1>9</x1><y1>2147483647</y1>", false, {0, 0, 0, 0}},
        {"<x>0</x><y>0</y><x1>32769</x1><y1>1</y1>", false, {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        AppSkinRect rect{7, 7, 7, 7};
        EXPECT_EQ(ReadAppSkinRect(&rect, c.text), c.ok);
        EXPECT_EQ(rect.x, c.want.x);
        EXPECT_EQ(rect.y, c.want.y);
        EXPECT_EQ(rect.x1, c.want.x1);
        EXPECT_EQ(rect.y1, c.want.y1);
    }
}

// Rectangles made by code as well as read: a size that is no picture is 0, never a wrapped
// or negative number.
TEST(AppSkinTest, SizesOfRectanglesThatAreNoPictureAreZero) {
    const struct {
        AppSkinRect rect;
        int width, height;
    } rows[] = {
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 0, 0},
        {{INT32_MAX, 0, INT32_MIN, 5}, 0, 0},
        {{5, 5, 2, 2}, 0, 0},
        {{0, 0, 32768, 32768}, 32768, 32768},
        {{-3, -2, 5, 7}, 8, 9},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(AppSkinRectWidth(row.rect), row.width) << row.rect.x << " " << row.rect.x1;
        EXPECT_EQ(AppSkinRectHeight(row.rect), row.height) << row.rect.y << " " << row.rect.y1;
    }
}

}  // namespace
