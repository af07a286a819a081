#pragma once
// Shared pieces of the window tests: an event-recording window and a screen without a
// display (an environment whose size is set by hand, so frame passes make no OpenGL call).

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gl/gl_env.h"
#include "widgets/window_manager.h"

namespace test {

// Events in the order they were raised, as "name.Event" strings.
class EventLog {
public:
    void Add(const std::string &event) {
        std::lock_guard<std::mutex> hold(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> Take() {
        std::lock_guard<std::mutex> hold(mutex_);
        std::vector<std::string> out;
        out.swap(events_);
        return out;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

// Logs every handler; pointer events carry the local point.
class RecordingWindow : public GLWindow {
public:
    RecordingWindow(std::string name, EventLog *log) : name_(std::move(name)), log_(log) {}

    void OnCreate(GLWindow *, GLCamera *) override { Log("Create"); }
    void OnDestroy(GLWindow *) override { Log("Destroy"); }
    void OnResize(GLWindow *, GLCamera *) override { Log("Resize"); }
    void OnPaint(GLWindow *, GLCamera *, int) override { ++paints; }
    void OnError(GLWindow *, int code) override { Log("Error" + std::to_string(code)); }
    void OnMouseDown(GLWindow *, int, const Point &p, int) override { Log("Down", &p); }
    void OnMouseUp(GLWindow *, int, const Point &p, int) override { Log("Up", &p); }
    void OnClick(GLWindow *, int, const Point &p, int) override { Log("Click", &p); }
    void OnMouseMove(GLWindow *, const Point &p, int) override { Log("Move", &p); }
    void OnMouseWheel(GLWindow *, const Point &, int notches, int) override {
        Log("Wheel" + std::to_string(notches));
    }
    void OnMouseEnter(GLWindow *) override { Log("Enter"); }
    void OnMouseLeave(GLWindow *) override { Log("Leave"); }
    void OnFocus(GLWindow *) override { Log("Focus"); }
    void OnKillFocus(GLWindow *) override { Log("KillFocus"); }
    void OnKeyDown(GLWindow *, int key, const int *, const wchar_t *) override {
        Log("Key" + std::to_string(key));
    }

    int paints = 0;
    bool logPoints = false;

private:
    void Log(const std::string &event, const Point *p = nullptr) {
        std::string entry = name_ + "." + event;
        if (p && logPoints) entry += "(" + std::to_string(p->x) + "," + std::to_string(p->y) + ")";
        if (log_) log_->Add(entry);
    }

    std::string name_;
    EventLog *log_;
};

// An 800 x 485 screen without a display; every test ends with no window left.
class HeadlessScreen : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = std::make_unique<GLEnv>(1.0f);
        env_->width = 800;
        env_->height = 485;
    }
    void TearDown() override {
        GLWindowManager::DestroyAll();
        {
            GLWindowManager::Guard hold;
            EXPECT_EQ(GLWindowManager::GetWindowsLocked().count, 0u);
            EXPECT_EQ(GLWindowManager::GetTopLevelLocked().count, 0u);
        }
        EXPECT_EQ(GLWindowManager::ZombieCount(), 0);
        env_.reset();
    }

    // Builds a window the way code off the render thread must: under the lock.
    RecordingWindow *Make(const std::string &name, int w, int h, GLWindow *parent, int x, int y) {
        GLWindowManager::Guard hold;
        auto *window = new RecordingWindow(name, &log_);
        window->Create(GL_RGBA, w, h, false, true, true, parent);
        window->Move(x, y);
        return window;
    }
    static void Pass() { GLWindowManager::FramePass(); }
    static void Down(int x, int y) { GLWindowManager::OnButtonDown({x, y}, 1, 0); }
    static void Up(int x, int y) { GLWindowManager::OnButtonUp({x, y}, 1, 0); }
    static void MoveTo(int x, int y) { GLWindowManager::OnMouseMove({x, y}, 0); }
    static std::vector<int> Rect(GLWindow *w) {
        int r[4];
        w->GetRect(r);
        return {r[0], r[1], r[2], r[3]};
    }

    std::unique_ptr<GLEnv> env_;
    EventLog log_;
};

using Events = std::vector<std::string>;

}  // namespace test
