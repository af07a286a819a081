/*
 * Opens URIs either through a launcher that tests install or through GIO's default handler, and
 * builds mailto: URIs for composing mail. OpenWithDefaultApp turns a path into a file: URI and
 * passes it to OpenUri. ComposeMail first checks IsMailHandlerAvailable, which uses the test probe
 * or a GIO lookup, and only then opens the URI from BuildMailtoUri. The two atomics are the only
 * shared state, and a null in either means GIO is used.
 */
#include "platform/desktop/uri_launch.h"

#include <gio/gio.h>

#include <atomic>

namespace {

// Atomic loads and stores let a test swap these from any thread while other threads read them.
std::atomic<UriLauncher> g_launcher{nullptr};
std::atomic<MailHandlerProbe> g_mailProbe{nullptr};

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Each lone CR, lone LF or CR LF pair becomes exactly one CR LF, so "a\rb\nc\r\n" becomes
// "a\r\nb\r\nc\r\n".
std::string WithCrLf(const std::string &text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skipping the LF of a CR LF pair keeps it from turning into two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

bool OpenUri(const std::string &uri) {
    if (uri.empty()) return false;
    if (UriLauncher launcher = g_launcher.load()) return launcher(uri);
    GError *error = nullptr;
    // Any GError is only freed; the returned gboolean alone decides the result.
    const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return ok;
}

bool OpenWithDefaultApp(const std::string &path) {
    // GLib returns null when it cannot make a URI from the path (for instance a relative one), and
    // that gives false here.
    gchar *uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return false;
    const bool ok = OpenUri(uri);
    g_free(uri);
    return ok;
}

std::string PercentEncode(const std::string &bytes) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (unsigned char c : bytes) {
        if (IsUnreserved(c)) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            // The high and low nibbles index the uppercase table, so a space (0x20) becomes "%20"
            // and '@' becomes "%40".
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string BuildMailtoUri(const std::string &address, const std::string &subject,
                           const std::string &body) {
    // The address's '@' is encoded too: mail programs decode the whole address part.
    return "mailto:" + PercentEncode(address) + "?subject=" + PercentEncode(subject) +
           "&body=" + PercentEncode(WithCrLf(body));
}

bool IsMailHandlerAvailable() {
    if (MailHandlerProbe probe = g_mailProbe.load()) return probe();
    GAppInfo *handler = g_app_info_get_default_for_uri_scheme("mailto");
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

bool ComposeMail(const std::string &address, const std::string &subject, const std::string &body) {
    if (!IsMailHandlerAvailable()) return false;
    return OpenUri(BuildMailtoUri(address, subject, body));
}

void SetUriLauncherForTest(UriLauncher launcher) {
    g_launcher.store(launcher);
}

void SetMailHandlerProbeForTest(MailHandlerProbe probe) {
    g_mailProbe.store(probe);
}
