// The skin readers against thousands of generated and damaged files (fixed seeds): the widget
// skin, the application skin and the device list, from their text and from both encoded file
// forms. No crash, no sanitizer report, no hang; every size a reader hands on is one a picture
// can have (0 up to the largest image that loads), and the depth check never passes text that
// the XML parser nests deeper than it allows.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/tag_text.h"
#include "tests/support/fuzz_input.h"
#include "tests/support/test_support.h"
#include "ui/main_window/app_skin.h"
#include "ui/main_window/device_icons.h"
#include "widgets/skin.h"

namespace {

constexpr size_t kRuns = 3000;
constexpr size_t kMaxInputBytes = 16384;
constexpr size_t kMaxFileBytes = 4 * kMaxInputBytes;  // a text of that size in the legacy form

const std::vector<std::string> kNumbers = {
    "0",
    "1",
    "-1",
    "9",
    "32768",
    "32769",
    "-32768",
    "2147483647",
    "-2147483648",
    "2147483648",
    "-2147483649",
    "99999999999999999999",
    "-99999999999999999999",
    " 12",
    "+5",
    "0x10",
    "",
    "abc",
};

std::string Number(test::InputMutator &m) {
    if (m.OneIn(3)) return (m.OneIn(2) ? "-" : "") + m.Digits(22);
    return m.Pick(kNumbers);
}

std::string Element(const std::string &name, const std::string &text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// x, y, x1 and y1, each sometimes missing, in any order.
std::string Corners(test::InputMutator &m) {
    std::vector<std::string> parts;
    for (const char *name : {"x", "y", "x1", "y1"})
        if (!m.OneIn(8)) parts.push_back(Element(name, Number(m)));
    if (m.OneIn(4)) std::swap(parts[0], parts[m.Below(parts.size())]);
    std::string out;
    for (const std::string &part : parts) out += part;
    return out;
}

// The same element opened many times before it closes: the readers look a name up inside its
// parent's text, however deep.
std::string Deep(test::InputMutator &m, const std::string &name, const std::string &inside) {
    const size_t depth = m.OneIn(100) ? 1000 + m.Below(20000) : 1 + m.Below(40);
    std::string out;
    for (size_t i = 0; i < depth; ++i) out += "<" + name + ">";
    out += inside;
    for (size_t i = 0; i < depth; ++i) out += "</" + name + ">";
    return out;
}

std::string Colour(test::InputMutator &m) {
    static const std::vector<std::string> colours = {"FF800040", "ffffffff", "0x12",
                                                     "",         "zz",       "123456789ABCDEF0123"};
    return m.Pick(colours);
}

std::string GeneratedWidgetSkin(test::InputMutator &m) {
    std::string skin = Element("gfx", m.OneIn(10) ? "" : "art.png");
    skin += Element("font", Element("name", "face.ttf") + Element("size", Number(m)) +
                                Element("color", Colour(m)));
    static const std::vector<std::pair<std::string, std::vector<std::string>>> families = {
        {"progress_bar", {"back", "fwd"}},
        {"scroll_bar", {"back", "fwd"}},
        {"xclose_button", {}},
        {"tab_button", {}},
        {"combo_box", {"back", "btn_up", "btn_down"}},
        {"check_box", {"box", "check"}},
    };
    for (const auto &[family, pieces] : families) {
        if (m.OneIn(10)) continue;
        std::string text = pieces.empty() ? Corners(m) : "";
        for (const std::string &piece : pieces) text += Element(piece, Corners(m));
        text += Element("color1", Colour(m)) + Element("color2", Colour(m));
        skin += m.OneIn(8) ? Deep(m, family, text) : Element(family, text);
    }
    return m.OneIn(8) ? Deep(m, "skin", skin) : Element("skin", skin);
}

std::string GeneratedAppSkin(test::InputMutator &m) {
    std::string skin = Element("gfx", m.OneIn(10) ? "" : "art.zpg");
    for (const char *name : {"background", "info_text", "bg_desc"})
        if (!m.OneIn(6)) skin += Element(name, Corners(m));
    for (const char *name : {"btn_close", "btn_settings", "btn_video_settings",
                             "btn_start_conversion", "btn_pause_conversion", "btn_play"}) {
        if (m.OneIn(6)) continue;
        const std::string text = Element("up", Corners(m)) + Element("down", Corners(m));
        skin += m.OneIn(8) ? Deep(m, name, text) : Element(name, text);
    }
    return m.OneIn(8) ? Deep(m, "skin", skin) : Element("skin", skin);
}

// Markup that a scan of the tags could read otherwise than the parser does.
std::string Trap(test::InputMutator &m) {
    static const std::vector<std::string> traps = {
        "<!-- </icons> -->",
        "<![CDATA[</icon><icon>]]>",
        "<?xml version=\"1.0\"?>",
        "<?xml version=\"></icons>\"?>",
        "<!x \"></icon>\">",
        "<icon x=\"</icon>\">",
        "<icon x=\"/>\">",
        "\xf0</icon>",
        "\xe2\x82",
        "</icons>",
        "<icon>",
        "<icon/>",
        "&#x3C;",
        "&lt;/icon&gt;",
        "<_/>",
        "<\x80>",
        "< icon>",
        "<icon x='>'/>",
    };
    return m.Pick(traps);
}

// A quoted value made to be read otherwise by a scan than by the parser: either quote around
// the other one, a '>', a comment's start, an end tag or a character reference; now and then
// closed by the wrong quote or not at all.
std::string QuotedValue(test::InputMutator &m) {
    static const std::vector<std::string> insides = {
        "1.0",          ">",   "<!--", "-->", "'",      "\"",           "</icon>",   " version='",
        " encoding=\"", "]]>", "?>",   "",    "&#x3C;", "&#x</icon>x;", "&#</w>#1;", "&#x\"x;",
        "<w>"};
    const char quote = m.OneIn(2) ? '"' : '\'';
    const char other = quote == '"' ? '\'' : '"';
    std::string value(1, quote);
    for (size_t n = 1 + m.Below(3); n > 0; --n) value += m.Pick(insides);
    if (!m.OneIn(8)) value += m.OneIn(6) ? other : quote;
    return value;
}

// name=value pairs for a tag: names the parser knows in a declaration, names that begin like
// them and others; values quoted as above or bare.
std::string Attributes(test::InputMutator &m) {
    static const std::vector<std::string> names = {
        "version", "encoding", "standalone", "VERSION", "Encoding", "versionx", "a", "dev", "x1"};
    static const std::vector<std::string> blanks = {" ", "", "\t", "\n"};
    static const std::vector<std::string> equals = {"=", " = ", "=\n", ""};
    static const std::vector<std::string> bare = {"1", "a>b", "x'y", "/", "<!--"};
    std::string out;
    for (size_t n = m.Below(4); n > 0; --n)
        out += m.Pick(blanks) + m.Pick(names) + m.Pick(equals) +
               (m.OneIn(4) ? m.Pick(bare) : QuotedValue(m));
    return out;
}

// One piece of markup of any kind the parser knows, built to end where a scan could not guess:
// declarations, processing instructions, document types with an internal subset, other "<!",
// element tags, character data beside comments, character references.
std::string MarkupShape(test::InputMutator &m) {
    static const std::vector<std::string> declarations = {"<?xml", "<?XML", "<?xMl", "<?xmlns"};
    static const std::vector<std::string> ends = {"?>", ">", " ?>", "", "/>"};
    static const std::vector<std::string> inData = {"<!--", "-->", "</icon>", "<![CDATA[", ">", ""};
    static const std::vector<std::string> references = {
        "&#x</w>x;", "&#</w>#2;", "&#x41;", "&#65;", "&#x;", "&#x4", "&amp;", "&#xx;"};
    switch (m.Below(8)) {
        case 0:
        case 1:
            return m.Pick(declarations) + Attributes(m) + m.Pick(ends);
        case 2:
            return "<?pi" + Attributes(m) + m.Pick(ends);
        case 3:
            return "<!DOCTYPE root [<!ENTITY e " + QuotedValue(m) + ">" +
                   (m.OneIn(2) ? "<!--" + QuotedValue(m) + "-->" : "") + "]>";
        case 4:
            return "<!x" + Attributes(m) + ">";
        case 5:
            return "<icon" + Attributes(m) + (m.OneIn(2) ? "/>" : ">");
        case 6:
            return "<![CDATA[" + m.Pick(inData) + "]]>" + (m.OneIn(2) ? "" : "<!--") +
                   m.Pick(inData) + "-->";
        default:
            return m.Pick(references);
    }
}

// A few shapes, then elements opened a little or very deep: the depth the check counts behind
// them must never be less than the parser's.
std::string ShapesThenNesting(test::InputMutator &m) {
    std::string out;
    for (size_t n = 1 + m.Below(3); n > 0; --n) out += MarkupShape(m);
    const size_t depth = m.OneIn(50) ? 1000 + m.Below(20000) : m.Below(40);
    for (size_t i = 0; i < depth; ++i) out += m.OneIn(12) ? MarkupShape(m) : "<w>";
    return out;
}

std::string GeneratedDeviceList(test::InputMutator &m) {
    std::string xml = m.OneIn(4) ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" : "";
    if (m.OneIn(3)) xml += ShapesThenNesting(m);
    xml += "<root>" + Element("gfx", "icons.zpg");
    static const std::vector<std::string> names = {"Phone", "T\xc3\xa9l\xc3\xa9phones", "",
                                                   "\xe2\x98\x8e"};
    for (size_t category = m.Below(6); category > 0; --category) {
        std::string icons;
        for (size_t icon = m.Below(6); icon > 0; --icon) {
            std::string tag = "<icon";
            for (const char *name : {"dev", "x1", "y1", "x2", "y2"})
                if (!m.OneIn(4)) tag += std::string(" ") + name + "=\"" + Number(m) + "\"";
            icons += tag + "/>";
            if (m.OneIn(8)) icons += Trap(m);
            if (m.OneIn(8)) icons += ShapesThenNesting(m);
        }
        std::string element = "<icons item=\"" + m.Pick(names) + "\">" + icons + "</icons>";
        if (m.OneIn(10)) {
            // Icons wrapped in elements of another name, a little or very deep.
            const size_t depth = m.OneIn(5) ? 1000 + m.Below(20000) : 1 + m.Below(60);
            std::string open, close;
            for (size_t i = 0; i < depth; ++i) {
                open += m.OneIn(20) ? Trap(m) : "<w>";
                close += "</w>";
            }
            element = open + element + close;
        }
        xml += element;
    }
    return xml + "</root>";
}

// How deep the parser nested elements, read from the tree it built (it keeps what it built
// before an error).
int ElementDepth(const TiXmlNode *top) {
    int deepest = 0;
    std::vector<std::pair<const TiXmlNode *, int>> todo = {{top, 0}};
    while (!todo.empty()) {
        const auto [node, depth] = todo.back();
        todo.pop_back();
        deepest = std::max(deepest, depth);
        for (const TiXmlNode *child = node->FirstChild(); child; child = child->NextSibling())
            if (child->ToElement()) todo.push_back({child, depth + 1});
    }
    return deepest;
}

// Encoded files as the program finds them on disk: recent documents written in either form by
// the program's own writer, then copies of their bytes, most of them damaged.
class EncodedFiles {
public:
    explicit EncodedFiles(std::string path) : path_(std::move(path)) {}

    const std::string &Path() const { return path_; }

    // Writes the file for this run: now and then `text` encoded afresh (the writer syncs each
    // file to the disk, too slow for every run), else a copy of an earlier one. False when
    // there is nothing to write yet.
    bool Write(test::InputMutator &m, const std::string &text) {
        if (pool_.size() < 2 || m.OneIn(32)) {
            TagText doc;
            doc.SetText(text);
            if (m.OneIn(2) ? doc.SaveLegacy(path_) : doc.SaveEncoded(path_)) {
                std::string bytes = test::ReadFile(path_);
                if (bytes.size() <= kMaxFileBytes) pool_.push_back(std::move(bytes));
                if (pool_.size() > 16) pool_.erase(pool_.begin());
                return true;
            }
        }
        if (pool_.empty()) return false;
        std::string bytes = m.Pick(pool_);
        if (m.OneIn(3)) {
            m.OverwriteAlignedField(bytes, 4);
        } else if (!m.OneIn(4)) {
            bytes = m.Mutate(bytes, {"ZEN2"}, kMaxFileBytes);
        }
        return test::WriteFile(path_, bytes);
    }

    // The text as the program reads it from the file of this run; empty when it does not load.
    std::string Read(test::InputMutator &m, const std::string &text) {
        TagText read;
        return Write(m, text) && read.LoadEncoded(path_) ? read.GetText() : "";
    }

private:
    std::string path_;
    std::vector<std::string> pool_;
};

// A size that a reader handed on: a picture's, or none.
::testing::AssertionResult IsPictureSize(int64_t width, int64_t height) {
    if (width >= 0 && width <= kMaxImageDimension && height >= 0 && height <= kMaxImageDimension)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << width << " x " << height;
}

// Inputs for one reader: generated ones, damaged copies of earlier ones and splices of two.
class InputSource {
public:
    InputSource(uint64_t seed, std::string (*generate)(test::InputMutator &),
                std::vector<std::string> tokens)
        : m_(seed), generate_(generate), tokens_(std::move(tokens)) {}

    std::string Next() {
        std::string input;
        if (pool_.empty() || m_.OneIn(3)) {
            input = generate_(m_);
            if (input.size() < kMaxInputBytes) pool_.push_back(input);
            if (pool_.size() > 64) pool_.erase(pool_.begin());
        } else if (m_.OneIn(8)) {
            input = m_.Splice(m_.Pick(pool_), m_.Pick(pool_));
        } else {
            input = m_.Mutate(m_.Pick(pool_), tokens_, kMaxInputBytes);
        }
        return input;
    }
    test::InputMutator &Mutator() { return m_; }

private:
    test::InputMutator m_;
    std::string (*generate_)(test::InputMutator &);
    std::vector<std::string> tokens_;
    std::vector<std::string> pool_;
};

const std::vector<std::string> kTagTokens = {
    "<skin>", "</skin>", "<x>",        "</x>",        "<x1>",
    "</x1>",  "<y1>",    "</y1>",      "<back>",      "</back>",
    "<gfx>",  "-",       "2147483647", "-2147483648", "99999999999999999999",
    "0",
};

TEST(SkinFilesFuzz, WidgetSkinPiecesAreEmptyOrPictureSized) {
    InputSource source(0x5c1a, GeneratedWidgetSkin, kTagTokens);
    test::TempFolder folder;
    EncodedFiles files(folder.File("skin_gfx.xml"));
    for (test::FuzzBudget budget(kRuns); budget.Next();) {
        const size_t run = budget.Done() - 1;
        std::string text = source.Next();
        if (source.Mutator().OneIn(3)) text = files.Read(source.Mutator(), text);
        SkinDescription d;
        if (!ParseSkin(text, "/d", &d)) continue;
        for (const SkinRect &r : d.rects) {
            if (r.x1 == 0 || r.y1 == 0) {
                ASSERT_EQ(r.width, 0) << "run " << run;
                ASSERT_EQ(r.height, 0) << "run " << run;
                continue;
            }
            ASSERT_EQ(r.width, int64_t{r.x1} - r.x) << "run " << run;
            ASSERT_EQ(r.height, int64_t{r.y1} - r.y) << "run " << run;
            ASSERT_TRUE(IsPictureSize(r.width, r.height)) << "run " << run;
        }
        const SkinRect &back = d.Rect(SkinPiece::ProgressBack);
        ASSERT_TRUE(back.x1 != 0 && back.y1 != 0) << "run " << run;
    }
}

TEST(SkinFilesFuzz, ApplicationSkinRectanglesArePictureSizedOrNone) {
    std::vector<std::string> tokens = kTagTokens;
    tokens.insert(tokens.end(), {"<up>", "</up>", "<down>", "<btn_play>", "</btn_play>"});
    InputSource source(0xa995, GeneratedAppSkin, tokens);
    test::TempFolder folder;
    EncodedFiles files(folder.File("mogfx.xml"));
    for (test::FuzzBudget budget(kRuns); budget.Next();) {
        const size_t run = budget.Done() - 1;
        std::string text = source.Next();
        if (source.Mutator().OneIn(3)) text = files.Read(source.Mutator(), text);
        AppSkin skin;
        if (!ParseAppSkin(text, "/d", &skin)) continue;
        for (const AppSkinRect *r :
             {&skin.background, &skin.infoText, &skin.bgDesc, &skin.closeUp, &skin.closeDown,
              &skin.settingsUp, &skin.settingsDown, &skin.videoSettingsUp, &skin.videoSettingsDown,
              &skin.startUp, &skin.startDown, &skin.pauseUp, &skin.pauseDown, &skin.playUp,
              &skin.playDown}) {
            ASSERT_TRUE(IsPictureSize(AppSkinRectWidth(*r), AppSkinRectHeight(*r)))
                << "run " << run;
            // A rectangle kept with both far corners is a picture itself.
            if (r->x1 != 0 && r->y1 != 0) {
                ASSERT_TRUE(IsPictureSize(int64_t{r->x1} - r->x, int64_t{r->y1} - r->y))
                    << "run " << run;
            }
        }
    }
}

TEST(SkinFilesFuzz, DeviceListsParseWithinTheDepthAndGivePictureSizes) {
    InputSource source(
        0xd1c0, GeneratedDeviceList,
        {"<icons>", "</icons>",      "<icon ",    "/>",    "\"",         "'",
         "<!--",    "-->",           "<",         "</",    ">",          "=\"-2147483648\"",
         "\xf0",    "\xe2\x82\xac",  "<![CDATA[", "<?xml", " version='", "&#x",
         "x;",      "<!DOCTYPE r [", "]>",        "?>",    "<w>"});
    test::TempFolder folder;
    EncodedFiles files(folder.File("icons_device.xml"));
    test::InputMutator &m = source.Mutator();
    size_t fitting = 0, loaded = 0;
    for (test::FuzzBudget budget(kRuns); budget.Next();) {
        const size_t run = budget.Done() - 1;
        const std::string xml = source.Next();
        // Where the check vouches for a text, the parser nests no deeper than the check
        // counted, not only no deeper than the limit: a scan that reads markup otherwise than
        // the parser shows here at any depth.
        const int bound = DeviceListDepthBound(xml, kMaxDeviceListDepth);
        if (bound >= 0 && bound <= kMaxDeviceListDepth) {
            ++fitting;
            TiXmlDocument doc;
            doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
            ASSERT_LE(ElementDepth(&doc), bound) << "run " << run << "\n" << xml.substr(0, 4000);
        }
        DeviceIconFile parsed;
        if (ParseDeviceIcons(xml, "/d", &parsed)) {
            for (size_t i = 1; i < parsed.records.size(); ++i)
                ASSERT_GE(parsed.records[i].category, parsed.records[i - 1].category)
                    << "run " << run;
        }

        if (!m.OneIn(3) || !files.Write(m, xml)) continue;
        ResetDeviceIconsForTests();
        if (!LoadDeviceIcons(files.Path())) continue;
        ++loaded;
        if (!HasDeviceIconRecords()) continue;
        const std::vector<DeviceIconRecord> records = GetDeviceIconRecords();
        for (int category = 0; category <= records.back().category; ++category) {
            int count = -1;
            const DeviceIconSize size = GetDeviceIconSize(category, &count);
            ASSERT_TRUE(IsPictureSize(size.width, size.height)) << "run " << run;
            ASSERT_GE(count, 0) << "run " << run;
        }
    }
    ResetDeviceIconsForTests();
    // The generated lists reach the parser and the readers, not only the refusals.
    EXPECT_GT(fitting, 0u);
    EXPECT_GT(loaded, 0u);
}

}  // namespace
