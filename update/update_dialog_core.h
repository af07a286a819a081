#pragma once
// What the update dialog does, without its window: the texts it shows, the download it starts,
// the progress it shows, and the end of the download (the installer handed to the main window
// only after its signature verified, or the error box once per run). The window (GTK, or a
// recording view in tests) implements UpdateDialogView. UI thread, everything here.

#include <string>

#include "platform/desktop/win_types.h"

class ZThread;

// Texts of the dialog.
constexpr const char *kUpdateDialogTitle = "Morvane - update";
constexpr const char *kUpdateDownloadButton = "Download and install";
constexpr const char *kUpdateCancelButton = "Annulla";
constexpr const char *kUpdateLabelTemplate = "A new release of Morvane is available: version 2.3.0";
constexpr const char *kUpdateLabelPrefix = "A new release of Morvane is available: version ";
// A reply that names no version: the template's own number would be a wrong one.
constexpr const char *kUpdateLabelWithoutVersion = "A new release of Morvane is available";
constexpr const char *kUpdateDownloadingText = "Downloading...";
constexpr const char *kDownloadErrorText =
    "Sorry, an error occured during download of the new version.\r\nPlease, try again later.";
constexpr const char *kDownloadErrorCaption = "Morvane - download new version";
// Room of the texts, in UTF-16 units with the terminator: longer notes are not shown, a longer
// version is cut short.
constexpr size_t kUpdateLabelUnits = 128;
constexpr size_t kUpdateNotesUnits = 4096;

// Control ids, which are also the commands of the two buttons.
constexpr int kUpdateDownloadId = IDOK;
constexpr int kUpdateCancelId = IDCANCEL;

// Messages the dialog procedure handles (WM_COMMAND and WM_UPDATE_PROGRESS come from win_types).
constexpr UINT WM_INITDIALOG = 0x0110;

// The window side of the dialog.
class UpdateDialogView {
public:
    virtual ~UpdateDialogView() = default;
    // The label (empty: the template stays) and the release notes (may be empty).
    virtual void SetTexts(const std::string &label, const std::string &notes) = 0;
    // The download started: the button is disabled and "Downloading..." shown.
    virtual void ShowDownloading() = 0;
    virtual void SetProgress(int percent) = 0;
    // Hides the dialog; the object stays.
    virtual void End(int result) = 0;
};

// The dialog's texts from the pending update: the label (UTF-8; empty without a version, the
// version cut short with an ellipsis when too long for its room), the notes (empty when absent or
// too long for their room), the installer's address and the path it is downloaded to.
struct UpdateDialogTexts {
    std::string label;
    std::string notes;
    std::string url;
    std::string target;
};
// Empty `url` in the result when there is no address. The texts may be UTF-8 or, failing that,
// single-byte text.
UpdateDialogTexts BuildUpdateDialogTexts(const char *version, const char *notes, const char *url,
                                         const std::string &userFolder);

class UpdateDialogCore {
public:
    enum class State { kIdle, kDownloading, kEnded };

    UpdateDialogCore(UpdateDialogView &view, UpdateDialogTexts texts);
    // Stops a running download.
    ~UpdateDialogCore();
    UpdateDialogCore(const UpdateDialogCore &) = delete;
    UpdateDialogCore &operator=(const UpdateDialogCore &) = delete;

    State GetState() const { return state_; }
    const UpdateDialogTexts &Texts() const { return texts_; }
    ZThread *DownloadWorker() const { return downloadWorker_; }

    // Whether a posted progress may still reach this dialog (it has not been destroyed).
    static bool IsAlive(const UpdateDialogCore *dialog);

private:
    friend LRESULT UpdateDlgProc(UpdateDialogCore *dialog, UINT message, WPARAM wParam,
                                 LPARAM lParam);
    void OnDownload();
    void OnCancel();
    void OnProgress(int percent);
    void OnDownloadFailed();
    void EndWith(int result);

    UpdateDialogView &view_;
    UpdateDialogTexts texts_;
    State state_ = State::kIdle;
    bool cancelled_ = false;
    ZThread *downloadWorker_ = nullptr;
};

// The dialog procedure: WM_INITDIALOG, WM_COMMAND with kUpdateDownloadId or kUpdateCancelId
// (Escape and the close box are the cancel command), and WM_UPDATE_PROGRESS with the percentage
// (1..99 move the bar, 100 ends the download, a negative value is a failure). TRUE when handled.
LRESULT UpdateDlgProc(UpdateDialogCore *dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The download worker's progress callback: `user` is the UpdateDialogCore. The percentage,
// truncated to an integer, reaches the dialog procedure on the UI thread, unless the dialog has
// been destroyed by then. Any thread.
void PostDownloadProgress(const char *target, float percent, void *user);

// The path WM_UPDATE_READY carries: stays valid for the life of the process.
const char *InternInstallerPath(const std::string &path);

// The error box is shown at most once per run; tests start a new "run". UI thread.
void ResetDownloadErrorShownForTest();
