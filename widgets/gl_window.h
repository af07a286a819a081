#pragma once
// GLWindow: the base of every widget and application window. A rectangle in the window tree,
// painted every frame by the render thread and given pointer, wheel, focus and key events by
// the UI thread. Creation, re-creation after a resize and destruction only set a pending
// state that the next frame pass carries out (window_manager.h).
//
// Threads: the constructor, Create, Move/SetPosition, Resize, Destroy, the flag and callback
// setters and the geometry getters may be called from any thread. Code off the render thread
// that builds a window and sets its callbacks holds GLWindowManager::Guard while it does, so no
// frame pass sees the window half set up. Geometry (position, sizes, rects, tree links) is
// guarded by the window-manager lock; state, visible, enabled and focusable are atomics.
//
// Where handlers run:
// - create, resize, paint, destroy and error: the render thread, inside the frame pass, with
//   the window-manager lock held;
// - pointer, wheel, click and key: the UI thread, without the lock;
// - focus and kill focus: on the thread that moved the focus. That is the render thread with
//   the lock held when the frame pass moves it (a window set up takes the focus, a detached
//   one drops it), the UI thread without the lock after a press, and any thread that calls
//   SetFocus, SetVisible(false) or SetEnabled(false).
// So every handler that may run under the lock (all but pointer, wheel, click and key) takes
// only locks that come after the window-manager lock in the lock order and never waits for
// another thread: the thread it would wait for may be waiting for this lock.
//
// Members whose names end in "Locked" expect the caller to hold the window-manager lock (the
// frame pass holds it throughout); builds with lock checks abort when it is not held.

#include <GL/glew.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gl/gl_camera.h"
#include "gl/gl_tex.h"
#include "gl/off_screen.h"
#include "platform/ptr_list.h"

// A point in pixels.
struct Point {
    int x = 0;
    int y = 0;
};

// {x, y, width, height} in pixels.
struct PixelBox {
    int x = 0, y = 0, width = 0, height = 0;
};

class GLWindow;

// Callback types; the user value is always the last argument.
using GLWindowCameraFn = void (*)(GLWindow *window, GLCamera *camera, void *user);
using GLWindowPaintFn = void (*)(GLWindow *window, GLCamera *camera, int pass, void *user);
using GLWindowErrorFn = void (*)(GLWindow *window, int code, void *user);
using GLWindowFn = void (*)(GLWindow *window, void *user);
using GLWindowButtonFn = void (*)(GLWindow *window, int button, const Point *local, int modifiers,
                                  void *user);
using GLWindowMoveFn = void (*)(GLWindow *window, const Point *local, int modifiers, void *user);
using GLWindowWheelFn = void (*)(GLWindow *window, const Point *local, int notches, int modifiers,
                                 void *user);
using GLWindowKeyFn = void (*)(GLWindow *window, int virtualKey, const int *ascii,
                               const wchar_t *text, void *user);

class GLWindow {
public:
    enum State { kIdle = 0, kCreatePending = 1, kDestroyPending = 2, kRedrawPending = 3 };
    // The pass value OnPaint receives.
    enum PaintPass {
        // The one paint of a frame (and, in the two-pass alpha form, its alpha-only half).
        kPaintNormal = -1,
        // The colour-only half of the two-pass alpha form, used where the driver cannot blend
        // alpha separately: a handler may skip work that only shows in the colour channels.
        kPaintColourOnly = 0,
    };
    // OnError codes.
    enum Error {
        kErrorZeroSize = 1,
        kErrorSetUp = 2,
        kErrorSurface = 3,
        kErrorResize = 4,
    };

    // Registers the window in the list of all windows; it joins the tree at its first pass.
    GLWindow();
    // Render thread (the frame pass deletes windows).
    virtual ~GLWindow();
    GLWindow(const GLWindow &) = delete;
    GLWindow &operator=(const GLWindow &) = delete;

