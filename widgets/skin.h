#pragma once
// The widget skin: one shared image that every skinned widget cuts its pieces from by pixel
// rectangles, two colours per widget family and one font, described by "skin_gfx.xml" in the
// data folder (an encoded tag-text document).
//
// Threads: LoadSkin and ResetSkinForTests belong to the render thread (the image becomes a
// texture). Every getter may be called from any thread: the description is written once,
// before IsSkinLoaded turns true, and never again, and a getter called before that returns the
// defaults. GetSkinTexture is for drawing, so render thread only.

#include <cstdint>
#include <string>

#include "gl/gl_tex.h"
#include "gl/image_file.h"

// The pieces of the skin, in the order their texture coordinates are computed.
enum class SkinPiece {
    ProgressBack,
    ProgressFwd,
    ScrollBack,
    ScrollFwd,
    CloseButton,
    Tab,
    ComboBack,
    ComboButtonUp,
    ComboButtonDown,
    CheckBox,
    CheckMark,
};
inline constexpr int kSkinPieceCount = static_cast<int>(SkinPiece::CheckMark) + 1;

// A rectangle of image pixels: (x, y) the top-left pixel, (x1, y1) the bottom-right one,
// exclusive, y counted from the image's top row.
struct ImageRect {
    int32_t x = 0, y = 0, x1 = 0, y1 = 0;
};

// x1 - x and y1 - y, worked out wide enough for any coordinates a file can hold. False, leaving
// *width and *height alone, for a rectangle turned inside out or wider or taller than
// maxWidth x maxHeight (the image it is cut from, or kMaxImageDimension before the image is
// known): such a rectangle is no picture.
bool ImageRectSize(const ImageRect &rect, int64_t maxWidth, int64_t maxHeight, int32_t *width,
                   int32_t *height);

// Where one picture lies in its texture: s across, t up, as OpenGL samples it.
struct TexCoords {
    float leftS = 0, bottomT = 0, rightS = 0, topT = 0;
};

// One piece of the skin. The first piece of a family also carries the family's two colours
// (R, G, B, A bytes).
struct SkinRect {
    int32_t width = 0, height = 0;  // set only when x1 and y1 are both non-zero
    int32_t x = 0, y = 0, x1 = 0, y1 = 0;
    TexCoords tex;
    uint8_t colour1[4] = {0, 0, 0, 0};
    uint8_t colour2[4] = {0, 0, 0, 0};
};

inline constexpr int kDefaultSkinFontSize = 12;
inline constexpr int kDefaultTabHeight = 32;
inline constexpr int kDefaultComboButtonHeight = 22;
inline constexpr int kDefaultCheckBoxHeight = 22;

// Everything the skin file says, with the image and font names made into paths.
struct SkinDescription {
    std::string gfx;
    std::string fontName;
    int fontSize = kDefaultSkinFontSize;
    uint8_t fontColour[4] = {255, 255, 255, 255};
    SkinRect rects[kSkinPieceCount];

    SkinRect &Rect(SkinPiece piece) { return rects[static_cast<int>(piece)]; }
    const SkinRect &Rect(SkinPiece piece) const { return rects[static_cast<int>(piece)]; }
};

// Reads a skin document's text. `folder` is put in front of image and font names that name no
// folder of their own ("" leaves them as they are). False, with the reason in *why when given,
// for a document without "skin", "gfx" or a font name, or with an empty progress back piece;
// the other pieces may be empty.
bool ParseSkin(const std::string &documentText, const std::string &folder, SkinDescription *out,
               std::string *why = nullptr);
// x, y, x1, y1 from the element's text, and width and height when x1 and y1 are both non-zero;
// true when they are. A piece whose size ImageRectSize refuses (inside out, or larger than any
// image) is emptied: all its numbers 0, false.
bool ReadSkinRect(SkinRect *rect, const std::string &elementText);
// colour1 and colour2 from the element's color1 and color2 texts (RRGGBBAA); an empty text
// leaves its colour as it was.
void ReadSkinColours(SkinRect *rect, const std::string &elementText);
// Eight hex digits RRGGBBAA into R, G, B, A bytes; leading blanks and a "0x" are skipped and
// longer texts keep their last 32 bits. False for an empty text, which changes nothing.
bool ReadSkinColour(const std::string &text, uint8_t out[4]);

// The texture coordinates of an image rectangle in a texture of textureWidth x textureHeight
// that holds an image imageHeight rows high in its bottom rows (as the texture loader pads).
// Zeros when the texture has no size.
TexCoords ImageRectTexCoords(const ImageRect &rect, uint32_t textureWidth, uint32_t textureHeight,
                             uint32_t imageHeight);
// The same for a skin piece in a loaded texture.
void ComputeSkinTexCoords(const GLTex &texture, SkinRect *rect);

// Loads the skin once: later calls return true at once. Render thread. A piece larger than the
// loaded image is emptied as ReadSkinRect empties an unusable one; when that is the progress
// back piece, the load fails. On failure nothing of the skin changes (the texture may hold the
// new image), and the reason goes to *why when given.
bool LoadSkin(const std::string &path, std::string *why = nullptr);
bool LoadSkin(const char *path);
bool IsSkinLoaded();
// Render thread, with no widget alive: forgets the skin and frees its texture, so a test can
// load another.
void ResetSkinForTests();

// The piece as loaded; a zeroed piece before the skin is loaded.
const SkinRect &GetSkinRect(SkinPiece piece);
std::string GetSkinFontName();
int GetSkinFontSize();
// R, G, B, A bytes.
void GetSkinFontColour(uint8_t out[4]);
GLTex *GetSkinTexture();
// The heights the tab, the combo box button and the check box take from the skin, with their
// defaults before it is loaded.
int GetSkinTabHeight();
int GetSkinComboButtonHeight();
int GetSkinCheckBoxHeight();
