/*
 * Prepares text for GTK by converting it to UTF-8 and rewriting every line end as LF.
 */
#include "platform/desktop/display_text.h"

#include "platform/text_encoding.h"

std::string ToDisplayUtf8(const std::string &text) {
    return Utf8OrLatin1ToUtf8(text);
}

std::string ToUnixLineEnds(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out.push_back(text[i]);
            continue;
        }
        out.push_back('\n');
        // A CR followed by LF is consumed as one line end, so "a\r\nb" becomes "a\nb".
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
    return out;
}
