#include "platform/desktop/message_loop.h"

#include <glib.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

struct FilterEntry {
    int id;
    MessageFilter filter;
    void *user;
    std::atomic<bool> enabled;
};

WindowProc g_windowProc = nullptr;
// Entries are changed and walked only on the UI thread; `enabled` may be flipped from anywhere.
std::vector<std::unique_ptr<FilterEntry>> g_filters;
int g_nextFilterId = 1;

std::atomic<HWND> g_target{nullptr};
std::atomic<bool> g_quitPending{false};
std::atomic<int> g_quitCode{0};

struct PostedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

gboolean DeliverPosted(gpointer data) {
    auto *posted = static_cast<PostedMessage *>(data);
    DispatchWindowMessage(g_target.load(), posted->message, posted->wParam, posted->lParam);
    return G_SOURCE_REMOVE;
}

void FreePosted(gpointer data) {
    delete static_cast<PostedMessage *>(data);
}

}  // namespace

void SetWindowProc(WindowProc proc) {
    g_windowProc = proc;
}

WindowProc GetWindowProc() {
    return g_windowProc;
}

LRESULT DefWindowProc(HWND, UINT, WPARAM, LPARAM) {
    return 0;
}

int AddMessageFilter(MessageFilter filter, void *user, bool enabled) {
    auto entry = std::make_unique<FilterEntry>();
    entry->id = g_nextFilterId++;
    entry->filter = filter;
    entry->user = user;
    entry->enabled.store(enabled);
    const int id = entry->id;
    g_filters.push_back(std::move(entry));
    return id;
}

void SetMessageFilterEnabled(int filterId, bool enabled) {
    // The vector itself only changes on the UI thread, and filters are added once at start-up,
    // before the render thread that switches them exists.
    for (auto &entry : g_filters) {
        if (entry->id == filterId) entry->enabled.store(enabled);
    }
}

void RemoveMessageFilter(int filterId) {
    std::erase_if(g_filters, [filterId](const auto &entry) { return entry->id == filterId; });
}

LRESULT DispatchWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Index loop: a filter or the procedure may add filters while we walk.
    for (size_t i = 0; i < g_filters.size(); ++i) {
        FilterEntry &entry = *g_filters[i];
        if (!entry.enabled.load()) continue;
        LRESULT result = 0;
        if (entry.filter(entry.user, window, message, wParam, lParam, &result)) return result;
    }
    if (g_windowProc) return g_windowProc(window, message, wParam, lParam);
    return DefWindowProc(window, message, wParam, lParam);
}

void SetMessageTarget(HWND window) {
    g_target.store(window);
}

HWND GetMessageTarget() {
    return g_target.load();
}

bool PostAppMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    auto *posted = new PostedMessage{message, wParam, lParam};
    // g_idle_add_full always queues (g_main_context_invoke would run at once on the owner).
    g_idle_add_full(G_PRIORITY_DEFAULT, DeliverPosted, posted, FreePosted);
    return true;
}

int RunMessageLoop() {
    GMainContext *context = g_main_context_default();
    while (!g_quitPending.load()) g_main_context_iteration(context, TRUE);
    g_quitPending.store(false);
    return g_quitCode.load();
}

void PostQuitMessage(int exitCode) {
    g_quitCode.store(exitCode);
    g_quitPending.store(true);
    g_main_context_wakeup(g_main_context_default());
}
