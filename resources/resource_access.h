#pragma once
// The program's built-in resources (strings, icons, the Info banner and text). Any thread.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>

// String resource ids.
constexpr int IDS_APP_TITLE = 103;  // the window title
constexpr int IDS_APP_CLASS = 109;  // the window class name

// Resource names.
constexpr const char *kResourceInfoText = "info.markup";    // Pango markup, "###" = version
constexpr const char *kResourceBanner = "info_banner.png";  // 640 x 100
constexpr const char *kResourceIcons[] = {"window_icon_16.png", "window_icon_32.png",
                                          "window_icon_48.png", "window_icon_128.png"};

// Makes the resources reachable; further calls do nothing.
void RegisterResources();
// The bytes of a resource, "" when it does not exist.
std::string LoadResourceText(const char *name);
// String resource `id`, "" when it does not exist.
std::string LoadResourceString(int id);
// A picture resource, or null; the caller owns the reference.
GdkPixbuf *LoadResourcePixbuf(const char *name);
