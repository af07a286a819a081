#pragma once
// The device list behind the icon strip: "icons_device.xml" in the data folder (an encoded
// tag-text file whose text is XML) names the atlas image and, one "icons" element per category
// tab, the devices of that category with their pictures' rectangles in the atlas.
//
//   <root>
//    <gfx>icons_device.zpg</gfx>
//    <icons item="Phone">
//     <icon dev="38" x1="2" y1="2" x2="98" y2="208"/>
//     <icon dev="39" x1="102"/>            (y1, x2, y2 as the icon before)
//    </icons>
//   </root>
//
// Within one "icons" element a missing attribute keeps the previous icon's value; the values
// start at 0 in each category. Malformed numbers read as 0 (leading digits count).
//
// The records are read once and kept for the whole run. Threads: every function may be called
// from any thread except where it says render thread (the atlas becomes a texture); the list
// has a lock of its own, a leaf, never held while calling out.

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_tex.h"
#include "ui/main_window/device_list_check.h"
#include "widgets/skin.h"

inline constexpr const char *kDeviceIconFileName = "icons_device.xml";
// The size of an icon when the list knows none.
inline constexpr int kDefaultDeviceIconWidth = 96;
inline constexpr int kDefaultDeviceIconHeight = 206;

// One icon, in file order.
struct DeviceIconRecord {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // atlas pixels, y from the top row
    TexCoords tex;                           // where the picture lies in the atlas texture
    int32_t deviceId = 0;
    int32_t category = 0;  // the position of its "icons" element, from 0
    std::string categoryName;
};

struct DeviceIconFile {
    std::string gfx;  // the atlas image's path
    std::vector<DeviceIconRecord> records;
};

// Parses the XML text. `folder` is put in front of an atlas name without a folder of its own.
// False for text DeviceListFitsParser refuses, malformed XML, or without "root", its "gfx" or
// at least one "icons".
bool ParseDeviceIcons(const std::string &xml, const std::string &folder, DeviceIconFile *out);

// Reads the file (either encoded form) into the record list, replacing it; false when it does
// not load or parse, leaving the list as it was.
bool LoadDeviceIcons(const std::string &path);
// Once: the records when there are none, the atlas when it has no texture, and every record's
// texture coordinates. True when the icons can be drawn; later calls return true at once.
// Render thread.
bool EnsureDeviceIconsLoaded(const std::string &path);
// DataFolder + kDeviceIconFileName.
std::string DefaultDeviceIconPath();

struct DeviceIconSize {
    int width = kDefaultDeviceIconWidth;
    int height = kDefaultDeviceIconHeight;
};
// The size of the category's first icon, with the number of icons of the category in *count.
// Loads the records from the default path when there are none. A category without icons takes
// the first record's size (count 0); without records, or without `count`, the default size.
// An icon whose size is no picture (inside out, or larger than the atlas image once that is
// loaded, or than any image before) gives the default size too.
DeviceIconSize GetDeviceIconSize(int category, int *count);

// The picture's place in a texture of textureWidth x textureHeight holding an image imageHeight
// rows high in its bottom rows.
TexCoords DeviceIconTexCoords(const DeviceIconRecord &record, uint32_t textureWidth,
                              uint32_t textureHeight, uint32_t imageHeight);
// The same in the loaded atlas, stored into the record.
void ComputeDeviceIconTexCoords(DeviceIconRecord *record);

// Copies of what the list holds now.
std::vector<DeviceIconRecord> GetDeviceIconRecords();
bool HasDeviceIconRecords();
// The first record with this device id; false when none.
bool FindDeviceIconRecord(int32_t deviceId, DeviceIconRecord *out);
// The category names in record order: the first record's, then each one whose category
// differs from the record before it. These are the category tabs.
std::vector<std::string> GetDeviceCategoryNames();
// The device of the category's first icon; -1 when the category has none.
int32_t FirstDeviceOfCategory(int category);
// The atlas, shared by every icon and never freed.
GLTex *GetDeviceIconAtlas();

// Render thread, with no icon alive: forgets the records and frees the atlas.
void ResetDeviceIconsForTests();
