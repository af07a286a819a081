/*
 * Minimal platform services: folder setup does nothing, the version text is fixed, and the folder
 * test and file removal call GLib and unlink directly.
 */
#include "app/shell_stubs.h"

#include <glib.h>
#include <unistd.h>

void InitApplicationFolders() {}

const char *GetVersionTextStub() {
    return "1.0.0";
}

bool IsFolderStub(const std::string &path) {
    return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
}

bool RemoveFileStub(const std::string &path) {
    return unlink(path.c_str()) == 0;
}
