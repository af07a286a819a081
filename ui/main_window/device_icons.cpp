/*
 * Keeps the device icon records in one process-wide list under its own mutex, and the icon atlas
 * in one never-freed texture. ParseDeviceIcons turns the XML into records, numbering categories by
 * the order of their "icons" elements. LoadDeviceIcons swaps records in and clears the ready mark.
 * EnsureDeviceIconsLoaded then fills empty records, loads the atlas, stores each record's texture
 * coordinates and sets ready. The getters copy out under the lock, so no caller holds a reference
 * into the list.
 */
#include "ui/main_window/device_icons.h"

#include <tinyxml.h>

#include <mutex>
#include <utility>

#include "platform/app_folders.h"
#include "platform/string_helpers.h"
#include "platform/tag_text.h"

namespace {

struct IconList {
    std::mutex lock;
    // Guarded by `lock`.
    std::vector<DeviceIconRecord> records;
    bool ready = false;  // the atlas is loaded and the texture coordinates computed
};

// Never destroyed: icons may still ask while the process ends.
IconList &List() {
    static IconList *list = new IconList();
    return *list;
}

GLTex &Atlas() {
    static GLTex *atlas = new GLTex();
    return *atlas;
}

// Missing keeps the value before; text that is no number reads 0.
void ReadAttribute(const TiXmlElement &icon, const char *name, int32_t *value) {
    int read = 0;
    switch (icon.QueryIntAttribute(name, &read)) {
        case TIXML_SUCCESS:
            *value = read;
            break;
        case TIXML_WRONG_TYPE:
            *value = 0;
            break;
        default:
            break;
    }
}

void ReadCategory(const TiXmlElement &icons, int32_t category, DeviceIconFile *out) {
    const char *item = icons.Attribute("item");
    // A missing item attribute gives an empty category name, not a failure.
    const std::string name = item ? item : "";
    DeviceIconRecord values;  // all 0 at the start of each category
    values.category = category;
    values.categoryName = name;
    for (const TiXmlElement *icon = icons.FirstChildElement("icon"); icon;
         icon = icon->NextSiblingElement("icon")) {
        ReadAttribute(*icon, "dev", &values.deviceId);
        ReadAttribute(*icon, "x1", &values.x1);
        ReadAttribute(*icon, "y1", &values.y1);
        ReadAttribute(*icon, "x2", &values.x2);
        ReadAttribute(*icon, "y2", &values.y2);
        // values is pushed by copy and never reset within the category, so after dev=38 x1=2 y1=2
        // an icon with only dev=39 x1=102 keeps y1=2.
        out->records.push_back(values);
    }
}

bool LoadFile(const std::string &path, DeviceIconFile *out) {
    TagText document;
    if (!document.LoadEncoded(path)) return false;
    // The atlas name is resolved against the file's own folder.
    return ParseDeviceIcons(document.GetText(), GetFolderPath(path), out);
}

}  // namespace

bool ParseDeviceIcons(const std::string &xml, const std::string &folder, DeviceIconFile *out) {
    // Runs before TinyXML sees the text, so input too deep or too crowded with attributes is
    // refused unparsed.
    if (!DeviceListFitsParser(xml)) return false;
    TiXmlDocument doc;
    doc.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (doc.Error()) return false;
    const TiXmlElement *root = doc.FirstChildElement("root");
    if (!root) return false;
    const TiXmlElement *gfx = root->FirstChildElement("gfx");
    if (!gfx) return false;
    const TiXmlElement *icons = root->FirstChildElement("icons");
    if (!icons) return false;

    DeviceIconFile file;
    // An empty gfx element is accepted here and gets no folder prefix.
    file.gfx = gfx->GetText() ? gfx->GetText() : "";
    if (!file.gfx.empty() && !folder.empty() && file.gfx.find(kPathSep) == std::string::npos)
        file.gfx = AddTrailingSlash(folder) + file.gfx;
    int32_t category = 0;
    // Every "icons" sibling takes a number, so an element without icon children uses a category
    // number yet adds no record.
    for (; icons; icons = icons->NextSiblingElement("icons"))
        ReadCategory(*icons, category++, &file);
    *out = std::move(file);
    return true;
}

bool LoadDeviceIcons(const std::string &path) {
    DeviceIconFile file;
    if (!LoadFile(path, &file)) return false;
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    list.records = std::move(file.records);
    // Cleared so the next EnsureDeviceIconsLoaded recomputes texture coordinates for the new
    // records.
    list.ready = false;
    return true;
}

