/*
 * Reads the application skin document into an AppSkin, loads its image into one shared texture and
 * publishes both. ParseAppSkin turns the document text into an image path and rectangles.
 * LoadApplicationSkin reads the file, parses it, loads the image, zeroes rectangles the image
 * cannot hold, then writes the single global and sets the loaded flag last. Readers check that
 * flag first, so they get either the finished skin or an empty one, never a half-written copy.
 */
#include "ui/main_window/app_skin.h"

#include <atomic>
#include <initializer_list>
#include <utility>

#include "platform/string_helpers.h"
#include "platform/tag_text.h"

namespace {

// Written by LoadApplicationSkin before `g_loaded` turns true and only read afterwards.
AppSkin g_skin;
// Set only after g_skin is complete. This release store, paired with the acquire load in
// IsAppSkinLoaded, is what lets readers use g_skin without a lock.
std::atomic<bool> g_loaded{false};

// Never freed: buttons may still draw from it while static destructors run.
GLTex &Texture() {
    static GLTex *texture = new GLTex();
    return *texture;
}

// Lets each failure path record its reason and return false in one statement. A null why just
// drops the reason.
bool Fail(std::string *why, const char *reason) {
    if (why) *why = reason;
    return false;
}

// A button's "up" and "down" pictures inside its own element.
void ReadButton(TagText &skin, const char *name, AppSkinRect *up, AppSkinRect *down) {
    TagText element;
    // A missing button element reaches ReadAppSkinRect as empty text. Its false result is ignored,
    // as for the three plain rectangles.
    element.SetText(skin.GetValue(name));
    ReadAppSkinRect(up, element.GetValue("up"));
    ReadAppSkinRect(down, element.GetValue("down"));
}

// Every rectangle of the skin.
constexpr AppSkinRect AppSkin::*kRects[] = {
    &AppSkin::background,   &AppSkin::infoText,        &AppSkin::bgDesc,
    &AppSkin::closeUp,      &AppSkin::closeDown,       &AppSkin::settingsUp,
    &AppSkin::settingsDown, &AppSkin::videoSettingsUp, &AppSkin::videoSettingsDown,
    &AppSkin::startUp,      &AppSkin::startDown,       &AppSkin::pauseUp,
    &AppSkin::pauseDown,    &AppSkin::playUp,          &AppSkin::playDown,
};

// Pictures are cut from the image, so one larger than the image is no picture. Rectangles
// without x1 or y1 keep what the file said, as they were read.
void FitRectsToImage(AppSkin *skin, uint32_t imageWidth, uint32_t imageHeight) {
    for (AppSkinRect AppSkin::*member : kRects) {
        AppSkinRect &rect = skin->*member;
        // Such a rectangle has no size to test, so it keeps its raw values; {5, 5, 0, 40} stays as
        // read.
        if (rect.x1 == 0 || rect.y1 == 0) continue;
        int32_t width = 0, height = 0;
        // Tested against the real image: with a 256 x 128 image, a rectangle reaching x1 = 300 is
        // refused and becomes all zeros.
        if (!ImageRectSize(rect, imageWidth, imageHeight, &width, &height)) rect = {};
    }
}

}  // namespace

bool ReadAppSkinRect(AppSkinRect *rect, const std::string &elementText) {
    SkinRect read;
    // *rect is written even when the read fails, so a false return comes with whatever
    // ReadSkinRect filled in.
    const bool ok = ReadSkinRect(&read, elementText);
    *rect = {read.x, read.y, read.x1, read.y1};
    return ok;
}

bool ParseAppSkin(const std::string &documentText, const std::string &folder, AppSkin *out,
                  std::string *why) {
    TagText document;
    document.SetText(documentText);
    TagText skin;
    skin.SetText(document.GetValue("skin"));
    if (skin.GetText().empty()) return Fail(why, "the application skin has no skin element");

    AppSkin s;
    s.gfx = skin.GetValue("gfx");
    if (s.gfx.empty()) return Fail(why, "the application skin names no image");
    // Only a bare name gets the folder; "a.png" with folder "data" becomes "data", a separator,
    // then "a.png".
    if (!folder.empty() && s.gfx.find(kPathSep) == std::string::npos)
        s.gfx = AddTrailingSlash(folder) + s.gfx;

    for (const auto &[name, rect] :
         {std::pair{"background", &s.background}, std::pair{"info_text", &s.infoText},
          std::pair{"bg_desc", &s.bgDesc}})
        ReadAppSkinRect(rect, skin.GetValue(name));
    ReadButton(skin, "btn_close", &s.closeUp, &s.closeDown);
    ReadButton(skin, "btn_settings", &s.settingsUp, &s.settingsDown);
    ReadButton(skin, "btn_video_settings", &s.videoSettingsUp, &s.videoSettingsDown);
    ReadButton(skin, "btn_start_conversion", &s.startUp, &s.startDown);
    ReadButton(skin, "btn_pause_conversion", &s.pauseUp, &s.pauseDown);
    ReadButton(skin, "btn_play", &s.playUp, &s.playDown);
    *out = std::move(s);
    return true;
}

bool LoadApplicationSkin(const std::string &path, std::string *why) {
    // Checked first, so a second call neither rereads the file nor reloads the texture.
    if (IsAppSkinLoaded()) return true;
    TagText document;
    if (!document.LoadEncoded(path)) return Fail(why, "the application skin cannot be read");
    AppSkin skin;
    if (!ParseAppSkin(document.GetText(), GetFolderPath(path), &skin, why)) return false;
    GLTex &texture = Texture();
    if (!texture.LoadFromFile(skin.gfx))
        return Fail(why, "the application skin's image does not load");
    FitRectsToImage(&skin, texture.GetImageWidth(), texture.GetImageHeight());
    // Written only after the image has loaded, so any earlier failure leaves the published skin as
    // it was.
    g_skin = std::move(skin);
    g_loaded.store(true, std::memory_order_release);
    return true;
}

bool LoadApplicationSkin(const char *path) {
    // A null path is a plain failure, with no reason reported.
    return path && LoadApplicationSkin(std::string(path));
}

bool IsAppSkinLoaded() {
    return g_loaded.load(std::memory_order_acquire);
}

const AppSkin &GetAppSkin() {
    static const AppSkin empty;
    // Before loading, callers get a static all-zero skin instead of g_skin.
    return IsAppSkinLoaded() ? g_skin : empty;
}

GLTex *GetAppSkinTexture() {
    return &Texture();
}

TexCoords AppSkinTexCoords(const AppSkinRect &rect) {
    if (!IsAppSkinLoaded()) return {};
    const GLTex &texture = Texture();
    // The texture can be larger than the image, which sits in its bottom rows, so both sizes and
    // the image height are needed.
    return ImageRectTexCoords(rect, texture.GetTextureWidth(), texture.GetTextureHeight(),
                              texture.GetImageHeight());
}

void ResetAppSkinForTests() {
    // The flag drops first, so readers turn to the empty skin before g_skin is cleared.
    g_loaded.store(false, std::memory_order_release);
    g_skin = AppSkin();
    Texture().Release();
}
