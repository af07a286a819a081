#include "ui/queue/queue_controller.h"

#include <algorithm>
#include <chrono>

#include "gl/input_router.h"
#include "platform/files.h"
#include "platform/micro_clock.h"
#include "platform/string_helpers.h"
#include "ui/queue/output_naming.h"
#include "ui/queue/queue_services.h"
#include "ui/queue/queue_state.h"
#include "ui/user_files/settings.h"
#include "widgets/window_manager.h"

namespace {

// Row colours: the bar's ramp and the close button under the pointer and pressed.
constexpr uint8_t kProgressColour1[4] = {190, 203, 213, 255};
constexpr uint8_t kProgressColour2[4] = {101, 185, 255, 255};
constexpr uint8_t kCloseHoverColour[4] = {184, 194, 210, 255};
constexpr uint8_t kClosePressedColour[4] = {152, 195, 255, 255};

// Waiting rows of DVD files close without a question.
const char *const kUnaskedExtension = "vob";

int RowHeight() {
    return MoConvElement::GetItemSize().second;
}

// QueueLock held.
MoConvElement *MakeRowLocked(size_t index, const std::string &path) {
    QueueState &q = Queue();
    const auto [width, height] = MoConvElement::GetItemSize();
    GLWindowManager::Guard hold;
    auto *row = new MoConvElement(kQueueRowX, kQueueRowTop + static_cast<int>(index) * height,
                                  width, height, q.panel);
    row->SetCloseHook(OnQueueItemClosed, nullptr);
    row->SetFileName(path);
    const uint8_t *c1 = kProgressColour1, *c2 = kProgressColour2;
    const uint8_t *hover = kCloseHoverColour, *pressed = kClosePressedColour;
    row->SetProgressColour1(c1[0], c1[1], c1[2], c1[3]);
    row->SetProgressColour2(c2[0], c2[1], c2[2], c2[3]);
    row->SetCloseHoverColour(hover[0], hover[1], hover[2], hover[3]);
    row->SetClosePressedColour(pressed[0], pressed[1], pressed[2], pressed[3]);
    return row;
}

// A row below the others, its file waiting for the worker. QueueLock held, panel set.
void AppendLocked(const std::string &path, bool scroll) {
    QueueState &q = Queue();
    q.DropHintShown = false;
    const size_t n = q.QueueEntries.size();
    auto entry = std::make_unique<QueueEntry>();
    entry->id = q.nextId++;
    entry->path = path;
    entry->row = MakeRowLocked(n, path);
    q.PendingPaths.push_back(entry->id);
    q.QueueEntries.push_back(std::move(entry));
    q.panel->UpdateLayout();
    // The new row's bottom edge at the panel's bottom.
    if (scroll)
        q.panel->ScrollTo(kQueueRowTop + static_cast<int>(n + 1) * RowHeight() -
                          q.panel->GetSize().second);
}

// Closes the gap a removed row left. QueueLock held.
void LayOutRowsLocked() {
    QueueState &q = Queue();
    const int height = RowHeight();
    for (size_t i = 0; i < q.QueueEntries.size(); ++i)
        q.QueueEntries[i]->row->Move(kQueueRowX, kQueueRowTop + static_cast<int>(i) * height);
    if (q.panel) q.panel->UpdateLayout();
}

QueueEntry *FindEntryByRowLocked(const MoConvElement *row) {
    for (auto &entry : Queue().QueueEntries)
        if (entry->row == row) return entry.get();
    return nullptr;
}

// The render thread removes a destroyed row at its next frame pass. A close comes from a click
// on the row, which the window manager keeps alive (pinned) meanwhile, so waiting here with no
// lock held cannot stall the frame pass; the bound only guards against a render thread that
// does not run.
void WaitUntilRemoved(const GLWindow *window, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        {
            GLWindowManager::Guard hold;
            if (!GLWindowManager::IsAlive(window)) return;
        }
        if (std::chrono::steady_clock::now() >= deadline) return;
        SleepMs(1);
    }
}

void SetControlsBusy(bool busy) {
    if (auto set = QueueHooks().setControlsBusy) set(busy);
}

// A row's per-file window never outlives the row: it would hand its choice back to a freed row.
// No lock held (the window's loader is waited for).
void DiscardFileSettingsOf(const MoConvElement *row) {
    if (auto discard = QueueHooks().discardFileSettingsOf) discard(row);
}

