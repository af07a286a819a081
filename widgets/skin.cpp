/*
 * Reads a tag-text skin file into a SkinDescription, loads the image it names into one shared
 * texture, and publishes both for widgets to query. LoadSkin drives the steps in order: ParseSkin
 * reads the pieces and colours through ReadFamily, ReadSinglePiece, ReadSkinRect and
 * ReadSkinColours. Next the image loads, FitPiecesToImage checks each piece against it, and the
 * texture coordinates are computed. Publication writes g_skin and then sets g_loaded with release
 * order. Until then every getter answers from defaults. Once a skin is loaded, further loads do
 * nothing until ResetSkinForTests.
 */
#include "widgets/skin.h"

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "platform/small_helpers.h"
#include "platform/string_helpers.h"
#include "platform/tag_text.h"

namespace {

// Written by LoadSkin before `g_loaded` turns true and only read afterwards.
SkinDescription g_skin;
// Acquired by IsSkinLoaded, so a reader that sees true also sees the whole of g_skin.
std::atomic<bool> g_loaded{false};

// Never freed: widgets may still draw from it while static destructors run.
GLTex &Texture() {
    static GLTex *texture = new GLTex();
    return *texture;
}

const SkinDescription &Published() {
    // Until a skin loads, every query reads these defaults.
    static const SkinDescription defaults;
    return IsSkinLoaded() ? g_skin : defaults;
}

// Lets callers write return Fail(...): the reason is stored when a place for it is given, and the
// result is always false.
bool Fail(std::string *why, const char *reason) {
    if (why) *why = reason;
    return false;
}

// The -1 ends a run of digits in ReadSkinColour.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A name without a folder of its own is looked up beside the skin file.
std::string Resolve(const std::string &folder, const std::string &name) {
    // A name holding a path separator, or an empty folder, is used as given; otherwise the folder
    // with a trailing separator is put in front.
    if (folder.empty() || name.find(kPathSep) != std::string::npos) return name;
    return AddTrailingSlash(folder) + name;
}

void ReadFamily(TagText &skin, const char *family, SkinDescription *out,
                std::initializer_list<std::pair<const char *, SkinPiece>> pieces) {
    TagText element;
    // The family's element text; each named piece is a child element inside it.
    element.SetText(skin.GetValue(family));
    for (const auto &[name, piece] : pieces)
        ReadSkinRect(&out->Rect(piece), element.GetValue(name));
    // Colours come from the family element itself and go only to its first piece, such as
    // ScrollBack for the scroll bar.
    ReadSkinColours(&out->Rect(pieces.begin()->second), element.GetText());
}

ImageRect BoxOf(const SkinRect &rect) {
    return {rect.x, rect.y, rect.x1, rect.y1};
}

// A piece with unusable numbers reads as one the file never gave.
void Empty(SkinRect *rect) {
    rect->x = rect->y = rect->x1 = rect->y1 = 0;
    rect->width = rect->height = 0;
}

// Pieces are cut from the image, so one larger than the image is emptied. Pieces without x1 or
// y1 keep what the file said, as they were read.
void FitPiecesToImage(SkinDescription *d, uint32_t imageWidth, uint32_t imageHeight) {
    for (SkinRect &rect : d->rects) {
        // Pieces that ReadSkinRect refused have x1 or y1 of 0 and are left as they are.
        if (rect.x1 == 0 || rect.y1 == 0) continue;
        // The same size check as at parse, now against the loaded image's real width and height.
        if (!ImageRectSize(BoxOf(rect), imageWidth, imageHeight, &rect.width, &rect.height))
            Empty(&rect);
    }
}

// A family whose one piece is the element itself.
void ReadSinglePiece(TagText &skin, const char *family, SkinRect *rect) {
    const std::string text = skin.GetValue(family);
    ReadSkinRect(rect, text);
    ReadSkinColours(rect, text);
}

}  // namespace

