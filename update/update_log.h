#pragma once
// One line on standard error for each thing the update client refuses (an installer address, a
// server whose TLS fails, an installer whose signature does not hold), so that a broken
// installation can be diagnosed. Callers say what was refused and why, and never put a secret
// into the text. Any thread.

#include <string>

// Writes "morvane: update: " and the text as one line: control characters and runs of blanks
// become one blank, and a very long text is cut.
void ReportUpdateRefusal(const std::string &text);