bool ControlsEnabled() {
    auto enabled = QueueHooks().controlsEnabled;
    return !enabled || enabled();
}

// A button that is still a window of the tree, or null. Window-manager lock held.
GLWindow *AliveLocked(GLWindow *button) {
    return button && GLWindowManager::IsAlive(button) ? button : nullptr;
}

template <typename Fn>
void WithButtons(Fn fn) {
    QueueState &q = Queue();
    GLWindowManager::Guard hold;
    fn(AliveLocked(q.startButton), AliveLocked(q.pauseButton));
}

// A close or the shutdown stops the job; meanwhile the worker takes no new path.
void StopJob() {
    QueueState &q = Queue();
    q.stoppingJob = true;
    GetQueueServices().stop();
    q.stoppingJob = false;
}

// A job closed just before the engine began it: the engine clears its cancel flag when a job
// starts, so the stop of the close may have been lost. The engine's hooks run on the worker
// inside the job, and stop it again there.
void StopIfClosed() {
    QueueState &q = Queue();
    const QueueServices &s = GetQueueServices();
    if (q.JobClosed && !q.stoppingJob && !s.isCancelled()) s.stop();
}

}  // namespace

// ---- shared state ----

QueueState &Queue() {
    // Never destroyed: a worker or a late render frame may still reach it while the process
    // ends.
    static QueueState *state = new QueueState();
    return *state;
}

QueueWindowHooks QueueHooks() {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.hookLock);
    return q.hooks;
}

void InstallQueueWindowHooks(const QueueWindowHooks &hooks) {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.hookLock);
    q.hooks = hooks;
}

QueueEntry *FindEntryLocked(uint64_t id) {
    for (auto &entry : Queue().QueueEntries)
        if (entry->id == id) return entry.get();
    return nullptr;
}

void SetCurrentRow(MoConvElement *row) {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.currentRowLock);
    q.CurrentRow = row;
}

StartPauseState ReadStartPause() {
    StartPauseState state;
    WithButtons([&](GLWindow *start, GLWindow *pause) {
        if (start) {
            state.haveStart = true;
            state.startEnabled = start->IsEnabled();
            state.startVisible = start->IsVisible();
        }
        if (pause) {
            state.havePause = true;
            state.pauseEnabled = pause->IsEnabled();
            state.pauseVisible = pause->IsVisible();
        }
    });
    return state;
}

void SetStartEnabled(bool enabled) {
    WithButtons([&](GLWindow *start, GLWindow *) {
        if (start) start->SetEnabled(enabled);
    });
}

void SetStartVisible(bool visible) {
    WithButtons([&](GLWindow *start, GLWindow *) {
        if (start) start->SetVisible(visible);
    });
}

void SetPauseEnabled(bool enabled) {
    WithButtons([&](GLWindow *, GLWindow *pause) {
        if (pause) pause->SetEnabled(enabled);
    });
}

void SetPauseVisible(bool visible) {
    WithButtons([&](GLWindow *, GLWindow *pause) {
        if (pause) pause->SetVisible(visible);
    });
}

// ---- the main window ----

void AttachQueuePanel(ZScrollPanel *panel) {
    QueueState &q = Queue();
    bool early = false;
    {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        q.panel = panel;
        q.MainWindowBuilt = true;
        if (panel) {
            for (const std::string &path : q.earlyPaths) AppendLocked(path, false);
            early = !q.earlyPaths.empty();
            q.earlyPaths.clear();
            panel->UpdateLayout();
        }
    }
    if (early) StartQueueWorker();
}

void SetStartPauseButtons(GLWindow *start, GLWindow *pause) {
    QueueState &q = Queue();
    q.startButton = start;
    q.pauseButton = pause;
}

void DetachQueueWindows() {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    q.panel = nullptr;
    q.startButton = nullptr;
    q.pauseButton = nullptr;
}

// ---- files in ----

void AddFileToQueue(const std::string &path, bool firstDrop) {
    QueueState &q = Queue();
    if (q.shuttingDown) return;
    // Only files: the worker's first open of a pipe, socket or device (found by following
    // links) may wait for ever, and shutdown waits for the worker.
    if (IsFolder(path) || IsSpecialFile(path) || !ControlsEnabled()) return;
    if (IsRejectedExtension(path)) return;
    if (!path.empty()) {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        if (q.panel) AppendLocked(path, !firstDrop);
    }
    StartQueueWorker();
}

