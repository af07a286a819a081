#pragma once
// Helpers for tests that need the X display (under Xvfb). UI thread.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/desktop/desktop_init.h"

namespace test {

// Initialises the desktop layer; false (and the test should skip) without a display.
inline bool HaveDisplay() {
    return InitDesktop();
}

// Runs the GLib main loop until `condition` holds or `timeout` passes; returns the condition.
inline bool PumpUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

// Mapped dialogs on screen right now.
inline int CountMappedDialogs() {
    int count = 0;
    GList *toplevels = gtk_window_list_toplevels();
    for (GList *item = toplevels; item; item = item->next) {
        if (GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) ++count;
    }
    g_list_free(toplevels);
    return count;
}

// Queues a key press and release for a window, through GDK's event queue as if the X server
// had sent them (GDK's XInput 2 path ignores core events sent by other clients).
inline void PressKey(GtkWidget *window, guint keyval) {
    GdkDisplay *display = gtk_widget_get_display(window);
    GdkDevice *keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    GdkKeymapKey *keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent *event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = count > 0 ? static_cast<guint16>(keys[0].keycode) : 0;
        gdk_event_set_device(event, keyboard);
        gdk_event_put(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

// Queues a button press or release at (x, y) of a GDK window.
inline void PutButton(GdkWindow *window, GdkEventType type, guint button, double x, double y) {
    GdkDevice *pointer =
        gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    GdkEvent *event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = button;
    event->button.x = x;
    event->button.y = y;
    gdk_event_set_device(event, pointer);
    gdk_event_put(event);
    gdk_event_free(event);
}

}  // namespace test

#define REQUIRE_DISPLAY()                                         \
    do {                                                          \
        if (!test::HaveDisplay()) GTEST_SKIP() << "no X display"; \
    } while (0)
