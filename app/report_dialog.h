#pragma once
// The report dialog of a queue row and the error mail. UI thread.

#include <string>

// The report hook: 0 for an empty text; else the line ends become CR LF and the dialog runs.
// Returns 1 only when the user pressed the send button.
int ShowReportText(const std::string &text, bool offerMail);
// The dialog itself: a borderless square over the main window, the text read-only, the send
// button enabled only when mail was offered and a mail program exists. 1 for send, else 0.
int ShowReportDialog(const std::string &utf8Text, bool offerMail);

// Every CR LF and lone LF becomes CR LF. Any thread.
std::string NormalizeReportLineEnds(const std::string &text);

// Opens a compose window of the user's mail program with the report (subject "Morvane error
// report", to the report address). Nothing without a mail program or for an empty text; when
// the hand-over fails the user is told.
void MailErrorReport(const std::string &text);

// Looks for a mail program once, at start; later calls of IsMailAvailable use that answer.
void LoadMailSupport();
void FreeMailSupport();
bool IsMailAvailable();

// Dialog response ids and texts.
constexpr int kReportSendButton = 1;
constexpr int kReportOkButton = 2;
constexpr const char *kReportSendLabel = "Send report e-mail to zelmora";
constexpr const char *kReportMailSubject = "Morvane error report";
constexpr const char *kMailFailedText = "Could not open the mail program";
