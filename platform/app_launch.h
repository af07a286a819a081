#pragma once
// Starting things outside the program: the iTunes hand-over helper and the store page. Any
// thread.

#include <string>

// Starts the hand-over helper (DataFolder + "brellix") for one finished file, passed as exactly
// one argument, and forgets it: nobody waits for it, and it is reaped when it ends. False for an
// empty path or when the helper cannot be started; nothing is shown to the user.
bool SendToITunes(const std::string &outputPath);

// Opens an address with the user's default program; true when that program was started.
using UriOpener = bool (*)(const std::string &uri);
// The desktop layer installs its own opener at start-up; without one GIO's default handler is
// used directly.
void SetUriOpener(UriOpener opener);

// The store page's address, a setting. Only http and https addresses are ever opened.
void SetStorePageAddress(const std::string &address);
// Opens the store page. False when no (acceptable) address is set or it cannot be opened.
bool OpenStorePage();
