#pragma once
// The application's own skin, "mogfx.xml" in the data folder: the popup background, the
// preferences overlay, the status strip of the per-file window and the pictures of the
// application's buttons (popup close, Preferences, a row's settings, Start, Pause, play), all
// cut by pixel rectangles from one shared image.
//
// Threads: LoadApplicationSkin and ResetAppSkinForTests belong to the render thread (the image
// becomes a texture). The getters may be called from any thread: the rectangles are written
// once, before IsAppSkinLoaded turns true, and never again; before that they read as zeros.
// Widgets built on any thread may borrow GetAppSkinTexture once the skin is loaded; drawing
// with it is the render thread's.

#include <string>

#include "gl/gl_tex.h"
#include "widgets/skin.h"

// A rectangle of the skin image: (x, y) its top-left pixel, (x1, y1) its bottom-right one,
// exclusive, y counted from the image's top row. The same shape as the widget skin's pictures,
// so one can be handed wherever the other is asked for.
using AppSkinRect = ImageRect;

inline constexpr const char *kAppSkinFileName = "mogfx.xml";

// The size of a picture; 0 x 0 for a rectangle that is no picture (inside out, or larger than
// any image), so no button or popup is ever sized from one.
inline int AppSkinRectWidth(const AppSkinRect &rect) {
    int32_t width = 0, height = 0;
    ImageRectSize(rect, kMaxImageDimension, kMaxImageDimension, &width, &height);
    return width;
}
inline int AppSkinRectHeight(const AppSkinRect &rect) {
    int32_t width = 0, height = 0;
    ImageRectSize(rect, kMaxImageDimension, kMaxImageDimension, &width, &height);
    return height;
}

// Everything "mogfx.xml" says, the image name made into a path.
struct AppSkin {
    std::string gfx;
    AppSkinRect background;  // the popups' background; its size is the popups' size
    AppSkinRect infoText;    // drawn over the background of the preferences window
    AppSkinRect bgDesc;      // behind the status lines of the per-file window
    AppSkinRect closeUp, closeDown;
    AppSkinRect settingsUp, settingsDown;  // the Preferences button's picture
    AppSkinRect videoSettingsUp, videoSettingsDown;
    AppSkinRect startUp, startDown;
    AppSkinRect pauseUp, pauseDown;
    AppSkinRect playUp, playDown;
};

// x, y, x1 and y1 (decimal) from the element's text. The values are stored as read when x1 or
// y1 is 0 (an empty picture, false); a rectangle whose size ImageRectSize refuses is stored as
// all zeros (false).
bool ReadAppSkinRect(AppSkinRect *rect, const std::string &elementText);
// Reads a skin document's text. `folder` is put in front of an image name without a folder of
// its own. False, with the reason in *why when given, for a document without "skin" or with an
// empty "gfx"; missing or empty rectangles are no failure.
bool ParseAppSkin(const std::string &documentText, const std::string &folder, AppSkin *out,
                  std::string *why = nullptr);

// Loads the skin once; later calls return true at once without reading. A rectangle larger
// than the loaded image is stored as all zeros. On failure nothing of the skin changes. Render
// thread.
bool LoadApplicationSkin(const std::string &path, std::string *why = nullptr);
bool LoadApplicationSkin(const char *path);
bool IsAppSkinLoaded();
// The rectangles as loaded; all zeros before.
const AppSkin &GetAppSkin();
GLTex *GetAppSkinTexture();
// Where a rectangle lies in the loaded texture; zeros before the skin is loaded.
TexCoords AppSkinTexCoords(const AppSkinRect &rect);
// Render thread, with no widget alive that borrows the texture.
void ResetAppSkinForTests();
