#pragma once
// The hand-over helper: adds one finished file to the music library and exits with a code that
// says how far it got. Morvane starts it with the file's path as the only argument and neither
// waits for it nor reads the code. It prints nothing, writes no file and reads no setting.

#include "brellix/library_host.h"

// Exit codes.
constexpr int kBrellixAccepted = 0;    // the library accepted the add-file request
constexpr int kBrellixNoArgument = 1;  // no path was given
constexpr int kBrellixInitFailed = 2;  // the object system could not be started
constexpr int kBrellixFailed = 3;      // anything else on the way to the library failed

// The helper's whole run: argv[1] is the file (further arguments are ignored), handed on
// unchanged. Returns the exit code.
int RunBrellix(int argc, const char *const *argv, ILibraryHost &host);