    virtual void SetPosition(int x, int y);
    virtual void SetPosition(float x, float y);
    virtual void Move(int x, int y);
    virtual void Resize(int width, int height);
    virtual void Resize(float width, float height);
    virtual void BringToFront();
    virtual void SendToBack();
    virtual void SetVisible(bool visible);
    virtual bool IsVisible() const { return visible_; }
    virtual void SetEnabled(bool enabled);
    virtual bool IsEnabled() const { return enabled_; }
    virtual void SetFocusable(bool focusable) { focusable_ = focusable; }
    virtual bool IsFocusable() const { return focusable_; }
    virtual void SetFocus(bool focus);
    virtual bool HasFocus() const;
    virtual int GetState() const { return state_; }

    virtual void OnCreate(GLWindow *window, GLCamera *camera) {}
    virtual void OnDestroy(GLWindow *window) {}
    virtual void OnResize(GLWindow *window, GLCamera *camera) {}
    virtual void OnPaint(GLWindow *window, GLCamera *camera, int pass) {}
    virtual void OnError(GLWindow *window, int code) {}
    virtual void SetCreateCallback(GLWindowCameraFn fn, void *user) { Set(create_, fn, user); }
    virtual void SetDestroyCallback(GLWindowFn fn, void *user) { Set(destroy_, fn, user); }
    virtual void SetResizeCallback(GLWindowCameraFn fn, void *user) { Set(resize_, fn, user); }
    virtual void SetPaintCallback(GLWindowPaintFn fn, void *user) { Set(paint_, fn, user); }
    virtual void SetErrorCallback(GLWindowErrorFn fn, void *user) { Set(error_, fn, user); }

