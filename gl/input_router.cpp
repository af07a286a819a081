/*
 * Turns the main window's mouse and key messages into toolkit event calls. WindowProc reads each
 * message's parameters: the point from lParam, the modifiers from the flag word plus GTK's current
 * Alt state, and a key's character from the GTK event being delivered. It then calls the matching
 * On* entry, which runs that event's hook and then the dispatcher. While attached, every message,
 * input or not, then reaches the raw hook, and the filter returns false so the message goes on.
 * The hook pairs share one mutex, while the switch and the dispatcher are atomics; nothing is
 * routed until Connect has installed the filter and Attach has set the switch.
 */
#include "gl/input_router.h"

#include <gtk/gtk.h>

#include "platform/desktop/key_map.h"
#include "platform/desktop/message_loop.h"

namespace {

// Flag words the modifiers value passes on unchanged.
constexpr WPARAM kPassedFlags[] = {8, 13, 46};
// Values or-ed into the modifiers value by ModifiersFromFlags. Ctrl's value is the starting word
// and the rest are or-ed onto it, so the left button with Shift gives 1 | 0x10 = 0x11.
constexpr int kModControl = 0x11;
constexpr int kModLeft = 1;
constexpr int kModMiddle = 4;
constexpr int kModRight = 2;
constexpr int kModShift = 0x10;
constexpr int kModAlt = 0x12;
// The key hooks' single-byte character: Latin-1, the single-byte text of this program, so "é"
// is 0xE9; a character beyond it has no single byte and comes as 0 (the wide text carries it).
constexpr unsigned kSingleByteLimit = 256;

// False when GTK is delivering no event, so a posted or synthetic message is routed as if Alt were
// up.
bool AltDown() {
    GdkModifierType state{};
    return gtk_get_current_event_state(&state) && (state & GDK_MOD1_MASK);
}

// Splits the packed lParam into client x and y through the platform helpers.
POINT PointFromLParam(LPARAM lParam) {
    return {GetXLParam(lParam), GetYLParam(lParam)};
}

// The character of the key event GTK is delivering right now; the message itself carries only
// the virtual key. 0 for a message that did not come from a key event (posted or synthetic).
unsigned CurrentKeyCharacter() {
    // GTK hands back a copy of the event, or null, and the caller must free that copy.
    GdkEvent *event = gtk_get_current_event();
    if (!event) return 0;
    unsigned character = 0;
    if (event->type == GDK_KEY_PRESS || event->type == GDK_KEY_RELEASE) {
        // Uses the keyval, not the hardware code, so the character follows the active layout.
        character = KeyvalToChar(event->key.keyval);
    }
    // Freed on both the key and the non-key path, since each of them got a copy.
    gdk_event_free(event);
    return character;
}

}  // namespace

GLInputRouter::~GLInputRouter() {
    // With the switch off, a WindowProc call that still reaches this router before the filter is
    // gone returns at its first line.
    Detach();
    // A filter left in the chain would call into a freed router.
    Disconnect();
}

// Null when there is no environment, or when its input attachment is some other GLInputAttachment
// type.
GLInputRouter *GLInputRouter::Current() {
    GLEnv *env = GLEnv::Current();
    return env ? dynamic_cast<GLInputRouter *>(env->GetInputRouter()) : nullptr;
}

bool GLInputRouter::Connect() {
    // A zero id means not connected. A second call keeps the existing filter and returns false, so
    // the router never sits in the chain twice. The switch is left as it is, so a new router stays
    // detached.
    if (filterId_ != 0) return false;
    filterId_ = AddMessageFilter(&GLInputRouter::Filter, this, true);
    return true;
}

void GLInputRouter::Disconnect() {
    // Returns at once when not connected, so the destructor's call after an explicit Disconnect is
    // harmless. Resetting the id to zero lets Connect run again.
    if (filterId_ == 0) return;
    RemoveMessageFilter(filterId_);
    filterId_ = 0;
}

// The window is not used; only the switch changes.
void GLInputRouter::Attach(const NativeGLWindow &) {
    // The filter was put in place on the UI thread when the window was made; from here (the
    // render thread) only the switch may be touched.
    Attach();
}

// The user value is the `this` that Connect registered. The result slot is never written, because
// the filter always lets the message go on.
bool GLInputRouter::Filter(void *user, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                           LRESULT *) {
    return static_cast<GLInputRouter *>(user)->WindowProc(window, message, wParam, lParam);
}

int GLInputRouter::ModifiersFromFlags(WPARAM flags, bool altDown) {
    // Only an exact match passes unchanged; a word with any further bit set goes through the
    // mapping below instead.
    for (WPARAM passed : kPassedFlags) {
        if (flags == passed) return static_cast<int>(flags);
    }
    int modifiers = (flags & MK_CONTROL) ? kModControl : 0;
    if (flags & MK_LBUTTON) modifiers |= kModLeft;
    if (flags & MK_MBUTTON) modifiers |= kModMiddle;
    if (flags & MK_RBUTTON) modifiers |= kModRight;
    if (flags & MK_SHIFT) modifiers |= kModShift;
    if (altDown) modifiers |= kModAlt;
    return modifiers;
}

