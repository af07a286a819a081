#pragma once
// The version text shown in the Info dialog, kept in the "version" file and sent with the
// update check. Any thread.

#include <string>

// "major.minor.build for Linux", from the build's project version. The update check sends only
// the part before the first blank.
const std::string &VersionText();

// "major.minor.build for Linux" from a dotted version such as "2.1.3.1" (numbers past the third
// are not used). Empty when the text does not start with three numbers.
std::string FormatVersionText(const std::string &dottedVersion);