bool ReadSkinColour(const std::string &text, uint8_t out[4]) {
    // Empty text leaves out untouched, so an absent colour keeps what was there.
    if (text.empty()) return false;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    // An optional 0x or 0X prefix after any leading blanks.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    uint32_t word = 0;
    // Reads digits up to the first non-hex character; past eight digits, the earliest ones shift
    // out of the 32-bit word.
    for (int digit; i < text.size() && (digit = HexDigit(text[i])) >= 0; ++i)
        word = word << 4 | static_cast<uint32_t>(digit);
    // High byte first: 80FF0010 gives 0x80, 0xFF, 0x00, 0x10, while FF alone gives 0, 0, 0, 0xFF.
    // Text with no digits still returns true with all four zero.
    out[0] = static_cast<uint8_t>(word >> 24);
    out[1] = static_cast<uint8_t>(word >> 16);
    out[2] = static_cast<uint8_t>(word >> 8);
    out[3] = static_cast<uint8_t>(word);
    return true;
}

bool ImageRectSize(const ImageRect &rect, int64_t maxWidth, int64_t maxHeight, int32_t *width,
                   int32_t *height) {
    // Computed in 64 bits so the difference of two int coordinates cannot overflow.
    const int64_t w = static_cast<int64_t>(rect.x1) - rect.x;
    const int64_t h = static_cast<int64_t>(rect.y1) - rect.y;
    // A box that is inverted, or wider or taller than the limit, fails and writes neither output.
    if (w < 0 || h < 0 || w > maxWidth || h > maxHeight) return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

bool ReadSkinRect(SkinRect *rect, const std::string &elementText) {
    TagText element;
    element.SetText(elementText);
    rect->x = StringToInt(element.GetValue("x"));
    rect->y = StringToInt(element.GetValue("y"));
    rect->x1 = StringToInt(element.GetValue("x1"));
    rect->y1 = StringToInt(element.GetValue("y1"));
    // A piece needs both x1 and y1; without them the call returns false and width and height keep
    // their old values.
    if (rect->x1 == 0 || rect->y1 == 0) return false;
    // The image is not known yet; no piece can be larger than the largest one that loads.
    if (ImageRectSize(BoxOf(*rect), kMaxImageDimension, kMaxImageDimension, &rect->width,
                      &rect->height))
        return true;
    // Unusable numbers, such as x1 below x or a box too large, zero the whole piece.
    Empty(rect);
    return false;
}

void ReadSkinColours(SkinRect *rect, const std::string &elementText) {
    TagText element;
    element.SetText(elementText);
    ReadSkinColour(element.GetValue("color1"), rect->colour1);
    ReadSkinColour(element.GetValue("color2"), rect->colour2);
}

bool ParseSkin(const std::string &documentText, const std::string &folder, SkinDescription *out,
               std::string *why) {
    TagText document;
    document.SetText(documentText);
    TagText skin;
    skin.SetText(document.GetValue("skin"));
    // Each required part is checked in turn and the first one missing gives the reason; out is
    // written only once every check passes.
    if (skin.GetText().empty()) return Fail(why, "the skin file has no skin element");

    SkinDescription d;
    d.gfx = skin.GetValue("gfx");
    if (d.gfx.empty()) return Fail(why, "the skin file names no image");
    d.gfx = Resolve(folder, d.gfx);

    TagText font;
    font.SetText(skin.GetValue("font"));
    d.fontName = font.GetValue("name");
    if (d.fontName.empty()) return Fail(why, "the skin file names no font");
    d.fontName = Resolve(folder, d.fontName);
    d.fontSize = StringToInt(font.GetValue("size"));
    ReadSkinColour(font.GetValue("color"), d.fontColour);

    ReadFamily(skin, "progress_bar", &d,
               {{"back", SkinPiece::ProgressBack}, {"fwd", SkinPiece::ProgressFwd}});
    const SkinRect &back = d.Rect(SkinPiece::ProgressBack);
    // Only the progress bar's back piece is required; every other piece may be empty.
    if (back.x1 == 0 || back.y1 == 0) return Fail(why, "the skin's progress bar piece is empty");
    ReadFamily(skin, "scroll_bar", &d,
               {{"back", SkinPiece::ScrollBack}, {"fwd", SkinPiece::ScrollFwd}});
    ReadSinglePiece(skin, "xclose_button", &d.Rect(SkinPiece::CloseButton));
    ReadSinglePiece(skin, "tab_button", &d.Rect(SkinPiece::Tab));
    ReadFamily(skin, "combo_box", &d,
               {{"back", SkinPiece::ComboBack},
                {"btn_up", SkinPiece::ComboButtonUp},
                {"btn_down", SkinPiece::ComboButtonDown}});
    ReadFamily(skin, "check_box", &d,
               {{"box", SkinPiece::CheckBox}, {"check", SkinPiece::CheckMark}});
    *out = d;
    return true;
}

TexCoords ImageRectTexCoords(const ImageRect &rect, uint32_t textureWidth, uint32_t textureHeight,
                             uint32_t imageHeight) {
    // A texture with no size gives default coordinates rather than dividing by zero.
    if (textureWidth == 0 || textureHeight == 0) return {};
    const float w = static_cast<float>(textureWidth);
    const float h = static_cast<float>(textureHeight);
    // The image fills the texture's bottom rows; the padding lies above it.
    const float pad = static_cast<float>(textureHeight) - static_cast<float>(imageHeight);
    TexCoords tc;
    tc.leftS = static_cast<float>(rect.x) / w;
    tc.rightS = static_cast<float>(rect.x1) / w;
    tc.bottomT = 1.0f - (pad + static_cast<float>(rect.y1)) / h;
    tc.topT = 1.0f - (pad + static_cast<float>(rect.y)) / h;
    return tc;
}

void ComputeSkinTexCoords(const GLTex &texture, SkinRect *rect) {
    rect->tex =
        ImageRectTexCoords({rect->x, rect->y, rect->x1, rect->y1}, texture.GetTextureWidth(),
                           texture.GetTextureHeight(), texture.GetImageHeight());
}

bool LoadSkin(const std::string &path, std::string *why) {
    // A loaded skin stays: a later call returns true without reading path.
    if (IsSkinLoaded()) return true;
    TagText document;
    if (!document.LoadEncoded(path)) return Fail(why, "the skin file cannot be read");
    SkinDescription d;
    if (!ParseSkin(document.GetText(), GetFolderPath(path), &d, why)) return false;
    GLTex &texture = Texture();
    // The shared texture loads before anything is published; a failure after this leaves it loaded
    // while the skin stays unpublished.
    if (!texture.LoadFromFile(d.gfx)) return Fail(why, "the skin image does not load");
    FitPiecesToImage(&d, texture.GetImageWidth(), texture.GetImageHeight());
    const SkinRect &back = d.Rect(SkinPiece::ProgressBack);
    // Checked again because fitting to the image may have emptied the required piece.
    if (back.x1 == 0 || back.y1 == 0)
        return Fail(why, "the skin's progress bar piece is larger than its image");
    // The coordinates need the texture's padded size, so they can only come after the load.
    for (SkinRect &rect : d.rects) ComputeSkinTexCoords(texture, &rect);
    // g_skin is written first, then the flag with release order, pairing with the acquire in
    // IsSkinLoaded.
    g_skin = d;
    g_loaded.store(true, std::memory_order_release);
    return true;
}

bool LoadSkin(const char *path) {
    // A null path fails without giving a reason.
    return path && LoadSkin(std::string(path));
}

bool IsSkinLoaded() {
    return g_loaded.load(std::memory_order_acquire);
}

void ResetSkinForTests() {
    // The flag is cleared before the description and the texture are reset, so the getters fall
    // back to their defaults.
    g_loaded.store(false, std::memory_order_release);
    g_skin = SkinDescription();
    Texture().Release();
}

const SkinRect &GetSkinRect(SkinPiece piece) {
    return Published().Rect(piece);
}

std::string GetSkinFontName() {
    return Published().fontName;
}

int GetSkinFontSize() {
    return Published().fontSize;
}

void GetSkinFontColour(uint8_t out[4]) {
    std::memcpy(out, Published().fontColour, 4);
}

GLTex *GetSkinTexture() {
    return &Texture();
}

int GetSkinTabHeight() {
    // Each of these heights falls back to a fixed default while no skin is loaded.
    return IsSkinLoaded() ? GetSkinRect(SkinPiece::Tab).height : kDefaultTabHeight;
}

int GetSkinComboButtonHeight() {
    return IsSkinLoaded() ? GetSkinRect(SkinPiece::ComboButtonUp).height
                          : kDefaultComboButtonHeight;
}

int GetSkinCheckBoxHeight() {
    return IsSkinLoaded() ? GetSkinRect(SkinPiece::CheckBox).height : kDefaultCheckBoxHeight;
}
