// The device list: parsing the icon file (inheritance of attributes inside a category, category
// order and names, what makes a file unusable, where the atlas lies), both encoded file forms,
// icon sizes per category and the atlas texture coordinates; and the text the parser is never
// given: nested too deep, too many attributes, markup and characters it could read otherwise
// than the depth check does.

#include "ui/main_window/device_icons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/tag_text.h"
#include "tests/gl/gl_harness.h"
#include "tests/gl/image_fixtures.h"
#include "tests/support/test_support.h"

namespace {

struct Icon {
    int32_t dev, x1, y1, x2, y2, category;
    std::string name;
};

std::vector<Icon> Icons(const DeviceIconFile &file) {
    std::vector<Icon> out;
    for (const DeviceIconRecord &r : file.records)
        out.push_back({r.deviceId, r.x1, r.y1, r.x2, r.y2, r.category, r.categoryName});
    return out;
}

bool operator==(const Icon &a, const Icon &b) {
    return a.dev == b.dev && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2 &&
           a.category == b.category && a.name == b.name;
}

std::ostream &operator<<(std::ostream &out, const Icon &i) {
    return out << "{" << i.dev << " " << i.x1 << "," << i.y1 << "-" << i.x2 << "," << i.y2
               << " cat " << i.category << " '" << i.name << "'}";
}

TEST(DeviceIconsTest, AttributesCarryOverWithinACategoryAndStartAtZeroInTheNext) {
    const std::string xml =
        "<?xml version=\"1.0\"?>\n<root><gfx>atlas.zpg</gfx>"
        "<icons item=\"Phone\">"
        "<icon dev=\"38\" x1=\"2\" y1=\"4\" x2=\"98\" y2=\"210\"/>"
        "<icon dev=\"39\" x1=\"102\" x2=\"198\"/>"  // y1 and y2 from the icon before
        "<icon x1=\"oops\" x2=\"12abc\"/>"          // dev kept; words read 0, digits count
        "</icons>"
        "<icons>"  // no name; nothing inherited from the category before
        "<icon x2=\"50\"/>"
        "</icons>"
        "<icons item=\"Audio\"><icon dev=\"51\" x1=\"1\" y1=\"1\" x2=\"2\" y2=\"2\"/></icons>"
        "</root>";
    DeviceIconFile file;
    ASSERT_TRUE(ParseDeviceIcons(xml, "/data", &file));
    EXPECT_EQ(file.gfx, "/data/atlas.zpg");
    const std::vector<Icon> want = {
        {38, 2, 4, 98, 210, 0, "Phone"}, {39, 102, 4, 198, 210, 0, "Phone"},
        {39, 0, 4, 12, 210, 0, "Phone"}, {0, 0, 0, 50, 0, 1, ""},
        {51, 1, 1, 2, 2, 2, "Audio"},
    };
    EXPECT_EQ(Icons(file), want);
}

TEST(DeviceIconsTest, FilesWithoutTheirPartsAreRefused) {
    struct Case {
        const char *what;
        const char *xml;
        bool ok;
        const char *gfx;
    };
    const Case cases[] = {
        {"no root", "<top><gfx>a.zpg</gfx><icons/></top>", false, ""},
        {"no gfx", "<root><icons item=\"x\"/></root>", false, ""},
        {"no icons", "<root><gfx>a.zpg</gfx></root>", false, ""},
        {"malformed", "<root><gfx>a.zpg</gfx><icons>", false, ""},
        {"empty", "", false, ""},
        {"an empty category is a category", "<root><gfx>a.zpg</gfx><icons/></root>", true,
         "/d/a.zpg"},
        {"a folder of its own stays", "<root><gfx>/art/a.zpg</gfx><icons/></root>", true,
         "/art/a.zpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeviceIconFile file;
        file.gfx = "untouched";
        EXPECT_EQ(ParseDeviceIcons(c.xml, "/d", &file), c.ok);
        EXPECT_EQ(file.gfx, c.ok ? c.gfx : "untouched");
    }
}

std::string Repeat(const std::string &unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += unit;
    return out;
}

std::string Nested(int depth) {
    return Repeat("<icon>", depth) + Repeat("</icon>", depth);
}

// A list whose one category holds `inside`.
std::string ListAround(const std::string &inside) {
    return "<root><gfx>icons.zpg</gfx><icons item=\"Phone\">" + inside + "</icons></root>";
}

TEST(DeviceIconsTest, TextThatCannotGoToTheParser) {
    const std::string shipped = [] {
        TagText doc;
        doc.LoadEncoded(std::string(MORVANE_TEST_DATA_DIR) + "/" + kDeviceIconFileName);
        return doc.GetText();
    }();
    ASSERT_FALSE(shipped.empty());
    std::string attributes;
    for (int i = 0; i < kMaxDeviceListAttributes; ++i)
        attributes += " a" + std::to_string(i) + "='1'";
    const struct {
        const char *what;
        std::string xml;
        bool fits;
    } rows[] = {
        {"the shipped list", shipped, true},
        {"a declaration, a comment holding tags, UTF-8 names",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- <icons> <icon/> -->"
         "<root><gfx>a.zpg</gfx><icons item=\"T\xc3\xa9l\xc3\xa9phones \xe2\x98\x8e\">"
         "<icon dev=\"1\" x1='2' y1=\"a>b\"/></icons></root>",
         true},
        {"character data holding tags", ListAround("<![CDATA[" + Repeat("<icon>", 99) + "]]>"),
         true},
        {"as deep as allowed", Nested(kMaxDeviceListDepth), true},
        {"a declaration in capitals, references, a document type with quoted '>'",
         "<?XML version='1.0' Encoding=\"UTF-8\" standalone='yes'?>"
         "<!DOCTYPE root [<!ENTITY e \"a>b\">]><?pi x='>'?>" +
             ListAround("<icon dev=\"&#51;&#x33;\"/>&amp;&#x;"),
         true},
        {"as many attributes as allowed", ListAround("<icon" + attributes + "/>"), true},
        {"one level too deep", Nested(kMaxDeviceListDepth + 1), false},
        {"one attribute too many", ListAround("<icon" + attributes + " b='1'/>"), false},
        // The parser would nest 99 levels in each of these.
        {"end tags in attribute values", Repeat("<icon x=\"</icon>\">", 99), false},
        {"end tags in comments", Repeat("<icon><!--</icon>-->", 99), false},
        {"a quoted '/>'", Repeat("<icon x=\"/>\">", 99), false},
        {"end tags outside every element", Repeat("</icon>", 99) + Nested(99), false},
        {"end tags in a declaration", "<r>" + Repeat("<?xml version=\"></a>\"?><a>", 99), false},
        {"elements behind a quoted '>' in other markup", "<r>" + Repeat("<!x '>'<a>", 99), false},
        {"a declaration whose quotes are not its values'",
         "<?xml a=\"b version='c\" ><!--'>" + Nested(99), false},
        {"a declaration value opened by another value's closing quote",
         "<?xml a=\"x version=\" ><!--\">" + Nested(99), false},
        {"end tags in a character reference", Repeat("<icon>&#x</icon>x;", 99), false},
        {"end tags in a decimal character reference", Repeat("<icon>&#</icon>#1;", 99), false},
        {"an attribute value run on by a character reference",
         Repeat("<icon a=\"&#x\"></icon>x;\">", 99), false},
        {"end tags behind a character cut short", Repeat("<icon>\xf0</icon>", 99), false},
        {"a character cut short by the end", ListAround("") + "\xe2\x82", false},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(DeviceListFitsParser(row.xml), row.fits) << row.what;
        DeviceIconFile file;
        if (!row.fits) {
            EXPECT_FALSE(ParseDeviceIcons(row.xml, "/d", &file)) << row.what;
        }
    }
}

// The text ends in the first byte of a four-byte character, and behind its end the string
// still holds the bytes of a longer text. The parser would take them as the rest of the
// character and the document, and find a category that is not there.
TEST(DeviceIconsTest, BytesPastTheEndOfTheTextNeverReachTheParser) {
    std::string xml = "<root><gfx>a.zpg</gfx><icons item=\"Real\"/>\xf0";
    const size_t end = xml.size();
    xml += std::string(1, '\0') + "xx<icons item=\"Ghost\"/></root>";
    xml.resize(end);
    DeviceIconFile file;
    EXPECT_FALSE(ParseDeviceIcons(xml, "/d", &file));
    EXPECT_TRUE(file.records.empty());
}

class DeviceIconFileTest : public ::testing::Test {
protected:
    void TearDown() override { ResetDeviceIconsForTests(); }
    std::string Write(const std::string &text, const std::string &name, bool legacy = false) {
        TagText doc;
        doc.SetText(text);
        const std::string path = folder_.File(name);
        EXPECT_TRUE(legacy ? doc.SaveLegacy(path) : doc.SaveEncoded(path));
        return path;
    }
    test::TempFolder folder_;
};

// Nesting that would overflow the parser's stack (200,000 levels) or take it many seconds
// (20,000) is refused before it parses, from either encoded form; also behind markup that the
// parser ends elsewhere than a scan treating every quote as a quote would.
TEST_F(DeviceIconFileTest, DeepListsAreRefusedBeforeTheyParse) {
    const struct {
        const char *what;
        std::string text;
    } rows[] = {
        {"200,000 levels", ListAround(Nested(200000))},
        {"20,000 levels", ListAround(Nested(20000))},
        {"100,000 levels behind a declaration",
         "<?xml a=\"b version='c\" ><!--'>" + ListAround(Nested(100000))},
        {"100,000 levels through character references",
         "<root><gfx>a.zpg</gfx>" + Repeat("<icons>&#x</icons>x;", 100000)},
    };
    for (const auto &row : rows) {
        for (const bool legacy : {false, true}) {
            SCOPED_TRACE(std::string(row.what) + (legacy ? " legacy" : " rotated"));
            EXPECT_FALSE(LoadDeviceIcons(Write(row.text, "deep.xml", legacy)));
            EXPECT_FALSE(HasDeviceIconRecords());
        }
    }
}

// The first icon of each category sizes the category's icons; corners whose difference is no
// size give the default size, as a list without icons does.
TEST_F(DeviceIconFileTest, IconSizesThatAreNoPictureGiveTheDefaultSize) {
    const struct {
        const char *icon;
        int width, height;
    } rows[] = {
        {"x1='-2147483648' x2='2147483647' y1='0' y2='9'", kDefaultDeviceIconWidth,
         kDefaultDeviceIconHeight},
        {"x1='2147483647' x2='-2147483648' y1='0' y2='9'", kDefaultDeviceIconWidth,
         kDefaultDeviceIconHeight},
        {"x1='0' x2='9' y1='-2147483648' y2='2147483647'", kDefaultDeviceIconWidth,
         kDefaultDeviceIconHeight},
        {"x1='98' x2='2' y1='0' y2='206'", kDefaultDeviceIconWidth, kDefaultDeviceIconHeight},
        {"x1='0' x2='32769' y1='0' y2='9'", kDefaultDeviceIconWidth, kDefaultDeviceIconHeight},
        {"x1='-5' x2='32763' y1='0' y2='32768'", 32768, 32768},
        {"x1='2' x2='90' y1='4' y2='200'", 88, 196},
    };
    std::string text = "<root><gfx>icons.zpg</gfx>";
    for (const auto &row : rows)
        text += std::string("<icons><icon dev='1' ") + row.icon + "/><icon/></icons>";
    ASSERT_TRUE(LoadDeviceIcons(Write(text + "</root>", "sizes.xml")));
    for (int category = 0; category < static_cast<int>(std::size(rows)); ++category) {
        int count = 0;
        const DeviceIconSize size = GetDeviceIconSize(category, &count);
        EXPECT_EQ(count, 2) << rows[category].icon;
        EXPECT_EQ(size.width, rows[category].width) << rows[category].icon;
        EXPECT_EQ(size.height, rows[category].height) << rows[category].icon;
    }
}

// Once the atlas is loaded it bounds the icons cut from it.
TEST_F(DeviceIconFileTest, IconsLargerThanTheAtlasTakeTheDefaultSizeOnceItIsLoaded) {
    test::GLHarness harness;
    ASSERT_TRUE(harness.Ok());
    ASSERT_TRUE(test::WritePng(folder_.File("icons.zpg"), 8, 8, 4, std::vector<uint8_t>(256, 200)));
    const std::string path = Write(
        "<root><gfx>icons.zpg</gfx>"
        "<icons><icon dev='1' x1='0' y1='0' x2='9' y2='8'/></icons>"
        "<icons><icon dev='2' x1='0' y1='0' x2='8' y2='8'/></icons>"
        "<icons><icon dev='3' x1='1' y1='0' x2='2' y2='9'/></icons></root>",
        "atlas.xml");
    ASSERT_TRUE(LoadDeviceIcons(path));
    int count = 0;
    EXPECT_EQ(GetDeviceIconSize(0, &count).width, 9);  // only the largest image bounds it yet
    ASSERT_TRUE(EnsureDeviceIconsLoaded(path));
    const struct {
        int width, height;
    } want[] = {{kDefaultDeviceIconWidth, kDefaultDeviceIconHeight},
                {8, 8},
                {kDefaultDeviceIconWidth, kDefaultDeviceIconHeight}};
    for (int category = 0; category < 3; ++category) {
        const DeviceIconSize size = GetDeviceIconSize(category, &count);
        EXPECT_EQ(size.width, want[category].width) << category;
        EXPECT_EQ(size.height, want[category].height) << category;
    }
    ResetDeviceIconsForTests();  // frees the atlas while the display is still there
}

// A record measured against the loaded atlas gets its own part of the texture, past the rows a
// texture larger than its image holds above the image: the coordinates its icon is drawn with.
TEST_F(DeviceIconFileTest, ARecordTakesItsCoordinatesFromTheLoadedAtlas) {
    test::GLHarness harness;
    ASSERT_TRUE(harness.Ok());
    ASSERT_TRUE(test::WritePng(folder_.File("icons.zpg"), 300, 100, 4,
                               std::vector<uint8_t>(300 * 100 * 4, 200)));
    ASSERT_TRUE(EnsureDeviceIconsLoaded(
        Write("<root><gfx>icons.zpg</gfx><icons>"
              "<icon dev='1' x1='10' y1='20' x2='110' y2='70'/></icons></root>",
              "atlas.xml")));
    const GLTex *atlas = GetDeviceIconAtlas();
    const float tw = static_cast<float>(atlas->GetTextureWidth());
    const float th = static_cast<float>(atlas->GetTextureHeight());
    ASSERT_GE(tw, 300.0f);
    ASSERT_GE(th, 100.0f);
    const DeviceIconRecord loaded = GetDeviceIconRecords().front();
    DeviceIconRecord record = loaded;
    record.tex = TexCoords();
    ComputeDeviceIconTexCoords(&record);
    // Rows counted from the texture's top: the padding, then the image's own rows.
    EXPECT_FLOAT_EQ(record.tex.leftS * tw, 10.0f);
    EXPECT_FLOAT_EQ(record.tex.rightS * tw, 110.0f);
    EXPECT_FLOAT_EQ((1.0f - record.tex.topT) * th, th - 100.0f + 20.0f);
    EXPECT_FLOAT_EQ((1.0f - record.tex.bottomT) * th, th - 100.0f + 70.0f);
    EXPECT_FLOAT_EQ(record.tex.leftS, loaded.tex.leftS);
    EXPECT_FLOAT_EQ(record.tex.topT, loaded.tex.topT);
    ResetDeviceIconsForTests();  // frees the atlas while the display is still there
}

TEST_F(DeviceIconFileTest, BothEncodedFormsLoadAndNameTheCategoriesInOrder) {
    TagText doc;
    doc.SetText(
        "<root><gfx>icons.zpg</gfx>"
        "<icons item=\"Phone\"><icon dev=\"38\" x1=\"0\" y1=\"0\" x2=\"96\" y2=\"206\"/>"
        "<icon dev=\"39\"/><icon dev=\"40\"/></icons>"
        "<icons item=\"Player\"><icon dev=\"9\" x1=\"0\" y1=\"0\" x2=\"88\" y2=\"206\"/></icons>"
        "<icons item=\"Empty\"/>"
        "</root>");
    const std::string rotated = folder_.File("rotated.xml");
    const std::string legacy = folder_.File("legacy.xml");
    ASSERT_TRUE(doc.SaveEncoded(rotated));
    ASSERT_TRUE(doc.SaveLegacy(legacy));

    for (const std::string &path : {rotated, legacy}) {
        SCOPED_TRACE(path);
        ResetDeviceIconsForTests();
        ASSERT_TRUE(LoadDeviceIcons(path));
        EXPECT_EQ(GetDeviceCategoryNames(), (std::vector<std::string>{"Phone", "Player"}));
        EXPECT_EQ(FirstDeviceOfCategory(1), 9);
        EXPECT_EQ(FirstDeviceOfCategory(2), -1);

        int count = -1;
        DeviceIconSize size = GetDeviceIconSize(0, &count);
        EXPECT_EQ(count, 3);
        EXPECT_EQ(size.width, 96);
        size = GetDeviceIconSize(1, &count);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(size.width, 88);
        // A category without icons takes the first icon's size.
        size = GetDeviceIconSize(2, &count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(size.width, 96);
        EXPECT_EQ(size.height, 206);
    }
    // A file that does not load keeps what was read before.
    EXPECT_FALSE(LoadDeviceIcons(folder_.File("missing.xml")));
    EXPECT_EQ(GetDeviceIconRecords().size(), 4u);
}

TEST_F(DeviceIconFileTest, WithoutRecordsTheSizeIsTheDefault) {
    int count = 7;
    const DeviceIconSize size = GetDeviceIconSize(0, &count);
    EXPECT_EQ(size.width, kDefaultDeviceIconWidth);
    EXPECT_EQ(size.height, kDefaultDeviceIconHeight);
}

TEST(DeviceIconsTest, TextureCoordinatesSkipThePaddingAboveTheImage) {
    // A 300 x 100 image in a 512 x 128 texture: 28 rows of padding above it.
    DeviceIconRecord record;
    record.x1 = 0;
    record.y1 = 0;
    record.x2 = 300;
    record.y2 = 100;
    const TexCoords tc = DeviceIconTexCoords(record, 512, 128, 100);
    EXPECT_FLOAT_EQ(tc.leftS, 0.0f);
    EXPECT_FLOAT_EQ(tc.rightS, 300.0f / 512.0f);
    EXPECT_FLOAT_EQ(tc.topT, 1.0f - 28.0f / 128.0f);
    EXPECT_FLOAT_EQ(tc.bottomT, 0.0f);
}

// Every category of the shipped list fits one 800-pixel page; a wider one would overlap the
// page before it.
TEST(DeviceIconsTest, ShippedCategoriesFitTheirPage) {
    const std::string path = std::string(MORVANE_TEST_DATA_DIR) + "/" + kDeviceIconFileName;
    ASSERT_TRUE(LoadDeviceIcons(path));
    const std::vector<std::string> names = GetDeviceCategoryNames();
    EXPECT_EQ(names.size(), 9u);
    for (int category = 0; category < static_cast<int>(names.size()); ++category) {
        SCOPED_TRACE(names[category]);
        int count = 0;
        const DeviceIconSize size = GetDeviceIconSize(category, &count);
        EXPECT_GT(count, 0);
        EXPECT_LE(size.width * count, 800);
    }
    ResetDeviceIconsForTests();
}

}  // namespace