void AddPendingFile(const char *path) {
    QueueState &q = Queue();
    if (!path || !*path || q.shuttingDown) return;
    q.DropHintShown = false;
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    if (q.MainWindowBuilt) {
        AddFileToQueue(path, true);
        return;
    }
    q.earlyPaths.emplace_back(path);
}

void StartQueueWorker() {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.workerLock);
    if (q.shuttingDown || q.workerStopping || q.QueueWorkerThread.IsRunning()) return;
    q.QueueWorkerThread.SetCallback(QueueWorker, nullptr);
    q.QueueWorkerThread.Start();
}

// ---- rows out ----

void OnQueueItemClosed(MoConvElement *row, void *) {
    QueueState &q = Queue();
    if (q.shuttingDown || !row) return;
    const QueueServices &s = GetQueueServices();
    uint64_t id = 0;
    std::string path;
    bool current = false;
    {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        const QueueEntry *entry = FindEntryByRowLocked(row);
        if (!entry) return;
        id = entry->id;
        path = entry->path;
        current = q.jobEntry == id;
    }
    {
        std::lock_guard<std::mutex> hold(q.currentRowLock);
        current = current || q.CurrentRow == row;
    }

    // Rows that wait or convert are asked for; finished and failed ones close at once. No lock
    // is held while the question is open: the queue goes on meanwhile, and what the answer
    // applies to is looked up again afterwards.
    const float progress = row->GetProgress();
    if (progress >= 0.0f && progress < 1.0f) {
        bool agreed;
        if (current)
            agreed = s.confirmCancel();
        else
            agreed = ToLower(GetFileExtension(path)) == kUnaskedExtension || s.confirmDelete();
        if (!agreed) return;
    }
    DiscardFileSettingsOf(row);

    bool stop = false;
    bool wasPaused = false;
    bool rowsLeft = false;
    {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        auto it = std::find_if(q.QueueEntries.begin(), q.QueueEntries.end(),
                               [&](const auto &entry) { return entry->id == id; });
        if (it == q.QueueEntries.end()) return;  // emptied while the question was open
        if (q.jobEntry == id) {
            q.JobClosed = true;
            wasPaused = s.isPaused();
            stop = true;
            // Set before QueueLock is left, so the worker takes no new path until the stop is
            // done and the stop cannot reach the next job.
            q.stoppingJob = true;
        }
        {
            std::lock_guard<std::mutex> rowHold(q.currentRowLock);
            if (q.CurrentRow == row) q.CurrentRow = nullptr;
        }
        q.PendingPaths.erase(std::remove(q.PendingPaths.begin(), q.PendingPaths.end(), id),
                             q.PendingPaths.end());
        q.QueueEntries.erase(it);
        row->Destroy();
        LayOutRowsLocked();
        rowsLeft = !q.QueueEntries.empty();
    }
    if (stop) StopJob();
    WaitUntilRemoved(row, s.closeWaitMs);

    if (!wasPaused) return;
    // The paused job is gone: the next one starts on its own, or the queue is idle again.
    if (rowsLeft) {
        SetPauseEnabled(false);
        SetPauseVisible(true);
        SetStartVisible(false);
    } else {
        SetControlsBusy(false);
    }
}

void ClearQueue() {
    QueueState &q = Queue();
    if (q.shuttingDown) return;
    DiscardFileSettingsOf(nullptr);
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    if (q.QueueEntries.empty()) return;
    SetCurrentRow(nullptr);
    // The controls that lead here are disabled while a job runs; should one slip through
    // before they are, the job of a row that is gone must not run.
    if (q.jobEntry != 0) q.JobClosed = true;
    for (auto &entry : q.QueueEntries) entry->row->Destroy();
    q.QueueEntries.clear();
    q.PendingPaths.clear();
    if (q.panel) q.panel->UpdateLayout();
}

// ---- Start and Pause ----

