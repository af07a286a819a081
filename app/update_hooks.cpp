/*
 * Fills the shell's hook table with lambdas that forward to the update client. The check and the
 * dialog share state: the check is given g_pendingSlots, which points at the PendingUpdate globals
 * that the dialog hook later reads.
 */
#include "app/update_hooks.h"

#include "app/main_wnd_proc.h"
#include "update/installer_signature.h"
#include "update/update_dialog.h"
#include "update/update_workers.h"

namespace {

PendingUpdateSlots g_pendingSlots{&PendingUpdateVersion, &PendingUpdateNotes, &PendingUpdateUrl};

}  // namespace

void InstallUpdateHooks() {
    ShellHooks &hooks = GetShellHooks();
    hooks.startUpdateCheck = [] { return StartUpdateCheck(OnUpdateAvailable, &g_pendingSlots); };
    hooks.stopUpdateCheck = StopWorker;
    hooks.showUpdateDialog = [](HWND owner) -> void * {
        return ShowUpdateDialog(owner, PendingUpdateVersion, PendingUpdateNotes, PendingUpdateUrl);
    };
    hooks.cancelUpdateDialog = [](void *dialog) {
        CancelUpdateDialog(static_cast<UpdateDialog *>(dialog));
    };
    hooks.verifyInstaller = [](const std::string &path) { return VerifyInstallerSignature(path); };
}
