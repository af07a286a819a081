#pragma once
// GLWindowManager: the process-wide bookkeeping of the window tree. The list of every window
// (a window is "alive" while it is in it), the top-level list in paint order, the deletion
// queue, the recursive window-manager lock, and the pressed, hover, capture and focus
// pointers. The render thread runs FramePass once a frame; the UI thread calls the
// dispatchers with the pointer in client pixels from the main window's top-left corner.
//
// Lifetime across threads: windows are deleted only by the frame pass. A dispatcher pins its
// target (and the target's ancestors) under the lock and runs the handler and callback
// without the lock; the frame pass detaches and unregisters a destroyed window at once but
// keeps a pinned one as a zombie and frees it in a later pass once no pin is left. A window
// that is detached or deleted is cleared from the four pointers in the same step.
//
// The lists, the lock and the pointers are created on first use and never destroyed, so a
// thread that outlives main never touches a freed global.
//
// Functions whose names end in "Locked" expect the caller to hold the window-manager lock;
// builds with lock checks (debug and sanitizer builds) abort when one is called without it.

#include <vector>

#include "platform/ptr_list.h"
#include "widgets/gl_window.h"

class GLWindowPin;

class GLWindowManager {
public:
    // Holds the window-manager lock for its scope (any thread). Code off the render thread
    // builds windows and sets their callbacks inside one.
    class Guard {
    public:
        Guard() { GLWindowManager::Lock(); }
        ~Guard() { GLWindowManager::Unlock(); }
        Guard(const Guard &) = delete;
        Guard &operator=(const Guard &) = delete;
    };

    // Any thread.
    static void Lock();
    static void Unlock();
    // Takes the lock when it is free or already held by the calling thread; false, without
    // waiting, when another thread holds it. A worker that must never keep the render thread
    // waiting on it polls this between checks of its stop request.
    static bool TryLock();
    // The calling thread holds the lock.
    static bool HoldsLock();
    // With lock checks compiled in, aborts naming `function` unless the calling thread holds
    // the lock; otherwise nothing.
    static void CheckLocked(const char *function);
    static void Register(GLWindow *window);
    static void Unregister(GLWindow *window);
    static bool IsAlive(const GLWindow *window);
    // Copies of the list of all windows and of the top-level list, taken under the lock.
    static std::vector<GLWindow *> GetWindows();
    static std::vector<GLWindow *> GetTopLevel();
    // The lists themselves, read while the caller holds the lock.
    static const PtrList &GetWindowsLocked();
    static const PtrList &GetTopLevelLocked();
    static void AddTopLevel(GLWindow *window);
    static void RemoveTopLevel(GLWindow *window);
    static void BringTopLevelToFront(GLWindow *window);
    static void SendTopLevelToBack(GLWindow *window);

    static void SetCapture(GLWindow *window);
    static GLWindow *GetCapture();
    static void SetFocusWindow(GLWindow *window);
    static GLWindow *GetFocusWindow();
    static GLWindow *GetPressedWindow();
    static GLWindow *GetHoverWindow();
    // A window: it takes the focus; null: the focused window loses it.
    static void Focus(GLWindow *window);
    // The camera of the screen for top-level windows; null uses the environment's default.
    static void SetCamera(GLCamera *camera);
    static GLCamera *GetCamera();
    // Clears the four pointers where they name the window.
    static void Forget(GLWindow *window);

    // Render thread.
    static void FramePass();
    // Destroys every window and runs one pass that removes them all.
    static void DestroyAll();
    // Windows that were destroyed while pinned and wait to be freed.
    static int ZombieCount();

    // UI thread.
    static GLWindow *WindowAt(const Point &point);
    static void OnButtonDown(const Point &point, int button, int modifiers);
    static void OnButtonUp(const Point &point, int button, int modifiers);
    static void OnMouseMove(const Point &point, int modifiers);
    static void OnMouseWheel(const Point &point, int notches, int modifiers);
    static void OnKeyDown(int virtualKey, const int *ascii, const wchar_t *text);
    static void OnKeyUp(int virtualKey, const int *ascii, const wchar_t *text);
    static void OnAltButtonDown(const Point &point, int button, int modifiers);
    static void OnAltButtonUp(const Point &point, int button, int modifiers);
    static void OnAltMouseMove(const Point &point, int modifiers);

private:
    static GLWindow *WindowAtLocked(const Point &point);
    // Registered and not waiting to be destroyed.
    static bool IsLiveTarget(const GLWindow *window);
    // The window that receives keys (the capture, else the focus), pinned; null when none is live.
    static GLWindow *PinKeyTarget(GLWindowPin &pin);
    static void ButtonDown(const Point &point, int button, int modifiers, bool alt);
    static void ButtonUp(const Point &point, int button, int modifiers, bool alt);
    static void FreeUnpinnedZombiesLocked();
    [[noreturn]] static void LockCheckFailed(const char *function);
};

inline void GLWindowManager::CheckLocked(const char *function) {
#ifdef MORVANE_LOCK_CHECKS
    if (!HoldsLock()) LockCheckFailed(function);
#else
    (void)function;
#endif
}

// Pins a window and its ancestors while an event handler runs on them; unpinning needs no
// lock. Pin with the window-manager lock held.
class GLWindowPin {
public:
    GLWindowPin() = default;
    explicit GLWindowPin(GLWindow *window) { Pin(window); }
    ~GLWindowPin() { Release(); }
    GLWindowPin(const GLWindowPin &) = delete;
    GLWindowPin &operator=(const GLWindowPin &) = delete;

    void Pin(GLWindow *window);
    void Release();

private:
    std::vector<GLWindow *> pinned_;
};