    virtual void OnMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnMouseUp(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnClick(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnMouseMove(GLWindow *window, const Point &local, int modifiers) {}
    virtual void OnMouseWheel(GLWindow *window, const Point &local, int notches, int modifiers) {}
    virtual void OnMouseEnter(GLWindow *window) {}
    virtual void OnMouseLeave(GLWindow *window) {}
    virtual void SetMouseDownCallback(GLWindowButtonFn fn, void *user) { Set(down_, fn, user); }
    virtual void SetMouseUpCallback(GLWindowButtonFn fn, void *user) { Set(up_, fn, user); }
    virtual void SetClickCallback(GLWindowButtonFn fn, void *user) { Set(click_, fn, user); }
    virtual void SetMouseMoveCallback(GLWindowMoveFn fn, void *user) { Set(move_, fn, user); }
    virtual void SetMouseWheelCallback(GLWindowWheelFn fn, void *user) { Set(wheel_, fn, user); }
    virtual void SetMouseEnterCallback(GLWindowFn fn, void *user) { Set(enter_, fn, user); }
    virtual void SetMouseLeaveCallback(GLWindowFn fn, void *user) { Set(leave_, fn, user); }

    virtual void OnAltMouseDown(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnAltMouseUp(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnAltClick(GLWindow *window, int button, const Point &local, int modifiers) {}
    virtual void OnAltMouseMove(GLWindow *window, const Point &local, int modifiers) {}
    virtual void SetAltMouseDownCallback(GLWindowButtonFn fn, void *user) {
        Set(altDown_, fn, user);
    }
    virtual void SetAltMouseUpCallback(GLWindowButtonFn fn, void *user) { Set(altUp_, fn, user); }
    virtual void SetAltClickCallback(GLWindowButtonFn fn, void *user) { Set(altClick_, fn, user); }
    virtual void SetAltMouseMoveCallback(GLWindowMoveFn fn, void *user) { Set(altMove_, fn, user); }

    // May run under the window-manager lock on the render thread: see the top of this file.
    virtual void OnFocus(GLWindow *window) {}
    virtual void OnKillFocus(GLWindow *window) {}
    virtual void OnKeyDown(GLWindow *window, int virtualKey, const int *ascii,
                           const wchar_t *text) {}
    virtual void OnKeyUp(GLWindow *window, int virtualKey, const int *ascii, const wchar_t *text) {}
    virtual void SetFocusCallback(GLWindowFn fn, void *user) { Set(focus_, fn, user); }
    virtual void SetKillFocusCallback(GLWindowFn fn, void *user) { Set(killFocus_, fn, user); }
    virtual void SetKeyDownCallback(GLWindowKeyFn fn, void *user) { Set(keyDown_, fn, user); }
    virtual void SetKeyUpCallback(GLWindowKeyFn fn, void *user) { Set(keyUp_, fn, user); }

    // A width or height of 0 or below raises OnError(1) and changes nothing else. Otherwise
    // stores the description and sets state 1; the next frame pass sets the window up.
    void Create(uint32_t format, int width, int height, bool depth, bool alphaPass,
                bool deferSurface, GLWindow *parent);
    void Create(int width, int height, GLWindow *parent);
    void Create(uint32_t format, int width, int height, bool depth, bool alphaPass,
                GLWindow *parent);
    // Fractions of the screen size.
    void Create(float width, float height, GLWindow *parent);
    void Create(float width, float height, uint32_t format, bool depth, bool alphaPass,
                GLWindow *parent);
    void Create(float width, float height, uint32_t format, bool depth, bool alphaPass,
                bool deferSurface, GLWindow *parent);
    // Marks the window and its whole subtree (also children whose Create is still pending) for
    // destruction. Harmless on a window that is already gone from the list of all windows.
    void Destroy();
    void Invalidate();

    // Geometry, each taken under the window-manager lock (any thread).
    void ComputeRects();
    Point GetAbsPos() const;
    PixelBox GetClippedRect() const;
    std::pair<int, int> GetSurfaceSize() const;
    // {absolute x, absolute y, right, bottom}.
    void GetScreenRect(int *out4) const;
    // The window under a point given in this window's own pixels: the deepest enabled child
    // hit, this window when no child is hit, null when a disabled child is hit.
    GLWindow *HitTestChildren(int x, int y);

    // The same with the lock already held.
    void ComputeRectsLocked();
    Point GetAbsPosLocked() const;
    PixelBox GetClippedRectLocked() const;
    std::pair<int, int> GetSurfaceSizeLocked() const;
    GLWindow *HitTestChildrenLocked(int x, int y);
    // The window's rect contains the point (edges inclusive).
    bool ContainsLocked(int x, int y) const;

    GLWindow *GetParent() const;
    std::pair<int, int> GetSize() const;
    float GetAspect() const;
    void GetRect(int *out4) const;
    void GetClipRect(int *out4) const;
    // The normalised centre.
    std::pair<float, float> GetPosition() const;
    GLCamera *GetCamera() { return target_.GetCamera(); }
    GLOffScreen &GetOffScreen() { return target_; }
    void SetAlphaPass(bool on) { alphaPass_ = on; }
    bool GetAlphaPass() const { return alphaPass_; }
    void SetEmbedded(bool on);
    bool IsEmbedded() const { return embedded_; }
    void SetSurfaceColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void SetSurfaceColour(const uint32_t *rgba);
    uint32_t GetSurfaceColour() const;
    // The children in paint order (a copy taken under the window-manager lock).
    std::vector<GLWindow *> GetChildren() const;

    void SetCapture(bool on);
    bool HasCapture() const;

    // Per-frame transforms of an embedded window.
    void AddRotationRad(float x, float y, float z);
    void AddRotation(float x, float y, float z);
    void AddTranslation(float x, float y, float z);

    // Frame-pass steps and painting; render thread, window-manager lock held.
    void CreateSurfaceLocked();
    void DetachLocked();
    void CompositeLocked();
    void RedrawLocked();
    void PaintLocked(int pass);
    bool IsTransformed() const { return transformed_; }

    // Raising events: the handler, then the callback (read after the handler returned).
    void RaiseCreate(GLCamera *camera);
    void RaiseDestroy();
    void RaiseResize(GLCamera *camera);
    void RaisePaint(GLCamera *camera, int pass);
    void RaiseError(int code);
    void RaiseMouseDown(int button, const Point &local, int modifiers, bool alt);
    void RaiseMouseUp(int button, const Point &local, int modifiers, bool alt);
    void RaiseClick(int button, const Point &local, int modifiers, bool alt);
    void RaiseMouseMove(const Point &local, int modifiers, bool alt);
    void RaiseMouseWheel(const Point &local, int notches, int modifiers);
    void RaiseMouseEnter();
    void RaiseMouseLeave();
    void RaiseFocus();
    void RaiseKillFocus();
    void RaiseKeyDown(int virtualKey, const int *ascii, const wchar_t *text);
    void RaiseKeyUp(int virtualKey, const int *ascii, const wchar_t *text);

    // Dispatch pins: a pinned window is never freed (the frame pass keeps it as a zombie).
    void AddPin() { pins_.fetch_add(1); }
    void RemovePin() { pins_.fetch_sub(1); }
    int GetPins() const { return pins_.load(); }
    bool WasSetUp() const { return setUpOnce_; }
    // A number no earlier window of this process had: tells a window apart from a later one
    // that was given the same address after it was freed. Any thread.
    uint64_t GetSerial() const { return serial_; }

private:
    template <typename Fn>
    struct Callback {
        Fn fn = nullptr;
        void *user = nullptr;
    };
    template <typename Fn>
    void Set(Callback<Fn> &pair, Fn fn, void *user) {
        std::lock_guard<std::mutex> hold(callbackMutex_);
        pair.fn = fn;
        pair.user = user;
    }
    template <typename Fn>
    Callback<Fn> Copy(const Callback<Fn> &pair) const {
        std::lock_guard<std::mutex> hold(callbackMutex_);
        return pair;
    }

    void SetPositionLocked(float x, float y);
    bool ParentSizeLocked(int *pw, int *ph) const;
    void RebuildSurfaceQuadLocked(int parentHeight);
    void DestroyLocked();
    void PaintWithAlphaPassLocked();
    void UnlinkLocked();

    bool transformed_ = false;
    bool resizing_ = false;
    bool deferSurface_ = true;
    std::atomic<bool> embedded_{false};
    uint32_t format_ = GL_RGBA;
    bool depth_ = false;
    std::atomic<bool> alphaPass_{true};
    std::vector<std::pair<float, float>> offsets_;
    std::atomic<int> state_{kIdle};

    // Callback pairs are guarded by callbackMutex_, a leaf lock never held while calling out.
    mutable std::mutex callbackMutex_;
    Callback<GLWindowCameraFn> create_, resize_;
    Callback<GLWindowFn> destroy_;
    Callback<GLWindowPaintFn> paint_;
    Callback<GLWindowErrorFn> error_;
    Callback<GLWindowButtonFn> down_, up_, click_, altDown_, altUp_, altClick_;
    Callback<GLWindowMoveFn> move_, altMove_;
    Callback<GLWindowWheelFn> wheel_;
    Callback<GLWindowFn> enter_, leave_, focus_, killFocus_;
    Callback<GLWindowKeyFn> keyDown_, keyUp_;

    std::atomic<bool> focusable_{true};
    GLWindow *parent_ = nullptr;  // window-manager lock
    GLOffScreen target_;
    float x_ = 0, y_ = 0;                 // window-manager lock
    int width_ = 0, height_ = 0;          // window-manager lock
    int prevWidth_ = 0, prevHeight_ = 0;  // window-manager lock
    int rect_[4] = {0, 0, 0, 0};          // window-manager lock
    int clip_[4] = {0, 0, 0, 0};          // window-manager lock
    float aspect_ = 1.0f;                 // window-manager lock
    std::atomic<bool> visible_{true};
    std::atomic<bool> enabled_{true};
    GLTex surface_;
    PtrList children_;  // window-manager lock
    std::atomic<int> pins_{0};
    bool setUpOnce_ = false;  // window-manager lock
    const uint64_t serial_;
};