void OnStartPauseClicked(GLWindow *button, int mouseButton, const Point *, int, void *) {
    QueueState &q = Queue();
    if (q.shuttingDown || mouseButton != kInputButtonLeft || !button) return;
    const QueueServices &s = GetQueueServices();
    const QueueWindowHooks hooks = QueueHooks();
    bool isStart = false;
    bool closeFileSettings = false;
    {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        isStart = button == q.startButton;
        const bool isPause = button == q.pauseButton;
        q.StartPressed = !q.PendingPaths.empty();
        if (!GetAppSettings().advanced || (!isStart && !isPause)) return;
        if (isPause) {
            // Nothing converts between two jobs: there is nothing to pause.
            if (!s.pause()) return;
            SetStartEnabled(true);
            SetStartVisible(true);
            SetPauseVisible(false);
            WithCurrentRow([](MoConvElement *row) { row->ShowPaused(true); });
            return;
        }
        if (s.isPaused()) {
            s.resume();
            WithCurrentRow([](MoConvElement *row) { row->ShowPaused(false); });
        } else if (hooks.fileSettingsOpen && hooks.fileSettingsOpen()) {
            closeFileSettings = true;
        }
    }
    // The per-file choices of a waiting file are kept before its job can start. No lock is
    // held while the window goes.
    if (closeFileSettings && hooks.closeFileSettings) {
        hooks.closeFileSettings();
        for (int i = 0; i < s.startWaitTries && hooks.fileSettingsOpen(); ++i)
            SleepMs(s.startWaitStepMs);
    }
    if (q.StartPressed || s.isRunning()) {
        SetPauseEnabled(false);
        SetPauseVisible(true);
        SetStartVisible(false);
    }
}

// ---- the engine's hooks ----

void OnConversionProgress(float value, void *) {
    StopIfClosed();
    // The first report of a job makes Pause usable (disabled until something converts).
    const StartPauseState buttons = ReadStartPause();
    if (buttons.havePause && !buttons.pauseEnabled) {
        SetPauseEnabled(true);
        if (GetAppSettings().advanced && !buttons.pauseVisible) SetPauseVisible(true);
    }
    // Some converters count in tenths.
    const float fraction = value > 1.0f ? value / 10.0f : value;
    WithCurrentRow([&](MoConvElement *row) { row->SetProgress(fraction); });
}

void OnConversionStatus(const char *text, void *) {
    StopIfClosed();
    WithCurrentRow([&](MoConvElement *row) { row->SetStatusText(text); });
}

// ---- shutdown ----

void BeginQueueShutdown() {
    Queue().shuttingDown = true;
}

bool IsQueueShuttingDown() {
    return Queue().shuttingDown;
}

void StopQueue() {
    QueueState &q = Queue();
    {
        std::lock_guard<std::mutex> hold(q.workerLock);
        // Nobody starts the worker again while it is being stopped, and it is asked first, so
        // that it takes no new file between the stop of its job and its end.
        q.workerStopping = true;
        if (q.QueueWorkerThread.IsRunning()) q.QueueWorkerThread.RequestStop();
    }
    q.JobClosed = true;
    StopJob();
    // No lock is held while the worker ends: it may wait for a frame of the render thread.
    q.QueueWorkerThread.Stop();
    std::lock_guard<std::mutex> hold(q.workerLock);
    q.workerStopping = false;
}

void FreeQueue() {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    SetCurrentRow(nullptr);
    q.QueueEntries.clear();
    q.PendingPaths.clear();
    q.earlyPaths.clear();
    q.panel = nullptr;
    q.startButton = nullptr;
    q.pauseButton = nullptr;
}

// ---- state ----

bool IsQueueStartPressed() {
    return Queue().StartPressed;
}

bool IsDropHintShown() {
    return Queue().DropHintShown;
}

bool IsQueueEmpty() {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    return q.QueueEntries.empty() && q.earlyPaths.empty();
}

bool IsMainWindowBuilt() {
    return Queue().MainWindowBuilt;
}

std::vector<MoConvElement *> GetQueueRows() {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    std::vector<MoConvElement *> rows;
    for (const auto &entry : q.QueueEntries) rows.push_back(entry->row);
    return rows;
}

MoConvElement *GetCurrentRow() {
    QueueState &q = Queue();
    std::lock_guard<std::mutex> hold(q.currentRowLock);
    return q.CurrentRow;
}

std::vector<std::string> GetPendingPaths() {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    std::vector<std::string> paths;
    for (uint64_t id : q.PendingPaths)
        if (const QueueEntry *entry = FindEntryLocked(id)) paths.push_back(entry->path);
    return paths;
}

void ResetQueueForTests() {
    QueueState &q = Queue();
    StopQueue();
    FreeQueue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    q.jobEntry = 0;
    q.MainWindowBuilt = false;
    q.StartPressed = false;
    q.JobClosed = false;
    q.DropHintShown = true;
    q.shuttingDown = false;
    q.stoppingJob = false;
    InstallQueueWindowHooks(QueueWindowHooks());
}
