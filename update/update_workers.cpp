#include "update/update_workers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/app_folders.h"
#include "platform/app_version.h"
#include "platform/desktop/message_loop.h"
#include "platform/files.h"
#include "platform/ptr_list.h"
#include "platform/string_helpers.h"
#include "platform/tag_text.h"
#include "platform/z_lock.h"
#include "platform/z_thread.h"
#include "update/curl_client.h"
#include "update/update_log.h"
#include "update/update_settings.h"

namespace {

// How long StopWorker waits for a worker to end; after that it is abandoned (never killed).
constexpr int64_t kStopWaitMs = 1000;
// The cancel poll's wait on the stop event, which also paces curl's read loop.
constexpr int64_t kCancelPollMs = 1;
constexpr size_t kMaxAddressBytes = 1023;
constexpr const char *kHttpsPrefix = "https://";
// The download reports 1 below curl's own percentage, so the bar reaches 100 only with the
// worker's final report; while it runs it stays within 1..99.
constexpr float kProgressOffset = 1.0f;
constexpr float kLowestRunningPercent = 1.0f;
constexpr float kHighestRunningPercent = 99.0f;
constexpr float kDownloadFailed = -1.0f;
constexpr float kDownloadComplete = 100.0f;

// The running workers and their lock. Never destroyed: an abandoned worker may still end
// after the program's globals are gone.
struct WorkerList {
    ZLock lock;
    PtrList workers;  // ZThread*, guarded by lock
};

WorkerList &Workers() {
    static WorkerList *list = new WorkerList;
    return *list;
}

bool IsListed(ZThread *worker) {
    const PtrList &list = Workers().workers;
    for (uint32_t i = 0; i < list.count; ++i) {
        if (list.items[i] == worker) return true;
    }
    return false;
}

ZThread *StartWorker(ZThreadCallback body, UpdateRequest *request) {
    if (GetCurlPath().empty()) SetCurlPath(DataFolder() + "curl");
    auto *thread = new ZThread(body, request, false);
    thread->SetSelfDelete();
    request->thread = thread;
    // Listed and started under the lock, so StopWorker never sees a listed worker that has no
    // thread yet.
    ZLockGuard guard(Workers().lock);
    Workers().workers.PushBack(thread);
    if (!thread->Start()) {
        Workers().workers.Remove(thread);
        delete thread;
        delete request;
        return nullptr;
    }
    return thread;
}

// The body's last step: once off the list, StopWorker no longer touches the thread object,
// which frees itself when the body has returned.
void FinishWorker(UpdateRequest *request) {
    ZLockGuard guard(Workers().lock);
    Workers().workers.Remove(request->thread);
    delete request;
}

void ConfigureCurl(CurlRequest &curl, UpdateRequest *request) {
    const UpdateSettings settings = GetUpdateSettings();
    curl.Init();
    curl.SetCancelCallback(UpdateCancelPoll, request);
    curl.SetCertificates(DataFolder() + settings.clientCertificate, DataFolder() + settings.caFile);
    curl.SetLowSpeed(settings.lowSpeedSeconds, settings.lowSpeedBytesPerSecond);
    curl.protocols = "=https";
}

char *CopyOrNull(const char *text) {
    return text && *text ? strdup(text) : nullptr;
}

}  // namespace

std::string UpdateCheckVersion() {
    const std::string &text = VersionText();
    return text.substr(0, text.find(' '));
}

std::string DownloadUrlProblem(const std::string &url) {
    const std::string prefix = kHttpsPrefix;
    if (url.size() > kMaxAddressBytes) {
        return "it is longer than " + std::to_string(kMaxAddressBytes) + " bytes";
    }
    if (url.size() <= prefix.size() || ToLower(url.substr(0, prefix.size())) != prefix) {
        return "it is not an https address with a host";
    }
    for (unsigned char c : url) {
        if (c <= ' ' || c == 0x7F) return "it holds a blank or a control character";
    }
    return std::string();
}

bool IsAcceptableDownloadUrl(const std::string &url) {
    return DownloadUrlProblem(url).empty();
}

ZThread *StartUpdateCheck(UpdateAvailableCallback onUpdate, void *user) {
    auto *request = new UpdateRequest;
    request->onUpdate = onUpdate;
    request->user = user;
    return StartWorker(UpdateCheckThread, request);
}

ZThread *StartDownload(const std::string &url, const std::string &target,
                       DownloadProgressCallback onProgress, void *user) {
    if (target.empty()) return nullptr;
    if (const std::string problem = DownloadUrlProblem(url); !problem.empty()) {
        ReportUpdateRefusal("the installer address is refused: " + problem);
        return nullptr;
    }
    auto *request = new UpdateRequest;
    request->onProgress = onProgress;
    request->user = user;
    request->url = url;
    request->target = target;
    return StartWorker(DownloadThread, request);
}

