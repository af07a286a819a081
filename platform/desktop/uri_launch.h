#pragma once
// Opening files and addresses with the user's programs, and composing mail. Nothing here passes
// through a shell: URIs go to GIO's default handler (g_app_info_launch_default_for_uri), and mail
// is a mailto: URI whose parts we percent-encode ourselves, so the user's mail program opens a
// compose window and the user decides whether to send. UI thread (GIO may show a chooser).

#include <string>

// Opens `uri` with its default handler; false when none could be started.
bool OpenUri(const std::string &uri);
// Opens a local file with its default program (the path becomes a file: URI).
bool OpenWithDefaultApp(const std::string &path);

// Percent-encodes every byte except the unreserved ones (A-Z a-z 0-9 - . _ ~). Any thread.
std::string PercentEncode(const std::string &bytes);
// "mailto:<address>?subject=...&body=..." with every part encoded; line ends in the body are
// sent as CR LF, as mail wants. Any thread.
std::string BuildMailtoUri(const std::string &address, const std::string &subject,
                           const std::string &body);
// True when some program handles mailto: URIs.
bool IsMailHandlerAvailable();
// Opens a compose window; false when there is no handler or it could not be started.
bool ComposeMail(const std::string &address, const std::string &subject, const std::string &body);

// Tests: replace the launcher (gets every URI instead of GIO) and the mailto probe; null restores.
using UriLauncher = bool (*)(const std::string &uri);
void SetUriLauncherForTest(UriLauncher launcher);
using MailHandlerProbe = bool (*)();
void SetMailHandlerProbeForTest(MailHandlerProbe probe);
