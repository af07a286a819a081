#pragma once
// Shared pieces of the widget tests:
//   - pointer actions on a window by name, through the window manager's dispatchers, at the
//     window's centre (so a skin that moves a control does not break a test);
//   - a screen under the virtual display with the project's own skin and font loaded, and the
//     skin image's texels for the colours a widget must show.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/font_registry.h"
#include "gl/image_file.h"
#include "gl/input_router.h"
#include "gl/text_base.h"
#include "tests/gl/gl_harness.h"
#include "widgets/skin.h"
#include "widgets/widget_draw.h"
#include "widgets/window_manager.h"
#include "widgets/window_manager_hooks.h"

namespace test {

// ---- pointer actions ----

inline Point CentreOf(GLWindow *window) {
    int r[4];
    window->GetScreenRect(r);
    return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
}

// A point of the screen no test window covers.
inline constexpr Point kOutside{790, 475};

inline void MovePointer(const Point &point) {
    GLWindowManager::OnMouseMove(point, 0);
}
inline void MoveOnto(GLWindow *window) {
    MovePointer(CentreOf(window));
}
inline void PressOn(GLWindow *window, int button = kInputButtonLeft) {
    MoveOnto(window);
    GLWindowManager::OnButtonDown(CentreOf(window), button, 0);
}
inline void ReleaseAt(const Point &point, int button = kInputButtonLeft) {
    GLWindowManager::OnButtonUp(point, button, 0);
}
inline void ReleaseOn(GLWindow *window, int button = kInputButtonLeft) {
    ReleaseAt(CentreOf(window), button);
}
inline void Click(GLWindow *window, int button = kInputButtonLeft) {
    PressOn(window, button);
    ReleaseOn(window, button);
}
// The second pointer set (no hover bookkeeping of its own).
inline void AltPressOn(GLWindow *window, int button = kInputButtonLeft) {
    GLWindowManager::OnAltButtonDown(CentreOf(window), button, 0);
}
inline void AltReleaseOn(GLWindow *window, int button = kInputButtonLeft) {
    GLWindowManager::OnAltButtonUp(CentreOf(window), button, 0);
}

// An input router on an environment, dispatching to the window manager as the program wires
// it, so that presses and wheel turns run through the router's hooks first. Remove it (destroy
// it) before the environment goes.
class RoutedInput {
public:
    explicit RoutedInput(GLEnv *env) : env_(env) {
        GLInstallWindowManager(nullptr, &router_);
        env_->SetInputRouter(&router_);
    }
    ~RoutedInput() { env_->SetInputRouter(nullptr); }
    RoutedInput(const RoutedInput &) = delete;
    RoutedInput &operator=(const RoutedInput &) = delete;