void StopWorker(ZThread *worker) {
    if (!worker) return;
    std::shared_ptr<ZThreadCompletion> completion;
    {
        ZLockGuard guard(Workers().lock);
        if (!IsListed(worker)) return;
        completion = worker->GetCompletion();
        worker->Stop();  // self-deleting: only raises the request
    }
    // Outside the lock: the worker takes it to leave the list.
    if (completion) completion->WaitMs(kStopWaitMs);
}

int CountUpdateWorkers() {
    ZLockGuard guard(Workers().lock);
    return static_cast<int>(Workers().workers.count);
}

int UpdateCancelPoll(CurlRequest *, void *data) {
    auto *request = static_cast<UpdateRequest *>(data);
    if (!request->thread->ShouldContinue(kCancelPollMs)) request->cancelled = true;
    return request->cancelled ? 0 : 1;
}

void DownloadProgressHook(CurlRequest *, float percent, void *data) {
    auto *request = static_cast<UpdateRequest *>(data);
    if (!request->onProgress || !std::isfinite(percent)) return;
    const float shown =
        std::clamp(percent - kProgressOffset, kLowestRunningPercent, kHighestRunningPercent);
    request->onProgress(request->target.c_str(), shown, request->user);
}

void OnUpdateAvailable(const char *ver, const char *notes, const char *url, void *user) {
    auto *slots = static_cast<PendingUpdateSlots *>(user);
    if (!slots) return;
    *slots->version = CopyOrNull(ver);
    *slots->notes = CopyOrNull(notes);
    *slots->url = CopyOrNull(url);
    // The post orders these writes before the UI thread's reads.
    PostAppMessage(WM_UPDATE_AVAILABLE);
}

void UpdateCheckThread(ZThread *thread, void *data) {
    auto *request = static_cast<UpdateRequest *>(data);
    CurlRequest curl;
    ConfigureCurl(curl, request);
    const std::string version = UpdateCheckVersion();
    const std::string address = GetUpdateSettings().server + "/" + kUpdateCheckPage;
    if (!version.empty() && thread->ShouldContinue(kCancelPollMs)) {
        const std::optional<std::string> reply = CurlPostForm(curl, address, {"ver=" + version});
        if (!reply && IsCurlTlsFailure(curl.exitCode)) {
            ReportUpdateRefusal("the update check at " + address + " failed: " + curl.failure);
        }
        if (reply && !request->cancelled) {
            TagText document;
            document.SetText(*reply);
            const std::string url = document.GetValue("url");
            const std::string problem = url.empty() ? std::string() : DownloadUrlProblem(url);
            // An address we would not download from is no update at all.
            if (!problem.empty()) {
                ReportUpdateRefusal("the installer address in the server's reply is refused: " +
                                    problem);
            }
            if (!url.empty() && problem.empty() && request->onUpdate) {
                const std::string ver = document.GetValue("ver");
                const std::string notes = document.GetValue("descr");
                request->onUpdate(ver.empty() ? nullptr : ver.c_str(),
                                  notes.empty() ? nullptr : notes.c_str(), url.c_str(),
                                  request->user);
            }
        }
    }
    FinishWorker(request);
}

void DownloadThread(ZThread *thread, void *data) {
    auto *request = static_cast<UpdateRequest *>(data);
    CurlRequest curl;
    ConfigureCurl(curl, request);
    curl.SetProgressCallback(DownloadProgressHook, request);
    bool complete = false;
    if (thread->ShouldContinue(0)) {
        complete = CurlDownloadToFile(request->target, curl, request->url);
        if (!complete && IsCurlTlsFailure(curl.exitCode)) {
            ReportUpdateRefusal("the installer download failed: " + curl.failure);
        }
        if (!complete && !request->cancelled) {
            // A partial file or a saved error page is never left behind.
            RemoveFile(request->target);
            if (request->onProgress) {
                request->onProgress(request->target.c_str(), kDownloadFailed, request->user);
            }
        }
    }
    if (request->cancelled || thread->IsStopRequested()) {
        // curl has been killed and collected already, so the file can go at once; nothing is
        // reported to a dialog that has ended.
        RemoveFile(request->target);
        complete = false;
    }
    if (complete && request->onProgress) {
        request->onProgress(request->target.c_str(), kDownloadComplete, request->user);
    }
    FinishWorker(request);
}
