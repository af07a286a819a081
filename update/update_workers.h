#pragma once
// The two update workers: the check, which asks the update server once per start whether a newer
// version exists, and the installer download. Both run curl on self-deleting ZThreads.
//
// Lifetime: a worker is in the list of running update workers (guarded by one lock) from its
// start until its body has finished; a ZThread* found in the list is alive. StopWorker looks the
// worker up under that lock, so it is safe on a worker that has already ended and freed itself.
// The workers touch only their own request and the list; they reach the UI through their
// callbacks, which post.

#include <string>

class ZThread;
struct CurlRequest;

// The check found an update. `ver` and `notes` are null when the reply had none; `url` is the
// installer's address. Called on the check worker.
using UpdateAvailableCallback = void (*)(const char *ver, const char *notes, const char *url,
                                         void *user);
// Download progress: 1..99 while it runs (whatever curl printed), 100 once the file is complete,
// -1 for a failure. Nothing is reported after a cancel. Called on the download worker.
using DownloadProgressCallback = void (*)(const char *target, float percent, void *user);

// One worker's request, owned and freed by the worker.
struct UpdateRequest {
    UpdateAvailableCallback onUpdate = nullptr;
    DownloadProgressCallback onProgress = nullptr;
    void *user = nullptr;
    ZThread *thread = nullptr;
    bool cancelled = false;  // worker thread only
    std::string url;         // the installer's address (download only)
    std::string target;      // the installer's path (download only)
};

// Where OnUpdateAvailable leaves the update: three heap strings (malloc) that the UI thread
// frees after the WM_UPDATE_AVAILABLE it posts.
struct PendingUpdateSlots {
    char **version;
    char **notes;
    char **url;
};

// Starts the check (once per start, after the window is up). `user` is handed to `onUpdate`.
// Null when the worker cannot be started. UI thread.
ZThread *StartUpdateCheck(UpdateAvailableCallback onUpdate, void *user);
// Starts the download of `url` into `target`; null when either is empty, the address is not one
// we download from (which is reported on standard error), or the worker cannot be started.
// UI thread.
ZThread *StartDownload(const std::string &url, const std::string &target,
                       DownloadProgressCallback onProgress, void *user);
// Asks a worker to stop and waits at most 1000 ms for it; a worker that is not running (ended,
// or null) is left alone. Any thread but the worker's own.
void StopWorker(ZThread *worker);

// The check's callback for the program: `user` is a PendingUpdateSlots*; the non-empty texts are
// copied into it and WM_UPDATE_AVAILABLE is posted to the main window.
void OnUpdateAvailable(const char *ver, const char *notes, const char *url, void *user);

// The version sent to the server: the version text up to its first blank.
std::string UpdateCheckVersion();
// An address we download an installer from: "https://" and a host, at most 1023 bytes, and no
// blank or control character (it comes from the server's reply and ends up in curl's argv).
bool IsAcceptableDownloadUrl(const std::string &url);
// Why an address is not one we download from; "" when it is.
std::string DownloadUrlProblem(const std::string &url);

// The worker bodies and their callbacks.
void UpdateCheckThread(ZThread *thread, void *request);
void DownloadThread(ZThread *thread, void *request);
int UpdateCancelPoll(CurlRequest *curl, void *request);
void DownloadProgressHook(CurlRequest *curl, float percent, void *request);

// Running update workers right now. Any thread.
int CountUpdateWorkers();
