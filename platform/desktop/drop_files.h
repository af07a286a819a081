#pragma once
// Files dropped on the main window. The window turns a text/uri-list drop into WM_DROPFILES with
// wParam = HDROP, valid only while that message is being dispatched (the layer owns it).

#include <string>
#include <vector>

#include "platform/desktop/win_types.h"

struct DropFiles {
    // Local paths as the file system names them: raw bytes, never re-encoded.
    std::vector<std::string> paths;
};
using HDROP = const DropFiles *;

// The local paths of a URI list, in order: "file:" URIs on this machine, percent-decoded to their
// bytes; every other URI (http:, another host, malformed) is left out. Any thread.
std::vector<std::string> LocalPathsFromUris(const std::vector<std::string> &uris);

// Number of paths in the drop. Any thread.
UINT DragQueryFileCount(HDROP drop);
// The full path at `index` (no length limit), "" past the end. The program's paths are UTF-8;
// a name that is not valid UTF-8 comes back with its bytes unchanged so the file can still be
// opened. Any thread.
std::string DragQueryFile(HDROP drop, UINT index);
