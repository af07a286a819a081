#pragma once
// Text handed to GTK must be valid UTF-8. The program's text is UTF-8, but converter lines and
// file names can carry other bytes; those are read as ISO 8859-1, byte by byte, as everywhere
// else in the program. Any thread.

#include <string>

// `text` when it is valid UTF-8, else its bytes read as ISO 8859-1.
std::string ToDisplayUtf8(const std::string &text);

// Every CR LF and lone CR becomes LF (GTK's line end).
std::string ToUnixLineEnds(const std::string &text);
