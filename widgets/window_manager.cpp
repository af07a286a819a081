/*
 * Keeps the process-wide window bookkeeping in one lazily built Globals record that a recursive
 * mutex guards, and routes UI input events to target windows. Each dispatcher follows the same
 * order: under the lock it picks the target (capture first, else a hit test or the focus), pins it
 * with its ancestors and converts the point, and then it raises the handler after the lock is
 * released. FramePass runs under the lock. It advances pending window states, unregisters
 * destroyed windows, deletes unpinned ones and parks pinned ones as zombies. It then composites
 * the top-level list back to front with depth testing off, and resets the viewport when needed.
 */
#include "widgets/window_manager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "gl/gl_env.h"
#include "gl/gl_state.h"

namespace {

struct Globals {
    // Recursive so that a Guard can be taken inside code that already holds one, such as
    // Unregister called from FramePass or GLWindowPin::Pin called inside a dispatcher's Guard
    // scope.
    std::recursive_mutex mutex;
    // Who holds the mutex and how often, for the lock checks; depth only changes under it.
    std::atomic<std::thread::id> owner;
    // With three nested Guards on one thread this is 3; owner is set only on the step from 0 to 1
    // and cleared only on the step from 1 to 0.
    int depth = 0;
    PtrList all;  // every constructed, not yet unregistered window, in construction order
    PtrList top;  // set-up windows without parent, in paint order
    std::vector<GLWindow *> zombies;  // destroyed while pinned, freed once unpinned
    // Window hit by the last button down taken without capture; ButtonUp sends the click and mouse
    // up to it when no capture is set.
    GLWindow *pressed = nullptr;
    // Window the pointer was last over outside capture; when it changes, the old window gets leave
    // and the new one gets enter.
    GLWindow *hover = nullptr;
    // While set, this window takes every pointer event with no hit test, and it takes key events
    // ahead of the focus.
    GLWindow *capture = nullptr;
    GLWindow *focus = nullptr;
    // FramePass applies this camera before compositing the top-level windows and restores the
    // default camera afterwards.
    GLCamera *camera = nullptr;
};

// Built on first use and never destroyed: the render thread may still run a pass while
// static destructors run at exit.
Globals &G() {
    static Globals *globals = new Globals();
    return *globals;
}

using Guard = GLWindowManager::Guard;

// Callers keep the index below list.count.
GLWindow *At(const PtrList &list, uint32_t index) {
    return static_cast<GLWindow *>(list.GetAt(index));
}

// The client point in the target's own pixels; lock held, since the render thread rewrites
// the rects every frame.
Point LocalPointLocked(const GLWindow *target, const Point &point) {
    const Point abs = target->GetAbsPosLocked();
    // With the target at absolute (100, 50), client point (130, 70) becomes (30, 20).
    return {point.x - abs.x, point.y - abs.y};
}

// Cap on destroy-and-pass rounds in DestroyAll, so windows whose handlers keep adding windows
// cannot keep it looping.
constexpr int kMaxDestroyRounds = 8;

}  // namespace

// ---- lock and lists ----

