#pragma once
// The per-user file "version": the version that ran last, so that a new version can tell it runs
// for the first time. UI thread, at start-up.

#include <string>

inline constexpr const char *kVersionFileName = "version";

// True when the file names `version`. Otherwise (also when it is missing or damaged) it is
// rewritten to name `version`, and the result is false.
bool CheckVersionFile(const std::string &path, const std::string &version);
// The same for the per-user folder's file and the running version (VersionText).
bool CheckVersionFile();
