#pragma once
// Routes the main window's pointer and key messages to the toolkit.
//
// The router is the first filter in front of the main window procedure (message_loop.h). It is
// connected once on the UI thread when the window exists and never consumes a message: for
// each pointer or key message it works out the toolkit's event arguments, calls the settable
// hook of that event, then the window manager's dispatcher of the same name; then every
// message, input or not, goes to the raw hook and on to the main window procedure. Hooks see
// an event before the window manager and cannot stop it.
//
// Attach and Detach only switch an atomic flag, so the render thread may call them (the
// OpenGL environment attaches on creation and detaches in the end hook while the UI thread
// waits for the render thread); they never touch GTK.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "gl/gl_env.h"
#include "platform/desktop/win_types.h"

// Client coordinates in pixels from the window's top-left corner.
struct POINT {
    int32_t x = 0;
    int32_t y = 0;
};

// Buttons as the toolkit numbers them.
constexpr int kInputButtonLeft = 1;
constexpr int kInputButtonRight = 2;
constexpr int kInputButtonMiddle = 4;

// Hooks; the user value is always the last argument. Called on the UI thread.
using InputButtonHook = void (*)(int button, const POINT *point, int modifiers, void *user);
using InputMoveHook = void (*)(const POINT *point, int modifiers, void *user);
using InputWheelHook = void (*)(const POINT *point, int modifiers, int notches, void *user);
// ascii: the character the key types on the current layout when it fits one byte (Latin-1, so
// "é" is 0xE9), else 0; unicode: up to 4 characters, 0-ended.
using InputKeyHook = void (*)(int virtualKey, const int *ascii, const wchar_t *unicode, void *user);
using InputRawHook = void (*)(UINT message, WPARAM wParam, LPARAM lParam, void *user);

// The window manager's side of routing, which lives in a higher layer and installs itself
// with GLInputRouter::SetDispatcher. Called on the UI thread after the hook of the event.
class GLInputDispatcher {
public:
    virtual ~GLInputDispatcher() = default;
    virtual void OnButtonDown(int button, const POINT *point, int modifiers) = 0;
    virtual void OnButtonUp(int button, const POINT *point, int modifiers) = 0;
    virtual void OnMouseMove(const POINT *point, int modifiers) = 0;
    virtual void OnMouseWheel(const POINT *point, int modifiers, int notches) = 0;
    virtual void OnAltButtonDown(int button, const POINT *point, int modifiers) = 0;
    virtual void OnAltButtonUp(int button, const POINT *point, int modifiers) = 0;
    virtual void OnAltMouseMove(const POINT *point, int modifiers) = 0;
    virtual void OnKeyDown(int virtualKey, const int *ascii, const wchar_t *unicode) = 0;
    virtual void OnKeyUp(int virtualKey, const int *ascii, const wchar_t *unicode) = 0;
};

// Connect/Disconnect and WindowProc: the UI thread. Attach, Detach, the hook setters and
// getters and SetDispatcher: any thread. The hook pairs are guarded by one lock; a dispatch
// copies its pair under it and calls the hook outside it.
class GLInputRouter : public GLInputAttachment {
public:
    GLInputRouter() = default;
    // Disconnects: destroy it on the UI thread.
    ~GLInputRouter() override;
    GLInputRouter(const GLInputRouter &) = delete;
    GLInputRouter &operator=(const GLInputRouter &) = delete;

    // The router of the current OpenGL environment, or null. Any thread.
    static GLInputRouter *Current();

    // Puts the router in front of the window procedure, detached. False when already connected.
    bool Connect();
    void Disconnect();
    bool IsConnected() const { return filterId_ != 0; }

    // Starts or stops routing; while detached every message passes untouched.
    void Attach(const NativeGLWindow &window) override;
    void Attach() { attached_.store(true); }
    void Detach() override { attached_.store(false); }
    bool IsAttached() const override { return attached_.load(); }

    void SetDispatcher(GLInputDispatcher *dispatcher) { dispatcher_.store(dispatcher); }
    GLInputDispatcher *GetDispatcher() const { return dispatcher_.load(); }