void GLWindowManager::Lock() {
    Globals &g = G();
    g.mutex.lock();
    // Only the outermost acquisition records the owner; a nested Lock on the same thread only
    // bumps depth.
    if (g.depth++ == 0) g.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool GLWindowManager::TryLock() {
    Globals &g = G();
    if (!g.mutex.try_lock()) return false;
    // The bookkeeping runs only after try_lock succeeds, so a failed attempt leaves depth and
    // owner untouched.
    if (g.depth++ == 0) g.owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    return true;
}

void GLWindowManager::Unlock() {
    Globals &g = G();
    // Owner is cleared before the mutex is released; clearing it afterwards could erase the id
    // that another thread stored right after taking the lock.
    if (--g.depth == 0) g.owner.store(std::thread::id(), std::memory_order_relaxed);
    g.mutex.unlock();
}

bool GLWindowManager::HoldsLock() {
    return G().owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

void GLWindowManager::LockCheckFailed(const char *function) {
    std::fprintf(stderr, "%s called without the window-manager lock\n", function);
    std::abort();
}

void GLWindowManager::Register(GLWindow *window) {
    Guard hold;
    // A window registered twice stays listed once, at the position of its first registration.
    if (!G().all.Contains(window)) G().all.PushBack(window);
}

void GLWindowManager::Unregister(GLWindow *window) {
    Guard hold;
    G().all.Remove(window);
}

bool GLWindowManager::IsAlive(const GLWindow *window) {
    // Null is not alive, and this returns before taking the lock.
    if (!window) return false;
    Guard hold;
    return G().all.Contains(const_cast<GLWindow *>(window));
}

namespace {

// Snapshot so the caller can walk windows without the lock; the pointers are not pinned, and the
// frame pass may delete any of them once the lock drops.
std::vector<GLWindow *> Copy(const PtrList &list) {
    std::vector<GLWindow *> out;
    out.reserve(list.count);
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(At(list, i));
    return out;
}

}  // namespace

std::vector<GLWindow *> GLWindowManager::GetWindows() {
    Guard hold;
    return Copy(G().all);
}

std::vector<GLWindow *> GLWindowManager::GetTopLevel() {
    Guard hold;
    return Copy(G().top);
}

// Returns the live list, not a copy, so it is valid to walk only while the caller keeps the lock.
const PtrList &GLWindowManager::GetWindowsLocked() {
    CheckLocked(__func__);
    return G().all;
}

const PtrList &GLWindowManager::GetTopLevelLocked() {
    CheckLocked(__func__);
    return G().top;
}

void GLWindowManager::AddTopLevel(GLWindow *window) {
    Guard hold;
    if (!G().top.Contains(window)) G().top.PushBack(window);
}

void GLWindowManager::RemoveTopLevel(GLWindow *window) {
    Guard hold;
    G().top.Remove(window);
}

// The back of top is painted last and hit-tested first, so this puts the window in front; a window
// not in the list is ignored rather than added.
void GLWindowManager::BringTopLevelToFront(GLWindow *window) {
    Guard hold;
    if (!G().top.Contains(window)) return;
    G().top.Remove(window);
    G().top.PushBack(window);
}

void GLWindowManager::SendTopLevelToBack(GLWindow *window) {
    Guard hold;
    if (!G().top.Contains(window)) return;
    G().top.Remove(window);
    // The front of the list is painted first, so the window ends up under every other top-level
    // window.
    G().top.PushFront(window);
}

// ---- pointers ----

void GLWindowManager::SetCapture(GLWindow *window) {
    Guard hold;
    G().capture = window;
}

GLWindow *GLWindowManager::GetCapture() {
    Guard hold;
    return G().capture;
}

void GLWindowManager::SetFocusWindow(GLWindow *window) {
    Guard hold;
    G().focus = window;
}

GLWindow *GLWindowManager::GetFocusWindow() {
    Guard hold;
    return G().focus;
}

GLWindow *GLWindowManager::GetPressedWindow() {
    Guard hold;
    return G().pressed;
}

GLWindow *GLWindowManager::GetHoverWindow() {
    Guard hold;
    return G().hover;
}

void GLWindowManager::Focus(GLWindow *window) {
    if (window) {
        // SetFocus is skipped when the window already holds the focus.
        if (GetFocusWindow() != window) window->SetFocus(true);
        return;
    }
    // The focused window is read and pinned under the lock, and SetFocus(false) runs after the
    // lock drops, so its handlers run without the lock while the window cannot be freed.
    GLWindowPin pin;
    GLWindow *focused = nullptr;
    {
        Guard hold;
        focused = G().focus;
        if (!focused) return;
        pin.Pin(focused);
    }
    focused->SetFocus(false);
}

void GLWindowManager::SetCamera(GLCamera *camera) {
    Guard hold;
    G().camera = camera;
}

GLCamera *GLWindowManager::GetCamera() {
    Guard hold;
    return G().camera;
}

void GLWindowManager::Forget(GLWindow *window) {
    Guard hold;
    Globals &g = G();
    // Each pointer is cleared only where it names this window; the others keep their targets.
    if (g.pressed == window) g.pressed = nullptr;
    if (g.hover == window) g.hover = nullptr;
    if (g.capture == window) g.capture = nullptr;
    if (g.focus == window) g.focus = nullptr;
}

// ---- frame pass ----

void GLWindowManager::FreeUnpinnedZombiesLocked() {
    CheckLocked(__func__);
    std::vector<GLWindow *> &zombies = G().zombies;
    // The pointers to free are copied before remove_if runs, because remove_if leaves the tail
    // past its result with unspecified values.
    std::vector<GLWindow *> free;
    for (GLWindow *window : zombies)
        if (window->GetPins() == 0) free.push_back(window);
    zombies.erase(std::remove_if(zombies.begin(), zombies.end(),
                                 [](GLWindow *w) { return w->GetPins() == 0; }),
                  zombies.end());
    // A pinned window can no longer gain pins: it is unregistered, and pins are taken under
    // this lock only on registered windows.
    for (GLWindow *window : free) delete window;
}

void GLWindowManager::FramePass() {
    Guard hold;
    Globals &g = G();
    // With no window and no zombie, the pass returns before touching any GL state.
    if (g.all.count == 0 && g.zombies.empty()) return;
    FreeUnpinnedZombiesLocked();
    if (g.all.count == 0) return;

    // Pending states, by index with the count read again: set-up handlers may add windows.
    std::vector<GLWindow *> queue;
    for (uint32_t i = 0; i < g.all.count; ++i) {
        GLWindow *window = At(g.all, i);
        const int state = window->GetState();
        if (state == GLWindow::kCreatePending)
            window->CreateSurfaceLocked();
        else if (state == GLWindow::kRedrawPending)
            window->RedrawLocked();
        // The state is checked after the transition, so a window that asked to be destroyed during
        // its own create or redraw is queued in this same pass; find keeps it queued only once.
        if (window->GetState() == GLWindow::kDestroyPending &&
            std::find(queue.begin(), queue.end(), window) == queue.end())
            queue.push_back(window);
    }

    // Unregistered at once, so waiters see the window gone; freed only when nobody is inside
    // one of its handlers.
    for (GLWindow *window : queue) {
        // Once the window is detached and unregistered, IsLiveTarget fails for it and no new pin
        // can be taken on it.
        window->DetachLocked();
        Unregister(window);
        // Remaining pins mean a handler is still running on it, so it waits in zombies until a
        // later pass finds its pin count at zero.
        if (window->GetPins() > 0)
            g.zombies.push_back(window);
        else
            delete window;
    }

    GLEnv *env = GLEnv::Current();
    // Without a current context, GL state is left alone, but the windows are still composited.
    const bool gl = env && env->HasContext();
    bool depthWasOn = false;
    // Depth testing is off while compositing, so windows layer by list order alone; it is turned
    // back on at the end only if it was on before.
    if (gl && env->GetDepthTest()) {
        env->SetDepthTest(false);
        depthWasOn = true;
    }
    if (g.camera) {
        g.camera->MarkDirty();
        g.camera->Apply();
    }
    // Index 0 is painted first. A top-level window still pending creation gets its surface before
    // it is composited.
    for (uint32_t i = 0; i < g.top.count; ++i) {
        GLWindow *window = At(g.top, i);
        if (window->GetState() == GLWindow::kCreatePending) window->CreateSurfaceLocked();
        window->CompositeLocked();
    }
    if (g.camera) {
        if (GLCamera *first = GLCamera::Default()) {
            first->MarkDirty();
            first->Apply();
        }
    }
    if (gl) {
        int viewport[4];
        GLStateGetViewport(viewport);
        // The viewport is reset only when it differs from the full surface; for example, (10, 10,
        // 200, 100) on an 800 by 600 surface becomes (0, 0, 800, 600).
        if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != env->width ||
            viewport[3] != env->height)
            GLStateViewport(0, 0, env->width, env->height);
    }
    if (depthWasOn) env->SetDepthTest(true);
}

void GLWindowManager::DestroyAll() {
    // Each round calls Destroy on every registered window and then runs a frame pass; another
    // round runs only while windows are still registered after that pass.
    for (int round = 0; round < kMaxDestroyRounds; ++round) {
        {
            Guard hold;
            const PtrList &all = G().all;
            if (all.count == 0) break;
            for (uint32_t i = 0; i < all.count; ++i) At(all, i)->Destroy();
        }
        FramePass();
    }
    // Frees zombies whose pins were released after the last pass; windows still pinned stay in the
    // list, as ZombieCount shows.
    Guard hold;
    FreeUnpinnedZombiesLocked();
}

int GLWindowManager::ZombieCount() {
    Guard hold;
    return static_cast<int>(G().zombies.size());
}

// ---- hit testing and dispatch ----

bool GLWindowManager::IsLiveTarget(const GLWindow *window) {
    // IsAlive is tested before GetState, so a window that is no longer registered, and may already
    // be freed, is never read.
    return window && IsAlive(window) && window->GetState() != GLWindow::kDestroyPending;
}

GLWindow *GLWindowManager::WindowAt(const Point &point) {
    Guard hold;
    return WindowAtLocked(point);
}

GLWindow *GLWindowManager::WindowAtLocked(const Point &point) {
    CheckLocked(__func__);
    const PtrList &top = G().top;
    // Counts down from the last, front-most top-level window; the i-- > 0 form also handles an
    // empty list without unsigned wraparound.
    for (uint32_t i = top.count; i-- > 0;) {
        GLWindow *window = At(top, i);
        if (!window->IsVisible() || window->IsTransformed()) continue;
        if (window->GetState() == GLWindow::kDestroyPending) continue;
        if (!window->ContainsLocked(point.x, point.y)) continue;
        // A disabled window under the point swallows the hit, and windows behind it are not tried.
        if (!window->IsEnabled()) return nullptr;
        int rect[4];
        window->GetRect(rect);
        // Children are tested in the window's own coordinates; for example, point (120, 80) in a
        // window at (100, 50) is passed as (20, 30).
        GLWindow *hit = window->HitTestChildrenLocked(point.x - rect[0], point.y - rect[1]);
        return hit ? hit : window;
    }
    return nullptr;
}

void GLWindowManager::ButtonDown(const Point &point, int button, int modifiers, bool alt) {
    GLWindowPin pin;
    GLWindow *target = nullptr;
    Point local;
    bool takeFocus = false;
    {
        Guard hold;
        Globals &g = G();
        // Capture takes the press without a hit test; if the captured window is gone or disabled,
        // the press is dropped rather than sent to the window under the pointer.
        if (g.capture) {
            if (!IsLiveTarget(g.capture) || !g.capture->IsEnabled()) return;
            target = g.capture;
        } else {
            g.pressed = WindowAtLocked(point);
            if (!g.pressed) return;
            // A disabled hit is cleared from pressed, so a later ButtonUp without capture finds no
            // target.
            if (!g.pressed->IsEnabled()) {
                g.pressed = nullptr;
                return;
            }
            target = g.pressed;
            takeFocus = true;
        }
        pin.Pin(target);
        local = LocalPointLocked(target, point);
    }
    // The handler runs on the pinned window after the lock is released; focus follows the press
    // only without capture, and only after the mouse-down handler.
    target->RaiseMouseDown(button, local, modifiers, alt);
    if (takeFocus) target->SetFocus(true);
}

void GLWindowManager::OnButtonDown(const Point &point, int button, int modifiers) {
    ButtonDown(point, button, modifiers, false);
}

void GLWindowManager::OnAltButtonDown(const Point &point, int button, int modifiers) {
    ButtonDown(point, button, modifiers, true);
}

void GLWindowManager::ButtonUp(const Point &point, int button, int modifiers, bool alt) {
    GLWindowPin pin;
    GLWindow *target = nullptr;
    bool captured = false, over = false;
    Point local;
    {
        Guard hold;
        Globals &g = G();
        if (g.capture) {
            if (!IsLiveTarget(g.capture) || !g.capture->IsEnabled()) return;
            target = g.capture;
            captured = true;
        } else {
            target = g.pressed;
            if (!IsLiveTarget(target)) return;
        }
        // The click goes out only when the release lands on the window that got the press or holds
        // the capture; a release elsewhere gives mouse up alone.
        over = WindowAtLocked(point) == target;
        pin.Pin(target);
        local = LocalPointLocked(target, point);
    }
    if (over) target->RaiseClick(button, local, modifiers, alt);

    // The click handler may have released the capture, handed it on, or destroyed the window.
    GLWindowPin upPin;
    GLWindow *up = nullptr;
    Point upLocal;
    {
        Guard hold;
        // With capture, mouse up goes to the window that holds the capture now, which the click
        // handler may have changed; otherwise it goes to the pressed window if that window is
        // still live.
        GLWindow *candidate = captured ? G().capture : target;
        if (IsLiveTarget(candidate)) {
            up = candidate;
            upPin.Pin(up);
            upLocal = LocalPointLocked(up, point);
        }
    }
    if (up) up->RaiseMouseUp(button, upLocal, modifiers, alt);
    if (alt) {
        Guard hold;
        G().pressed = nullptr;
    }
}

void GLWindowManager::OnButtonUp(const Point &point, int button, int modifiers) {
    ButtonUp(point, button, modifiers, false);
}

void GLWindowManager::OnAltButtonUp(const Point &point, int button, int modifiers) {
    ButtonUp(point, button, modifiers, true);
}

void GLWindowManager::OnMouseMove(const Point &point, int modifiers) {
    GLWindowPin pins;
    GLWindow *target = nullptr, *left = nullptr;
    bool changed = false;
    Point local;
    {
        Guard hold;
        Globals &g = G();
        if (g.capture) {
            if (!IsLiveTarget(g.capture) || !g.capture->IsEnabled()) return;
            target = g.capture;
            pins.Pin(target);
            local = LocalPointLocked(target, point);
        } else {
            // Hover follows the hit test only without capture; while a window is captured, hover
            // stays unchanged and no enter or leave is raised.
            target = WindowAtLocked(point);
            if (target != g.hover) {
                changed = true;
                // A hover window that is no longer live gets no leave, but hover still moves to
                // the new target.
                if (IsLiveTarget(g.hover)) {
                    left = g.hover;
                    pins.Pin(left);
                }
                g.hover = target;
            }
            if (target) {
                pins.Pin(target);
                local = LocalPointLocked(target, point);
            }
        }
    }
    // The order is leave, then enter, then move; enter is raised even for a disabled target, while
    // move needs the target enabled.
    if (left) left->RaiseMouseLeave();
    if (changed && target) target->RaiseMouseEnter();
    if (target && target->IsEnabled()) target->RaiseMouseMove(local, modifiers, false);
}

void GLWindowManager::OnAltMouseMove(const Point &point, int modifiers) {
    GLWindowPin pin;
    GLWindow *target = nullptr;
    Point local;
    {
        Guard hold;
        // Unlike OnMouseMove, this does not track hover; the capture or the hit window is used,
        // and it must be live and enabled.
        target = G().capture ? G().capture : WindowAtLocked(point);
        if (!IsLiveTarget(target) || !target->IsEnabled()) return;
        pin.Pin(target);
        local = LocalPointLocked(target, point);
    }
    target->RaiseMouseMove(local, modifiers, true);
}

void GLWindowManager::OnMouseWheel(const Point &point, int notches, int modifiers) {
    GLWindowPin pin;
    GLWindow *target = nullptr;
    Point local;
    {
        Guard hold;
        target = G().capture ? G().capture : WindowAtLocked(point);
        if (!IsLiveTarget(target) || !target->IsEnabled()) return;
        pin.Pin(target);
        local = LocalPointLocked(target, point);
    }
    target->RaiseMouseWheel(local, notches, modifiers);
}

GLWindow *GLWindowManager::PinKeyTarget(GLWindowPin &pin) {
    Guard hold;
    // Capture outranks focus for key events.
    GLWindow *target = G().capture ? G().capture : G().focus;
    if (!IsLiveTarget(target)) return nullptr;
    pin.Pin(target);
    return target;
}

void GLWindowManager::OnKeyDown(int virtualKey, const int *ascii, const wchar_t *text) {
    GLWindowPin pin;
    if (GLWindow *target = PinKeyTarget(pin)) target->RaiseKeyDown(virtualKey, ascii, text);
}

void GLWindowManager::OnKeyUp(int virtualKey, const int *ascii, const wchar_t *text) {
    GLWindowPin pin;
    if (GLWindow *target = PinKeyTarget(pin)) target->RaiseKeyUp(virtualKey, ascii, text);
}

// ---- pins ----

void GLWindowPin::Pin(GLWindow *window) {
    Guard hold;
    // Walks up through GetParent and pins each ancestor, so a parent cannot be freed while a
    // child's handler runs; a null window pins nothing.
    for (GLWindow *w = window; w; w = w->GetParent()) {
        w->AddPin();
        pinned_.push_back(w);
    }
}

void GLWindowPin::Release() {
    // Removes one pin per recorded entry, so a window pinned twice needs both removals; after
    // clear, a second Release or the destructor does nothing.
    for (GLWindow *window : pinned_) window->RemovePin();
    pinned_.clear();
}
