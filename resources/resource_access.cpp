/*
 * Serves files from a GResource bundle registered under one fixed path prefix: plain bytes,
 * numbered lines from "strings.txt" read as "id=text", and pictures. Every loader registers the
 * bundle first, so no caller has to call RegisterResources itself.
 */
#include "resources/resource_access.h"

#include <gio/gio.h>

#include <mutex>
#include <sstream>

extern "C" void morvane_register_resource(void);

namespace {

constexpr const char *kPrefix = "/org/zelmora/morvane/";

}  // namespace

void RegisterResources() {
    // std::call_once runs registration exactly once, even when several threads reach here
    // together.
    static std::once_flag once;
    std::call_once(once, [] { morvane_register_resource(); });
}

std::string LoadResourceText(const char *name) {
    RegisterResources();
    const std::string path = std::string(kPrefix) + name;
    GBytes *bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return {};
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    std::string text(data ? data : "", size);
    g_bytes_unref(bytes);
    return text;
}

std::string LoadResourceString(int id) {
    std::istringstream lines(LoadResourceText("strings.txt"));
    const std::string key = std::to_string(id) + "=";
    for (std::string line; std::getline(lines, line);) {
        // The first matching line wins. The key keeps its "=", so for id 10 the key "10=" does not
        // match a line such as "103=…".
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return {};
}

GdkPixbuf *LoadResourcePixbuf(const char *name) {
    RegisterResources();
    const std::string path = std::string(kPrefix) + name;
    return gdk_pixbuf_new_from_resource(path.c_str(), nullptr);
}
