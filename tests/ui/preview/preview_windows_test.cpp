// The windows a preview takes over get back exactly their own states, however the window list
// changes meanwhile: windows destroyed, windows made, and a new window at a freed one's address.

#include "ui/preview/preview_windows.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/widgets/window_test_support.h"

namespace {

// Windows that always live at one address, so a window made after one is freed takes its place.
class SameAddressWindow : public GLWindow {
public:
    static void *operator new(size_t size) {
        EXPECT_LE(size, sizeof(slot_));
        return slot_;
    }
    static void operator delete(void *) {}

private:
    alignas(std::max_align_t) static inline unsigned char slot_[4096];
};

class PreviewWindows : public test::HeadlessScreen {
protected:
    struct State {
        bool enabled, visible;
        bool operator==(const State &o) const {
            return enabled == o.enabled && visible == o.visible;
        }
    };
    template <typename W = test::RecordingWindow>
    GLWindow *MakeWith(GLWindow *parent, bool enabled, bool visible) {
        GLWindowManager::Guard hold;
        GLWindow *w;
        if constexpr (std::is_same_v<W, test::RecordingWindow>)
            w = new test::RecordingWindow("w", nullptr);
        else
            w = new W();
        w->Create(GL_RGBA, 40, 30, false, true, true, parent);
        w->SetEnabled(enabled);
        w->SetVisible(visible);
        return w;
    }
    static State Of(GLWindow *w) { return {w->IsEnabled(), w->IsVisible()}; }
};

TEST_F(PreviewWindows, EveryWindowGetsItsOwnStateBack) {
    GLWindow *panel = MakeWith(nullptr, true, true);
    std::vector<std::pair<GLWindow *, State>> kept = {
        {panel, {true, true}},
        {MakeWith(panel, false, true), {false, true}},
        {MakeWith(panel, true, false), {true, false}},
        {MakeWith(nullptr, false, false), {false, false}},
    };
    GLWindow *doomed = MakeWith(panel, false, true);
    GLWindow *reused = MakeWith<SameAddressWindow>(nullptr, false, false);
    Pass();

    PreviewWindowStates states;
    states.RecordAndDisable();
    EXPECT_EQ(states.Record().size(), 6u);
    for (const auto &[w, s] : kept) EXPECT_FALSE(w->IsEnabled());

    // A window made while the picture fades in is recorded when the windows are hidden.
    GLWindow *early = MakeWith(nullptr, true, true);
    states.HideAll();
    for (const auto &[w, s] : kept) EXPECT_FALSE(w->IsVisible());
    EXPECT_FALSE(early->IsVisible());

    // While the preview plays: a window goes, another takes a freed window's address, and a
    // third is made after the hiding.
    doomed->Destroy();
    reused->Destroy();
    Pass();
    GLWindow *successor = MakeWith<SameAddressWindow>(nullptr, true, true);
    ASSERT_EQ(successor, reused);  // same address, different window
    GLWindow *late = MakeWith(nullptr, true, true);
    Pass();

    states.Restore();
    for (const auto &[w, s] : kept) EXPECT_EQ(Of(w), s);
    EXPECT_EQ(Of(early), (State{true, true}));
    EXPECT_EQ(Of(successor), (State{true, true})) << "took the state of the window it replaced";
    EXPECT_EQ(Of(late), (State{true, true}));
    EXPECT_TRUE(states.Record().empty());

    // A second preview records afresh.
    states.RecordAndDisable();
    EXPECT_EQ(states.Record().size(), 7u);
    states.Restore();
    for (const auto &[w, s] : kept) EXPECT_EQ(Of(w), s);
}

}  // namespace
