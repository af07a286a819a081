// The control bar as drawn on the virtual display, on both drawing paths: the strip's pictures
// at their places (the close button centred 50 pixels from the left and 21 from the top), the
// pressed and playing forms, the seek knob at the position, the band, and nothing at all once
// the controls have hidden themselves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/builtin_shaders.h"
#include "gl/font_registry.h"
#include "tests/gl/gl_harness.h"
#include "tests/widgets/widget_test_support.h"
#include "ui/preview/player_control_bar.h"
#include "widgets/widget_draw.h"

namespace {

using test::Rgba;

constexpr int kW = 800, kH = 485;
const Rgba kBackground{90, 120, 90, 255};

class PlayerBarGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gl_.Ok());
        ASSERT_EQ(GLBuiltinProgramsReady(), !test::GLHarness::FixedFunctionRun());
        gl_.Env().SetDepthTest(false);
        gl_.Env().DefaultCamera().Apply();
        FontRegistry::Init();
        const std::string data = MORVANE_TEST_DATA_DIR;
        ASSERT_TRUE(LoadPlayerSkin(data + "/vp_gfx.zpg", &bar_, data + "/font.ttf"));
        ASSERT_TRUE(strip_.Load(data + "/vp_gfx.zpg"));
        bar_.SetClock([](void *user) { return *static_cast<uint32_t *>(user); }, &now_);
        bar_.Layout(kW, kH);
        bar_.SetTitle("/videos/a.mp4");
        bar_.SetDuration(60000000);
    }
    void TearDown() override {
        bar_.Release();
        FontRegistry::Shutdown();
    }

    void Frame() {
        gl_.Clear(kBackground.r, kBackground.g, kBackground.b);
        bar_.Draw();
    }

    // The piece of the strip drawn with its top-left corner at (x, y): every pixel whose texel is
    // opaque shows the texel; with `over` known, every other pixel shows the texel blended over
    // it. The outermost ring is left out, where sampling may reach into the next piece.
    void ExpectPiece(const PlayerStripPiece &piece, int x, int y, const Rgba *over) {
        const std::vector<uint8_t> px = gl_.ReadPixels(x, y, piece.Width(), piece.Height());
        int compared = 0, wrong = 0;
        for (int j = 1; j < piece.Height() - 1; ++j) {
            for (int i = 1; i < piece.Width() - 1; ++i) {
                const Rgba texel = strip_.Texel(piece.x + i, piece.y + j);
                if (texel.a != 255 && !over) continue;
                const Rgba want = texel.a == 255 ? Rgba{texel.r, texel.g, texel.b, 255}
                                                 : test::Over(texel, 0xFFFFFFFFu, *over);
                const uint8_t *p = &px[(static_cast<size_t>(j) * piece.Width() + i) * 4];
                ++compared;
                if (test::Near({p[0], p[1], p[2], p[3]}, want, 4)) continue;
                if (wrong++ < 3)
                    ADD_FAILURE() << "at " << x + i << "," << y + j << " saw " << int(p[0]) << " "
                                  << int(p[1]) << " " << int(p[2]) << ", want " << int(want.r)
                                  << " " << int(want.g) << " " << int(want.b);
            }
        }
        EXPECT_GT(compared, 20);
    }

    test::GLHarness gl_;
    test::SkinImage strip_;
    PlayerControlBar bar_;
    uint32_t now_ = 1000;
};

TEST_F(PlayerBarGl, PiecesAtTheirPlacesInTheirStates) {
    // Close, at rest and held.
    Frame();
    ExpectPiece(player_strip::kClose, 35, 8, &kBackground);
    EXPECT_EQ(gl_.ReadPixel(200, 200), kBackground);
    // The band darkens the bottom 43 rows and nothing above them.
    const Rgba band = test::Over({0, 0, 0, 180}, 0xFFFFFFFFu, kBackground);
    EXPECT_TRUE(test::Near(gl_.ReadPixel(200, kH - 15), band, 3));
    EXPECT_TRUE(test::Near(gl_.ReadPixel(200, kH - 43), band, 3));
    EXPECT_EQ(gl_.ReadPixel(200, kH - 44), kBackground);
    bar_.HitTest(50, 21);
    Frame();
    ExpectPiece(player_strip::kClosePressed, 35, 8, &kBackground);

    // Play while stopped, pause while playing, each pressed while held; over the band.
    bar_.OnRelease(400, 300);
    Frame();
    ExpectPiece(player_strip::kPlay, 35, kH - 21 - 13, &band);
    bar_.HitTest(50, kH - 20);
    Frame();
    ExpectPiece(player_strip::kPlayPressed, 35, kH - 21 - 13, &band);
    bar_.OnRelease(50, kH - 20);
    ASSERT_TRUE(bar_.IsPlaying());
    Frame();
    ExpectPiece(player_strip::kPause, 35, kH - 21 - 13, &band);

    // The knob sits on the track at the position: a quarter of the way along it.
    bar_.SetPosition(15000000);
    Frame();
    ExpectPiece(player_strip::kSeekKnob, 250 - 8, kH - 8 - 8, nullptr);

    // Hidden after ten quiet seconds: nothing is drawn.
    now_ += PlayerControlBar::kHideAfterMs + 1;
    Frame();
    EXPECT_EQ(gl_.ReadPixel(200, kH - 15), kBackground);
    EXPECT_EQ(gl_.ReadPixel(50, 21), kBackground);
}

TEST_F(PlayerBarGl, LongTitleIsShortenedToTheTrack) {
    bar_.SetTitle("/videos/" + std::string(200, 'W') + ".mkv");
    Frame();
    const std::wstring shown = bar_.GetShownTitle();
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), L"...");
    // Drawn within the track's span: nothing of it left of x 100 or right of x 700.
    for (int y = kH - 42; y < kH - 20; ++y) {
        for (int x : {96, 97, 703, 704}) {
            const Rgba band = test::Over({0, 0, 0, 180}, 0xFFFFFFFFu, kBackground);
            EXPECT_TRUE(test::Near(gl_.ReadPixel(x, y), band, 3)) << x << "," << y;
        }
    }
    bar_.SetTitle("/videos/short.mkv");
    Frame();
    EXPECT_EQ(bar_.GetShownTitle(), L"short.mkv");
}

}  // namespace
