/*
 * Implements PowerBackend over D-Bus with GLib's GDBus. System sleep is held through logind's
 * Inhibit, which returns a file descriptor; closing that descriptor ends the hold. Display sleep
 * is held through the session ScreenSaver's Inhibit, which returns a cookie that UnInhibit gives
 * back. Each call opens a bus connection and drops it again, and small holders unreference
 * objects, errors and variants on every exit path. The single backend is created on the first
 * SystemPowerBackend call.
 */
#include "platform/power_dbus.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int kCallTimeoutMs = 2000;
constexpr char kAppName[] = "Morvane";
constexpr char kReason[] = "Converting";

// Unreferences a GLib object when it goes.
template <typename T>
struct GObjectRef {
    T *object = nullptr;
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
};

struct ErrorRef {
    GError *error = nullptr;
    ~ErrorRef() {
        if (error) g_error_free(error);
    }
};

struct VariantRef {
    GVariant *variant = nullptr;
    ~VariantRef() {
        if (variant) g_variant_unref(variant);
    }
};

// The session bus only when one is announced: asking GLib without one may start a bus daemon
// on the X display, which is not ours to do.
bool SessionBusAnnounced() {
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char *runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info;
    // Without an announced address, the per-user socket $XDG_RUNTIME_DIR/bus must exist and be a
    // socket.
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

GDBusConnection *Bus(GBusType type) {
    if (type == G_BUS_TYPE_SESSION && !SessionBusAnnounced()) return nullptr;
    ErrorRef error;
    // The GError is discarded. Null means no connection, and the caller's GObjectRef drops the
    // returned reference.
    return g_bus_get_sync(type, nullptr, &error.error);
}

class DbusPowerBackend : public PowerBackend {
public:
    bool InhibitSleep() override {
        // A descriptor is already open, so the hold exists and no second inhibitor is taken.
        if (sleepFd_ >= 0) return true;
        GObjectRef<GDBusConnection> bus{Bus(G_BUS_TYPE_SYSTEM)};
        if (!bus.object) return false;
        ErrorRef error;
        GUnixFDList *fdsRaw = nullptr;
        VariantRef reply{g_dbus_connection_call_with_unix_fd_list_sync(
            bus.object, "org.freedesktop.login1", "/org/freedesktop/login1",
            "org.freedesktop.login1.Manager", "Inhibit",
            g_variant_new("(ssss)", "sleep:idle", kAppName, kReason, "block"),
            G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &fdsRaw,
            nullptr, &error.error)};
        GObjectRef<GUnixFDList> fds{fdsRaw};
        // Without a reply or a descriptor list, sleepFd_ stays -1, so a later call can try again.
        if (!reply.variant || !fds.object) return false;
        gint32 index = -1;
        // The reply carries an index into the descriptor list, not the descriptor itself.
        g_variant_get(reply.variant, "(h)", &index);
        ErrorRef fdError;
        // A duplicate, closed on exec; the inhibition lasts while it is open.
        sleepFd_ = g_unix_fd_list_get(fds.object, index, &fdError.error);
        return sleepFd_ >= 0;
    }

    bool ReleaseSleep() override {
        // Always succeeds: the hold ends with the descriptor.
        if (sleepFd_ >= 0) close(sleepFd_);
        sleepFd_ = -1;
        return true;
    }

    bool InhibitDisplaySleep() override {
        // A cookie of 0 means nothing is held. A reply of 0 is treated as failure below.
        if (displayCookie_ != 0) return true;
        VariantRef reply{CallScreenSaver("Inhibit", g_variant_new("(ss)", kAppName, kReason),
                                         G_VARIANT_TYPE("(u)"))};
        if (!reply.variant) return false;
        g_variant_get(reply.variant, "(u)", &displayCookie_);
        return displayCookie_ != 0;
    }

    bool ReleaseDisplaySleep() override {
        if (displayCookie_ == 0) return true;
        VariantRef reply{
            CallScreenSaver("UnInhibit", g_variant_new("(u)", displayCookie_), nullptr)};
        if (!reply.variant) return false;
        // The cookie is cleared only after UnInhibit answered, so a failed release can be retried.
        displayCookie_ = 0;
        return true;
    }

private:
    static GVariant *CallScreenSaver(const char *method, GVariant *arguments,
                                     const GVariantType *replyType) {
        GObjectRef<GDBusConnection> bus{Bus(G_BUS_TYPE_SESSION)};
        if (!bus.object) {
            // g_variant_new returns a floating reference that only the call would consume. When
            // the call is not made, sinking and unreferencing frees the arguments.
            g_variant_unref(g_variant_ref_sink(arguments));
            return nullptr;
        }
        ErrorRef error;
        return g_dbus_connection_call_sync(
            bus.object, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
            "org.freedesktop.ScreenSaver", method, arguments, replyType, G_DBUS_CALL_FLAGS_NONE,
            kCallTimeoutMs, nullptr, &error.error);
    }

    // -1 when no logind inhibitor is open.
    int sleepFd_ = -1;
    // The ScreenSaver cookie, or 0 when the display is not held.
    guint32 displayCookie_ = 0;
};

}  // namespace

PowerBackend &SystemPowerBackend() {
    // Never destroyed: a held inhibition simply ends with the process.
    static DbusPowerBackend *backend = new DbusPowerBackend;
    return *backend;
}
