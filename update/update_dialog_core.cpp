#include "update/update_dialog_core.h"

#include <cmath>
#include <cstdint>
#include <set>

#include "platform/desktop/display_text.h"
#include "platform/desktop/message_box.h"
#include "platform/desktop/message_loop.h"
#include "platform/desktop/ui_call.h"
#include "platform/files.h"
#include "platform/text_encoding.h"
#include "update/installer_signature.h"
#include "update/update_settings.h"
#include "update/update_workers.h"

namespace {

constexpr int kFullPercent = 100;
constexpr LRESULT kHandled = 1;
constexpr LRESULT kNotHandled = 0;

bool g_downloadErrorShown = false;  // once per run; UI thread

// Dialogs that exist, so a progress posted by a worker never reaches a destroyed one. UI thread.
std::set<const UpdateDialogCore *> &LiveDialogs() {
    static auto *dialogs = new std::set<const UpdateDialogCore *>;
    return *dialogs;
}

// Closes a version cut short in the label.
constexpr wchar_t kEllipsis = L'\u2026';
constexpr uint32_t kLastSingleUnit = 0xFFFF;

// The text when it fits its room (with the terminator) in UTF-16 units, else "".
std::string FitInUnits(const std::wstring &text, size_t units) {
    return WideToUtf16(text).size() < units ? WideToUtf8String(text) : std::string();
}

size_t Utf16Units(wchar_t c) {
    return static_cast<uint32_t>(c) > kLastSingleUnit ? 2 : 1;
}

// The label with the version; a version too long for the label's room is cut, whole characters
// only, and ends with an ellipsis. The template's own version would be a wrong one.
std::string LabelWithVersion(const std::wstring &version) {
    const std::wstring prefix = Utf8ToWString(kUpdateLabelPrefix);
    const std::wstring whole = prefix + version;
    if (WideToUtf16(whole).size() < kUpdateLabelUnits) return WideToUtf8String(whole);
    // Room for the version's part: less the prefix, the ellipsis and the terminator.
    const size_t room = kUpdateLabelUnits - WideToUtf16(prefix).size() - 2;
    size_t used = 0;
    size_t kept = 0;
    while (kept < version.size() && used + Utf16Units(version[kept]) <= room) {
        used += Utf16Units(version[kept]);
        ++kept;
    }
    return WideToUtf8String(prefix + version.substr(0, kept) + kEllipsis);
}

// The percentage as the dialog takes it: -1 and below a failure, 100 and above the end, and a
// value that is no number nothing at all. Inside that range the cast is defined.
int WholePercent(float percent) {
    if (std::isnan(percent)) return 0;
    if (percent <= -1.0f) return -1;
    if (percent >= static_cast<float>(kFullPercent)) return kFullPercent;
    return static_cast<int>(percent);
}

}  // namespace

UpdateDialogTexts BuildUpdateDialogTexts(const char *version, const char *notes, const char *url,
                                         const std::string &userFolder) {
    UpdateDialogTexts texts;
    if (!url || !*url) return texts;
    texts.url = url;
    texts.label = version && *version ? LabelWithVersion(Utf8OrLatin1ToWString(version))
                                      : kUpdateLabelWithoutVersion;
    if (notes && *notes) {
        // Measured as sent; GTK then gets its own line ends.
        texts.notes = ToUnixLineEnds(FitInUnits(Utf8OrLatin1ToWString(notes), kUpdateNotesUnits));
    }
    texts.target = userFolder + kUpdateInstallerName;
    return texts;
}

const char *InternInstallerPath(const std::string &path) {
    // Never freed: the main window reads the path after the dialog has ended.
    static auto *paths = new std::set<std::string>;
    return paths->insert(path).first->c_str();
}

void ResetDownloadErrorShownForTest() {
    g_downloadErrorShown = false;
}

UpdateDialogCore::UpdateDialogCore(UpdateDialogView &view, UpdateDialogTexts texts)
    : view_(view), texts_(std::move(texts)) {
    LiveDialogs().insert(this);
}

UpdateDialogCore::~UpdateDialogCore() {
    LiveDialogs().erase(this);
    if (state_ == State::kDownloading) StopWorker(downloadWorker_);
}

bool UpdateDialogCore::IsAlive(const UpdateDialogCore *dialog) {
    return LiveDialogs().count(dialog) != 0;
}

void UpdateDialogCore::EndWith(int result) {
    state_ = State::kEnded;
    view_.End(result);
}

void UpdateDialogCore::OnDownload() {
    if (state_ != State::kIdle || texts_.url.empty()) return;
    view_.ShowDownloading();
    state_ = State::kDownloading;
    downloadWorker_ = StartDownload(texts_.url, texts_.target, PostDownloadProgress, this);
    // An address we do not download from, or no worker: say so instead of waiting forever.
    if (!downloadWorker_) OnDownloadFailed();
}

void UpdateDialogCore::OnCancel() {
    if (state_ == State::kDownloading) {
        cancelled_ = true;
        StopWorker(downloadWorker_);
    }
    if (state_ != State::kEnded) EndWith(IDCANCEL);
}

void UpdateDialogCore::OnDownloadFailed() {
    if (!g_downloadErrorShown) {
        g_downloadErrorShown = true;
        MessageBox(kDownloadErrorText, kDownloadErrorCaption, MB_OK);
    }
    EndWith(IDOK);
}

void UpdateDialogCore::OnProgress(int percent) {
    if (state_ != State::kDownloading) {
        // A download that completed just as the user cancelled: the user said no, so the
        // installer does not stay behind.
        if (cancelled_ && percent >= kFullPercent) RemoveFile(texts_.target);
        return;
    }
    if (percent == 0) return;
    if (percent < 0) {
        OnDownloadFailed();
        return;
    }
    if (percent < kFullPercent) {
        view_.SetProgress(percent);
        return;
    }
    view_.SetProgress(kFullPercent);
    // Only a file that carries the maker's signature reaches the main window; anything else
    // is removed.
    if (FileExists(texts_.target) && VerifyInstallerSignature(texts_.target)) {
        PostAppMessage(WM_UPDATE_READY,
                       reinterpret_cast<WPARAM>(InternInstallerPath(texts_.target)));
        EndWith(IDOK);
        return;
    }
    RemoveFile(texts_.target);
    OnDownloadFailed();
}

LRESULT UpdateDlgProc(UpdateDialogCore *dialog, UINT message, WPARAM wParam, LPARAM) {
    if (!dialog) return kNotHandled;
    switch (message) {
        case WM_INITDIALOG:
            dialog->view_.SetTexts(dialog->texts_.label, dialog->texts_.notes);
            return kHandled;
        case WM_COMMAND:
            if (wParam == static_cast<WPARAM>(kUpdateDownloadId)) dialog->OnDownload();
            if (wParam == static_cast<WPARAM>(kUpdateCancelId)) dialog->OnCancel();
            return kHandled;
        case WM_UPDATE_PROGRESS:
            dialog->OnProgress(static_cast<int>(static_cast<intptr_t>(wParam)));
            return kHandled;
        default:
            return kNotHandled;
    }
}

void PostDownloadProgress(const char *, float percent, void *user) {
    auto *target = static_cast<UpdateDialogCore *>(user);
    const int whole = WholePercent(percent);
    RunOnUiThreadAsync([target, whole] {
        if (!UpdateDialogCore::IsAlive(target)) return;
        UpdateDlgProc(target, WM_UPDATE_PROGRESS, static_cast<WPARAM>(static_cast<intptr_t>(whole)),
                      0);
    });
}
