/*
 * Holds the user's preferences in one process-wide AppSettings and moves them to and from the
 * tag-text "preset" file. LoadSettings fills it and accepts both the "root" form and the older
 * bare device-id text. SaveSettings writes the "root" form back, with one "page" entry per tab.
 * Plain options are atomics read without locking, while the two folder texts and the page list go
 * through getters and setters that take lock_ and hand out copies.
 */
#include "ui/user_files/settings.h"

#include <utility>

#include "platform/small_helpers.h"
#include "platform/tag_text.h"

namespace {

const char *const kRootEntry = "root";
const char *const kPageEntry = "page";

int32_t ReadNumber(TagText &doc, const char *name) {
    return StringToInt(doc.GetValue(name));
}

void WriteNumber(TagText &doc, const char *name, int32_t value) {
    doc.AddEntry(name, IntToString(value));
}

std::vector<int32_t> DefaultPages() {
    return {kDefaultDevicePages.begin(), kDefaultDevicePages.end()};
}

// Stored pages first; the tabs after them get their own defaults, not the first ones.
std::vector<int32_t> ReadPages(TagText &doc) {
    std::vector<int32_t> pages;
    // Repeated GetValue calls with the same name must yield successive "page" entries, and the
    // first empty value ends the list.
    for (std::string value = doc.GetValue(kPageEntry); !value.empty();
         value = doc.GetValue(kPageEntry))
        pages.push_back(StringToInt(value));
    // With three stored pages, tabs 3 to 8 take kDefaultDevicePages[3] to [8], giving nine in all;
    // twelve stored pages are kept as they are and nothing is added.
    for (size_t tab = pages.size(); tab < kDefaultDevicePages.size(); ++tab)
        pages.push_back(kDefaultDevicePages[tab]);
    return pages;
}

}  // namespace

bool IsStorableFolder(const std::string &folder) {
    return folder.find_first_of("<>") == std::string::npos;
}

AppSettings::AppSettings() = default;

void AppSettings::Reset() {
    dest = kDestMovies;
    send_itunes = 0;
    audio_sync = 0;
    remux = 1;
    advanced = 0;
    selected = -1;
    last_page = 0;
    // The atomics are reset without the lock, since only the texts and the page list need it. An
    // empty page list makes GetPage answer kNoDevice for every tab until pages are set.
    std::lock_guard<std::mutex> guard(lock_);
    destPath_.clear();
    pages_.clear();
    destinationFolder_.clear();
}

std::string AppSettings::GetDestPath() const {
    std::lock_guard<std::mutex> guard(lock_);
    return destPath_;
}

bool AppSettings::SetDestPath(const std::string &folder) {
    // Checked before locking, so a refused folder leaves destPath_ untouched.
    if (!IsStorableFolder(folder)) return false;
    std::lock_guard<std::mutex> guard(lock_);
    destPath_ = folder;
    return true;
}

std::vector<int32_t> AppSettings::GetPages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return pages_;
}

void AppSettings::SetPages(std::vector<int32_t> pages) {
    std::lock_guard<std::mutex> guard(lock_);
    pages_ = std::move(pages);
}

int32_t AppSettings::GetPage(int tab) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (tab < 0 || static_cast<size_t>(tab) >= pages_.size()) return kNoDevice;
    return pages_[static_cast<size_t>(tab)];
}

void AppSettings::SetPage(int tab, int32_t deviceId) {
    if (tab < 0) return;
    std::lock_guard<std::mutex> guard(lock_);
    // For example, with two pages, SetPage(4, 7) grows the list to five, and tabs 2 and 3 hold
    // kNoDevice.
    if (static_cast<size_t>(tab) >= pages_.size())
        pages_.resize(static_cast<size_t>(tab) + 1, kNoDevice);
    pages_[static_cast<size_t>(tab)] = deviceId;
}

std::string AppSettings::GetDestinationFolder() const {
    std::lock_guard<std::mutex> guard(lock_);
    return destinationFolder_;
}

void AppSettings::SetDestinationFolder(const std::string &folder) {
    std::lock_guard<std::mutex> guard(lock_);
    destinationFolder_ = folder;
}

AppSettings &GetAppSettings() {
    // Never destroyed: the engine may still ask for the device while the process ends.
    static AppSettings *settings = new AppSettings();
    return *settings;
}

int SelectedDeviceId() {
    return GetAppSettings().selected;
}

bool LoadSettings(AppSettings &settings, const std::string &path) {
    TagText doc;
    doc.LoadEncoded(path);  // a missing file reads as empty text
    std::string root = doc.GetValue(kRootEntry);
    // Without a "root" entry the whole text is taken as the device id, and only selected and the
    // pages change.
    if (root.empty()) {
        // The first versions stored nothing but the device id.
        std::string text = doc.GetText();
        settings.selected = text.empty() ? 0 : StringToInt(text);
        settings.SetPages(DefaultPages());
        return true;
    }

    // From here on, lookups read only the text inside "root".
    doc.SetText(root);
    settings.dest = ReadNumber(doc, "dest");
    settings.send_itunes = ReadNumber(doc, "send_itunes");
    settings.audio_sync = ReadNumber(doc, "audio_sync");
    settings.remux = ReadNumber(doc, "remux");
    settings.advanced = ReadNumber(doc, "advanced");
    settings.selected = ReadNumber(doc, "selected");
    settings.last_page = ReadNumber(doc, "last_page");
    // A hand-edited file could hold a folder that the next save could not write back intact.
    if (!settings.SetDestPath(doc.GetValue("dest_path"))) settings.SetDestPath("");
    settings.SetPages(ReadPages(doc));
    return true;
}

bool SaveSettings(const AppSettings &settings, const std::string &path) {
    TagText doc;
    doc.AddOpenTag(kRootEntry);
    // Read once, so the test for dest_path and the written dest agree even if another thread
    // changes dest meanwhile.
    const int32_t dest = settings.dest;
    WriteNumber(doc, "dest", dest);
    if (dest == kDestChosenFolder) doc.AddEntry("dest_path", settings.GetDestPath());
    WriteNumber(doc, "send_itunes", settings.send_itunes);
    WriteNumber(doc, "audio_sync", settings.audio_sync);
    WriteNumber(doc, "remux", settings.remux);
    WriteNumber(doc, "advanced", settings.advanced);
    WriteNumber(doc, "selected", settings.selected);
    WriteNumber(doc, "last_page", settings.last_page);
    // One "page" entry per tab, in tab order, which ReadPages reads back in the same order.
    for (int32_t page : settings.GetPages()) WriteNumber(doc, kPageEntry, page);
    doc.AddCloseTag(kRootEntry);
    return doc.SaveLegacy(path);
}

// A null path is passed on as an empty string.
bool LoadSettings(const char *path) {
    return LoadSettings(GetAppSettings(), std::string(path ? path : ""));
}

bool LoadSettings(const std::string &path) {
    return LoadSettings(GetAppSettings(), path);
}

bool SaveSettings(const char *path) {
    return SaveSettings(GetAppSettings(), std::string(path ? path : ""));
}

bool SaveSettings(const std::string &path) {
    return SaveSettings(GetAppSettings(), path);
}
