// Painting the tree under Xvfb: parents before children, each clipped to its parent, scrolled
// by its parent's camera, hidden with its parent, and re-created after a resize.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "gl/gl_obj.h"
#include "gl/gl_state.h"
#include "gl/matrix.h"
#include "tests/gl/gl_harness.h"
#include "tests/widgets/window_test_support.h"
#include "widgets/widget_draw.h"

namespace {

using test::EventLog;
using test::Events;
using test::GLHarness;
using test::Rgba;

// Fills its whole viewport with one colour.
class ColourWindow : public test::RecordingWindow {
public:
    ColourWindow(const std::string &name, EventLog *log, Rgba colour)
        : RecordingWindow(name, log), colour_(colour) {}

    void OnPaint(GLWindow *window, GLCamera *camera, int pass) override {
        RecordingWindow::OnPaint(window, camera, pass);
        if (!quad_) {
            struct Vertex {
                uint8_t r, g, b, a;
                float x, y, z;
            };
            const float e = 10.0f;  // far beyond the window's units: the viewport cuts it
            const Vertex v[4] = {{colour_.r, colour_.g, colour_.b, 255, -e, -e, 0},
                                 {colour_.r, colour_.g, colour_.b, 255, e, -e, 0},
                                 {colour_.r, colour_.g, colour_.b, 255, -e, e, 0},
                                 {colour_.r, colour_.g, colour_.b, 255, e, e, 0}};
            quad_ = std::make_unique<GLObj>();
            quad_->SetVertexData(v, 4, GL_TRIANGLE_STRIP, GL_C4UB_V3F);
        }
        quad_->Draw();
    }

private:
    Rgba colour_;
    std::unique_ptr<GLObj> quad_;
};

const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

class WindowPaintGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(harness_.Ok()); }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        GLWindowManager::Guard hold;
        EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 0u);
    }

    ColourWindow *Make(const std::string &name, Rgba colour, int w, int h, GLWindow *parent, int x,
                       int y) {
        GLWindowManager::Guard hold;
        auto *window = new ColourWindow(name, &log_, colour);
        window->Create(GL_RGBA, w, h, false, true, true, parent);
        window->Move(x, y);
        return window;
    }
    void Frame() {
        harness_.Clear(0, 0, 0);
        GLWindowManager::FramePass();
    }
    bool Is(int x, int y, const Rgba &colour) {
        const Rgba seen = harness_.ReadPixel(x, y);
        EXPECT_TRUE(test::Near(seen, colour, 2)) << "at " << x << "," << y << ": " << int(seen.r)
                                                 << " " << int(seen.g) << " " << int(seen.b);
        return test::Near(seen, colour, 2);
    }

    GLHarness harness_;
    EventLog log_;
};

TEST_F(WindowPaintGl, ChildrenPaintOverParentsClippedToThem) {
    ColourWindow *parent = Make("parent", kRed, 100, 100, nullptr, 50, 50);
    ColourWindow *child = Make("child", kGreen, 50, 50, parent, 80, 80);
    Frame();
    Is(100, 100, kRed);
    Is(140, 140, kGreen);  // the 20 x 20 overlap, painted after the parent
    Is(149, 149, kGreen);
    Is(160, 160, kBlack);  // the child's part outside the parent
    Is(150, 140, kBlack);
    Is(49, 49, kBlack);
    Is(50, 50, kRed);

    // Moving the parent's camera up scrolls the child 10 pixels down.
    parent->GetCamera()->SetEye(0, 0.2f, 2.4142137f);
    parent->GetCamera()->SetTarget(0, 0.2f, 0);
    Frame();
    Is(140, 135, kRed);
    Is(140, 145, kGreen);

    // A child scrolled wholly out of its parent is not painted at all.
    child->Move(200, 10);
    Frame();
    const int paints = child->paints;
    Frame();
    EXPECT_EQ(child->paints, paints);

    // A hidden parent hides its children.
    child->Move(10, 10);
    Frame();
    EXPECT_GT(child->paints, paints);
    parent->SetVisible(false);
    const int before = child->paints;
    Frame();
    Is(70, 70, kBlack);
    EXPECT_EQ(child->paints, before);
}

TEST_F(WindowPaintGl, ResizeRecreatesTheSurface) {
    ColourWindow *w = Make("w", kBlue, 100, 100, nullptr, 300, 50);
    Frame();
    Is(390, 140, kBlue);
    Is(450, 60, kBlack);
    log_.Take();
    w->Resize(200, 50);
    Frame();
    EXPECT_EQ(log_.Take(), (Events{"w.Resize"}));
    EXPECT_EQ(w->GetOffScreen().width, 200);
    Is(450, 60, kBlue);
    Is(390, 140, kBlack);
}

