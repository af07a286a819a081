// morvane-artgen: draws every picture of the data folder from the plain skin sources.
//
//   morvane-artgen --sources DIR --font REGULAR.ttf --bold BOLD.ttf --data OUT --art ARTDIR
//   morvane-artgen --preview FILE --sources DIR --font REGULAR.ttf --bold BOLD.ttf --data DATA
//                  --art ARTDIR
//
// The first form writes the skin atlases and pictures into OUT and the window icons and Info
// banner into ARTDIR; the second composes the review sheet from those finished files.

#include <cstdio>
#include <map>
#include <string>

#include "assets/generator/art_style.h"

namespace {

struct Output {
    std::string name;
    art::Image image;
    bool opaque;
};

int Fail(const std::string &message) {
    fprintf(stderr, "morvane-artgen: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char **argv) {
    std::map<std::string, std::string> args;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0) return Fail("unexpected argument " + key);
        args[key.substr(2)] = argv[i + 1];
    }
    if (argc % 2 == 0) return Fail("every option takes one value");
    for (const char *needed : {"sources", "font", "bold", "data"}) {
        if (args.count(needed) == 0) return Fail(std::string("missing --") + needed);
    }

    art::SkinSources sources;
    std::string error;
    if (!art::LoadSkinSources(args["sources"], &sources, &error)) return Fail(error);
    for (const art::DeviceIcon &icon : sources.icons) {
        if (!art::HasDeviceArt(icon.device)) {
            return Fail("no picture for device " + std::to_string(icon.device));
        }
    }
    const art::Fonts fonts(args["font"], args["bold"]);
    if (!fonts.ok()) return Fail("cannot load the fonts");

    {
        // Tab captions are centred on 80 px tabs in the skin font; keep a few pixels of air.
        art::Canvas scratch(1, 1);
        for (const art::DeviceIcon &icon : sources.icons) {
            if (fonts.Width(scratch.cr(), art::Face::kRegular, art::kSkinFontSize,
                            icon.categoryName) > 74) {
                return Fail("tab caption too wide: " + icon.categoryName);
            }
        }
    }

    if (args.count("art") == 0) return Fail("missing --art");
    if (args.count("preview") != 0) {
        if (!art::DrawPreview(sources, args["data"], args["art"], fonts, args["preview"], &error)) {
            return Fail(error);
        }
        return 0;
    }
    const std::string data = args["data"] + "/";
    const std::string artDir = args["art"] + "/";
    std::vector<Output> outputs;
    outputs.push_back({data + "skin_gfx.zpg", art::DrawWidgetSkin(sources.widget, fonts), false});
    outputs.push_back({data + "mogfx.zpg", art::DrawAppSkin(sources.app, fonts), false});
    outputs.push_back(
        {data + "icons_device.zpg", art::DrawDeviceIcons(sources.icons, fonts), false});
    outputs.push_back({data + "desk.zpg", art::DrawDesk(fonts), true});
    outputs.push_back({data + "bg_path.zpg", art::DrawPathBackground(), true});
    outputs.push_back({data + "btnhelp.zpg", art::DrawHelpButton(fonts), false});
    outputs.push_back({data + "vp_gfx.zpg", art::DrawPlayerStrip(), false});
    for (int size : {16, 32, 48, 128}) {
        outputs.push_back({artDir + "window_icon_" + std::to_string(size) + ".png",
                           art::DrawWindowIcon(size), false});
    }
    outputs.push_back({artDir + "info_banner.png", art::DrawInfoBanner(fonts), true});
    for (const Output &out : outputs) {
        if (!art::WritePng(out.image, out.name, out.opaque, &error)) return Fail(error);
    }
    return 0;
}
