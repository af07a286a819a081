#pragma once
// The queue's shared state, for the controller and the worker only (queue_controller.h says
// what each lock guards and in which order they are taken).

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/z_thread.h"
#include "ui/queue/mo_conv_element.h"
#include "ui/queue/queue_window_hooks.h"
#include "widgets/gl_window.h"
#include "widgets/scroll_panel.h"

// One row of the queue with the file it stands for. Entries are named by their id, never by an
// address that a new entry might reuse.
struct QueueEntry {
    uint64_t id = 0;
    MoConvElement *row = nullptr;
    std::string path;  // UTF-8
};

struct QueueState {
    // --- QueueLock ---
    std::recursive_mutex QueueLock;
    std::vector<std::unique_ptr<QueueEntry>> QueueEntries;  // top to bottom
    std::deque<uint64_t> PendingPaths;                      // ids of entries not yet converted
    std::vector<std::string> earlyPaths;                    // queued before the panel existed
    ZScrollPanel *panel = nullptr;
    uint64_t nextId = 1;
    // The entry whose job the worker is inside (from taking its path to removing a failed
    // output); 0 when none.
    uint64_t jobEntry = 0;

    // --- the current-row lock ---
    std::mutex currentRowLock;
    MoConvElement *CurrentRow = nullptr;

    // --- atomics ---
    std::atomic<bool> MainWindowBuilt{false};
    std::atomic<bool> StartPressed{false};
    std::atomic<bool> JobClosed{false};
    std::atomic<bool> DropHintShown{true};
    std::atomic<bool> shuttingDown{false};
    // Start and Pause; used under the window-manager lock once it is checked they are alive
    // (the engine's hooks reach them, and those never take QueueLock).
    std::atomic<GLWindow *> startButton{nullptr};
    std::atomic<GLWindow *> pauseButton{nullptr};
    // A close or the shutdown is stopping the job: the worker takes no new path meanwhile, so
    // the stop cannot hit the next job, and the engine's hooks leave the stopping to it.
    std::atomic<bool> stoppingJob{false};

    // --- the worker: the UI and the render thread may both start it, under workerLock; the UI
    // thread stops it, marking that under workerLock and joining it without ---
    std::mutex workerLock;
    bool workerStopping = false;  // workerLock
    ZThread QueueWorkerThread;

    // --- hooks, copied out under hookLock (a leaf) ---
    std::mutex hookLock;
    QueueWindowHooks hooks;
};

QueueState &Queue();
QueueWindowHooks QueueHooks();

// The row of an entry id, or null; QueueLock held.
QueueEntry *FindEntryLocked(uint64_t id);

// Calls `fn` with CurrentRow under the current-row lock when it is set.
template <typename Fn>
void WithCurrentRow(Fn fn) {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.currentRowLock);
    if (q.CurrentRow) fn(q.CurrentRow);
}

// Sets CurrentRow under its lock.
void SetCurrentRow(MoConvElement *row);

// Button states, each a no-op for a button that is missing or gone. Any thread; take the
// window-manager lock.
struct StartPauseState {
    bool haveStart = false, startEnabled = false, startVisible = false;
    bool havePause = false, pauseEnabled = false, pauseVisible = false;
};
StartPauseState ReadStartPause();
void SetStartEnabled(bool enabled);
void SetStartVisible(bool visible);
void SetPauseEnabled(bool enabled);
void SetPauseVisible(bool visible);