TEST_F(WindowPaintGl, PassWithoutWindowsLeavesStateAlone) {
    GLStateViewport(1, 2, 30, 40);
    ASSERT_TRUE(harness_.Env().GetDepthTest());
    GLWindowManager::FramePass();
    int viewport[4];
    GLStateGetViewport(viewport);
    EXPECT_EQ(viewport[2], 30);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_TRUE(GLStateIsEnabled(GL_DEPTH_TEST));

    // With windows, the pass ends on the full screen with the depth test back on.
    Make("w", kBlue, 10, 10, nullptr, 0, 0);
    GLWindowManager::FramePass();
    GLStateGetViewport(viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 485);
    EXPECT_TRUE(GLStateIsEnabled(GL_DEPTH_TEST));
}

// An embedded window paints itself and its children into a surface of its own, drawn on the
// screen as one quad tinted with the surface colour. A child that moves has the surface redrawn;
// per-frame translations and rotations apply to the next frame only, and a rotated window is
// not hit until then.
TEST_F(WindowPaintGl, EmbeddedWindowShowsItsSurface) {
    // The surface quad is drawn in the screen's view, which the program's start hook sets up;
    // the process-wide view goes back as it was for the tests that follow.
    struct KeptView {
        float saved[16];
        KeptView() { Mat4Copy(ViewMatrix(), saved); }
        ~KeptView() { Mat4Copy(saved, ViewMatrix()); }
    } kept;
    GLCamera::Default()->MarkDirty();
    GLCamera::Default()->Apply();
    ColourWindow *w = Make("w", kRed, 100, 60, nullptr, 300, 200);
    ColourWindow *child = Make("child", kGreen, 40, 20, w, 10, 10);
    w->SetEmbedded(true);
    Frame();
    // The child, set up after its parent in that pass, has the surface redrawn in the next.
    Frame();
    Is(380, 250, kRed);
    Is(330, 220, kGreen);  // the child, inside the surface
    Is(295, 230, kBlack);
    EXPECT_EQ(w->GetSurfaceSize(), (std::pair{100, 60}));
    EXPECT_EQ(child->GetSurfaceSize(), (std::pair{100, 60}));

    child->Move(50, 30);
    Frame();
    Is(330, 220, kRed);
    Is(370, 240, kGreen);

    // The tint modulates the surface: red at half strength.
    const uint32_t half = PackRgba(128, 255, 255, 255);
    for (const auto &tint :
         {std::function<void()>([&] { w->SetSurfaceColour(128, 255, 255, 255); }),
          std::function<void()>([&] {
              w->SetSurfaceColour(&half);
              w->SetSurfaceColour(static_cast<const uint32_t *>(nullptr));
          })}) {
        w->SetSurfaceColour(255, 255, 255, 255);
        tint();
        EXPECT_EQ(w->GetSurfaceColour(), half);
        Frame();
        Is(310, 250, Rgba{128, 0, 0, 255});
    }
    w->SetSurfaceColour(255, 255, 255, 255);

    // Moved by a quarter of the screen's height to the right, for one frame.
    w->AddTranslation(0.5f, 0, 0);
    Frame();
    Is(310, 250, kBlack);
    Is(300 + 121 + 10, 250, kRed);
    Frame();
    Is(310, 250, kRed);

    // A quarter turn about its centre (350, 230) stands the 100 x 60 surface upright.
    const struct {
        const char *name;
        std::function<void()> turn;
        bool turned;
    } turns[] = {
        {"no angle", [&] { w->AddRotation(0, 0, 0); }, false},
        {"degrees", [&] { w->AddRotation(0, 0, 90); }, true},
        {"radians", [&] { w->AddRotationRad(0, 0, 1.5707964f); }, true},
    };
    const Point probe{320, 215};
    for (const auto &t : turns) {
        SCOPED_TRACE(t.name);
        t.turn();
        EXPECT_EQ(GLWindowManager::WindowAt(probe), t.turned ? nullptr : w);
        Frame();
        Is(350, 230 - 45, t.turned ? kRed : kBlack);
        Is(350 - 45, 230, t.turned ? kBlack : kRed);
        EXPECT_EQ(GLWindowManager::WindowAt(probe), w);
    }
    // A window that is not embedded takes no per-frame transforms.
    ColourWindow *plain = Make("plain", kBlue, 50, 50, nullptr, 600, 50);
    Frame();
    plain->AddRotation(0, 0, 45);
    plain->AddTranslation(0.5f, 0, 0);
    EXPECT_EQ(GLWindowManager::WindowAt({625, 75}), plain);
    Frame();
    Is(625, 75, kBlue);
    Is(605, 55, kBlue);
}

}  // namespace