    // The filter body: routes one message and lets it go on (always returns false).
    bool WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    void SetButtonDownHook(InputButtonHook fn, void *user);
    void SetButtonUpHook(InputButtonHook fn, void *user);
    void SetMoveHook(InputMoveHook fn, void *user);
    void SetWheelHook(InputWheelHook fn, void *user);
    void SetAltButtonDownHook(InputButtonHook fn, void *user);
    void SetAltButtonUpHook(InputButtonHook fn, void *user);
    void SetAltMoveHook(InputMoveHook fn, void *user);
    void SetKeyDownHook(InputKeyHook fn, void *user);
    void SetKeyUpHook(InputKeyHook fn, void *user);
    void SetRawHook(InputRawHook fn, void *user);

    // Write the pair into the places given; a null place is skipped.
    void GetButtonDownHook(InputButtonHook *fn, void **user) const;
    void GetButtonUpHook(InputButtonHook *fn, void **user) const;
    void GetMoveHook(InputMoveHook *fn, void **user) const;
    void GetWheelHook(InputWheelHook *fn, void **user) const;
    void GetAltButtonDownHook(InputButtonHook *fn, void **user) const;
    void GetAltButtonUpHook(InputButtonHook *fn, void **user) const;
    void GetAltMoveHook(InputMoveHook *fn, void **user) const;
    void GetKeyDownHook(InputKeyHook *fn, void **user) const;
    void GetKeyUpHook(InputKeyHook *fn, void **user) const;

    // Replace the pair only while it is still (expectFn, expectUser); true when replaced. A
    // widget that borrowed the hooks puts the old pair back this way, so it never overwrites a
    // pair someone else installed in the meantime.
    bool CompareAndSetButtonDownHook(InputButtonHook expectFn, void *expectUser, InputButtonHook fn,
                                     void *user);
    bool CompareAndSetAltButtonDownHook(InputButtonHook expectFn, void *expectUser,
                                        InputButtonHook fn, void *user);

    // Event entry points: the hook with its user value when set, then the dispatcher.
    void OnButtonDown(int button, const POINT *point, int modifiers);
    void OnButtonUp(int button, const POINT *point, int modifiers);
    void OnMouseMove(const POINT *point, int modifiers);
    void OnMouseWheel(const POINT *point, int modifiers, int notches);
    void OnAltButtonDown(int button, const POINT *point, int modifiers);
    void OnAltButtonUp(int button, const POINT *point, int modifiers);
    void OnAltMouseMove(const POINT *point, int modifiers);
    void OnKeyDown(int virtualKey, const int *ascii, const wchar_t *unicode);
    void OnKeyUp(int virtualKey, const int *ascii, const wchar_t *unicode);

    // The modifiers value of a mouse message's MK_* flag word (nothing in the program reads
    // it): 8, 13 and 46 pass unchanged; otherwise Ctrl gives 0x11, then left 1, middle 4,
    // right 2, Shift 0x10 and Alt 0x12 are or-ed in.
    static int ModifiersFromFlags(WPARAM flags, bool altDown);

private:
    template <typename Fn>
    struct Pair {
        Fn fn = nullptr;
        void *user = nullptr;
    };

    template <typename Fn>
    void Set(Pair<Fn> &pair, Fn fn, void *user);
    template <typename Fn>
    void Get(const Pair<Fn> &pair, Fn *fn, void **user) const;
    template <typename Fn>
    Pair<Fn> Copy(const Pair<Fn> &pair) const;
    template <typename Fn>
    bool CompareAndSet(Pair<Fn> &pair, Fn expectFn, void *expectUser, Fn fn, void *user);

    void RouteKey(UINT message, WPARAM wParam);

    static bool Filter(void *user, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                       LRESULT *result);

    mutable std::mutex hooksMutex_;
    Pair<InputButtonHook> buttonDown_;     // guarded by hooksMutex_
    Pair<InputButtonHook> buttonUp_;       // guarded by hooksMutex_
    Pair<InputMoveHook> move_;             // guarded by hooksMutex_
    Pair<InputWheelHook> wheel_;           // guarded by hooksMutex_
    Pair<InputButtonHook> altButtonDown_;  // guarded by hooksMutex_
    Pair<InputButtonHook> altButtonUp_;    // guarded by hooksMutex_
    Pair<InputMoveHook> altMove_;          // guarded by hooksMutex_
    Pair<InputKeyHook> keyDown_;           // guarded by hooksMutex_
    Pair<InputKeyHook> keyUp_;             // guarded by hooksMutex_
    Pair<InputRawHook> raw_;               // guarded by hooksMutex_

    std::atomic<bool> attached_{false};
    std::atomic<GLInputDispatcher *> dispatcher_{nullptr};
    int filterId_ = 0;  // UI thread
};
