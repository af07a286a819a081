#pragma once
// The small picture that the PlayStation portable shows for a video (the ".THM" file beside it):
// one 160x120 JPEG frame taken 3 s into the source by the converter. Queue worker thread; it uses
// the engine's converter process, so it never runs during a conversion.

#include <string>

// The longest a thumbnail run may take before the converter is stopped.
inline constexpr int kThumbnailTimeLimitMs = 30000;

// Runs the converter to write `picture` (replacing it) from `source`. Returns 1 when the
// converter was started (whether or not it wrote a picture), 0 otherwise. Ends early, stopping
// the converter, when a stop is requested or the time limit is reached.
int MakeThumbnail(const std::string &source, const std::string &picture);

// Test seam: the time limit in milliseconds (0 or less = kThumbnailTimeLimitMs).
void SetThumbnailTimeLimit(int milliseconds);
