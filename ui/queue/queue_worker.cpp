// The queue worker: takes the waiting files one at a time, names and reserves each output,
// runs the job and turns its result into the row's state, report and the files it leaves.

#include <optional>
#include <string>

#include "platform/desktop/ui_call.h"
#include "platform/files.h"
#include "ui/queue/job_outcome.h"
#include "ui/queue/output_naming.h"
#include "ui/queue/queue_controller.h"
#include "ui/queue/queue_services.h"
#include "ui/queue/queue_state.h"
#include "ui/user_files/settings.h"
#include "ui/user_files/usage_counters.h"

namespace {

// What lives as long as the worker thread.
struct WorkerLocal {
    // The suffix of the last device that had one; a device without a suffix of its own keeps
    // it.
    OutputSuffix suffix;
    // A run is going: a job was taken since the last run ended, and the system is kept awake
    // and the controls held until it ends.
    bool working = false;
};

struct Job {
    uint64_t id = 0;
    std::string source;  // the worker's own copy: the entry may go at any time
};

// What a job leaves on disk, removed unless it succeeds.
struct JobOutput {
    std::string file;       // the reserved output, or the video inside the folder below
    std::string pspFolder;  // the PlayStation Portable's folder, "" for every other device
};

enum class Take { kJob, kNothing, kNotNow };

void SetControlsBusy(bool busy) {
    if (auto set = QueueHooks().setControlsBusy) set(busy);
}

int SelectedCategory() {
    if (auto selected = QueueHooks().selectedCategory) return selected();
    return GetAppSettings().last_page;
}

// A row whose job was closed goes with its close: nothing more is said on it.
void ShowEndState(float state) {
    if (Queue().JobClosed) return;
    WithCurrentRow([&](MoConvElement *row) { row->SetProgress(state); });
}

bool JobCancelled() {
    return Queue().JobClosed || GetQueueServices().isCancelled();
}

// Advanced mode before Start: the idle state (Start shown and usable, the controls enabled,
// the system free to sleep), restored once after a queue ran.
void ShowIdleUntilStart() {
    QueueState &q = Queue();
    const QueueWindowHooks hooks = QueueHooks();
    {
        // Start is clicked under QueueLock too: a click either came first, and the queue runs,
        // or finds the idle state already shown. Restoring it over a click would lose the click.
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        if (q.StartPressed) return;
        // An open popup keeps the controls disabled until it closes, and its closing restores
        // them.
        if (hooks.controlsEnabled && !hooks.controlsEnabled()) return;
        if (hooks.preferencesOpen && hooks.preferencesOpen()) return;
        const bool preferencesEnabled = !hooks.preferencesEnabled || hooks.preferencesEnabled();
        if (!ReadStartPause().pauseVisible && preferencesEnabled) return;
        SetStartVisible(true);
        SetPauseVisible(false);
        SetControlsBusy(false);
    }
    // No lock held while the power state is asked for.
    GetQueueServices().allowSystemSleep(true);
}

// The run is over: the system may sleep again and the queue lets go of the controls. A run ends
// when the queue runs dry, and in advanced mode also when the worker finds it waiting for Start
// again: Pause clicked with no file waiting leaves Start unpressed, so the job it paused is the
// run's last, whether it finishes or its row is closed. False when the queue goes on: files came
// meanwhile (and maybe Start for them), or Start was pressed.
bool EndRun(bool waitingForStart) {
    QueueState &q = Queue();
    {
        std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
        if (waitingForStart ? q.StartPressed.load() : !q.PendingPaths.empty()) return false;
        q.StartPressed = false;
    }
    GetQueueServices().allowSystemSleep(true);
    SetControlsBusy(false);
    return true;
}

Take TakeNextJob(ZThread *thread, Job *job) {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    // Once the worker is asked to end, no new job starts: it would only be cancelled again.
    if (q.shuttingDown || q.stoppingJob || thread->IsStopRequested()) return Take::kNotNow;
    q.JobClosed = false;
    if (q.PendingPaths.empty()) return Take::kNothing;
    const uint64_t id = q.PendingPaths.front();
    q.PendingPaths.pop_front();
    const QueueEntry *entry = FindEntryLocked(id);
    if (!entry) return Take::kNotNow;
    job->id = id;
    job->source = entry->path;
    // From now on a close of this row cancels the job.
    q.jobEntry = id;
    SetCurrentRow(entry->row);
    return Take::kJob;
}

void RemoveOutput(const JobOutput &output) {
    if (!output.pspFolder.empty())
        DeleteFolder(output.pspFolder);
    else if (!output.file.empty())
        RemoveFile(output.file);
}

// The end of a job, under QueueLock, so that a close either comes before (and the output goes)
// or after (and finds a finished row to remove).
void FinishJob(const JobOutput &output, bool succeeded) {
    QueueState &q = Queue();
    std::lock_guard<std::recursive_mutex> hold(q.QueueLock);
    if (!succeeded || JobCancelled()) RemoveOutput(output);
    q.jobEntry = 0;
}

void OnSucceeded(int result, const std::string &output) {
    if (std::optional<float> warning = RowStateForResult(result)) ShowEndState(*warning);
    if (JobCancelled()) return;
    const QueueServices &s = GetQueueServices();
    if (GetAppSettings().send_itunes && IsITunesCategory(SelectedCategory()))
        s.sendToITunes(output);
    ++GetUsageCounters().ConversionCount;
}

// The row of a failed job shows why. True when the user is also to be told in a box (a PSP job
// on a source without sound), which waits until the failed output is gone.
bool OnFailed(ZThread *thread, int result, const SourceMediaInfo &info,
              const MediaStreamTable &table) {
    const QueueServices &s = GetQueueServices();
    // Lets the converter's last lines settle before the report quotes them.
    thread->ShouldContinue(s.reportDelayMs);
    if (JobCancelled()) return false;
    const std::string report =
        result == kConvertPspWithoutAudio
            ? std::string(kPspWithoutAudioText)
            : BuildFailureReport(info, table, GetAppSettings().remux != 0, s.lastError());
    WithCurrentRow([&](MoConvElement *row) {
        row->SetReportText(report);
        row->SetProgress(RowStateForResult(result).value_or(kRowStateError));
    });
    return result == kConvertPspWithoutAudio;
}

// No folder takes the output: the row says where it was tried, and the user is told.
void OnUnwritable(const OutputPlan &plan) {
    if (!Queue().JobClosed) {
        const std::string report = UnwritableOutputReport(plan);
        WithCurrentRow([&](MoConvElement *row) {
            row->SetReportText(report);
            row->SetProgress(kRowStateError);
        });
    }
    GetQueueServices().notice(kOutputUnwritableText, kDesktopFallbackCaption);
}

// The folder a PlayStation Portable output becomes, holding the video and its thumbnail.
// False when it cannot be made.
bool PreparePspFolder(const Job &job, int device, JobOutput *output) {
    const QueueServices &s = GetQueueServices();
    const std::string folder = output->file;
    RemoveFile(folder);  // the placeholder that reserved the name
    output->file.clear();
    if (!CreateFolder(folder)) return false;
    output->pspFolder = folder;
    const PspPaths paths = PspFolderPaths(folder, device, s.pspNumber());
    output->file = paths.video;
    if (!Queue().JobClosed) s.makeThumbnail(job.source, paths.thumbnail);
    return true;
}

void RunJob(ZThread *thread, const Job &job, WorkerLocal *local) {
    QueueState &q = Queue();
    const QueueServices &s = GetQueueServices();
    AppSettings &settings = GetAppSettings();
    const int device = settings.selected;
    // A stop of the job before this one must not cut this one's thumbnail short; a close of
    // this one is told by JobClosed from here on.
    s.beginJob();

    const OutputPlan plan =
        ReserveOutput(job.source, settings.GetDestinationFolder(), device, local->suffix, s.files);
    local->suffix = plan.suffix;
    JobOutput output{plan.path, ""};
    if (plan.path.empty()) {
        // Not even the Desktop takes it: running the job could only fail.
        FinishJob(output, false);
        OnUnwritable(plan);
        return;
    }
    if (plan.onDesktop) s.notice(kDesktopFallbackText, kDesktopFallbackCaption);
    if (IsPspDevice(device) && !PreparePspFolder(job, device, &output)) {
        ShowEndState(kRowStateError);
        FinishJob(output, false);
        return;
    }
    if (q.JobClosed) {
        FinishJob(output, false);
        return;
    }

    // The per-file window can no longer change the job; the engine gets a copy of its choice.
    TrackChoice choice;
    bool haveRow = false;
    WithCurrentRow([&](MoConvElement *row) {
        row->DisableSettingsButton();
        choice = row->GetTrackChoice();
        haveRow = true;
    });
    SourceMediaInfo info;
    MediaStreamTable table;
    const int result =
        s.convert(&info, job.source.c_str(), output.file.c_str(), settings.audio_sync != 0,
                  settings.remux != 0, &table, haveRow ? &choice : nullptr);
    const bool succeeded = result > 0;
    bool tell = false;
    if (succeeded)
        OnSucceeded(result, output.file);
    else
        tell = OnFailed(thread, result, info, table);
    FinishJob(output, succeeded);
    if (tell) s.notice(kPspWithoutAudioText, kPspWithoutAudioCaption);
}

}  // namespace

void QueueWorker(ZThread *thread, void *) {
    // Its notices go to the UI thread; a stop ends a wait for one at once.
    UiCallStopScope stopScope(thread);
    QueueState &q = Queue();
    const QueueServices &s = GetQueueServices();
    WorkerLocal local;
    while (thread->ShouldContinue(s.pollMs)) {
        if (GetAppSettings().advanced && !q.StartPressed) {
            if (s.waitingForStart) s.waitingForStart();
            // Whatever the window shows by now (a closed paused job may have freed the
            // controls already), the run that got here is over.
            if (local.working && EndRun(true)) local.working = false;
            ShowIdleUntilStart();
            continue;
        }
        Job job;
        const Take take = TakeNextJob(thread, &job);
        if (take == Take::kNotNow) continue;
        if (take == Take::kNothing) {
            if (local.working && EndRun(false)) local.working = false;
            continue;
        }
        local.working = true;
        s.allowSystemSleep(false);
        SetControlsBusy(true);
        RunJob(thread, job, &local);
    }
}
