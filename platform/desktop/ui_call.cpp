#include "platform/desktop/ui_call.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/desktop/desktop_init.h"
#include "platform/z_thread.h"

namespace {

struct UiCall {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;   // guarded by mutex
    bool abandoned = false;  // guarded by mutex
    int result = 0;          // guarded by mutex
    std::function<int()> fn;
    GtkDialog *dialog = nullptr;  // UI thread only: the dialog this call is showing
};

thread_local UiCallStopProbe t_probe = nullptr;
thread_local void *t_probeUser = nullptr;
// UI thread: the worker request being served right now, if any.
UiCall *g_servingCall = nullptr;
// UI thread: the dialogs RunModalDialog runs now, innermost last; set once dialogs have ended.
std::vector<GtkDialog *> g_runningDialogs;
bool g_dialogsEnded = false;
std::function<void(GtkDialog *)> g_dialogShownHook;

// How often a waiting worker looks at its stop flag; short enough that a stop feels immediate.
constexpr auto kStopPollInterval = std::chrono::milliseconds(10);

bool IsAbandoned(UiCall *call) {
    std::lock_guard<std::mutex> lock(call->mutex);
    return call->abandoned;
}

gboolean ServeCall(gpointer data) {
    auto call = *static_cast<std::shared_ptr<UiCall> *>(data);
    if (IsAbandoned(call.get())) return G_SOURCE_REMOVE;
    UiCall *outer = g_servingCall;
    g_servingCall = call.get();
    const int result = call->fn();
    g_servingCall = outer;
    {
        std::lock_guard<std::mutex> lock(call->mutex);
        call->result = result;
        call->finished = true;
    }
    call->done.notify_all();
    return G_SOURCE_REMOVE;
}

gboolean CloseAbandonedDialog(gpointer data) {
    auto call = *static_cast<std::shared_ptr<UiCall> *>(data);
    if (call->dialog) gtk_dialog_response(call->dialog, GTK_RESPONSE_CANCEL);
    return G_SOURCE_REMOVE;
}

void FreeCallRef(gpointer data) {
    delete static_cast<std::shared_ptr<UiCall> *>(data);
}

gboolean RunAsync(gpointer data) {
    (*static_cast<std::function<void()> *>(data))();
    return G_SOURCE_REMOVE;
}

void FreeAsync(gpointer data) {
    delete static_cast<std::function<void()> *>(data);
}

gboolean CallShownHook(gpointer data) {
    auto *dialog = static_cast<GtkDialog *>(data);
    if (g_dialogShownHook && gtk_widget_get_mapped(GTK_WIDGET(dialog))) g_dialogShownHook(dialog);
    g_object_unref(dialog);
    return G_SOURCE_REMOVE;
}

void OnDialogMapped(GtkWidget *widget, gpointer) {
    // After the map: the hook may then respond, which ends gtk_dialog_run cleanly.
    g_idle_add(CallShownHook, g_object_ref(widget));
}

}  // namespace

UiCallStopScope::UiCallStopScope(ZThread *thread)
    : UiCallStopScope([](void *user) { return static_cast<ZThread *>(user)->IsStopRequested(); },
                      thread) {}

UiCallStopScope::UiCallStopScope(UiCallStopProbe probe, void *user)
    : previousProbe_(t_probe), previousUser_(t_probeUser) {
    t_probe = probe;
    t_probeUser = user;
}

UiCallStopScope::~UiCallStopScope() {
    t_probe = previousProbe_;
    t_probeUser = previousUser_;
}

int RunOnUiThreadAndWait(const std::function<int()> &fn, int cancelResult) {
    if (IsUiThread()) return fn();
    auto call = std::make_shared<UiCall>();
    call->fn = fn;
    g_idle_add_full(G_PRIORITY_DEFAULT, ServeCall, new std::shared_ptr<UiCall>(call), FreeCallRef);

    std::unique_lock<std::mutex> lock(call->mutex);
    while (!call->finished) {
        if (t_probe && t_probe(t_probeUser)) {
            call->abandoned = true;
            lock.unlock();
            g_idle_add_full(G_PRIORITY_DEFAULT, CloseAbandonedDialog,
                            new std::shared_ptr<UiCall>(call), FreeCallRef);
            return cancelResult;
        }
        if (t_probe) {
            call->done.wait_for(lock, kStopPollInterval);
        } else {
            call->done.wait(lock);
        }
    }
    return call->result;
}

void RunOnUiThreadAsync(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, RunAsync, new std::function<void()>(std::move(fn)),
                    FreeAsync);
}

int RunModalDialog(GtkDialog *dialog) {
    UiCall *call = g_servingCall;
    if (g_dialogsEnded || (call && IsAbandoned(call))) return GTK_RESPONSE_CANCEL;
    GtkDialog *outerDialog = call ? call->dialog : nullptr;
    if (call) call->dialog = dialog;
    // A dialog run again (one that stays open between runs) is already mapped: tell the hook now.
    if (gtk_widget_get_mapped(GTK_WIDGET(dialog))) OnDialogMapped(GTK_WIDGET(dialog), nullptr);
    const gulong handler = g_signal_connect(dialog, "map", G_CALLBACK(OnDialogMapped), nullptr);
    g_runningDialogs.push_back(dialog);
    const int response = gtk_dialog_run(dialog);
    std::erase(g_runningDialogs, dialog);
    g_signal_handler_disconnect(dialog, handler);
    if (call) call->dialog = outerDialog;
    return response;
}

void SetDialogShownHook(std::function<void(GtkDialog *)> hook) {
    g_dialogShownHook = std::move(hook);
}

void EndModalDialogs() {
    g_dialogsEnded = true;
    // A copy: an answer may end a dialog's run before the next one is answered.
    const std::vector<GtkDialog *> running = g_runningDialogs;
    for (GtkDialog *dialog : running) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
}