void GLInputRouter::RouteKey(UINT message, WPARAM wParam) {
    // Example: "é" gives ascii 0xE9 and unicode {0xE9, 0}. A character at 256 or above gives ascii
    // 0 with the character in unicode. A posted message gives 0 in both.
    const unsigned character = CurrentKeyCharacter();
    const int ascii = character < kSingleByteLimit ? static_cast<int>(character) : 0;
    // Trailing zeros end the wide text. Both pointers passed on point at locals of this call, so a
    // hook or dispatcher must copy what it keeps.
    const wchar_t unicode[4] = {static_cast<wchar_t>(character), 0, 0, 0};
    const int virtualKey = static_cast<int>(wParam);
    // Only WM_KEYDOWN and WM_KEYUP reach here, so every other message is treated as a release.
    if (message == WM_KEYDOWN) {
        OnKeyDown(virtualKey, &ascii, unicode);
    } else {
        OnKeyUp(virtualKey, &ascii, unicode);
    }
}

bool GLInputRouter::WindowProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    // When detached, the raw hook is skipped as well as the event calls.
    if (!attached_.load()) return false;
    switch (message) {
        case WM_KEYDOWN:
        case WM_KEYUP:
            RouteKey(message, wParam);
            break;
        case WM_MOUSEMOVE: {
            const POINT point = PointFromLParam(lParam);
            OnMouseMove(&point, ModifiersFromFlags(wParam, AltDown()));
            break;
        }
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP: {
            // Any button message that is neither left nor right is taken as the middle button.
            const int button =
                (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)   ? kInputButtonLeft
                : (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP) ? kInputButtonRight
                                                                         : kInputButtonMiddle;
            const POINT point = PointFromLParam(lParam);
            const int modifiers = ModifiersFromFlags(wParam, AltDown());
            // X11's implicit grab already keeps release and motion coming after a press here.
            const bool down =
                message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
            if (down) {
                OnButtonDown(button, &point, modifiers);
            } else {
                OnButtonUp(button, &point, modifiers);
            }
            break;
        }
        case WM_MOUSEWHEEL: {
            const POINT point = PointFromLParam(lParam);
            // Cut toward zero: a touchpad's part notch gives 0 and is still delivered.
            const int notches = GetWheelDeltaWParam(wParam) / WHEEL_DELTA;
            // For wheel messages the key-state word is taken from the high-and-low packed wParam,
            // not the whole wParam.
            OnMouseWheel(&point, ModifiersFromFlags(GetKeyStateWParam(wParam), AltDown()), notches);
            break;
        }
        default:
            break;
    }
    // The raw hook runs after the event's hook and the dispatcher. It is copied under the lock and
    // called outside it, because std::mutex is not recursive: a hook that calls a setter would
    // otherwise deadlock.
    const Pair<InputRawHook> raw = Copy(raw_);
    if (raw.fn) raw.fn(message, wParam, lParam, raw.user);
    return false;
}

template <typename Fn>
void GLInputRouter::Set(Pair<Fn> &pair, Fn fn, void *user) {
    // Function and user value are written under one lock, so a reader never sees a new function
    // with an old user value.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    pair.fn = fn;
    pair.user = user;
}

template <typename Fn>
void GLInputRouter::Get(const Pair<Fn> &pair, Fn *fn, void **user) const {
    // Either out-pointer may be null, which reads just the other half.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    if (fn) *fn = pair.fn;
    if (user) *user = pair.user;
}

template <typename Fn>
GLInputRouter::Pair<Fn> GLInputRouter::Copy(const Pair<Fn> &pair) const {
    // Returns a snapshot. A hook replaced on another thread after this point still gets this one
    // call with its old user value, so that value must outlive the replacement.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    return pair;
}

template <typename Fn>
bool GLInputRouter::CompareAndSet(Pair<Fn> &pair, Fn expectFn, void *expectUser, Fn fn,
                                  void *user) {
    // Check and write happen under one lock, so no Set can slip in between. Example: when A
    // installed (f, u) and B then set (g, v), A's call expecting (f, u) returns false and leaves
    // B's pair in place.
    std::lock_guard<std::mutex> lock(hooksMutex_);
    if (pair.fn != expectFn || pair.user != expectUser) return false;
    pair.fn = fn;
    pair.user = user;
    return true;
}

// Button-down and alt-button-down are the only events with a compare-and-set form.
bool GLInputRouter::CompareAndSetButtonDownHook(InputButtonHook expectFn, void *expectUser,
                                                InputButtonHook fn, void *user) {
    return CompareAndSet(buttonDown_, expectFn, expectUser, fn, user);
}

bool GLInputRouter::CompareAndSetAltButtonDownHook(InputButtonHook expectFn, void *expectUser,
                                                   InputButtonHook fn, void *user) {
    return CompareAndSet(altButtonDown_, expectFn, expectUser, fn, user);
}