bool EnsureDeviceIconsLoaded(const std::string &path) {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    // The lock is held across the whole load, so two callers never load at once; LoadFile does not
    // touch the list.
    if (list.ready) return true;
    DeviceIconFile file;
    // The atlas's name lives only in the file, so it is read again when the atlas is missing.
    if (!LoadFile(path, &file)) return false;
    // Records already set by LoadDeviceIcons are kept; the file's records are used only when the
    // list is empty.
    if (list.records.empty()) list.records = std::move(file.records);
    GLTex &atlas = Atlas();
    // A texture id of 0 is taken as no atlas yet. A failed load returns with ready still clear, so
    // a later call tries again.
    if (atlas.GetTextureId() == 0 && !atlas.LoadFromFile(file.gfx)) return false;
    for (DeviceIconRecord &record : list.records)
        record.tex = DeviceIconTexCoords(record, atlas.GetTextureWidth(), atlas.GetTextureHeight(),
                                         atlas.GetImageHeight());
    list.ready = true;
    return true;
}

std::string DefaultDeviceIconPath() {
    return DataFolder() + kDeviceIconFileName;
}

DeviceIconSize GetDeviceIconSize(int category, int *count) {
    // Called before taking the lock because LoadDeviceIcons takes it itself.
    if (!HasDeviceIconRecords()) LoadDeviceIcons(DefaultDeviceIconPath());
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    // A null count returns the default size without counting.
    if (list.records.empty() || !count) return {};
    *count = 0;
    const DeviceIconRecord *first = nullptr;
    for (const DeviceIconRecord &record : list.records) {
        if (record.category != category) continue;
        if (!first) first = &record;
        ++*count;
    }
    // A category without icons still measures the first record, so count 0 comes with that
    // record's size.
    if (!first) first = &list.records.front();
    // The atlas holds the pictures once it is loaded; before, no picture can be larger than
    // the largest image that loads.
    const GLTex &atlas = Atlas();
    const int64_t maxWidth = list.ready ? atlas.GetImageWidth() : kMaxImageDimension;
    const int64_t maxHeight = list.ready ? atlas.GetImageHeight() : kMaxImageDimension;
    DeviceIconSize size;
    // The return value is ignored; size starts at the defaults.
    ImageRectSize({first->x1, first->y1, first->x2, first->y2}, maxWidth, maxHeight, &size.width,
                  &size.height);
    return size;
}

TexCoords DeviceIconTexCoords(const DeviceIconRecord &record, uint32_t textureWidth,
                              uint32_t textureHeight, uint32_t imageHeight) {
    return ImageRectTexCoords({record.x1, record.y1, record.x2, record.y2}, textureWidth,
                              textureHeight, imageHeight);
}

void ComputeDeviceIconTexCoords(DeviceIconRecord *record) {
    const GLTex &atlas = Atlas();
    record->tex = DeviceIconTexCoords(*record, atlas.GetTextureWidth(), atlas.GetTextureHeight(),
                                      atlas.GetImageHeight());
}

std::vector<DeviceIconRecord> GetDeviceIconRecords() {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    return list.records;
}

bool HasDeviceIconRecords() {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    return !list.records.empty();
}

bool FindDeviceIconRecord(int32_t deviceId, DeviceIconRecord *out) {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    for (const DeviceIconRecord &record : list.records) {
        // Only the first match is returned, so a device listed in two categories reads as the
        // earlier one.
        if (record.deviceId != deviceId) continue;
        *out = record;
        return true;
    }
    return false;
}

std::vector<std::string> GetDeviceCategoryNames() {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    std::vector<std::string> names;
    const DeviceIconRecord *previous = nullptr;
    for (const DeviceIconRecord &record : list.records) {
        // A name is added at each change between neighbouring records, so an "icons" element
        // without icons contributes no name.
        if (!previous || record.category != previous->category)
            names.push_back(record.categoryName);
        previous = &record;
    }
    return names;
}

int32_t FirstDeviceOfCategory(int category) {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    for (const DeviceIconRecord &record : list.records)
        if (record.category == category) return record.deviceId;
    // -1 covers both an unknown category and an empty list.
    return -1;
}

GLTex *GetDeviceIconAtlas() {
    return &Atlas();
}

void ResetDeviceIconsForTests() {
    IconList &list = List();
    std::lock_guard<std::mutex> hold(list.lock);
    list.records.clear();
    // With records empty and ready clear, the next EnsureDeviceIconsLoaded reads the file again.
    list.ready = false;
    Atlas().Release();
}
