/*
 * Tells whether the running version matches the one recorded in the per-user "version" file, and
 * rewrites the file whenever it does not.
 */
#include "ui/user_files/version_file.h"

#include "platform/app_folders.h"
#include "platform/app_version.h"
#include "platform/tag_text.h"

namespace {

const char *const kVersionEntry = "version";

}  // namespace

bool CheckVersionFile(const std::string &path, const std::string &version) {
    TagText doc;
    // A file that fails to load counts as a mismatch.
    if (doc.LoadEncoded(path) && doc.GetValue(kVersionEntry) == version) return true;
    TagText fresh;
    fresh.AddEntry(kVersionEntry, version);
    fresh.SaveLegacy(path);  // a failed write only means the next start asks again
    return false;
}

bool CheckVersionFile() {
    return CheckVersionFile(UserFolder() + kVersionFileName, VersionText());
}
