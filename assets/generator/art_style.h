#pragma once
// The one palette and the drawing entry points of the art generator. Changing the look of the
// program means changing this palette or one of the Draw functions and rebuilding.

#include <string>

#include "assets/generator/art_canvas.h"
#include "assets/generator/art_layout.h"
#include "assets/player_strip.h"

namespace art {

// Dark slate band (tabs, device strip, toolbar), light queue area, one accent.
inline constexpr uint32_t kBandTop = 0x1B242E;
inline constexpr uint32_t kBandBottom = 0x232F3B;
inline constexpr uint32_t kToolbar = 0x2C3947;
inline constexpr uint32_t kToolbarLight = 0x3A4858;
inline constexpr uint32_t kToolbarDark = 0x151C24;
inline constexpr uint32_t kField = 0x18212A;
inline constexpr uint32_t kFieldBorder = 0x4A5C6E;
inline constexpr uint32_t kSlate = 0x3C4E60;
inline constexpr uint32_t kSlateMid = 0x6B7C8D;
inline constexpr uint32_t kSlateLight = 0xAEBBC8;
inline constexpr uint32_t kBody = 0xE3E8ED;
inline constexpr uint32_t kPanel = 0xFAFBFC;
inline constexpr uint32_t kPanelBorder = 0xC5CED8;
inline constexpr uint32_t kPopup = 0xF4F6F8;
inline constexpr uint32_t kPopupHeader = 0xE2E8EE;
inline constexpr uint32_t kInk = 0x1A2430;
inline constexpr uint32_t kInkSoft = 0x4E5C6A;
inline constexpr uint32_t kAccent = 0x2F8CF0;
inline constexpr uint32_t kAccentTop = 0x43A0FA;
inline constexpr uint32_t kAccentDark = 0x1C6BC8;
inline constexpr uint32_t kDeviceBody = 0xE9EEF3;
inline constexpr uint32_t kDeviceEdge = 0xB9C5D1;
inline constexpr uint32_t kScreenTop = 0x2B5A8A;
inline constexpr uint32_t kScreenBottom = 0x183553;
inline constexpr uint32_t kCaptionSub = 0xB4C1CE;

// Texts drawn into the art; the program draws its own texts over the pieces.
inline constexpr double kSkinFontSize = 13;

// The player strip "vp_gfx.zpg": the places of its pictures are shared with the preview player.
constexpr Rect StripRect(const PlayerStripPiece &p) {
    return {p.x, p.y, p.x1, p.y1};
}
struct PlayerStrip {
    static constexpr Rect kClose = StripRect(player_strip::kClose);
    static constexpr Rect kClosePressed = StripRect(player_strip::kClosePressed);
    static constexpr Rect kPlay = StripRect(player_strip::kPlay);
    static constexpr Rect kPlayPressed = StripRect(player_strip::kPlayPressed);
    static constexpr Rect kPause = StripRect(player_strip::kPause);
    static constexpr Rect kPausePressed = StripRect(player_strip::kPausePressed);
    static constexpr Rect kSeekKnob = StripRect(player_strip::kSeekKnob);
    static constexpr Rect kTooltip = StripRect(player_strip::kTooltip);
    static constexpr int kWidth = player_strip::kWidth;
    static constexpr int kHeight = player_strip::kHeight;
};

Image DrawWidgetSkin(const RectMap &rects, const Fonts &fonts);
Image DrawAppSkin(const RectMap &rects, const Fonts &fonts);
Image DrawDeviceIcons(const std::vector<DeviceIcon> &icons, const Fonts &fonts);
bool HasDeviceArt(int device);

Image DrawDesk(const Fonts &fonts);
Image DrawPathBackground();
Image DrawHelpButton(const Fonts &fonts);
Image DrawPlayerStrip();
Image DrawWindowIcon(int size);
Image DrawInfoBanner(const Fonts &fonts);

// Mock of the main window built from the finished data files, followed by every atlas with its
// rectangles outlined and named.
bool DrawPreview(const SkinSources &sources, const std::string &dataFolder,
                 const std::string &artFolder, const Fonts &fonts, const std::string &outPath,
                 std::string *error);

}  // namespace art
