#pragma once
// Path parts, ASCII case folding and blank trimming. Any thread: no state, no locale.
//
// Paths are UTF-8 narrow strings with "/" as the only separator; "\" is an ordinary file-name
// character. Every search looks for the LAST occurrence in the whole text, not only in the last
// path part: GetFileExtension("/a/my.folder/clip") is "folder/clip". Callers only compare
// extensions, so that is good enough.

#include <string>

inline constexpr char kPathSep = '/';

// The text before the last "/", without it; "" when there is none. A path directly under the root
// ("/x.avi") gives "/", so that the result still names a folder.
std::string GetFolderPath(const std::string &path);
// The text after the last "/"; the whole text when there is none.
std::string GetFileName(const std::string &path);
// The text after the last "."; the whole text when there is none.
std::string GetFileExtension(const std::string &path);
// The text before the last "."; the whole text when there is none.
std::string StripExtension(const std::string &path);

// The text before the last occurrence of `separator`; "" when it is empty or does not occur.
std::string GetTextBeforeLast(const std::string &separator, const std::string &text);
// The text after the last occurrence of `separator` (the whole separator is skipped); the whole
// text when it does not occur; "" when `separator` is empty.
std::string GetTextAfterLast(const std::string &separator, const std::string &text);

// A copy that ends in "/": an empty text stays empty.
std::string AddTrailingSlash(const std::string &path);
std::wstring AddTrailingSlash(const std::wstring &path);
// The older name of the same thing.
inline std::string AddTrailingBackslash(const std::string &path) {
    return AddTrailingSlash(path);
}
inline std::wstring AddTrailingBackslash(const std::wstring &path) {
    return AddTrailingSlash(path);
}

// Only the 26 ASCII letters change; every other byte or unit stays, so UTF-8 stays valid.
// The in-place forms return their argument (null for null).
char *ToLowerInPlace(char *text);
wchar_t *ToLowerInPlace(wchar_t *text);
char *ToUpperInPlace(char *text);
wchar_t *ToUpperInPlace(wchar_t *text);
std::string ToLower(std::string text);
std::wstring ToLower(std::wstring text);
std::string ToUpper(std::string text);
std::wstring ToUpper(std::wstring text);

// Drops leading and trailing U+0020 blanks only; tabs and line ends are kept.
std::string Trim(const std::string &text);
std::wstring Trim(const std::wstring &text);
