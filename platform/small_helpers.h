#pragma once
// Aligned buffers, numbers as text and back, and string replacement. Any thread: no state, and
// no dependence on the process locale.

#include <cstddef>
#include <string>

// Buffers for pixels and samples are aligned for the widest vector loads.
inline constexpr size_t kBufferAlignment = 32;

// A block of at least n usable bytes at a multiple of kBufferAlignment; null when the heap has
// no room. Free it with AlignedFree (null is ignored).
void *AlignedAlloc(size_t n);
void AlignedFree(void *p);

// Decimal text of the value.
std::string IntToString(int value);
// Decimal text zero-padded to at least `width` characters, like printf's "%0*i" (the sign counts
// toward the width): (7, 2) gives "07". Any width works.
std::string IntToPaddedString(int value, int width);

// Reads a decimal integer like strtol in base 10: leading white space, an optional sign, then
// digits up to the first non-digit. No digits, null or empty text give 0; values beyond int are
// clamped to INT_MIN / INT_MAX.
int StringToInt(const char *text);
int StringToInt(const std::string &text);

// Reads a decimal floating-point number with "." as the point whatever the locale: leading white
// space, then the longest number that forms. 0 for null, empty or unreadable text.
float StringToFloat(const char *text);
float StringToFloat(const std::string &text);

// Replaces every occurrence of `find`, continuing after each inserted text, so a replacement that
// contains `find` is not replaced again. True when anything was replaced; an empty `find` replaces
// nothing.
bool ReplaceAll(std::string &subject, const std::string &find, const std::string &replacement);

// Up to `count` characters from `position`; "" when `position` is past the end.
std::string SubString(const std::string &text, size_t position, size_t count);
