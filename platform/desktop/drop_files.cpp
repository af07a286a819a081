/*
 * Turns dropped URIs into local paths and hands them out by index from a DropFiles record.
 */
#include "platform/desktop/drop_files.h"

#include <glib.h>

#include <cstring>

namespace {

// A missing or empty host counts as local, as do "localhost" and this machine's host name.
bool IsThisMachine(const char *host) {
    if (!host || !*host) return true;
    return std::strcmp(host, "localhost") == 0 || std::strcmp(host, g_get_host_name()) == 0;
}

}  // namespace

std::vector<std::string> LocalPathsFromUris(const std::vector<std::string> &uris) {
    std::vector<std::string> paths;
    for (const std::string &uri : uris) {
        gchar *host = nullptr;
        gchar *path = g_filename_from_uri(uri.c_str(), &host, nullptr);
        // A URI that g_filename_from_uri rejects gives a null path and is skipped; the host and
        // path are freed either way.
        if (path && IsThisMachine(host)) paths.emplace_back(path);
        g_free(path);
        g_free(host);
    }
    return paths;
}

UINT DragQueryFileCount(HDROP drop) {
    return drop ? static_cast<UINT>(drop->paths.size()) : 0;
}

std::string DragQueryFile(HDROP drop, UINT index) {
    if (!drop || index >= drop->paths.size()) return {};
    return drop->paths[index];
}