// clang-format off
void GLInputRouter::SetButtonDownHook(InputButtonHook fn, void *user) { Set(buttonDown_, fn, user); }
void GLInputRouter::SetButtonUpHook(InputButtonHook fn, void *user) { Set(buttonUp_, fn, user); }
void GLInputRouter::SetMoveHook(InputMoveHook fn, void *user) { Set(move_, fn, user); }
void GLInputRouter::SetWheelHook(InputWheelHook fn, void *user) { Set(wheel_, fn, user); }
void GLInputRouter::SetAltButtonDownHook(InputButtonHook fn, void *user) { Set(altButtonDown_, fn, user); }
void GLInputRouter::SetAltButtonUpHook(InputButtonHook fn, void *user) { Set(altButtonUp_, fn, user); }
void GLInputRouter::SetAltMoveHook(InputMoveHook fn, void *user) { Set(altMove_, fn, user); }
void GLInputRouter::SetKeyDownHook(InputKeyHook fn, void *user) { Set(keyDown_, fn, user); }
void GLInputRouter::SetKeyUpHook(InputKeyHook fn, void *user) { Set(keyUp_, fn, user); }
void GLInputRouter::SetRawHook(InputRawHook fn, void *user) { Set(raw_, fn, user); }

void GLInputRouter::GetButtonDownHook(InputButtonHook *fn, void **user) const { Get(buttonDown_, fn, user); }
void GLInputRouter::GetButtonUpHook(InputButtonHook *fn, void **user) const { Get(buttonUp_, fn, user); }
void GLInputRouter::GetMoveHook(InputMoveHook *fn, void **user) const { Get(move_, fn, user); }
void GLInputRouter::GetWheelHook(InputWheelHook *fn, void **user) const { Get(wheel_, fn, user); }
void GLInputRouter::GetAltButtonDownHook(InputButtonHook *fn, void **user) const { Get(altButtonDown_, fn, user); }
void GLInputRouter::GetAltButtonUpHook(InputButtonHook *fn, void **user) const { Get(altButtonUp_, fn, user); }
void GLInputRouter::GetAltMoveHook(InputMoveHook *fn, void **user) const { Get(altMove_, fn, user); }
void GLInputRouter::GetKeyDownHook(InputKeyHook *fn, void **user) const { Get(keyDown_, fn, user); }
void GLInputRouter::GetKeyUpHook(InputKeyHook *fn, void **user) const { Get(keyUp_, fn, user); }
// clang-format on

void GLInputRouter::OnButtonDown(int button, const POINT *point, int modifiers) {
    const auto hook = Copy(buttonDown_);
    if (hook.fn) hook.fn(button, point, modifiers, hook.user);
    // The dispatcher is loaded after the hook returns, so a hook that calls SetDispatcher changes
    // who receives this same event.
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnButtonDown(button, point, modifiers);
}

void GLInputRouter::OnButtonUp(int button, const POINT *point, int modifiers) {
    const auto hook = Copy(buttonUp_);
    if (hook.fn) hook.fn(button, point, modifiers, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnButtonUp(button, point, modifiers);
}

void GLInputRouter::OnMouseMove(const POINT *point, int modifiers) {
    const auto hook = Copy(move_);
    if (hook.fn) hook.fn(point, modifiers, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnMouseMove(point, modifiers);
}

void GLInputRouter::OnMouseWheel(const POINT *point, int modifiers, int notches) {
    const auto hook = Copy(wheel_);
    if (hook.fn) hook.fn(point, modifiers, notches, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnMouseWheel(point, modifiers, notches);
}

void GLInputRouter::OnAltButtonDown(int button, const POINT *point, int modifiers) {
    const auto hook = Copy(altButtonDown_);
    if (hook.fn) hook.fn(button, point, modifiers, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnAltButtonDown(button, point, modifiers);
}

void GLInputRouter::OnAltButtonUp(int button, const POINT *point, int modifiers) {
    const auto hook = Copy(altButtonUp_);
    if (hook.fn) hook.fn(button, point, modifiers, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnAltButtonUp(button, point, modifiers);
}

void GLInputRouter::OnAltMouseMove(const POINT *point, int modifiers) {
    const auto hook = Copy(altMove_);
    if (hook.fn) hook.fn(point, modifiers, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnAltMouseMove(point, modifiers);
}

void GLInputRouter::OnKeyDown(int virtualKey, const int *ascii, const wchar_t *unicode) {
    const auto hook = Copy(keyDown_);
    if (hook.fn) hook.fn(virtualKey, ascii, unicode, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnKeyDown(virtualKey, ascii, unicode);
}

void GLInputRouter::OnKeyUp(int virtualKey, const int *ascii, const wchar_t *unicode) {
    const auto hook = Copy(keyUp_);
    if (hook.fn) hook.fn(virtualKey, ascii, unicode, hook.user);
    if (GLInputDispatcher *d = dispatcher_.load()) d->OnKeyUp(virtualKey, ascii, unicode);
}