    GLInputRouter &Router() { return router_; }
    void Press(const Point &p, int button = kInputButtonLeft) {
        const POINT point{p.x, p.y};
        router_.OnButtonDown(button, &point, 0);
    }
    void Release(const Point &p, int button = kInputButtonLeft) {
        const POINT point{p.x, p.y};
        router_.OnButtonUp(button, &point, 0);
    }
    void Click(const Point &p, int button = kInputButtonLeft) {
        Press(p, button);
        Release(p, button);
    }
    void Move(const Point &p) {
        const POINT point{p.x, p.y};
        router_.OnMouseMove(&point, 0);
    }
    void Wheel(const Point &p, int notches) {
        const POINT point{p.x, p.y};
        router_.OnMouseWheel(&point, 0, notches);
    }
    // The second pointer set, through the router's own entry points for it.
    void AltPress(const Point &p, int button) {
        const POINT point{p.x, p.y};
        router_.OnAltButtonDown(button, &point, 0);
    }
    void AltRelease(const Point &p, int button) {
        const POINT point{p.x, p.y};
        router_.OnAltButtonUp(button, &point, 0);
    }
    void AltMove(const Point &p) {
        const POINT point{p.x, p.y};
        router_.OnAltMouseMove(&point, 0);
    }

private:
    GLEnv *env_;
    GLInputRouter router_;
};

// Counts clicks raised through a window's click callback and keeps the last user value.
struct ClickCounter {
    int clicks = 0;
    int lastButton = 0;
    void *lastUser = nullptr;
    static void OnClick(GLWindow *, int button, const Point *, int, void *user) {
        auto *self = static_cast<ClickCounter *>(user);
        ++self->clicks;
        self->lastButton = button;
        self->lastUser = user;
    }
};

// ---- colours ----

inline Rgba Unpacked(uint32_t packed) {
    uint8_t b[4];
    UnpackRgba(packed, b);
    return {b[0], b[1], b[2], b[3]};
}

// `src` modulated by `tint` and blended with its alpha over `dst`, as the toolkit blends.
inline Rgba Over(const Rgba &src, uint32_t tint, const Rgba &dst) {
    const Rgba t = Unpacked(tint);
    const float a = src.a / 255.0f * t.a / 255.0f;
    auto channel = [&](uint8_t s, uint8_t tc, uint8_t d) {
        return static_cast<uint8_t>(s * (tc / 255.0f) * a + d * (1.0f - a) + 0.5f);
    };
    return {channel(src.r, t.r, dst.r), channel(src.g, t.g, dst.g), channel(src.b, t.b, dst.b),
            255};
}

inline std::string ProjectSkinFile() {
    return std::string(MORVANE_TEST_DATA_DIR) + "/skin_gfx.xml";
}

// The skin image as decoded, addressed like the skin file: x, y from the top-left corner.
class SkinImage {
public:
    bool Load(const std::string &path) { return LoadImageFile(&image_, path.c_str()); }
    Rgba Texel(int x, int y) const {
        // Decoded rows run bottom row first.
        const int row = image_.height - 1 - y;
        const int bytes = image_.bitsPerPixel / 8;
        const uint8_t *p =
            image_.data.get() + (static_cast<size_t>(row) * image_.width + x) * bytes;
        return {p[0], p[1], p[2], static_cast<uint8_t>(bytes == 4 ? p[3] : 255)};
    }

private:
    ImageData image_;
};

// ---- a screen with the project's skin ----

// The harness's 800 x 485 window, the project's skin and font loaded, frames painted on the
// test thread (the render thread). Every test ends with no window left and no skin loaded.
class SkinnedScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(harness_.Ok());
        // Both drawing paths: the second run hides the shader extensions.
        ASSERT_EQ(GLBuiltinProgramsReady(), !GLHarness::FixedFunctionRun());
        FontRegistry::Init();
        std::string why;
        ASSERT_TRUE(LoadSkin(ProjectSkinFile(), &why)) << why;
        GLTex *texture = GetSkinTexture();
        ASSERT_TRUE(image_.Load(std::string(MORVANE_TEST_DATA_DIR) + "/skin_gfx.zpg"));
        ASSERT_GT(texture->GetTextureId(), 0u);
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        {
            GLWindowManager::Guard hold;
            EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 0u);
        }
        ResetSkinForTests();
        FontRegistry::Shutdown();
        GLTextSetGlobalScale(1, 1, 1);
    }

    // Builds a widget the way code off the render thread must: under the lock.
    template <typename W, typename... Args>
    W *Make(Args &&...args) {
        GLWindowManager::Guard hold;
        return new W(std::forward<Args>(args)...);
    }
    void Frame() {
        harness_.Clear(0, 0, 0);
        GLWindowManager::FramePass();
    }
    Rgba At(int x, int y) { return harness_.ReadPixel(x, y); }
    // The window's top-left pixel on the screen.
    static Point Origin(GLWindow *window) {
        int r[4];
        window->GetScreenRect(r);
        return {r[0], r[1]};
    }

    // Every pixel of the block (x, y, w, h) of the screen shows want(i, j), i and j counted
    // from the block's top-left pixel; reports the first few that do not.
    void ExpectBlock(int x, int y, int w, int h, const std::function<Rgba(int, int)> &want) {
        const std::vector<uint8_t> px = harness_.ReadPixels(x, y, w, h);
        int wrong = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const uint8_t *p = &px[(static_cast<size_t>(j) * w + i) * 4];
                const Rgba seen{p[0], p[1], p[2], p[3]};
                const Rgba expected = want(i, j);
                if (Near(seen, expected, 3)) continue;
                if (wrong++ < 3)
                    ADD_FAILURE() << "at " << x + i << "," << y + j << " saw " << int(seen.r) << " "
                                  << int(seen.g) << " " << int(seen.b) << ", want "
                                  << int(expected.r) << " " << int(expected.g) << " "
                                  << int(expected.b);
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels off in the block at " << x << "," << y;
    }
    // A piece drawn at its own size from (x, y), under `tint`, over what `below` gives; the
    // outermost ring is left out (filtering meets the piece's edges there).
    void ExpectPiece(const SkinRect &piece, int x, int y, uint32_t tint,
                     const std::function<Rgba(int, int)> &below = nullptr) {
        ExpectBlock(x + 1, y + 1, piece.width - 2, piece.height - 2, [&](int i, int j) {
            const Rgba under = below ? below(i + 1, j + 1) : Rgba{0, 0, 0, 255};
            return Over(image_.Texel(piece.x + i + 1, piece.y + j + 1), tint, under);
        });
    }
    Rgba Texel(const SkinRect &piece, int i, int j) const {
        return image_.Texel(piece.x + i, piece.y + j);
    }

    GLHarness harness_;
    SkinImage image_;
};

inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;

}  // namespace test
